// The typed rows of the comparison: what the class filter shows, and how the plan and report
// statements' results become rows.
#include <gtest/gtest.h>

#include "compare/BudgetRows.h"
#include "compare/ComparisonRows.h"

namespace wertal {
namespace {

Decimal dec(const char* text) { return *Decimal::parse(QString::fromLatin1(text)); }

// A row with a plan and a report value (either may be missing), classified as the builder does.
ComparisonRow row(const char* plan, const char* value, const char* par = "201") {
    ComparisonRow r;
    r.par = QString::fromLatin1(par);
    if (plan) r.plan = dec(plan);
    if (value) r.value = dec(value);
    r.difference = r.value.value_or(Decimal()) - r.plan.value_or(Decimal());
    r.cls = classify(plan != nullptr, value != nullptr, r.difference);
    return r;
}

TEST(ClassFilterOfRows, ShowsTheTickedClassesAndNeverALongParagraph) {
    const ClassFilter all, none{false, false, false, false}, equalOnly{true, false, false, false},
        differentOnly{false, true, false, false}, missingOnly{false, false, true, true};
    struct Case {
        const char* what;
        ComparisonRow row;
        ComparisonClass cls;
        bool all, none, equalOnly, differentOnly, missingOnly;
    };
    const Case cases[] = {
        {"same amounts", row("100", "100"), ComparisonClass::Equal, true, false, true, false, false},
        {"a difference of 0.5 rounds to 0", row("100", "100.5"), ComparisonClass::Equal, true, false, true, false,
         false},
        {"a difference of -0.5 rounds to 0", row("100", "99.5"), ComparisonClass::Equal, true, false, true, false,
         false},
        {"a difference of 1.5 rounds to 2", row("100", "101.5"), ComparisonClass::Different, true, false, false, true,
         false},
        {"a difference of 0.51", row("100", "100.51"), ComparisonClass::Different, true, false, false, true, false},
        {"no plan position", row(nullptr, "7"), ComparisonClass::NoPlan, true, false, false, false, true},
        {"no report position", row("7", nullptr), ComparisonClass::NoReport, true, false, false, false, true},
        {"a PAR of four characters", row("100", "100", "4010"), ComparisonClass::Equal, false, false, false, false,
         false},
        {"an empty PAR", row("100", "150", ""), ComparisonClass::Different, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.row.cls, c.cls);
        EXPECT_EQ(all.accepts(c.row), c.all);
        EXPECT_EQ(none.accepts(c.row), c.none);
        EXPECT_EQ(equalOnly.accepts(c.row), c.equalOnly);
        EXPECT_EQ(differentOnly.accepts(c.row), c.differentOnly);
        EXPECT_EQ(missingOnly.accepts(c.row), c.missingOnly);
        // The grids' filter over the raw values is the same predicate.
        EXPECT_EQ(differentOnly.accepts(c.row.plan.has_value(), c.row.value.has_value(), c.row.difference, c.row.par),
                  c.differentOnly);
    }
}

TEST(PlanPositionRows, ResultRowsBecomePositionsOfTheirFlow) {
    const QVariant null;
    struct Case {
        const char* what;
        QVector<QVariant> result;
        bool withUnit;
        std::optional<PlanPosition> expected;
    };
    const auto key = [](const char* d, const char* r, const char* p, const char* p4) {
        return ClassificationKey{QString::fromLatin1(d), QString::fromLatin1(r), QString::fromLatin1(p),
                                 QString::fromLatin1(p4)};
    };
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
        EXPECT_EQ(planPositionOf(c.result, c.withUnit), c.expected);
    }
}

TEST(ReportRowsOfAStatement, FieldsAreFoundByNameWhateverTheirOrderAndCase) {
    using data::ColumnInfo;
    const QVector<ColumnInfo> columns = {{QStringLiteral("r1")},       {QStringLiteral("PAR4")},
                                         {QStringLiteral("Idspraw")},  {QStringLiteral("DZIAL")},
                                         {QStringLiteral("ROZDZIAL")}, {QStringLiteral("KWARTAL")},
                                         {QStringLiteral("PAR")}};
    const ReportRowReader read(columns);
    struct Case {
        const char* what;
        QVector<QVariant> result;
        ReportRow expected;
    };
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
        EXPECT_EQ(read(c.result), c.expected);
    }
}

}  // namespace
}  // namespace wertal
