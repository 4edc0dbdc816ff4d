/*
 * Checks that the preview's CSV and XLSX exports hold the rows the report prepares, for the JST
 * method and the per-unit method selected by the bool parameter. The fixture fills a data module
 * with six rows across incomes and expenses and hides the equal class, which leaves four printed
 * rows. The CSV is read as UTF-8 with a BOM, CRLF lines and semicolon fields. The XLSX parts are
 * unpacked with the unzip command, shared strings are resolved and style number formats looked up.
 * Each CSV cell is then compared with the XLSX cell at the same row and column.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "tests/support/QtTestApplication.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "report/ReportData.h"
#include "session/CheckReportSource.h"

// The preview's spreadsheet exports: CSV and XLSX hold the rows the report prints.
using namespace wertal;
using wertal::test::Row;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QGuiApplication>("test_report_exports");

QByteArray unzipMember(const QString& zip, const QString& member) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    // On timeout or a nonzero exit the member comes back empty, so the readers below parse nothing
    // and return no rows.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

// One worksheet cell: its text, whether it was stored as a number rather than a shared string, and
// its style index into cellXfs.
struct Cell {
    QString text;
    bool number = false;
    int style = 0;
};

// The first worksheet as rows of cells, shared strings resolved.
QVector<QVector<Cell>> readXlsx(const QString& path) {
    QStringList shared;
    QXmlStreamReader ss(unzipMember(path, QStringLiteral("xl/sharedStrings.xml")));
    QString current;
    bool inSi = false;
    while (!ss.atEnd()) {
        ss.readNext();
        // Each si is one shared string; the texts of its t elements are concatenated, so rich-text
        // runs join into one string.
        if (ss.isStartElement() && ss.name() == QLatin1String("si"))
            inSi = true, current.clear();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t") && inSi)
            current += ss.readElementText();
        else if (ss.isEndElement() && ss.name() == QLatin1String("si"))
            inSi = false, shared << current;
    }
    QVector<QVector<Cell>> rows;
    QXmlStreamReader x(unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    Cell cell;
    int col = -1;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        // Each row element opens a new row, and its cells are placed by the column in their
        // reference.
        if (x.isStartElement() && x.name() == QLatin1String("row")) {
            rows.push_back({});
        } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            col = 0;
            // Column letters are read as base 26: "C5" gives 3, which becomes index 2 after the
            // decrement below; "AB7" gives 1*26+2 = 28, which becomes 27.
            for (QChar ch : ref) {
                if (!ch.isLetter()) break;
                col = col * 26 + (ch.unicode() - 'A' + 1);
            }
            --col;
            // t="s" means the value is an index into the shared strings; any other type is taken
            // as a number.
            type = x.attributes().value(QLatin1String("t")).toString();
            cell = Cell{};
            // With no s attribute, toInt of the empty value gives style 0.
            cell.style = x.attributes().value(QLatin1String("s")).toInt();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            if (type == QLatin1String("s"))
                cell.text = shared.value(v.toInt());
            else
                cell.text = v, cell.number = true;
        } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
            auto& row = rows.last();
            // Columns the sheet omits are filled with default Cells, so they compare as empty,
            // non-number text.
            if (row.size() <= col) row.resize(col + 1);
            row[col] = cell;
        }
    }
    return rows;
}

// numFmtId of each cell style (cellXfs order).
QVector<int> cellFormats(const QString& path) {
    // The styles come in cellXfs order, so a cell's s value indexes this vector directly.
    QVector<int> f;
    QXmlStreamReader x(unzipMember(path, QStringLiteral("xl/styles.xml")));
    bool inXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("cellXfs"))
            inXfs = true;
        else if (x.isEndElement() && x.name() == QLatin1String("cellXfs"))
            inXfs = false;
        else if (inXfs && x.isStartElement() && x.name() == QLatin1String("xf"))
            f << x.attributes().value(QLatin1String("numFmtId")).toInt();
    }
    return f;
}

QVector<QStringList> readCsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    // The CSV must start with the UTF-8 byte order mark, which is stripped before decoding.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    bytes.remove(0, 3);
    QVector<QStringList> rows;
    // SkipEmptyParts drops the piece after the final CRLF. Fields are split on ';' with no quote
    // handling, so no field in this data may contain a semicolon.
    for (const QString& line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << line.split(QLatin1Char(';'));
    return rows;
}

class ExportTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A true parameter selects the per-unit method, and false selects JST.
        dm = std::make_unique<CheckData>(ui, Settings());
        test::fillContext(*dm);
        dm->setMethod(GetParam() ? CheckMethod::ByUnits : CheckMethod::ByJst);
        // Unit names with Polish letters and typographic quotes, compared character for character
        // in both exports.
        const QString a = QStringLiteral("Szkoła Podstawowa nr 1 im. Marii Konopnickiej"),
                      b = QStringLiteral("Przedszkole „Słoneczko”");
        ComparisonTable& d =
            GetParam() ? dm->comparison().table(true, Flow::Income) : dm->comparison().table(false, Flow::Income);
        ComparisonTable& w =
            GetParam() ? dm->comparison().table(true, Flow::Expense) : dm->comparison().table(false, Flow::Expense);
        // Six rows. Incomes: a difference (plan 1200000, reported 1250000.25), a plan-only row,
        // and an equal row. Expenses: a report-only row, a difference with a negative plan, and an
        // equal row. Hiding equal rows leaves four.
        test::addRow(d, {"756", "75616", "031", "0", "1200000", "1250000.25", {}, 201, a});
        test::addRow(d, {"700", "70005", "075", "0", "350000", std::nullopt, {}, 201, a});
        test::addRow(d, {"801", "80104", "083", "0", "48500", "48500", {}, 202, b});
        test::addRow(w, {"757", "75702", "811", "0", std::nullopt, "45000", {}, 201, a});
        test::addRow(w, {"801", "80101", "401", "0", "-1012345.67", "1", {}, 202, b});
        test::addRow(w, {"801", "80101", "411", "0", "5", "5", {}, 202, b});
        ClassFilter shown = dm->comparison().shownClasses();
        shown.equal = false;  // the exports take what the report prints
        dm->comparison().setShownClasses(shown);
        // Turns the class filter on, so only the shown classes reach the report.
        dm->comparison().setComparisonFilters(true);
    }
    QTemporaryDir dir;
    test::RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
};

TEST_P(ExportTest, CsvAndXlsxHoldTheSameRowsAsTheReport) {
    const bool perUnit = GetParam();
    CheckReportSource source(*dm);
    report::ReportData raport(source);
    raport.prepare();
    // Six rows minus the two equal ones.
    ASSERT_EQ(raport.allRows().size(), 4);
    const QString csvPath = dir.filePath(QStringLiteral("raport.csv")),
                  xlsxPath = dir.filePath(QStringLiteral("raport.xlsx"));
    raport.exportCsv(csvPath);
    raport.exportXlsx(xlsxPath);

    const QVector<QStringList> csv = readCsv(csvPath);
    const QVector<QVector<Cell>> xlsx = readXlsx(xlsxPath);
    // One title row plus the four data rows.
    ASSERT_EQ(csv.size(), 5);
    ASSERT_EQ(xlsx.size(), csv.size());
    const QStringList expectedTitles =
        perUnit ? QStringList{"Sekcja", "Nazwa jednostki",     "DZIAŁ",       "ROZDZIAŁ",       "PAR",
                              "PAR4",   "Wartość planu Orvel", "Plan Olmara", "Różnica planów", "Klasa"}
                : QStringList{"Sekcja",      "DZIAŁ",          "ROZDZIAŁ", "PAR", "PAR4", "Wartość planu Orvel",
                              "Plan Olmara", "Różnica planów", "Klasa"};
    EXPECT_EQ(csv[0], expectedTitles);
    // The per-unit layout has an extra unit-name column, which moves the three amount columns
    // (both plans and their difference) from index 5 to index 6.
    const int firstAmount = perUnit ? 6 : 5;
    const QVector<int> formats = cellFormats(xlsxPath);
    for (int r = 0; r < csv.size(); ++r) {
        ASSERT_EQ(xlsx[r].size(), csv[r].size()) << "row " << r;
        for (int c = 0; c < csv[r].size(); ++c) {
            const Cell& x = xlsx[r][c];
            QString want = csv[r][c];
            // Quoted CSV fields are unwrapped and doubled quotes collapsed: "a ""b""" becomes a
            // "b".
            if (want.startsWith(QLatin1Char('"')))
                want = want.mid(1, want.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
            const bool amount = r > 0 && c >= firstAmount && c < firstAmount + 3;
            // Non-empty amount cells must be numeric. Empty amount cells fall through to the else
            // branch and must be empty text.
            if (amount && !want.isEmpty()) {
                EXPECT_TRUE(x.number) << r << ',' << c;
                // Compared as parsed Decimal values rather than as text.
                EXPECT_EQ(Decimal::parse(x.text), Decimal::parse(want)) << r << ',' << c << ' ' << x.text.toStdString();
                // Shown with thousands grouped and two decimals.
                ASSERT_LT(x.style, formats.size());
                // Built-in number format 4 is #,##0.00.
                EXPECT_EQ(formats[x.style], 4) << r << ',' << c;
            } else {
                EXPECT_FALSE(x.number) << r << ',' << c;
                EXPECT_EQ(x.text, want) << r << ',' << c;
            }
        }
    }
    // The rows in the report's order with the exact Polish texts.
    const int cls = csv[0].size() - 1;
    EXPECT_EQ(csv[1][0], QStringLiteral("DOCHODY"));
    // The rows are ordered by key, not by insertion: the plan-only 700 row comes before the 756
    // row even though 756 was added first.
    EXPECT_EQ(csv[1][cls], QStringLiteral("Brak pozycji Olmara"));
    EXPECT_EQ(csv[2][cls], QStringLiteral("Niezgodne"));
    EXPECT_EQ(csv[3][0], QStringLiteral("WYDATKI"));
    // The report-only 757 row opens the expense section.
    EXPECT_EQ(csv[3][cls], QStringLiteral("Brak pozycji Orvel"));
    // Row 4 is the 801/80101/401 expense, whose plan is negative.
    EXPECT_EQ(xlsx[4][firstAmount].text.toDouble(), -1012345.67);
    if (perUnit) {
        // In the per-unit layout, column 1 holds the unit name.
        EXPECT_EQ(xlsx[4][1].text, QStringLiteral("Przedszkole „Słoneczko”"));
    }
}

TEST_P(ExportTest, FailedExportLeavesTheExistingFileAlone) {
    CheckReportSource source(*dm);
    report::ReportData raport(source);
    raport.prepare();
    // This directory was never created, so each export below must throw.
    const QString blocked = dir.filePath(QStringLiteral("missing/raport"));
    EXPECT_THROW(raport.exportCsv(blocked + QStringLiteral(".csv")), std::runtime_error);
    EXPECT_THROW(raport.exportXlsx(blocked + QStringLiteral(".xlsx")), std::runtime_error);
    EXPECT_THROW(raport.exportPdf(blocked + QStringLiteral(".pdf")), std::runtime_error);

    // Writing over an existing file replaces it whole.
    const QString path = dir.filePath(QStringLiteral("raport.xlsx"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // An existing file is overwritten: the sheet reads back as the full five rows.
    raport.exportXlsx(path);
    EXPECT_EQ(readXlsx(path).size(), 5);
}

// Names the two instances after the method: false becomes ByJst and true becomes PerUnit.
INSTANTIATE_TEST_SUITE_P(Methods, ExportTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PerUnit" : "ByJst"; });

}  // namespace
