// The column-described model over typed rows: headers, texts, alignment, tips, the current row
// and taking its rows again; and the comparison grid's columns and colours per class.
#include <gtest/gtest.h>

#include <QBrush>
#include <QGuiApplication>
#include <QLocale>
#include <QSignalSpy>
#include <vector>

#include "compare/ComparisonModel.h"
#include "tests/support/QtTestApplication.h"

using namespace wertal;

namespace {

// Kept at namespace scope so that a Qt application exists before any test below builds a model;
// the pointer is never read, hence [[maybe_unused]].
[[maybe_unused]] const auto* const kApp = test::addQtApplication<QGuiApplication>("test_comparison_grid", true);

// A two-field row type: one text field and one number field, so the tests can tell a text column
// (which gets a tip) from an integer one (which gets none).
struct Item {
    QString name;
    int count;
};
using ItemModel = data::RowTableModel<Item, std::vector<Item>>;

TEST(RowTableModel, ShowsTheColumnsOfTheRowsItsSourceGives) {
    std::vector<Item> items = {{QStringLiteral("Szkoła"), 3}, {QStringLiteral("Przedszkole"), 12}};
    ItemModel model;
    // Each column is given as: its stored name, its header title, its field shape {type, size},
    // its alignment and the function that makes its text. columns() and columnOf() use the name;
    // headerData() shows the title.
    model.setColumns({{QStringLiteral("NAZWA"),
                       QStringLiteral("Nazwa"),
                       {data::FieldType::Text, 40},
                       Qt::AlignLeft | Qt::AlignVCenter,
                       [](const Item& i) { return i.name; }},
                      {QStringLiteral("ILE"),
                       QStringLiteral("Ile"),
                       {data::FieldType::Integer, 0},
                       Qt::AlignRight | Qt::AlignVCenter,
                       [](const Item& i) { return QString::number(i.count); }}});
    // Gives a background only in column 1 and only when count is over 10. Row 1 (12) is drawn
    // yellow; row 0 (3) gets no BackgroundRole value at all.
    model.setCellColour([](const Item& i, int column) -> std::optional<QColor> {
        if (column == 1 && i.count > 10) return QColor(Qt::yellow);
        return std::nullopt;
    });
    EXPECT_EQ(model.rowCount(), 0) << "no source, no rows";
    // The source captures items by reference and returns a copy on each call, so reload() below
    // sees the erased and then the cleared vector.
    model.setSource([&items] { return items; });

    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.columns(), (QStringList{"NAZWA", "ILE"}));
    // The name lookup ignores case, so "ile" finds "ILE" at column 1; an unknown name gives -1.
    EXPECT_EQ(model.columnOf(QStringLiteral("ile")), 1);
    EXPECT_EQ(model.columnOf(QStringLiteral("BRAK")), -1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nazwa"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Ile"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Przedszkole"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("12"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), QStringLiteral("Szkoła")) << "a text's tip";
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::ToolTipRole).isValid()) << "no tip on a number";
    // columnShape() returns an empty result for a column past the end: with two columns, index 2
    // has none.
    EXPECT_EQ(model.columnShape(0)->size, 40);
    EXPECT_FALSE(model.columnShape(2));
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
    // Where a background is set, the text is drawn black as well.
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // The current row: on the first row after a load, moved by the user, marked in the row header.
    EXPECT_EQ(model.currentRow(), 0);
    // The spy is connected to GridModel's signal, so the row model reports its moves through that
    // base class.
    QSignalSpy moved(&model, &data::GridModel::currentRowChanged);
    model.moveToRow(1);
    EXPECT_EQ(model.currentRow(), 1);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 1);
    // The current row's vertical header holds a marker character; every other row's header is
    // empty.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QString());
    // With 2 rows, row 5 is out of range; the call changes nothing and the current row stays 1.
    model.moveToRow(5);
    EXPECT_EQ(model.currentRow(), 1) << "a row that is not there is not current";

    // Rows taken again after a change; the current row stays within them.
    items.erase(items.begin());
    // One of two rows was erased, so the old current row 1 no longer exists, and the current row
    // falls back to 0.
    model.reload();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.currentRow(), 0);
    items.clear();
    model.reload();
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows, the current row is -1, and asking for a cell's text gives an empty string.
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_EQ(model.displayText(0, 0), QString()) << "no row, no text";
}

// A comparison row: plan and report amounts as text (nullptr: none); a report may hold the
// position with a null R1.
ComparisonRow comparisonRow(const char* plan, const char* value, bool inReport = false) {
    ComparisonRow r;
    // The key fields in order (DZIAL, ROZDZIAL, PAR, PAR4) fill grid columns 0 to 3.
    r.key = {QStringLiteral("750"), QStringLiteral("75023"), QStringLiteral("411"), QStringLiteral("0")};
    r.unitId = 201;
    r.unitName = QStringLiteral("Szkoła Podstawowa nr 1");
    r.inPlan = plan != nullptr;
    // A row can be in the report with no value. With inReport set and value null, the row stands
    // for a report position whose R1 is null.
    r.inReport = inReport || value != nullptr;
    if (plan) r.plan = Decimal::parse(QString::fromLatin1(plan));
    if (value) r.value = Decimal::parse(QString::fromLatin1(value));
    // settle() is called only after both amounts are set; the grid test reads the difference and
    // the class from rows made this way.
    r.settle();
    return r;
}

TEST(ComparisonGrid, TitlesOfEachMethodAndFlow) {
    struct Case {
        bool perUnit;
        Flow flow;
        QStringList titles;
    };
    const QStringList key = {"DZIAŁ", "ROZDZIAŁ", "PAR", "PAR4"};
    const Case cases[] = {
        {false, Flow::Income, key + QStringList{"Wartośc planu Orvel", "Plan Olmara", "Różnica Planów"}},
        {false, Flow::Expense, key + QStringList{"Wartość planu Orvel", "Plan Olmara", "Różnica Planów"}},
        {true, Flow::Income,
         key + QStringList{"Wartość planu Orvel", "Plan Olmara", "Różnica planów", "Nazwa jednostki"}},
        {true, Flow::Expense,
         key + QStringList{"Wartość planu Orvel", "Plan Olmara", "Różnica planów", "Nazwa jednostki"}},
    };
    for (const Case& c : cases) {
        // Prints the method and the flow, the flow as a number, so a failing case can be found.
        SCOPED_TRACE(testing::Message() << c.perUnit << " " << int(c.flow));
        ComparisonModel model;
        describeComparisonGrid(model, c.perUnit, c.flow);
        QStringList titles;
        for (int i = 0; i < model.columnCount(); ++i) titles << model.headerData(i, Qt::Horizontal).toString();
        EXPECT_EQ(titles, c.titles);
        // The grids keep the user's widths under the names the columns have always had.
        QStringList names = {"DZIAL", "ROZDZIAL", "PAR", "PAR4", "PLANPOZ", "WARTOSC", "POROWNANIE"};
        // The per-unit grids add the unit name as an eighth column, index 7, which the colour test
        // reads.
        if (c.perUnit) names << "NAZWAJst";
        EXPECT_EQ(model.columns(), names);
    }
}

TEST(ComparisonGrid, TextsAndColoursPerClass) {
    const std::optional<QColor> none;
    const QColor yellow(255, 255, 0), aqua(0, 255, 255), lime(0, 255, 0);
    struct Case {
        const char* what;
        ComparisonRow row;
        QStringList texts;  // plan, report, difference
        // Background of the key, plan, report and difference cells.
        std::optional<QColor> key, plan, value, difference;
    };
    // Each difference is report minus plan. Plan only (150000) gives -150 000,00, and report only
    // (45000) gives 45 000,00. Amounts show two decimals, a space between groups of three digits
    // and a comma before the decimals.
    const Case cases[] = {
        {"equal", comparisonRow("380000", "380000"), {"380 000,00", "380 000,00", "0,00"}, none, none, none, none},
        {"within half a unit: equal, drawn yellow",
         comparisonRow("100", "100.4"),
         {"100,00", "100,40", "0,40"},
         yellow,
         yellow,
         yellow,
         yellow},
        {"different",
         comparisonRow("380000", "381500"),
         {"380 000,00", "381 500,00", "1 500,00"},
         yellow,
         yellow,
         yellow,
         yellow},
        {"plan only", comparisonRow("150000", nullptr), {"150 000,00", "", "-150 000,00"}, lime, lime, lime, lime},
        {"report only", comparisonRow(nullptr, "45000"), {"", "45 000,00", "45 000,00"}, aqua, aqua, aqua, aqua},
        {"in both, the report's R1 null: its empty cell not yellow",
         comparisonRow("10", nullptr, true),
         {"10,00", "", "-10,00"},
         yellow,
         yellow,
         none,
         yellow},
    };
    // rows is declared before model, so it outlives the source lambda that captures it by
    // reference.
    std::vector<ComparisonRow> rows;
    for (const Case& c : cases) rows.push_back(c.row);
    ComparisonModel model;
    describeComparisonGrid(model, true, Flow::Expense);
    model.setSource([&rows] { return ShownRows(rows); });
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));
    // An invalid QVariant means no background was set. It becomes nullopt, so it compares equal to
    // none.
    const auto background = [&](int row, int column) -> std::optional<QColor> {
        const QVariant v = model.data(model.index(row, column), Qt::BackgroundRole);
        if (!v.isValid()) return std::nullopt;
        return v.value<QBrush>().color();
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Column 0 (DZIAL) stands for the key's colour; columns 4, 5 and 6 hold the plan, the
        // report value and the difference.
        EXPECT_EQ(model.data(model.index(i, 0)).toString(), QStringLiteral("750"));
        EXPECT_EQ(model.data(model.index(i, 7)).toString(), QStringLiteral("Szkoła Podstawowa nr 1"));
        EXPECT_EQ((QStringList{model.data(model.index(i, 4)).toString(), model.data(model.index(i, 5)).toString(),
                               model.data(model.index(i, 6)).toString()}),
                  c.texts);
        EXPECT_EQ(background(i, 0), c.key);
        EXPECT_EQ(background(i, 4), c.plan);
        EXPECT_EQ(background(i, 5), c.value);
        EXPECT_EQ(background(i, 6), c.difference);
    }
}

}  // namespace
