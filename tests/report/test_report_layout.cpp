/*
 * Checks the budget comparison report end to end: rows are put into the data module's comparison
 * tables, then the report is built either as a prepared page model (ReportData::prepare) or as a
 * PDF whose text pdftotext-style helpers split per page. Layout tests look at band names,
 * rectangles and colours on the prepared pages, and PDF tests compare whole printed lines word by
 * word through test::countLines. The fixture gives each test a fresh CheckData with a filled
 * context and a temporary directory, so tests share no state. The last test feeds the report a
 * hand-made ReportSource to show that rows and context are all it reads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/support/QtTestApplication.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "report/ReportPdf.h"
#include "report/ReportData.h"
#include "session/CheckReportSource.h"

using namespace wertal;
using wertal::test::Row;

namespace {

// The report lays out and paints text, which needs a Qt GUI application for the whole test binary;
// nothing reads the pointer, hence [[maybe_unused]].
[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QGuiApplication>("test_report_layout");

// The words pdftotext gives for one printed row.
QStringList rowWords(const Row& r) {
    // Classification words come first and in order, because countLines matches a printed line by
    // its words.
    QStringList w = {r.dzial, r.rozdzial, r.par, r.par4};
    // An absent side counts as zero in the difference but prints no words of its own. Example:
    // plan "495000", value "150000.5" gives "495","000,00","150","000,50" and then
    // "-344","999,50", since toDisplay groups thousands with a space and the split turns each
    // group into a word.
    const auto amount = [](const std::optional<QString>& s) { return s ? *Decimal::parse(*s) : Decimal(); };
    if (r.plan) w << amount(r.plan).toDisplay().split(QLatin1Char(' '));
    if (r.value) w << amount(r.value).toDisplay().split(QLatin1Char(' '));
    // The difference is value minus plan and is always printed, even when one side is missing.
    w << (amount(r.value) - amount(r.plan)).toDisplay().split(QLatin1Char(' '));
    return w;
}

// Builds row i with equal plan and value, so its difference is zero. Example: i = 7 gives rozdzial
// "75007", par "007", par4 "0" and both amounts "1007". The "75" prefix is kept whatever the
// section, so expense rows look like income rows apart from their dzial.
Row numbered(int i, const char* section = "756") {
    // Pads to three digits: i = 7 becomes "007", and i = 129 stays "129".
    const QString n = QString::number(i).rightJustified(3, QLatin1Char('0'));
    return Row{QString::fromLatin1(section), QStringLiteral("75") + n,  n,
               QStringLiteral("0"),          QString::number(1000 + i), QString::number(1000 + i)};
}

// A data module with no databases behind it: the report reads only the working tables.
class ReportTest : public ::testing::Test {
protected:
    // Each test starts from a new data module set to the JST method with the test context
    // (fillContext), which gives the name, GUS code, REGON and year in the title blocks.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dm = std::make_unique<CheckData>(ui, Settings());
        dm->setMethod(CheckMethod::ByJst);
        test::fillContext(*dm);
    }
    // Writes to the same "raport.pdf" on every call, so a test may print again after changing the
    // tables. Returns the extracted text of each page, in page order.
    QStringList printPdf() {
        const QString path = dir.filePath(QStringLiteral("raport.pdf"));
        CheckReportSource source(*dm);
        report::writeComparisonPdf(source, path);
        return test::pdfPages(path);
    }
    // Declared before dm, so the directory outlives the data module, which is destroyed first.
    QTemporaryDir dir;
    test::RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
};

// With three income and two expense rows the report fits on one page. The income section comes
// first, and each section has its own title block and column titles.
TEST_F(ReportTest, JstReportPrintsTitleBlocksColumnTitlesAndOneLinePerShownRow) {
    const QVector<Row> incomes = {
        {"756", "75615", "031", "0", "4500000", "4500000"},
        {"756", "75616", "031", "0", "1200000", "1250000"},
        {"852", "85219", "203", "0", "495000", "150000.5"},
    };
    const QVector<Row> expenses = {
        {"600", "60016", "605", "0", "1750000", "1749999.99"},
        {"801", "80101", "401", "1", "-12.3", "7"},
    };
    // table(false, ...) selects the JST tables, not the per-unit ones.
    for (const Row& r : incomes) test::addRow(dm->comparison().table(false, Flow::Income), r);
    for (const Row& r : expenses) test::addRow(dm->comparison().table(false, Flow::Expense), r);
    // Applies the grids' filters; the report prints what the grids show, so this must come after
    // the rows are added.
    dm->comparison().setComparisonFilters(true);

    const QStringList pages = printPdf();
    ASSERT_EQ(pages.size(), 1);
    const QString& text = pages[0];
    // Texts before the WYDATKI title belong to the income section and texts after it to the
    // expenses, which is how the row checks below are split.
    const qsizetype dochody = text.indexOf(QStringLiteral("Raport porównawczy DOCHODY"));
    const qsizetype wydatki = text.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
    ASSERT_GE(dochody, 0);
    ASSERT_GT(wydatki, dochody);
    // Both title blocks carry the JST's data and both sections their column titles.
    for (const char* s : {"Nazwa JST:", "Gmina Testowa", "Kod GUS:", "Typ:", "gmina", "Regon:", "123456785",
                          "Rok Budżetowy:", "Okres sprawozdawczy:", "Klasyfikacja budżetowa", "Wartość planu Orvel",
                          "Plan Olmara", "Różnica planów"})
        EXPECT_EQ(text.count(QString::fromUtf8(s)), 2) << s;
    // The year and the period must share one printed line in both title blocks.
    EXPECT_EQ(test::countLines(text, {"Rok", "Budżetowy:", "2010", "Okres", "sprawozdawczy:"}), 2);
    EXPECT_EQ(test::countLines(text, {"Dział", "Rozdział", "Par", "Par4"}), 2);
    EXPECT_EQ(test::countLines(text, {"Kod", "GUS:", "026101", "1", "1"}), 2);

    // Each row once, in its own section, with the amounts as the grids show them.
    const QString incomeText = text.mid(dochody, wydatki - dochody), expenseText = text.mid(wydatki);
    for (const Row& r : incomes) EXPECT_EQ(test::countLines(incomeText, rowWords(r)), 1) << r.rozdzial.toStdString();
    for (const Row& r : expenses) EXPECT_EQ(test::countLines(expenseText, rowWords(r)), 1) << r.rozdzial.toStdString();
    // Worked example: 150000.5 − 495000 = −344999.5, printed as "-344","999,50".
    EXPECT_EQ(test::countLines(text, {"852", "85219", "203", "0", "495", "000,00", "150", "000,50", "-344", "999,50"}),
              1);
    // A negative plan: 7 − (−12.3) = 19.30, so a negative plan gives a positive difference.
    EXPECT_EQ(test::countLines(text, {"801", "80101", "401", "1", "-12,30", "7,00", "19,30"}), 1);
}

// 130 income rows and 70 expense rows need at least four pages. Each section title must appear
// once, and every continuation page must open with the column titles.
TEST_F(ReportTest, LongComparisonContinuesOnPagesThatStartWithTheColumnTitles) {
    QVector<Row> incomes, expenses;
    // Income rows use section "756" and expense rows "801". Their rozdzial values repeat across
    // sections, so rows are matched only within the text of their own section.
    for (int i = 0; i < 130; ++i) incomes << numbered(i, "756");
    for (int i = 0; i < 70; ++i) expenses << numbered(i, "801");
    for (const Row& r : incomes) test::addRow(dm->comparison().table(false, Flow::Income), r);
    for (const Row& r : expenses) test::addRow(dm->comparison().table(false, Flow::Expense), r);

    const QStringList pages = printPdf();
    ASSERT_GE(pages.size(), 4);
    const QString all = pages.join(QLatin1Char('\n'));
    // One title per section across all pages: continuation pages repeat the column titles, never
    // the title block.
    EXPECT_EQ(all.count(QStringLiteral("Raport porównawczy DOCHODY")), 1);
    EXPECT_EQ(all.count(QStringLiteral("Raport porównawczy WYDATKI")), 1);
    const qsizetype wydatki = all.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
    for (const Row& r : incomes)
        EXPECT_EQ(test::countLines(all.left(wydatki), rowWords(r)), 1) << r.rozdzial.toStdString();
    for (const Row& r : expenses)
        EXPECT_EQ(test::countLines(all.mid(wydatki), rowWords(r)), 1) << r.rozdzial.toStdString();

    for (int p = 0; p < pages.size(); ++p) {
        // The first non-blank line of the page text is where the page's first band is printed.
        const QString first = pages[p].trimmed().section(QLatin1Char('\n'), 0, 0);
        if (p == 0) {
            EXPECT_TRUE(first.contains(QStringLiteral("Raport porównawczy DOCHODY"))) << first.toStdString();
        } else if (pages[p].trimmed().startsWith(QStringLiteral("Raport porównawczy WYDATKI"))) {
            ADD_FAILURE() << "expenses start a page";
        } else {
            EXPECT_TRUE(first.contains(QStringLiteral("Klasyfikacja budżetowa")))
                << "page " << p + 1 << ": " << first.toStdString();
        }
        // Every page but the last is filled: no row was pushed over for no reason.
        if (p + 1 < pages.size()) {
            // Every numbered row prints par4 "0" as a word of its own, so a line containing the
            // word "0" is a row: a full page holds at least 40 rows.
            EXPECT_GE(test::countLines(pages[p], {"0"}), 40) << "page " << p + 1;
        }
    }
}

// The page header belongs to the rows continuing a section: whatever the number of income
// rows, a page that opens with the expenses title block has no column titles above it, and
// a page never ends with a title block cut off from its first row.
TEST_F(ReportTest, TitleBlockNeverFollowsThePageHeaderNorEndsAPage) {
    // The five expense rows stay fixed while the income count varies, so the expenses title block
    // lands at different heights.
    for (int i = 0; i < 5; ++i) test::addRow(dm->comparison().table(false, Flow::Expense), numbered(i, "801"));
    CheckReportSource source(*dm);
    // One ReportData is reused across the loop; prepare() reads the tables again on each call (see
    // PreparingAgainReflectsTheTablesAsTheyStandNow).
    report::ReportData raport(source);
    int expensesOnNewPage = 0;
    // Sweeps 40 to 110 income rows, so the income section ends near the bottom of one page or
    // another.
    for (int n = 40; n <= 110; ++n) {
        dm->comparison().table(false, Flow::Income).clear();
        for (int i = 0; i < n; ++i) test::addRow(dm->comparison().table(false, Flow::Income), numbered(i));
        // Bound by reference to the result of prepare(), which the next prepare() refreshes; it is
        // used only within this iteration.
        const report::PreparedReport& r = raport.prepare();
        for (int p = 0; p < r.pages.size(); ++p) {
            const auto& objects = r.pages[p].objects;
            ASSERT_FALSE(objects.isEmpty());
            const QString firstBand = objects.first().band;
            if (p == 0) {
                // Header1 opens the first page: the income title block comes before anything else.
                EXPECT_EQ(firstBand, QStringLiteral("Header1")) << n;
            } else {
                // A later page opens either with the column titles (PageHeader1) or, when the
                // expenses start a page, with the expenses title block (Header2), never with a
                // row.
                EXPECT_TRUE(firstBand == QStringLiteral("PageHeader1") || firstBand == QStringLiteral("Header2")) << n;
            }
            if (firstBand == QStringLiteral("Header2")) ++expensesOnNewPage;
            const auto bandOn = [&](const char* b) {
                return std::any_of(objects.begin(), objects.end(),
                                   [b](const report::ReportObject& o) { return o.band == QLatin1String(b); });
            };
            // Column titles appear only on a page that also carries rows of some section.
            if (bandOn("PageHeader1")) {
                EXPECT_TRUE(bandOn("MasterData1") || bandOn("MasterData2")) << n << " page " << p;
            }
            const QString lastBand = objects.last().band;
            // A title block that is last on its page would be cut off from its first row.
            EXPECT_NE(lastBand, QStringLiteral("Header1")) << n;
            EXPECT_NE(lastBand, QStringLiteral("Header2")) << n;
            // Every object lies above the body's bottom edge; 1e-6 absorbs floating-point rounding
            // in the layout.
            for (const report::ReportObject& o : objects) EXPECT_LE(o.rect.bottom(), r.page.bodyBottom() + 1e-6) << n;
        }
    }
    // Makes sure the sweep really produced a page opened by the expenses title block, so the
    // Header2 branch was tested.
    EXPECT_GT(expensesOnNewPage, 0);  // the range does reach the case
}

// A section with no rows still prints its title block and column titles, with no amounts.
TEST_F(ReportTest, EmptySectionPrintsItsTitleBlockAndColumnTitlesOnly) {
    test::addRow(dm->comparison().table(false, Flow::Expense), {"600", "60016", "605", "0", "10", "10"});
    QStringList pages = printPdf();
    ASSERT_EQ(pages.size(), 1);
    QString text = pages[0];
    const qsizetype wydatki = text.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
    ASSERT_GT(wydatki, 0);
    const QString incomes = text.left(wydatki);
    EXPECT_TRUE(incomes.contains(QStringLiteral("Raport porównawczy DOCHODY")));
    EXPECT_EQ(test::countLines(incomes, {"Dział", "Rozdział", "Par", "Par4"}), 1);
    // Every printed amount ends in a decimal comma and two digits, so no ",00" means no amount was
    // printed in the income part.
    EXPECT_FALSE(incomes.contains(QStringLiteral(",00")));
    EXPECT_EQ(test::countLines(text.mid(wydatki), {"600", "60016", "605", "0", "10,00", "10,00", "0,00"}), 1);

    // With both tables empty the whole report is the two title blocks and two sets of column
    // titles.
    dm->comparison().table(false, Flow::Expense).clear();
    pages = printPdf();
    ASSERT_EQ(pages.size(), 1);
    text = pages[0];
    EXPECT_EQ(text.count(QStringLiteral("Raport porównawczy")), 2);
    EXPECT_EQ(test::countLines(text, {"Dział", "Rozdział", "Par", "Par4"}), 2);
    EXPECT_FALSE(text.contains(QStringLiteral(",00")));
}

// Red when the difference is not 0 or a side is empty, black otherwise: checked on the
// drawing list and on the painted pixels of the difference cell.
TEST_F(ReportTest, DifferencePrintsRedUnlessBothSidesAreEqual) {
    // One row per case: red says whether the difference cell must be red.
    struct Case {
        const char* name;
        Row row;
        bool red;
    };
    // "within half a unit" shows that a difference of 0.3 is not rounded away: any nonzero
    // difference is red. "report only, zero" is red because the plan side is empty, even though
    // the value is 0.
    const QVector<Case> cases = {
        {"different", {"756", "75616", "031", "0", "1200000", "1250000"}, true},
        {"plan only", {"756", "75617", "031", "0", "350000", std::nullopt}, true},
        {"report only", {"756", "75618", "041", "0", std::nullopt, "85000"}, true},
        {"report only, zero", {"756", "75619", "041", "0", std::nullopt, "0"}, true},
        {"report row without a value", {"756", "75620", "041", "0", "420000", std::nullopt, true}, true},
        {"equal", {"756", "75621", "001", "0", "6800000", "6800000"}, false},
        {"within half a unit", {"756", "75622", "001", "0", "100", "100.3"}, true},
        {"equal, zero", {"756", "75623", "001", "0", "0", "0"}, false},
    };
    for (const Case& c : cases) test::addRow(dm->comparison().table(false, Flow::Income), c.row);
    for (const Case& c : cases) test::addRow(dm->comparison().table(false, Flow::Expense), c.row);
    // All eight rows must be shown, because the loop below indexes cases by the object's row
    // number and expects to see each one.
    dm->comparison().setComparisonFilters(true);

    CheckReportSource source(*dm);

    // Works on the prepared page model rather than a PDF, so colours and rectangles can be read
    // directly.
    report::ReportData raport(source);
    const report::PreparedReport& r = raport.prepare();
    ASSERT_EQ(r.pages.size(), 1);
    // Renders page 0 at 300 dpi, so the ink in each cell can be counted.
    const QImage page = test::renderPage(r, 0, 300);
    // Where the difference column starts on paper: the design fitted between the margins.
    const double diffLeft =
        r.page.margins.left() + (report::kColumnsJST.edge[6] - report::kColumnsJST.left()) * r.scale;
    // Difference cells are told apart from other cells only by their left edge, within 1e-6.
    const auto atDiff = [diffLeft](const report::ReportObject& o) { return std::abs(o.rect.left() - diffLeft) < 1e-6; };
    for (const char* band : {"MasterData1", "MasterData2"}) {
        int seen = 0;
        for (const report::ReportObject& o : r.pages[0].objects) {
            if (o.band != QLatin1String(band) || o.kind != report::ReportObject::Kind::Text || !atDiff(o)) continue;
            // o.row is the row's index within its section, which matches the insertion order of
            // cases because none is filtered out.
            const Case& c = cases[o.row];
            ++seen;
            EXPECT_EQ(o.colour, c.red ? QColor(255, 0, 0) : QColor(0, 0, 0)) << band << ' ' << c.name;
            const test::InkCount ink = test::inkIn(page, o.rect);
            if (c.red) {
                // Red text must give more than 30 red pixels and no dark ones, so the red drawing
                // colour really reached the paint, not just the object.
                EXPECT_GT(ink.red, 30) << band << ' ' << c.name;
                EXPECT_EQ(ink.dark, 0) << band << ' ' << c.name;
            } else {
                EXPECT_GT(ink.dark, 30) << band << ' ' << c.name;
                EXPECT_EQ(ink.red, 0) << band << ' ' << c.name;
            }
            // The other amounts are black whatever the difference.
            for (const report::ReportObject& a : r.pages[0].objects) {
                if (a.band == o.band && a.row == o.row && a.kind == report::ReportObject::Kind::Text && !atDiff(a)) {
                    EXPECT_EQ(a.colour, QColor(0, 0, 0)) << c.name;
                }
            }
        }
        // Each case must have a difference cell in both sections, so no row was dropped or drawn
        // twice.
        EXPECT_EQ(seen, cases.size()) << band;
    }
}

// The class filter of the grids decides which rows print; the filter is set once for both
// sections.
TEST_F(ReportTest, ReportListsOnlyTheClassesTheGridsShow) {
    const QVector<Row> rows = {
        {"756", "75615", "031", "0", "4500000", "4500000"},    // equal
        {"756", "75616", "031", "0", "1200000", "1250000"},    // different
        {"756", "75617", "041", "0", std::nullopt, "85000"},   // no plan position
        {"756", "75618", "031", "0", "350000", std::nullopt},  // no report position
        {"756", "75619", "0311", "0", "100", "200"},           // never shown: paragraph too long
        {"852", "85219", "203", "0", "495000", "150000"},      // different
    };
    for (const Row& r : rows) test::addRow(dm->comparison().table(false, Flow::Income), r);
    test::addRow(dm->comparison().table(false, Flow::Expense), {"600", "60016", "605", "0", "10", "10"});
    test::addRow(dm->comparison().table(false, Flow::Expense), {"600", "60016", "606", "0", "10", "12"});

    struct Case {
        const char* name;
        bool equal, different, noPlan, noReport;
        QVector<int> incomeRows;
        QVector<int> expenseRows;
    };
    // Expected rows per filter, as indexes into rows and expenses. Income row 4 appears in no
    // case, and neither section shows anything under "none".
    const QVector<Case> cases = {
        {"all", true, true, true, true, {0, 1, 2, 3, 5}, {0, 1}},
        {"Niezgodne only", false, true, false, false, {1, 5}, {1}},
        {"Zgodne only", true, false, false, false, {0}, {0}},
        {"one-sided only", false, false, true, true, {2, 3}, {}},
        {"none", false, false, false, false, {}, {}},
    };
    const QVector<Row> expenses = {{"600", "60016", "605", "0", "10", "10"}, {"600", "60016", "606", "0", "10", "12"}};
    for (const Case& c : cases) {
        dm->comparison().setShownClasses(ClassFilter{c.equal, c.different, c.noPlan, c.noReport});
        // Reapplies the filters after each class change, so the printed rows follow the new
        // classes.
        dm->comparison().setComparisonFilters(true);
        const QString text = printPdf().join(QLatin1Char('\n'));
        const qsizetype wydatki = text.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
        ASSERT_GT(wydatki, 0) << c.name;
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(test::countLines(text.left(wydatki), rowWords(rows[i])), c.incomeRows.contains(i) ? 1 : 0)
                << c.name << " row " << i;
        for (int i = 0; i < expenses.size(); ++i)
            EXPECT_EQ(test::countLines(text.mid(wydatki), rowWords(expenses[i])), c.expenseRows.contains(i) ? 1 : 0)
                << c.name << " expense " << i;
        EXPECT_EQ(test::countLines(text, {"0311"}), 0) << c.name;
    }
    // Printing never takes the filter away from the grids.
    EXPECT_TRUE(dm->comparison().table(false, Flow::Income).filtered());
}

TEST_F(ReportTest, PerUnitReportHasOneGroupHeaderPerUnitAndAdjacentNamesShareOne) {
    // Switches to the per-unit tables (table(true, ...)), and the report groups rows under unit
    // headers.
    dm->setMethod(CheckMethod::ByUnits);
    // Turns on the per-unit view of the comparison before the per-unit rows are added.
    dm->comparison().setShowingUnitComparison(true);
    const QString a = QStringLiteral("Szkoła Podstawowa nr 1 im. Marii Konopnickiej"),
                  b = QStringLiteral("Przedszkole „Słoneczko”");
    // The extra fields are a unit id and a unit name. Units 202 and 203 share name b and follow
    // each other, so they get one header; unit 204 has name a again after b, so a gets a second
    // header.
    const QVector<Row> incomes = {
        {"801", "80101", "083", "0", "14000", "14000", {}, 201, a},
        {"801", "80101", "097", "0", "100", "120", {}, 201, a},
        {"801", "80104", "083", "0", "48500", "48500", {}, 202, b},
        {"801", "80104", "097", "0", "1", "1", {}, 203, b},  // another unit with the same name, next in order
        {"852", "85219", "203", "0", "180000", std::nullopt, {}, 204, a},
    };
    const QVector<Row> expenses = {
        {"750", "75095", "430", "0", std::nullopt, "1500", {}, 201, a},
        {"801", "80104", "401", "0", "540000", "540100", {}, 202, b},
    };
    for (const Row& r : incomes) test::addRow(dm->comparison().table(true, Flow::Income), r);
    for (const Row& r : expenses) test::addRow(dm->comparison().table(true, Flow::Expense), r);
    // The JST tables hold something else: the per-unit report must not print it.
    test::addRow(dm->comparison().table(false, Flow::Income), {"999", "99999", "999", "9", "1", "1"});
    dm->comparison().setComparisonFilters(true);

    const QStringList pages = printPdf();
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0];
    const qsizetype wydatki = text.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
    ASSERT_GT(wydatki, 0);
    const QString inc = text.left(wydatki), exp = text.mid(wydatki);
    // Three headers in incomes: a (201), b (202 and 203 together), a (204). Expenses: a and b.
    EXPECT_EQ(inc.count(QStringLiteral("Jednostka Budżetowa:")), 3);  // a, b (202 and 203), a again
    EXPECT_EQ(test::countLines(inc, {"Jednostka", "Budżetowa:", "Szkoła", "Podstawowa", "nr", "1"}), 2);
    EXPECT_EQ(test::countLines(inc, {"Jednostka", "Budżetowa:", "Przedszkole", "„Słoneczko”"}), 1);
    EXPECT_EQ(exp.count(QStringLiteral("Jednostka Budżetowa:")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("99999")));
    for (const Row& r : incomes) EXPECT_EQ(test::countLines(inc, rowWords(r)), 1) << r.par.toStdString();
    for (const Row& r : expenses) EXPECT_EQ(test::countLines(exp, rowWords(r)), 1) << r.par.toStdString();
    // The group header comes before its unit's rows.
    EXPECT_LT(inc.indexOf(QStringLiteral("Przedszkole")), inc.indexOf(QStringLiteral("80104")));

    // Unit names print bold, the label and the rows regular; the outline lists the units.
    CheckReportSource source(*dm);
    report::ReportData raport(source);
    const report::PreparedReport& r = raport.prepare();
    for (const report::ReportObject& o : r.pages[0].objects) {
        if (o.kind != report::ReportObject::Kind::Text) continue;
        // Unit names and section titles are bold, while the "Jednostka Budżetowa:" label and every
        // row object are regular.
        if (o.text == a || o.text == b) {
            EXPECT_TRUE(o.bold);
        }
        if (o.text.startsWith(QStringLiteral("Raport porównawczy"))) {
            EXPECT_TRUE(o.bold);
        }
        if (o.text == QStringLiteral("Jednostka Budżetowa:") || o.band.startsWith(QStringLiteral("MasterData"))) {
            EXPECT_FALSE(o.bold);
        }
    }
    // Writes each outline entry as its level in '>' characters plus its title, so level 0 is a
    // section and level 1 a unit header, in report order.
    QStringList outline;
    for (const report::OutlineEntry& e : r.outline) outline << QString(e.level, QLatin1Char('>')) + e.title;
    EXPECT_EQ(outline, (QStringList{QStringLiteral("DOCHODY"), QStringLiteral(">") + a, QStringLiteral(">") + b,
                                    QStringLiteral(">") + a, QStringLiteral("WYDATKI"), QStringLiteral(">") + a,
                                    QStringLiteral(">") + b}));
}

// A ReportData keeps no rows between calls: prepare() reads the tables as they are at that moment.
TEST_F(ReportTest, PreparingAgainReflectsTheTablesAsTheyStandNow) {
    test::addRow(dm->comparison().table(false, Flow::Income), {"756", "75615", "031", "0", "1", "1"});
    CheckReportSource source(*dm);
    report::ReportData raport(source);
    EXPECT_EQ(report::findText(raport.prepare(), QStringLiteral("75615")).size(), 1);
    dm->comparison().table(false, Flow::Income).clear();
    test::addRow(dm->comparison().table(false, Flow::Income), {"756", "75699", "031", "0", "1", "1"});
    // After the table is replaced, the old class code is gone and the new one appears once, still
    // on a single page.
    const report::PreparedReport& again = raport.prepare();
    EXPECT_TRUE(report::findText(again, QStringLiteral("75615")).isEmpty());
    EXPECT_EQ(report::findText(again, QStringLiteral("75699")).size(), 1);
    EXPECT_EQ(again.pages.size(), 1);
}

// Checks the PDF itself with the external pdfinfo and pdffonts tools, so both must be on the PATH.
TEST_F(ReportTest, PdfIsA4PortraitWithTheTextInArialOrItsMetricTwin) {
    test::addRow(dm->comparison().table(false, Flow::Income), {"756", "75615", "031", "0", "1", "1"});
    const QString path = dir.filePath(QStringLiteral("raport.pdf"));
    CheckReportSource source(*dm);
    report::writeComparisonPdf(source, path);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    // Waits up to 30 seconds; a tool that does not finish fails the test rather than hanging it.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(
        out.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
        << out.toStdString();
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {path});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    const QString f = QString::fromUtf8(fonts.readAllStandardOutput());
    // Both a bold and a regular face of the expected font family must be embedded.
    EXPECT_TRUE(f.contains(QRegularExpression(QStringLiteral("(Arial|LiberationSans)-Bold")))) << f.toStdString();
    EXPECT_TRUE(f.contains(QRegularExpression(QStringLiteral("(ArialMT|Arial|LiberationSans)\\s")))) << f.toStdString();

    // A file that cannot be written is reported and the old one stays as it was.
    EXPECT_THROW(report::writeComparisonPdf(source, dir.filePath(QStringLiteral("no/such/dir/raport.pdf"))),
                 std::runtime_error);
}

// The printed page at the default margins and at 10 mm, A4 both ways: the frame lies inside
// the printable area, every column is on the page (the widest amounts read whole from the PDF),
// pages are numbered "Strona N z M", and a page that continues a unit's rows names the unit
// with "(cd.)".
TEST_F(ReportTest, ReportFitsThePrintableAreaNumbersItsPagesAndNamesContinuedUnits) {
    // Per-unit data that spans several pages, so continuation headers and page numbers can be
    // seen.
    dm->setMethod(CheckMethod::ByUnits);
    dm->comparison().setShowingUnitComparison(true);
    const QString a = QStringLiteral("Zespół Szkolno-Przedszkolny nr 3"),
                  b = QStringLiteral("Ośrodek Pomocy Społecznej");
    // Amounts of billions in every amount column: a cut column loses them.
    for (int i = 0; i < 90; ++i)
        test::addRow(dm->comparison().table(true, Flow::Income),
                     {"801",
                      QStringLiteral("801%1").arg(i, 2, 10, QLatin1Char('0')),
                      "083",
                      "0",
                      QStringLiteral("9876543210.12"),
                      QStringLiteral("1234567890.55"),
                      {},
                      201,
                      a});
    // Unit b has three small income rows after unit a's 90 rows, and one expense row.
    for (int i = 0; i < 3; ++i)
        test::addRow(
            dm->comparison().table(true, Flow::Income),
            {"852", QStringLiteral("852%1").arg(i, 2, 10, QLatin1Char('0')), "083", "0", "1", "2", {}, 202, b});
    test::addRow(dm->comparison().table(true, Flow::Expense), {"750", "75095", "430", "0", "5", "5", {}, 202, b});
    dm->comparison().setComparisonFilters(true);

    // Each case is a paper size in millimetres with either the default margins or 10 mm on every
    // side.
    const struct {
        const char* name;
        double width, height, side;  // millimetres; side < 0: the default margins
    } cases[] = {
        {"A4 portrait, default margins", 210, 297, -1},
        {"A4 portrait, 10 mm", 210, 297, 10},
        {"A4 landscape, 10 mm", 297, 210, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        report::PageSettings page;
        page.width = c.width;
        page.height = c.height;
        // A negative side keeps PageSettings' default margins, which must still be at least 5 mm
        // left and right.
        if (c.side >= 0) page.margins = QMarginsF(c.side, c.side, c.side, c.side);
        EXPECT_GE(page.margins.left(), 5.0);
        EXPECT_GE(page.margins.right(), 5.0);
        CheckReportSource source(*dm);
        report::ReportData raport(source);
        // Prepares with the given page settings; the objects' rectangles are in the same
        // millimetres as the page.
        const report::PreparedReport& r = raport.prepare(page);
        ASSERT_GE(r.pages.size(), 2);
        const QRectF printable(page.margins.left(), page.margins.top(),
                               page.width - page.margins.left() - page.margins.right(),
                               page.height - page.margins.top() - page.margins.bottom());
        double right = 0;
        for (int p = 0; p < r.pages.size(); ++p)
            for (const report::ReportObject& o : r.pages[p].objects) {
                // Widens the printable area by 1e-6 on every side so that edges lying exactly on
                // the margins pass.
                const QRectF area = printable.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
                EXPECT_TRUE(area.contains(o.rect.topLeft()) && area.contains(o.rect.bottomRight()))
                    << "page " << p + 1 << " " << o.band.toStdString() << " " << o.text.toStdString();
                right = std::max(right, o.rect.right());
            }
        // The report fills the printable width: its right edge is the right margin.
        EXPECT_NEAR(right, page.width - page.margins.right(), 1e-6);

        // The real PDF: the frame's ink inside the margins, every amount whole, the pages numbered.
        const QString path = dir.filePath(QStringLiteral("raport-%1.pdf").arg(int(c.width + c.side)));
        // Writes the prepared report to a PDF named after width plus side (209, 220 or 307), so
        // each case has its own file.
        raport.exportPdf(path);
        const QStringList pages = test::pdfPages(path);
        ASSERT_EQ(pages.size(), r.pages.size());
        int billions = 0;
        for (int p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(test::countLines(pages[p], {QStringLiteral("Strona"), QString::number(p + 1), QStringLiteral("z"),
                                                  QString::number(pages.size())}),
                      1)
                << "page " << p + 1;
            // The big row prints as plan 9876543210.12, value 1234567890.55 and difference
            // 1234567890.55 − 9876543210.12 = −8641975319.57. All twelve groups on one line mean
            // no amount column was cut.
            billions += test::countLines(
                pages[p], {"9", "876", "543", "210,12", "1", "234", "567", "890,55", "-8", "641", "975", "319,57"});
        }
        // Each of unit a's 90 rows must be found whole on exactly one page.
        EXPECT_EQ(billions, 90);
        // Continuation pages of unit a's rows start by naming it, marked as continued.
        QStringList continued;
        // Pages that start a section are skipped; "210,12" is printed only in unit a's rows, so a
        // page without it carries none of them.
        for (int p = 1; p < pages.size(); ++p) {
            if (pages[p].contains(QStringLiteral("Raport porównawczy"))) continue;
            if (!pages[p].contains(QStringLiteral("210,12"))) continue;  // no row of unit a
            EXPECT_EQ(
                test::countLines(
                    pages[p],
                    (QStringLiteral("Jednostka Budżetowa: ") + a + QStringLiteral(" (cd.)")).split(QLatin1Char(' '))),
                1)
                << "page " << p + 1;
            continued << QString::number(p + 1);
        }
        EXPECT_FALSE(continued.isEmpty());
        // Rasterises only the first page at 72 dpi to PNG, with the "page" prefix in the temporary
        // directory.
        QProcess raster;
        raster.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                  QStringLiteral("-png"), path, dir.filePath(QStringLiteral("page"))});
        ASSERT_TRUE(raster.waitForFinished(60000));
        QImage img;
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("page*.png")})) img.load(dir.filePath(f));
        ASSERT_FALSE(img.isNull());
        // Pixels per millimetre come from the image width: about 595 px across 210 mm at 72 dpi.
        const double pxPerMm = img.width() / c.width;
        int inkInMargins = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const double mm = (x + 0.5) / pxPerMm;
                // Only the side margins are checked, each with 0.5 mm of slack; a pixel darker
                // than grey 200 there is stray ink.
                if (mm > page.margins.left() - 0.5 && mm < c.width - page.margins.right() + 0.5) continue;
                if (qGray(img.pixel(x, y)) < 200) ++inkInMargins;
            }
        EXPECT_EQ(inkInMargins, 0);
        // Removes this case's PNGs so that the next case's glob loads only its own page.
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("page*.png")}))
            QFile::remove(dir.filePath(f));
    }
}

// The report reads a check only through its narrow source: plain rows and a context make it.
TEST(ReportSourceRows, TheReportPrintsTheRowsAndTheContextItIsGiven) {
    // A minimal source: a fixed context and one row per section, with no data module behind it.
    class Rows : public report::ReportSource {
    public:
        Rows() {
            JstIdentity jst;
            jst.name = QStringLiteral("Gmina Próbna");
            jst.regon = QStringLiteral("123456785");
            m_context.setJst(jst);
            // The context holds the year as "10", and the title shows it as "2010".
            m_context.setYear(BudgetYear(QStringLiteral("10")));
            m_context.setMethod(CheckMethod::ByJst);
        }
        const CheckContext& context() const override { return m_context; }
        QString periodText() const override { return QStringLiteral("styczeń"); }
        // perUnit must be false here because the context's method is ByJst.
        QVector<ComparisonRow> shownRows(bool incomes, bool perUnit) override {
            EXPECT_FALSE(perUnit) << "the method of the context";
            ComparisonRow r;
            r.flow = incomes ? Flow::Income : Flow::Expense;
            r.key.dzial = incomes ? QStringLiteral("756") : QStringLiteral("600");
            r.key.rozdzial = incomes ? QStringLiteral("75615") : QStringLiteral("60016");
            r.key.par = incomes ? QStringLiteral("031") : QStringLiteral("605");
            r.key.par4 = QStringLiteral("0");
            r.plan = Decimal::fromInt(10);
            r.value = Decimal::fromInt(incomes ? 10 : 12);
            r.difference = *r.value - *r.plan;
            // The expense row has plan 10 and value 12, a difference of 2, so classify marks it
            // Different.
            r.cls = classify(true, true, r.difference);
            return {r};
        }

    private:
        CheckContext m_context;
    } source;
    // Builds the report straight from this source and reads the rows and title fields it
    // collected.
    report::ReportData data(source);
    EXPECT_FALSE(data.perUnit());
    data.prepare();
    ASSERT_EQ(data.incomeRows().size(), 1);
    ASSERT_EQ(data.expenseRows().size(), 1);
    EXPECT_EQ(data.incomeRows()[0].key.rozdzial, QStringLiteral("75615"));
    EXPECT_EQ(data.expenseRows()[0].cls, ComparisonClass::Different);
    EXPECT_EQ(data.title().NAZWA, QStringLiteral("Gmina Próbna"));
    // Period text goes into the title as the source returns it.
    EXPECT_EQ(data.title().fullYear, QStringLiteral("2010"));
    EXPECT_EQ(data.title().periodText, QStringLiteral("styczeń"));
}

}  // namespace
