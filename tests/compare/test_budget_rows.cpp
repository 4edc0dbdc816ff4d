// The typed rows of the comparison: what the class filter shows, and how the plan and report
// statements' results become rows.
#include <gtest/gtest.h>

#include "compare/BudgetRows.h"
#include "compare/ComparisonRows.h"
#include "domain/Progress.h"

#include <iterator>
#include <tuple>

namespace wertal {
namespace {

// Dereferences the parse result unchecked, so every literal passed here must be a number that
// Decimal::parse accepts.
Decimal dec(const char* text) { return *Decimal::parse(QString::fromLatin1(text)); }

// A row with a plan and a report value (either may be missing), settled as the builder does.
ComparisonRow row(const char* plan, const char* value, const char* par = "201") {
    // A null pointer marks that side as absent. The key gets only a PAR, because the filter below
    // looks at no other code.
    ComparisonRow r;
    r.key.par = QString::fromLatin1(par);
    r.inPlan = plan != nullptr;
    r.inReport = value != nullptr;
    if (plan) r.plan = dec(plan);
    if (value) r.value = dec(value);
    // settle() derives the class and the difference from the flags and the amounts, so it must run
    // after both amounts are set.
    r.settle();
    return r;
}

// The cases fix rounding of the difference to whole units, with halves going to the even
// neighbour: 0.5 and -0.5 give 0 (Equal), 1.5 gives 2, and 0.51 gives 1 (Different).
TEST(ClassFilterOfRows, ShowsTheTickedClassesAndNeverALongParagraph) {
    // The cases show the four flags read Equal, Different, NoPlan, NoReport, since missingOnly
    // accepts both missing kinds. A default-constructed filter accepts every class.
    const ClassFilter all, none{false, false, false, false}, equalOnly{true, false, false, false},
        differentOnly{false, true, false, false}, missingOnly{false, false, true, true};
    struct Case {
        const char* what;
        ComparisonRow row;
        ComparisonClass cls;
        bool all, none, equalOnly, differentOnly, missingOnly;
    };
    // A row whose PAR has four characters is refused by every filter, even the default one, while
    // an empty PAR passes like any other.
    const Case cases[] = {
        {"same amounts", row("100", "100"), ComparisonClass::Equal, true, false, true, false, false},
        {"a difference of 0.5 rounds to 0", row("100", "100.5"), ComparisonClass::Equal, true, false, true, false,
         false},
        {"a difference of -0.5 rounds to 0", row("100", "99.5"), ComparisonClass::Equal, true, false, true, false,
         false},
        {"a difference of 1.5 rounds to 2", row("100", "101.5"), ComparisonClass::Different, true, false, false, true,
         false},
        {"a difference of 0.51", row("100", "100.51"), ComparisonClass::Different, true, false, false, true, false},
        {"a difference of 0.49", row("100", "100.49"), ComparisonClass::Equal, true, false, true, false, false},
        {"zero on both sides", row("0", "0"), ComparisonClass::Equal, true, false, true, false, false},
        {"a report of 0 against no plan", row(nullptr, "0"), ComparisonClass::NoPlan, true, false, false, false, true},
        {"no plan position", row(nullptr, "7"), ComparisonClass::NoPlan, true, false, false, false, true},
        {"no report position", row("7", nullptr), ComparisonClass::NoReport, true, false, false, false, true},
        {"a PAR of four characters", row("100", "100", "4010"), ComparisonClass::Equal, false, false, false, false,
         false},
        {"an empty PAR", row("100", "150", ""), ComparisonClass::Different, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The class is checked first, so a wrong filter answer can be told apart from a row that
        // settled into the wrong class.
        EXPECT_EQ(c.row.cls, c.cls);
        EXPECT_EQ(all.accepts(c.row), c.all);
        EXPECT_EQ(none.accepts(c.row), c.none);
        EXPECT_EQ(equalOnly.accepts(c.row), c.equalOnly);
        EXPECT_EQ(differentOnly.accepts(c.row), c.differentOnly);
        EXPECT_EQ(missingOnly.accepts(c.row), c.missingOnly);
        // The grids' filter over the raw values is the same predicate.
        EXPECT_EQ(differentOnly.accepts(c.row.inPlan, c.row.inReport, c.row.difference, c.row.key.par),
                  c.differentOnly);
    }

    // A comparison table shows, under each filter, exactly the rows the predicate accepts.
    ComparisonTable table(Flow::Income, false);
    // The case rows are fed as one list, so the table sorts them by its own key order before
    // filtering.
    ComparisonRowList rows;
    for (const Case& c : cases) rows.push_back(c.row);
    table.setRows(rows);
    for (const auto& [name, filter, expected] :
         {std::tuple{"all", &all, &Case::all}, std::tuple{"none", &none, &Case::none},
          std::tuple{"equal only", &equalOnly, &Case::equalOnly},
          std::tuple{"different only", &differentOnly, &Case::differentOnly},
          std::tuple{"missing only", &missingOnly, &Case::missingOnly}}) {
        SCOPED_TRACE(name);
        // applyFilter takes a pointer; a null pointer turns filtering off.
        table.applyFilter(filter);
        int wanted = 0;
        // Sums a pointer-to-member bool over the cases. For "all" that is 11 of 12, since only the
        // four-character PAR row is refused.
        for (const Case& c : cases) wanted += c.*expected;
        EXPECT_EQ(table.shownCount(), wanted);
        for (const ComparisonRow& r : table.shown()) EXPECT_TRUE(filter->accepts(r));
    }
    // With no filter all 12 rows show, including the four-character PAR row that even the default
    // filter refuses.
    table.applyFilter(nullptr);
    EXPECT_EQ(table.shownCount(), int(std::size(cases))) << "the filter off shows every row";
}

// A comparison table keeps its rows in key order (the unit first, then the codes as texts),
// rows of an equal key in the order they came, and a view of several tables reads them in turn.
TEST(ComparisonTableRows, KeyOrderAndViews) {
    // Only the unit, the dzial and the PAR vary. The other two key codes are fixed, so the order
    // seen comes from those three alone.
    const auto keyed = [](std::optional<int> unit, const char* dzial, const char* par, const char* plan) {
        ComparisonRow r;
        r.unitId = unit;
        r.key = {QString::fromLatin1(dzial), QStringLiteral("00000"), QString::fromLatin1(par), QStringLiteral("0")};
        r.inPlan = true;
        r.plan = dec(plan);
        return r;
    };
    // The second argument is true here, which gives the rows a unit to sort on first.
    ComparisonTable units(Flow::Expense, true);
    units.setRows({keyed(7, "801", "201", "1"), keyed(3, "900", "201", "2"), keyed(7, "750", "201", "3"),
                   keyed(3, "900", "201", "4"), keyed(7, "801", "0910", "5"), keyed(3, "010", "999", "6")});
    QStringList order;
    for (const ComparisonRow& r : units.shown())
        order << QStringLiteral("%1/%2/%3=%4").arg(*r.unitId).arg(r.key.dzial, r.key.par, r.plan->toString());
    // Unit 3 comes before unit 7. Codes compare as texts, so "0910" sorts before "201" because '0'
    // < '2'. The two 3/900/201 rows keep their arrival order, plan 2 then plan 4.
    EXPECT_EQ(order,
              (QStringList{"3/010/999=6", "3/900/201=2", "3/900/201=4", "7/750/201=3", "7/801/0910=5", "7/801/201=1"}));
    // rows() returns the stored rows. setRows sets each row's flow and settles it, so a plan with
    // no report becomes NoReport.
    for (const ComparisonRow& r : units.rows()) {
        EXPECT_EQ(r.flow, Flow::Expense) << "rows take their table's flow";
        EXPECT_EQ(r.section(), QStringLiteral("WYDATKI"));
        EXPECT_EQ(r.cls, ComparisonClass::NoReport) << "rows are settled";
    }
    units.insert(keyed(3, "900", "201", "7"));
    // Index 3 holds the new row: 3/010 is at 0, the two earlier 3/900/201 rows are at 1 and 2, and
    // the inserted one follows them.
    EXPECT_EQ(units.rows()[3].plan, dec("7")) << "an inserted row goes after the rows of its key";

    // Incomes then expenses, each under its own filter.
    ComparisonTable incomes(Flow::Income, true);
    incomes.setRows({keyed(1, "756", "031", "8")});
    const ClassFilter none{false, false, false, false};
    // ShownRows concatenates views, each table read through its own filter, incomes first.
    ShownRows both = incomes.shown();
    both += units.shown();
    // 1 income row plus 7 unit rows gives 8.
    ASSERT_EQ(both.size(), 8);
    EXPECT_EQ(both[0].section(), QStringLiteral("DOCHODY"));
    // Index 1 is the first unit row after the single income row, which is 3/010.
    EXPECT_EQ(both[1].key.dzial, QStringLiteral("010"));
    int n = 0;
    for (const ComparisonRow& r : both) n += r.inPlan;
    EXPECT_EQ(n, 8);
    // The empty filter hides every unit row and leaves the income view untouched, so one row
    // remains.
    units.applyFilter(&none);
    both = incomes.shown();
    both += units.shown();
    EXPECT_EQ(both.size(), 1);
    // Walking the iterators must agree with size() across the join of two views.
    EXPECT_EQ(std::distance(both.begin(), both.end()), 1);
}

// A long table put in order reports every few thousand steps; a stop asked for on any of them
// leaves the table's rows as they were, and an order run to its end is the one setRows gives.
TEST(ComparisonTableRows, OrderingReportsOftenAndAStopLeavesTheTableAsItWas) {
    struct Case {
        const char* name;
        int stopAtTick;  // the tick that throws; 0 for none
    };
    const Case cases[] = {{"never stopped", 0}, {"stopped on the first tick", 1}, {"stopped late", 40}};
    // Keys come from k = (i*7919 + seed) % 1009. For i = 0 and seed 3 that gives k = 3: unit 3,
    // dzial "003", PAR "3". With only 1009 values of k, 50000 rows share keys heavily. The plan
    // amount grows with i, so the order within one key shows whether arrival order was kept.
    const auto rowsOf = [](int n, int seed) {
        ComparisonRowList rows;
        for (int i = 0; i < n; ++i) {
            const int k = (i * 7919 + seed) % 1009;
            ComparisonRow r;
            r.unitId = k % 37;
            r.key = {QString::number(k % 13).rightJustified(3, QLatin1Char('0')), QStringLiteral("00000"),
                     QString::number(k), QStringLiteral("0")};
            r.inPlan = true;
            r.plan = Decimal::fromScaled(i, 2);
            rows.push_back(std::move(r));
        }
        return rows;
    };
    const auto keysOf = [](const ComparisonRowList& rows) {
        QStringList keys;
        for (const ComparisonRow& r : rows)
            keys << QStringLiteral("%1/%2/%3=%4").arg(*r.unitId).arg(r.key.dzial, r.key.par, r.plan->toString());
        return keys;
    };
    // Built with setRows, this is the order that a prepared run must match.
    ComparisonTable expected(Flow::Income, true);
    expected.setRows(rowsOf(50000, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComparisonTable table(Flow::Income, true);
        // The table is preloaded with a small, different set, so a cancelled run can be seen to
        // leave it untouched.
        table.setRows(rowsOf(5, 1));
        const QStringList before = keysOf(table.rows());
        ComparisonRowList rows = rowsOf(50000, 3);
        int ticks = 0;
        bool stopped = false;
        try {
            // prepareRows calls the callback as it orders the rows. Throwing OperationCancelled
            // from the callback ends the run.
            table.prepareRows(rows, [&] {
                if (++ticks == c.stopAtTick) throw OperationCancelled();
            });
            // Reached only if no tick threw, so the table's rows change only after a completed
            // preparation.
            table.setPreparedRows(std::move(rows));
        } catch (const OperationCancelled&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, c.stopAtTick > 0);
        if (stopped) {
            EXPECT_EQ(keysOf(table.rows()), before);
        } else {
            // With 50000 rows, at least 50 ticks means the callback is called at least once per
            // thousand rows on average.
            EXPECT_GE(ticks, 50) << "told at least once per few thousand of the rows' steps";
            EXPECT_EQ(keysOf(table.rows()), keysOf(expected.rows()));
        }
    }
}

TEST(PlanPositionRows, ResultRowsBecomePositionsOfTheirFlow) {
    const QVariant null;
    struct Case {
        const char* what;
        // The values are positional: dzial, rozdzial, PAR, PAR4, an optional unit id, then the
        // flow letter and the amount.
        QVector<QVariant> result;
        // When true, a unit id sits at index 4 and moves the flow and the amount one place right.
        bool withUnit;
        std::optional<PlanPosition> expected;
    };
    const auto key = [](const char* d, const char* r, const char* p, const char* p4) {
        return ClassificationKey{QString::fromLatin1(d), QString::fromLatin1(r), QString::fromLatin1(p),
                                 QString::fromLatin1(p4)};
    };
    // "D" yields Income and "W" yields Expense. Any other flow, empty included, yields no
    // position. The amount may arrive as a Decimal or as text.
    const Case cases[] = {
        {"an income of the JST",
         {"756", "75615", "031", "0", "D", QVariant::fromValue(dec("1250.75"))},
         false,
         PlanPosition{key("756", "75615", "031", "0"), Flow::Income, dec("1250.75"), std::nullopt}},
        {"an expense of a unit, its amount as text and its id as a number",
         {"801", "80101", "4010", "0", 12, "W", "99.5"},
         true,
         PlanPosition{key("801", "80101", "4010", "0"), Flow::Expense, dec("99.5"), 12}},
        {"a null sum stays null",
         {"600", "60016", "605", "0", "W", null},
         false,
         PlanPosition{key("600", "60016", "605", "0"), Flow::Expense, std::nullopt, std::nullopt}},
        {"a flow that is neither incomes nor expenses", {"600", "60016", "605", "0", "X", 5}, false, std::nullopt},
        {"an empty flow", {"600", "60016", "605", "0", 3, "", 5}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing optionals means a refused row must come back empty, not as a position with
        // defaults.
        EXPECT_EQ(planPositionOf(c.result, c.withUnit), c.expected);
    }
}

TEST(ReportRowsOfAStatement, FieldsAreFoundByNameWhateverTheirOrderAndCase) {
    using data::ColumnInfo;
    // The names are in shuffled order and mixed case, so the reader must match columns by name,
    // ignoring case, not by position.
    const QVector<ColumnInfo> columns = {{QStringLiteral("r1")},       {QStringLiteral("PAR4")},
                                         {QStringLiteral("Idspraw")},  {QStringLiteral("DZIAL")},
                                         {QStringLiteral("ROZDZIAL")}, {QStringLiteral("KWARTAL")},
                                         {QStringLiteral("PAR")}};
    // The reader is built once from the column list and then applied to each result row.
    const ReportRowReader read(columns);
    struct Case {
        const char* what;
        QVector<QVariant> result;
        ReportRow expected;
    };
    // Values follow the column order above: r1, PAR4, Idspraw, DZIAL, ROZDZIAL, KWARTAL, PAR. The
    // id reads the same from 5 and from "7", an integer r1 reads as that Decimal, and a null DZIAL
    // gives an empty code.
    const Case cases[] = {
        {"every field",
         {QVariant::fromValue(dec("3000")), "0", 5, "756", "75615", "1", "031"},
         ReportRow{5, {"756", "75615", "031", "0"}, dec("3000")}},
        {"R1 empty",
         {QVariant(), "0", "7", "600", "60016", "1", "605"},
         ReportRow{7, {"600", "60016", "605", "0"}, {}}},
        {"no section", {1, "", 9, QVariant(), "", "1", ""}, ReportRow{9, {"", "", "", ""}, dec("1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // KWARTAL appears in no expected row.
        EXPECT_EQ(read(c.result), c.expected);
    }
}

}  // namespace
}  // namespace wertal
