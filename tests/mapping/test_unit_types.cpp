// Unit-type marks and the list of types that the plan loading takes from them, over a real
// plan database.
#include <set>

#include "tests/mapping/MappingTestSupport.h"

namespace wertal::test::mapping {
namespace {

class UnitTypes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startOnDemoSite(demo::ReportingKind::Firebird, ui, dm));
        chooseContext(*dm, QStringLiteral("10"), QStringLiteral("A"));
    }

    int rowOf(const QString& code) {
        data::Query& q = dm->plan().unitTypes();
        for (int i = 0; i < q.visibleCount(); ++i)
            if (q.valueAt(i, q.fieldIndex(QStringLiteral("TYP_JB"))).toString() == code) return i;
        throw std::runtime_error("no such unit type");
    }

    void toggle(const QString& code) {
        if (!CheckSession(*dm).toggleUnitType(code)) throw std::runtime_error("no such unit type");
    }

    using PlanRow = std::tuple<QString, QString, QString, QString, QString, QString>;
    // The plan positions and the plan units that loadPlanPositions gathers for the comparison by JST.
    std::pair<std::vector<PlanRow>, std::set<int>> planOfMarkedTypes() {
        dm->compareByJst = true;
        dm->plan().loadPlanPositions(dm->compareByJst);
        std::vector<PlanRow> rows;
        data::Query& p = dm->plan().jstPlan();
        for (int i = 0; i < p.visibleCount(); ++i) {
            auto v = [&](const char* f) { return p.valueAt(i, p.fieldIndex(QLatin1String(f))).toString(); };
            rows.emplace_back(
                v("PRZEPLYW"), v("DZIAL"), v("ROZDZIAL"), v("PAR"), v("PAR4"),
                data::convertValue(p.valueAt(i, p.fieldIndex(QStringLiteral("PLANPOZ"))), data::FieldType::Decimal)
                    .value<Decimal>()
                    .toString());
        }
        std::set<int> units;
        data::Query& s = dm->plan().planUnits();
        for (int i = 0; i < s.visibleCount(); ++i)
            units.insert(s.valueAt(i, s.fieldIndex(QStringLiteral("ID_JB"))).toInt());
        return {rows, units};
    }

    RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
};

TEST_F(UnitTypes, MarkedCodesFollowRowOrderWhateverTheOrderOfMarking) {
    ASSERT_LT(rowOf(QStringLiteral("U")), rowOf(QStringLiteral("Z")));
    for (const QStringList& order : {QStringList{QStringLiteral("U"), QStringLiteral("Z")},
                                     QStringList{QStringLiteral("Z"), QStringLiteral("U")}}) {
        SCOPED_TRACE(order.join(QLatin1Char(',')).toStdString());
        dm->plan().clearUnitTypeMarks();
        for (const QString& code : order) toggle(code);
        EXPECT_EQ(dm->plan().selectedUnitTypes(), QStringLiteral("'U','Z'"));
        ASSERT_EQ(dm->plan().unitTypeMarks().size(), dm->plan().unitTypes().recordCount());
        for (int i = 0; i < dm->plan().unitTypeMarks().size(); ++i) {
            data::Query& types = dm->plan().unitTypes();
            const QString code = types.valueAt(i, types.fieldIndex(QStringLiteral("TYP_JB"))).toString();
            EXPECT_EQ(dm->plan().unitTypeMarks()[i],
                      code == QLatin1String("U") || code == QLatin1String("Z") ? code : QString())
                << i;
        }
        toggle(QStringLiteral("U"));
        EXPECT_EQ(dm->plan().selectedUnitTypes(), QStringLiteral("'Z'"));
        toggle(QStringLiteral("Z"));
        EXPECT_EQ(dm->plan().selectedUnitTypes(), QString());
    }
}

TEST_F(UnitTypes, MarkedTypesChooseThePlanUnitsOfThePlan) {
    toggle(QStringLiteral("S"));
    const auto schools = planOfMarkedTypes();
    EXPECT_EQ(schools.second, (std::set<int>{2, 3, 4, 5, 6}));
    EXPECT_FALSE(schools.first.empty());
    toggle(QStringLiteral("U"));
    EXPECT_EQ(planOfMarkedTypes().second, (std::set<int>{1, 2, 3, 4, 5, 6, 16}));
}

TEST_F(UnitTypes, ATypeCodeWithAQuoteNeitherBreaksNorChangesThePlanQuery) {
    dm->planDatabase->execute(QStringLiteral("INSERT INTO PB_S_JB_TYPY (TYP_JB, NAZWA) VALUES (?, ?)"),
                              {QStringLiteral("X'"), QStringLiteral("Typ z apostrofem")});
    dm->plan().unitTypes().close();
    dm->plan().unitTypes().open();

    toggle(QStringLiteral("U"));
    const auto urzedy = planOfMarkedTypes();
    EXPECT_EQ(urzedy.second, (std::set<int>{1, 16}));

    toggle(QStringLiteral("X'"));
    EXPECT_EQ(dm->plan().selectedUnitTypes(), QStringLiteral("'U','X''"));
    std::pair<std::vector<PlanRow>, std::set<int>> withQuote;
    ASSERT_NO_THROW(withQuote = planOfMarkedTypes());
    EXPECT_EQ(withQuote, urzedy);
    EXPECT_FALSE(dm->plan().planUnits().sqlText().contains(QLatin1String("X'")));

    // The code reaches the database as a value: a unit of that type is now taken in.
    dm->planDatabase->execute(
        QStringLiteral("INSERT INTO PB_S_JB (ID_JB, KOD_JB, TYP_JB, SKROT, NAZWA, REGON) VALUES (?, ?, ?, ?, ?, ?)"),
        {77, QStringLiteral("X077"), QStringLiteral("X'"), QStringLiteral("Jednostka X"),
         QStringLiteral("Jednostka X'"), QStringLiteral("670200077")});
    EXPECT_EQ(planOfMarkedTypes().second, (std::set<int>{1, 16, 77}));
}

TEST_F(UnitTypes, OutsideTextInTheSelectedTypesIsNeverPastedIntoTheStatement) {
    toggle(QStringLiteral("U"));
    const auto urzedy = planOfMarkedTypes();
    for (const QString& text :
         {QStringLiteral("'U') or ('1'='1"), QStringLiteral("'U','S'') or 1=1 --"), QStringLiteral("U,S")}) {
        SCOPED_TRACE(text.toStdString());
        dm->plan().setSelectedUnitTypes(text);
        std::pair<std::vector<PlanRow>, std::set<int>> got;
        ASSERT_NO_THROW(got = planOfMarkedTypes());
        EXPECT_FALSE(dm->plan().planUnits().sqlText().contains(QLatin1String("1=1")));
        EXPECT_FALSE(dm->plan().planUnits().sqlText().contains(QLatin1String("'1'")));
        // Never more units than the well-formed codes in the text name.
        for (int id : got.second) EXPECT_TRUE(id == 1 || id == 16 || (id >= 2 && id <= 6)) << id;
    }
    dm->plan().setSelectedUnitTypes(QStringLiteral("'U'"));
    EXPECT_EQ(planOfMarkedTypes(), urzedy);
}

}  // namespace
}  // namespace wertal::test::mapping
