/*
 * Checks the printed comparison report on the demo installation, which is written once for the
 * whole suite. Each test starts a session the way the wizard does, prints the PDF through
 * CheckReportSource and reads it back as text with pdftotext. It then checks the header lines,
 * that incomes come before expenses, and on how many lines each row's words appear. The cases
 * cover the JST method, a class filter showing only differing rows, and the per-unit method with
 * rows grouped under unit headers.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "tests/support/QtTestApplication.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "report/ReportPdf.h"
#include "report/ReportData.h"
#include "session/CheckReportSource.h"

// The report over a comparison made the way the wizard makes it, on the demo installation.
using namespace wertal;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QGuiApplication>("test_report_demo");

class DemoReportTest : public ::testing::Test {
protected:
    // Written once and shared by every test in the suite; the directory lives until
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        demoDir = new QTemporaryDir;
        ASSERT_TRUE(demoDir->isValid());
        test::writeDemo(demoDir->path());
    }
    static void TearDownTestSuite() {
        delete demoDir;
        demoDir = nullptr;
    }

    // Start-up, every unit type marked, the chosen method, every report ticked, the check
    // page, and the comparison page's filter with the given classes.
    void compare(bool byJst, ClassFilter show = {}) {
        CheckSession::Startup started{};
        // `started` receives the start-up result, and the messages recorded by `ui` are printed if
        // it is not Ready.
        session = test::startSession(demoDir->filePath(QStringLiteral("windows")), ui, &started);
        dm = &session->dataModule();
        ASSERT_EQ(started, CheckSession::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < session->unitTypes().size(); ++i) session->toggleUnitTypeAt(i);
        session->chooseMethod(byJst ? CheckSession::Method::ByJst : CheckSession::Method::ByUnits);
        // The JST method lists JST reports, while the unit method lists unit reports.
        if (byJst)
            session->listReports();
        else
            session->listUnitReports();
        QStringList summary;
        // checkSummary fills `summary`, which is printed if the check page fails.
        ASSERT_TRUE(session->checkSummary(summary)) << summary.join(QLatin1Char('\n')).toStdString();
        session->setShownClasses(show);
        session->applyClassFilter();
    }

    QString printPdf() {
        const QString path = out.filePath(QStringLiteral("raport.pdf"));
        CheckReportSource source(*dm);
        report::writeComparisonPdf(source, path);
        // The pages are joined into one text; countLines still works line by line across page
        // breaks.
        return test::pdfPages(path).join(QLatin1Char('\n'));
    }

    // The words of the printed line of a row as the grids show it.
    static QStringList words(const ComparisonRow& r) {
        QStringList w = {r.key.dzial, r.key.rozdzial, r.key.par, r.key.par4};
        // Amounts are split on spaces, so "1 250 000,00" becomes the words "1", "250", "000,00",
        // matching how the lines are read back.
        if (r.plan) w << r.plan->toDisplay().split(QLatin1Char(' '));
        if (r.value) w << r.value->toDisplay().split(QLatin1Char(' '));
        // The difference is always added, while plan and value only when present.
        return w << r.difference.toDisplay().split(QLatin1Char(' '));
    }

    static QTemporaryDir* demoDir;
    QTemporaryDir out;
    test::RecordingUserInterface ui;
    std::unique_ptr<CheckSession> session;
    CheckData* dm = nullptr;  // the session's
};
QTemporaryDir* DemoReportTest::demoDir = nullptr;

TEST_F(DemoReportTest, JstReportCarriesTheJstPeriodAndEveryShownRow) {
    compare(true);
    const QString text = printPdf();
    // The name line is expected twice in the document, the same count the REGON check below uses.
    EXPECT_EQ(test::countLines(text, {"Nazwa", "JST:", "Gmina", "Miejska", "Źródłowo"}), 2);
    EXPECT_EQ(dm->periodText(), QStringLiteral("styczeń"));
    EXPECT_EQ(test::countLines(text, {"Rok", "Budżetowy:", "2010", "Okres", "sprawozdawczy:", "styczeń"}), 2);
    EXPECT_EQ(text.count(dm->context().jst().regon), 2);

    // Expenses follow incomes, so left(wydatki) holds the income section and mid(wydatki) holds
    // the expense section.
    const qsizetype wydatki = text.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
    ASSERT_GT(wydatki, text.indexOf(QStringLiteral("Raport porównawczy DOCHODY")));
    const auto incomes = dm->comparison().table(false, Flow::Income).shown().toVector();
    const auto expenses = dm->comparison().table(false, Flow::Expense).shown().toVector();
    ASSERT_FALSE(incomes.isEmpty());
    ASSERT_FALSE(expenses.isEmpty());
    for (const ComparisonRow& r : incomes)
        EXPECT_EQ(test::countLines(text.left(wydatki), words(r)), 1) << r.key.rozdzial.toStdString();
    for (const ComparisonRow& r : expenses)
        EXPECT_EQ(test::countLines(text.mid(wydatki), words(r)), 1) << r.key.rozdzial.toStdString();
    // Known lines of the demo: a difference, a plan-only and a report-only position.
    EXPECT_EQ(test::countLines(
                  text, {"756", "75616", "031", "0", "1", "200", "000,00", "1", "250", "000,00", "50", "000,00"}),
              1);
    // A plan-only position: 350 000,00 planned, nothing reported, difference -350 000,00.
    EXPECT_EQ(test::countLines(text, {"700", "70005", "075", "0", "350", "000,00", "-350", "000,00"}), 1);
    // A report-only position: 45 000,00 reported and the same amount as the difference.
    EXPECT_EQ(test::countLines(text, {"757", "75702", "811", "0", "45", "000,00", "45", "000,00"}), 1);
}

TEST_F(DemoReportTest, WithOnlyNiezgodneShownTheReportListsOnlyThoseRows) {
    ClassFilter onlyDifferent;
    // Only the Different class stays shown.
    onlyDifferent.equal = onlyDifferent.noPlan = onlyDifferent.noReport = false;
    compare(true, onlyDifferent);
    const QString text = printPdf();

    // Every row of the comparison, shown or not, with the filter off.
    session->applyClassFilter(false);
    const auto all = dm->comparison().table(false, Flow::Income).shown().toVector() +
                     dm->comparison().table(false, Flow::Expense).shown().toVector();
    int different = 0;
    for (const ComparisonRow& r : all) {
        // The test's rule for printed rows: Different class with a par of at most three
        // characters. Every other row must be absent.
        const bool shown = r.cls == ComparisonClass::Different && r.key.par.size() <= 3;
        different += shown;
        EXPECT_EQ(test::countLines(text, words(r)), shown ? 1 : 0)
            << r.key.rozdzial.toStdString() << ' ' << r.key.par.toStdString();
    }
    EXPECT_GE(different, 2);
    // At least two rows are printed but not all of them, so the filter really removed something.
    EXPECT_LT(different, all.size());
}

TEST_F(DemoReportTest, PerUnitReportGroupsTheRowsUnderTheirUnits) {
    compare(false);
    // The per-unit method must leave the unit comparison showing.
    ASSERT_TRUE(dm->comparison().showingUnitComparison());
    const QString text = printPdf();
    const qsizetype wydatki = text.indexOf(QStringLiteral("Raport porównawczy WYDATKI"));
    ASSERT_GT(wydatki, 0);
    for (const auto& [table, part] : {std::pair{&dm->comparison().table(true, Flow::Income), text.left(wydatki)},
                                      std::pair{&dm->comparison().table(true, Flow::Expense), text.mid(wydatki)}}) {
        const auto rows = table->shown().toVector();
        ASSERT_FALSE(rows.isEmpty());
        QStringList units;
        for (const ComparisonRow& r : rows)
            if (units.isEmpty() || units.last() != r.unitName) units << r.unitName;
        EXPECT_EQ(part.count(QStringLiteral("Jednostka Budżetowa:")), units.size());
        for (const QString& u : units) EXPECT_GE(part.count(u), 1) << u.toStdString();
        // At least once, because the same word sequence may occur under more than one unit.
        for (const ComparisonRow& r : rows) EXPECT_GE(test::countLines(part, words(r)), 1) << r.unitName.toStdString();
    }
}

}  // namespace
