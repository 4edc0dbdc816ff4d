// The table model over data sets: texts in display format, titles, widths, ticks written
// through to the data set, the row filter, colours, and following the data set's changes.
#include <gtest/gtest.h>

#include <QBrush>
#include <QLocale>
#include <QSignalSpy>

#include "data/DatasetModel.h"
#include "data/Query.h"

using namespace wertal;
using namespace wertal::data;

namespace {

// A comparison-like table: key, flags, amounts with the display format, a calculated difference.
class ComparisonTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The Polish default locale gives the comma decimal separator, space grouping and the
        // dd.MM.yyyy dates that the text tests expect.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        // The header shows the label rather than the name, and the size 3 becomes this column's
        // display width.
        t.addField(QStringLiteral("DZIAL"), FieldType::Text, 3).label = QStringLiteral("DZIAŁ");
        // A field that is not visible gets no default column, but the row filter still reads it.
        t.addField(QStringLiteral("isPlan"), FieldType::Boolean).visible = false;
        // A label of a single space gives the tick column a blank title.
        t.addField(QStringLiteral("WYBRANE"), FieldType::Boolean).label = QStringLiteral(" ");
        FieldDef& plan = t.addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
        plan.label = QStringLiteral("Wartość planu Orvel");
        plan.displayWidth = 25;
        plan.displayFormat = QStringLiteral("### ### ### ##0.00");
        t.addField(QStringLiteral("ILE"), FieldType::Integer);
        t.addField(QStringLiteral("DATA"), FieldType::Date);
        t.addField(QStringLiteral("OPIS"), FieldType::Text, 30);
        // A calculated field holds no stored value; calculateFields fills it each time a row is
        // read.
        FieldDef& diff = t.addField(QStringLiteral("POROWNANIE"), FieldType::Decimal, 0, FieldKind::Calculated);
        diff.displayFormat = QStringLiteral("### ### ### ##0.00");
        // The index on DZIAL orders the rows 600, 750, 801, although they are appended as 801,
        // 600, 750.
        t.setIndex({QStringLiteral("DZIAL")});
        // The difference is zero minus the plan. For 1234567.891 that gives -1234567.891, shown as
        // -1 234 567,89.
        t.calculateFields = [](Dataset& d) {
            d.setValue(QStringLiteral("POROWNANIE"),
                       QVariant::fromValue(Decimal() - d.decimal(QStringLiteral("PLANPOZ"))));
        };
        // This predicate only takes effect once setFiltered(true) is called. It keeps the rows
        // where isPlan is true: 801 and 750, plus 700 when it is added later.
        t.filterRow = [](Dataset& d) { return d.boolean(QStringLiteral("isPlan")); };
        t.open();
        // Every row is appended with WYBRANE ticked. Only row 600 is not a plan row, and it has an
        // empty date, an empty description and negative numbers.
        add("801", true, "1234567.891", 7, QDate(2010, 2, 15), "wydatki budżetowe");
        add("600", false, "-0.5", -3, QDate(), "");
        add("750", true, "0", 0, QDate(2009, 12, 29), "dochody budżetowe");
    }

    // Each call appends, sets every stored field and posts, so each call adds one row to the data
    // set.
    void add(const char* dzial, bool isPlan, const char* plan, int ile, QDate data, const char* opis) {
        t.append();
        t.setValue(QStringLiteral("DZIAL"), QString::fromUtf8(dzial));
        t.setValue(QStringLiteral("isPlan"), isPlan);
        t.setValue(QStringLiteral("WYBRANE"), true);
        // The parse result is dereferenced without a check, so each plan literal passed in must
        // parse.
        t.setValue(QStringLiteral("PLANPOZ"), QVariant::fromValue(*Decimal::parse(QString::fromLatin1(plan))));
        t.setValue(QStringLiteral("ILE"), ile);
        // An invalid date leaves DATA unset, which is the case behind the empty-date text test.
        if (data.isValid()) t.setValue(QStringLiteral("DATA"), data);
        t.setValue(QStringLiteral("OPIS"), QString::fromUtf8(opis));
        t.post();
    }

    // Looks the column up by field name and returns the role's value as a string. A name that is
    // not a column gives column -1.
    QString cell(const DatasetModel& m, int row, const char* field, int role = Qt::DisplayRole) {
        return m.data(m.index(row, m.columnOf(QString::fromLatin1(field))), role).toString();
    }

    MemTable t{QStringLiteral("testTable")};
};

// Default columns are the visible fields in field order, and their titles are the labels, falling
// back to the names.
TEST_F(ComparisonTable, ColumnsAreTheVisibleFieldsInOrderWithTheirLabels) {
    DatasetModel m(&t);
    EXPECT_EQ(m.columns(), (QStringList{"DZIAL", "WYBRANE", "PLANPOZ", "ILE", "DATA", "OPIS", "POROWNANIE"}));
    QStringList titles;
    for (int c = 0; c < m.columnCount(); ++c) titles << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"DZIAŁ", " ", "Wartość planu Orvel", "ILE", "DATA", "OPIS", "POROWNANIE"}));

    // An explicit column list may include a hidden field. It replaces the default columns
    // entirely, so PLANPOZ drops out.
    m.setColumns({QStringLiteral("OPIS"), QStringLiteral("isPlan"), QStringLiteral("DZIAL")});
    EXPECT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.columnOf(QStringLiteral("dzial")), 2) << "field names compare without case";
    EXPECT_EQ(m.columnOf(QStringLiteral("PLANPOZ")), -1);
}

// The widths come from the explicit displayWidth, the text size, or the format length. "### ###
// ### ##0.00" has 18 characters, so POROWNANIE expects 18. Booleans expect 5, integers and dates
// 10.
TEST_F(ComparisonTable, DisplayWidthsComeFromTheFieldsOrTheirTypes) {
    DatasetModel m(&t);
    struct Case {
        const char* field;
        int chars;
    };
    // Explicit width; text by its size; boolean; amount by its format; number; date.
    for (const Case& c : {Case{"PLANPOZ", 25}, Case{"OPIS", 30}, Case{"DZIAL", 3}, Case{"WYBRANE", 5},
                          Case{"POROWNANIE", 18}, Case{"ILE", 10}, Case{"DATA", 10}})
        EXPECT_EQ(m.displayWidth(m.columnOf(QString::fromLatin1(c.field))), c.chars) << c.field;
}

TEST_F(ComparisonTable, TextsFollowTheDisplayFormatAndNumbersAlignRight) {
    DatasetModel m(&t);
    // Rows in index order: 600, 750, 801.
    EXPECT_EQ(cell(m, 2, "PLANPOZ"), QStringLiteral("1 234 567,89"));
    EXPECT_EQ(cell(m, 2, "POROWNANIE"), QStringLiteral("-1 234 567,89")) << "calculated for the row read";
    EXPECT_EQ(cell(m, 0, "PLANPOZ"), QStringLiteral("-0,50"));
    EXPECT_EQ(cell(m, 1, "PLANPOZ"), QStringLiteral("0,00"));
    EXPECT_EQ(cell(m, 0, "ILE"), QStringLiteral("-3"));
    EXPECT_EQ(cell(m, 2, "DATA"), QStringLiteral("15.02.2010"));
    EXPECT_EQ(cell(m, 0, "DATA"), QString()) << "an empty date stays empty";
    EXPECT_EQ(cell(m, 2, "OPIS"), QStringLiteral("wydatki budżetowe"));
    // Every row was ticked by add, so the check state is Checked while the display text stays
    // empty.
    EXPECT_EQ(cell(m, 2, "WYBRANE"), QString()) << "a boolean shows a tick, not a text";
    EXPECT_EQ(m.data(m.index(2, m.columnOf(QStringLiteral("WYBRANE"))), Qt::CheckStateRole).toInt(), Qt::Checked);

    // The alignment is masked to its horizontal part, so any vertical flag the model adds does not
    // affect the comparison.
    const auto align = [&](const char* f) {
        return Qt::Alignment(m.data(m.index(0, m.columnOf(QString::fromLatin1(f))), Qt::TextAlignmentRole).toInt()) &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(align("PLANPOZ"), Qt::AlignRight);
    EXPECT_EQ(align("ILE"), Qt::AlignRight);
    EXPECT_EQ(align("OPIS"), Qt::AlignLeft);

    // Limiting OPIS to 7 characters cuts "wydatki budżetowe" to its first seven characters.
    m.setMaxChars(QStringLiteral("OPIS"), 7);
    EXPECT_EQ(cell(m, 2, "OPIS"), QStringLiteral("wydatki"));
}

// Row 1 in index order is 750. Unticking it must move the data set's cursor there, edit, post and
// signal views.
TEST_F(ComparisonTable, EditableTickWritesThroughAndOthersAreReadOnly) {
    DatasetModel m(&t);
    // Only WYBRANE is made editable, so only its cells report as user-checkable.
    m.setEditableFields({QStringLiteral("WYBRANE")});
    const QModelIndex tick = m.index(1, m.columnOf(QStringLiteral("WYBRANE")));
    const QModelIndex text = m.index(1, m.columnOf(QStringLiteral("OPIS")));
    EXPECT_TRUE(m.flags(tick) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m.flags(text) & Qt::ItemIsUserCheckable);

    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(m.setData(tick, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(t.state(), Dataset::State::Browse) << "the tick is posted";
    EXPECT_EQ(t.text(QStringLiteral("DZIAL")), QStringLiteral("750")) << "the data set moved to the ticked row";
    EXPECT_FALSE(t.boolean(QStringLiteral("WYBRANE")));
    EXPECT_EQ(m.data(tick, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_GE(changed.count(), 1) << "views repaint the row";
    EXPECT_EQ(t.rowValue(0, QStringLiteral("WYBRANE")).toBool(), true) << "other rows keep their ticks";

    // OPIS is not among the editable fields, so setting its check state is refused.
    EXPECT_FALSE(m.setData(text, QStringLiteral("x"), Qt::CheckStateRole));
    // isPlan is not a default column, so columnOf gives -1 and the index names no column; the call
    // must fail.
    EXPECT_FALSE(m.setData(m.index(1, m.columnOf(QStringLiteral("isPlan"))), Qt::Unchecked, Qt::CheckStateRole));
}

// NAZWA is required, so posting the tick fails. The model must pass one message naming the field
// to the error handler, cancel the edit and keep the old tick.
TEST(DatasetModelTick, AFailedPostIsReportedAndLeavesTheRow) {
    MemTable t(QStringLiteral("tickTable"));
    t.addField(QStringLiteral("WYBRANE"), FieldType::Boolean);
    t.addField(QStringLiteral("NAZWA"), FieldType::Text, 10).required = true;
    t.open();
    t.appendRow({{QStringLiteral("WYBRANE"), true}});  // a row without the name it needs
    t.refresh();
    DatasetModel m(&t);
    m.setEditableFields({QStringLiteral("WYBRANE")});
    QStringList errors;
    m.setErrorHandler([&](const QString& e) { errors << e; });
    // With only two columns, column 0 here is WYBRANE.
    EXPECT_FALSE(m.setData(m.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("NAZWA"))) << errors[0].toStdString();
    EXPECT_EQ(t.state(), Dataset::State::Browse) << "the edit is cancelled";
    EXPECT_TRUE(t.rowValue(0, QStringLiteral("WYBRANE")).toBool());
    EXPECT_EQ(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
}

// Turning the filter on or off and posting a row each reset the model. The counts show that each
// of these steps reset it once.
TEST_F(ComparisonTable, RowsFollowTheFilterAndTheDataSetsChanges) {
    DatasetModel m(&t);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    EXPECT_EQ(m.rowCount(), 3);
    // The filter drops 600, leaving 750 and 801, and 750 becomes row 0.
    t.setFiltered(true);
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(cell(m, 0, "DZIAL"), QStringLiteral("750"));
    EXPECT_EQ(resets.count(), 1);

    // 700 passes the filter and sorts before 750 in the DZIAL index, so it becomes row 0.
    add("700", true, "5", 1, QDate(), "nowy");
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(cell(m, 0, "DZIAL"), QStringLiteral("700")) << "the new row takes its place in the index order";
    EXPECT_EQ(resets.count(), 2);

    t.setFiltered(false);
    // With the filter off again, emptying the table removes every row.
    t.emptyTable();
    EXPECT_EQ(m.rowCount(), 0);
    t.close();
    EXPECT_EQ(m.rowCount(), 0);
    // After close there are no rows, but the seven visible fields still give seven columns.
    EXPECT_EQ(m.columnCount(), 7) << "a closed memory table keeps its fields";
}

// last() moves the cursor to 801, row 2. That should produce exactly one currentRowChanged
// carrying 2, and a vertical-header marker on that row only.
TEST_F(ComparisonTable, CurrentRowFollowsTheCursorAndMarksTheIndicator) {
    DatasetModel m(&t);
    QSignalSpy moved(&m, &DatasetModel::currentRowChanged);
    t.last();
    EXPECT_EQ(m.currentRow(), 2);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.takeFirst().at(0).toInt(), 2);
    EXPECT_FALSE(m.headerData(2, Qt::Vertical).toString().isEmpty());
    EXPECT_TRUE(m.headerData(0, Qt::Vertical).toString().isEmpty());
}

// The callback colours only PLANPOZ, and only on rows whose isPlan is false. Row 0 (600) gets cyan
// with a black foreground. DZIAL and row 1 (750, a plan row) get no background.
TEST_F(ComparisonTable, BackgroundComesFromTheCallbackPerCell) {
    DatasetModel m(&t);
    m.setCellColour([](Dataset& d, int row, int fi) -> std::optional<QColor> {
        if (d.fields()[fi].name != QLatin1String("PLANPOZ")) return std::nullopt;
        return d.valueAt(row, d.fieldIndex(QStringLiteral("isPlan"))).toBool() ? std::optional<QColor>()
                                                                               : QColor(0, 255, 255);
    });
    const QModelIndex noPlan = m.index(0, m.columnOf(QStringLiteral("PLANPOZ")));
    EXPECT_EQ(m.data(noPlan, Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 255, 255));
    EXPECT_EQ(m.data(noPlan, Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
    EXPECT_FALSE(m.data(m.index(0, m.columnOf(QStringLiteral("DZIAL"))), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(m.data(m.index(1, m.columnOf(QStringLiteral("PLANPOZ"))), Qt::BackgroundRole).isValid());
}

// The lookup field reads NAZWA from the names table, matching DZIAL. Its size 7 cuts "Oświata i
// wychowanie" to "Oświata". Key 900 has no match and shows nothing.
TEST_F(ComparisonTable, LookupFieldsShowTheSourcesValueCutToTheirWidth) {
    MemTable names(QStringLiteral("names"));
    names.addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
    names.addField(QStringLiteral("NAZWA"), FieldType::Text, 60);
    names.open();
    names.appendRow({{QStringLiteral("DZIAL"), QStringLiteral("801")},
                     {QStringLiteral("NAZWA"), QStringLiteral("Oświata i wychowanie")}});
    // list is declared after names, so it is destroyed first and its lookup pointer never outlives
    // the table it points to.
    MemTable list(QStringLiteral("list"));
    list.addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
    FieldDef f;
    f.name = QStringLiteral("Nazwa");
    f.type = FieldType::Text;
    f.size = 7;
    f.kind = FieldKind::Lookup;
    f.lookupDataset = &names;
    f.keyFields = f.lookupKeyFields = QStringLiteral("DZIAL");
    f.lookupResultField = QStringLiteral("NAZWA");
    list.addField(f);
    list.open();
    list.appendRow({{QStringLiteral("DZIAL"), QStringLiteral("801")}});
    list.appendRow({{QStringLiteral("DZIAL"), QStringLiteral("900")}});
    DatasetModel m(&list);
    EXPECT_EQ(cell(m, 0, "Nazwa"), QStringLiteral("Oświata"));
    EXPECT_EQ(cell(m, 1, "Nazwa"), QString());
}

// Switching data sets rebuilds the columns (1 for a, 2 for b) and the rows, and stops following
// the old set. A null data set leaves neither rows nor columns.
TEST(DatasetModelSwitch, AnotherDataSetResetsColumnsAndRows) {
    MemTable a(QStringLiteral("a")), b(QStringLiteral("b"));
    a.addField(QStringLiteral("X"), FieldType::Integer);
    b.addField(QStringLiteral("X"), FieldType::Integer);
    b.addField(QStringLiteral("NAZWA"), FieldType::Text, 10);
    a.open();
    b.open();
    a.appendRow({{QStringLiteral("X"), 1}});
    DatasetModel m(&a);
    EXPECT_EQ(m.columnCount(), 1);
    m.setDataset(&b);
    EXPECT_EQ(m.columnCount(), 2);
    // b was opened empty, so it has no rows until one is appended and refreshed.
    EXPECT_EQ(m.rowCount(), 0);
    b.appendRow({{QStringLiteral("X"), 2}, {QStringLiteral("NAZWA"), QStringLiteral("n")}});
    b.refresh();
    EXPECT_EQ(m.rowCount(), 1);
    a.appendRow({{QStringLiteral("X"), 3}});
    a.refresh();  // the old data set no longer reaches the model
    EXPECT_EQ(m.rowCount(), 1);
    m.setDataset(nullptr);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

}  // namespace
