// Unit-type marks and the plan of the units of the marked types that the plan loading reads,
// over a real plan database.
#include <algorithm>
#include <set>

#include "tests/mapping/MappingTestSupport.h"

namespace wertal::test::mapping {
namespace {

// Each test starts on the demo site with Firebird reporting and context "10"/"A" chosen, so every
// test sees the same unit types and plan rows. The helpers mark types, then compare the plan that
// loadPlanPositions builds with one summed straight from the database.
class UnitTypes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnDemoSite(demo::ReportingKind::Firebird, ui, dm));
        chooseContext(*dm, QStringLiteral("10"), QStringLiteral("A"));
    }

    // Scans the loaded unit-type rows by TYP_JB. It throws rather than returning -1, so a code
    // missing from the demo data fails the test instead of indexing a bad row.
    int rowOf(const QString& code) {
        data::Query& q = dm->plan().unitTypes();
        for (int i = 0; i < q.rowCount(); ++i)
            if (q.valueAt(i, q.fieldIndex(QStringLiteral("TYP_JB"))).toString() == code) return i;
        throw std::runtime_error("no such unit type");
    }

    // CheckSession reports false for a code it does not know. Throwing turns a misspelt code into
    // a test error rather than a silent no-op.
    void toggle(const QString& code) {
        if (!CheckSession(*dm).toggleUnitType(code)) throw std::runtime_error("no such unit type");
    }

    using PlanRow = std::tuple<QString, QString, QString, QString, QString, QString>;
    using PlanRows = std::vector<PlanRow>;
    // The plan positions that loadPlanPositions gathers for the comparison by JST.
    PlanRows planOfMarkedTypes() {
        // The method is set before loading because the test reads jstPlan. The rows are built in
        // the same shape as planOfUnits returns them, so the two can be compared with ==.
        dm->setMethod(CheckMethod::ByJst);
        dm->plan().loadPlanPositions(true);
        PlanRows rows;
        // Income becomes "D" and anything else becomes "W", matching the first column of the SQL
        // below. A position with no amount becomes a default Decimal, so it still yields a
        // comparable string.
        for (const PlanPosition& p : dm->plan().jstPlan())
            rows.emplace_back(p.flow == Flow::Income ? QStringLiteral("D") : QStringLiteral("W"), p.key.dzial,
                              p.key.rozdzial, p.key.par, p.key.par4, p.amount.value_or(Decimal()).toString());
        return rows;
    }
    // The plan in force of exactly these plan units (January 2010), by a statement that lists them.
    PlanRows planOfUnits(const std::set<int>& units) {
        // Starting the list with "-1" keeps the IN (...) list non-empty when the set is empty, as
        // in planOfUnits({}), which yields IN (-1).
        QStringList ids{QStringLiteral("-1")};
        for (int id : units) ids << QString::number(id);
        // The results are compared as vectors, element by element, so this ORDER BY must yield
        // rows in the same order as jstPlan. The SUM must also match its totals per key.
        const QString sql =
            QStringLiteral(
                "SELECT poz.PRZEPLYW, poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, SUM(poz.WARTOSC) "
                "FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY "
                "WHERE poz.IDSPRAW = bj.IDSPRAW AND bj.ID_JB IN (%1) "
                "AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=1 AND bj.STATUS=9) OR (u.TYPSPR='KP' AND bj.STATUS=9 "
                "AND bj.ROK='2010' AND bj.ID_UCHWALY<>1 AND u.DATA_U <= '2010-01-31')) "
                "GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW "
                "ORDER BY poz.PRZEPLYW, poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4")
                .arg(ids.join(QLatin1Char(',')));
        PlanRows rows;
        // The sum is converted to Decimal before calling toString, so its text has the same form
        // as the amounts from planOfMarkedTypes.
        for (const auto& r : dm->planDatabase()->query(sql, {}).rows)
            rows.emplace_back(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(),
                              data::convertValue(r[5], data::FieldType::Decimal).value<Decimal>().toString());
        return rows;
    }

    RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
};

TEST_F(UnitTypes, MarkedCodesFollowRowOrderWhateverTheOrderOfMarking) {
    // This precondition gives the test meaning. Since U's row comes before Z's, the expected
    // {"U","Z"} follows row order, not the order of marking.
    ASSERT_LT(rowOf(QStringLiteral("U")), rowOf(QStringLiteral("Z")));
    for (const QStringList& order : {QStringList{QStringLiteral("U"), QStringLiteral("Z")},
                                     QStringList{QStringLiteral("Z"), QStringLiteral("U")}}) {
        SCOPED_TRACE(order.join(QLatin1Char(',')).toStdString());
        // Marks are cleared so that the second order starts from nothing left over by the first.
        dm->plan().clearUnitTypeMarks();
        for (const QString& code : order) toggle(code);
        EXPECT_EQ(dm->context().markedUnitTypes(), (QStringList{"U", "Z"}));
        // unitTypeMarks runs parallel to the type rows. The entry for a marked row holds its code,
        // and every other entry is empty.
        ASSERT_EQ(dm->plan().unitTypeMarks().size(), dm->plan().unitTypes().recordCount());
        for (int i = 0; i < dm->plan().unitTypeMarks().size(); ++i) {
            data::Query& types = dm->plan().unitTypes();
            const QString code = types.valueAt(i, types.fieldIndex(QStringLiteral("TYP_JB"))).toString();
            EXPECT_EQ(dm->plan().unitTypeMarks()[i],
                      code == QLatin1String("U") || code == QLatin1String("Z") ? code : QString())
                << i;
        }
        // A second toggle unmarks a type, and the remaining list keeps its order.
        toggle(QStringLiteral("U"));
        EXPECT_EQ(dm->context().markedUnitTypes(), QStringList{"Z"});
        toggle(QStringLiteral("Z"));
        EXPECT_EQ(dm->context().markedUnitTypes(), QStringList());
    }
}

TEST_F(UnitTypes, MarkedTypesChooseThePlanUnitsOfThePlan) {
    const std::set<int> schools{2, 3, 4, 5, 6}, schoolsAndOffices{1, 2, 3, 4, 5, 6, 16};
    // If both sets summed to the same plan, the check after marking U would not show that U's
    // units 1 and 16 were added.
    ASSERT_NE(planOfUnits(schools), planOfUnits(schoolsAndOffices)) << "the offices have plans of their own";
    toggle(QStringLiteral("S"));
    const PlanRows schoolPlan = planOfMarkedTypes();
    EXPECT_FALSE(schoolPlan.empty());
    EXPECT_EQ(schoolPlan, planOfUnits(schools));
    // Marks add up: after this toggle both S and U are marked, hence the wider set.
    toggle(QStringLiteral("U"));
    EXPECT_EQ(planOfMarkedTypes(), planOfUnits(schoolsAndOffices));
}

TEST_F(UnitTypes, ATypeCodeWithAQuoteNeitherBreaksNorChangesThePlanQuery) {
    dm->planDatabase()->execute(QStringLiteral("INSERT INTO PB_S_JB_TYPY (TYP_JB, NAZWA) VALUES (?, ?)"),
                                {QStringLiteral("X'"), QStringLiteral("Typ z apostrofem")});
    // The type rows are reopened so they include the new "X'" row, which the toggle below has to
    // find.
    dm->plan().unitTypes().close();
    dm->plan().unitTypes().open();

    toggle(QStringLiteral("U"));
    const PlanRows urzedy = planOfMarkedTypes();
    EXPECT_EQ(urzedy, planOfUnits({1, 16}));

    // No unit of type "X'" exists yet, so the plan must stay the same as with U alone.
    toggle(QStringLiteral("X'"));
    EXPECT_EQ(dm->context().markedUnitTypes(), (QStringList{"U", "X'"}));
    PlanRows withQuote;
    ASSERT_NO_THROW(withQuote = planOfMarkedTypes());
    EXPECT_EQ(withQuote, urzedy);
    // The code must not appear in the statement text, which means it is passed to the database as
    // a bound value.
    EXPECT_FALSE(dm->plan().jstPlanStatement().contains(QLatin1String("X'")));

    // The code reaches the database as a value: a unit of that type, with a plan, is now taken in.
    dm->planDatabase()->execute(
        QStringLiteral("INSERT INTO PB_S_JB (ID_JB, KOD_JB, TYP_JB, SKROT, NAZWA, REGON) VALUES (?, ?, ?, ?, ?, ?)"),
        {77, QStringLiteral("X077"), QStringLiteral("X'"), QStringLiteral("Jednostka X"),
         QStringLiteral("Jednostka X'"), QStringLiteral("670200077")});
    dm->planDatabase()->execute(QStringLiteral("INSERT INTO PB_BUDZET_J VALUES (977001, 77, 1, 9, '2010')"), {});
    dm->planDatabase()->execute(
        QStringLiteral("INSERT INTO PB_BUDZET_J_POZ VALUES (977001, 977001, '900', '90001', '430', '0', 'W', 7.77)"),
        {});
    const PlanRows withUnit77 = planOfMarkedTypes();
    EXPECT_NE(withUnit77, urzedy);
    EXPECT_EQ(withUnit77, planOfUnits({1, 16, 77}));
}

TEST_F(UnitTypes, OutsideTextInTheMarkedTypesIsNeverPastedIntoTheStatement) {
    // This sets the marks directly through a copy of the context. It skips toggle's check, so any
    // text can become a mark.
    const auto mark = [&](const QStringList& codes) {
        CheckContext c = dm->context();
        c.setMarkedUnitTypes(codes);
        dm->setContext(c);
    };
    toggle(QStringLiteral("U"));
    const PlanRows urzedy = planOfMarkedTypes();
    // Never more units than the well-formed codes in the text name; none of them is a code.
    const std::vector<PlanRows> allowed{planOfUnits({}), planOfUnits({1, 16}), planOfUnits({2, 3, 4, 5, 6}),
                                        planOfUnits({1, 2, 3, 4, 5, 6, 16})};
    for (const QString& text :
         {QStringLiteral("U') or ('1'='1"), QStringLiteral("U','S'') or 1=1 --"), QStringLiteral("U,S")}) {
        SCOPED_TRACE(text.toStdString());
        mark({text});
        PlanRows got;
        ASSERT_NO_THROW(got = planOfMarkedTypes());
        EXPECT_FALSE(dm->plan().jstPlanStatement().contains(QLatin1String("1=1")));
        EXPECT_FALSE(dm->plan().jstPlanStatement().contains(QLatin1String("'1'")));
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), got), allowed.end());
    }
    // Going back to plain "U" must give the earlier plan again, so the odd marks leave nothing
    // behind.
    mark({QStringLiteral("U")});
    EXPECT_EQ(planOfMarkedTypes(), urzedy);
}

}  // namespace
}  // namespace wertal::test::mapping
