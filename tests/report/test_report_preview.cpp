/*
 * Tests the report preview window through its public methods. The fixture fills a check with 90
 * income rows split between two units and one expense row, prepares a ReportData from it and shows
 * a ReportPreview over it. The tests then cover navigation, zoom, search, the outline, page
 * settings, printing, export and on-screen rendering. Two tests also run the long work under
 * progress dialogs. A ProgressWatch polls the top-level windows from a zero-interval timer inside
 * a SlowEventLoop scope, to confirm that each dialog appears, lets the loop turn, can be cancelled
 * and is gone afterwards.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "tests/support/QtTestApplication.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "app/ProgressDialog.h"
#include "report/ReportPreview.h"
#include "report/ReportData.h"
#include "session/CheckReportSource.h"

// The preview window, driven through its public operations (no modal dialogs are opened but the
// preview itself and the wizard's progress dialogs).
using namespace wertal;
using wertal::test::Row;

namespace {

// Kept only for the call's effect of setting up the QApplication for this test binary; the pointer
// is never read.
[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_report_preview");

using test::SlowEventLoop;

// Scans every top-level window, so a progress dialog counts whoever owns it; a dialog that still
// exists but is hidden counts as gone.
bool anyProgressVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) return true;
    return false;
}

// Watches long work from the event loop it keeps turning: how often a timer got through while
// a progress dialog was up, its labels and largest maximum; presses "Anuluj" once it shows
// when asked to.
class ProgressWatch {
public:
    explicit ProgressWatch(bool cancelWhenShown) {
        // The lambda captures this; the timer is a member, so the callbacks stop when the watch is
        // destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, [this, cancelWhenShown] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible()) continue;
                // Counts polls, not dialogs: with two dialogs visible at once, one tick adds two.
                ++turnsWhileShown;
                largestMaximum = std::max(largestMaximum, d->maximum());
                if (!labels.contains(d->labelText())) labels << d->labelText();
                // The wasCanceled guard presses cancel once per dialog; later ticks only record
                // the label and maximum.
                if (cancelWhenShown && !d->wasCanceled()) d->cancel();
            }
        });
        // A zero interval fires whenever the event loop has drained its queue, so the counters
        // grow only while something keeps processing events, such as the work under a progress
        // dialog.
        m_timer.start(0);
    }
    int turnsWhileShown = 0;
    int largestMaximum = 0;
    QStringList labels;

private:
    // Declared last, so it is destroyed first and no timeout can run against the fields above
    // during destruction.
    QTimer m_timer;
};

// Adapts app::ProgressDialogSink to the factory shape that openReport and
// ReportPreview::setProgress take; each call builds a new dialog over the given widget.
std::unique_ptr<ProgressSink> wizardProgress(QWidget* over, const QString& label, bool cancellable) {
    return std::make_unique<app::ProgressDialogSink>(over, label, cancellable);
}

// The rows of a check, counting how often the report asks for them.
class CountingSource : public report::ReportSource {
public:
    // Wraps a CheckReportSource over the same CheckData; context and periodText pass through
    // without being counted.
    explicit CountingSource(CheckData& dm) : m_check(dm) {}
    const CheckContext& context() const override { return m_check.context(); }
    QString periodText() const override { return m_check.periodText(); }
    QVector<ComparisonRow> shownRows(bool incomes, bool perUnit) override {
        // Counts every call, whatever the arguments, so a layout that reads incomes once and
        // expenses once leaves reads at 2.
        ++reads;
        return m_check.shownRows(incomes, perUnit);
    }
    int reads = 0;

private:
    CheckReportSource m_check;
};

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // ui is declared before dm and so is built before it; dm keeps working against that
        // recording interface.
        dm = std::make_unique<CheckData>(ui, Settings());
        test::fillContext(*dm);
        // By units, each row carries a unit id and name, which the outline later groups under each
        // section.
        dm->setMethod(CheckMethod::ByUnits);
        const QString a = QStringLiteral("Urząd Miejski w Źródłowie"),
                      b = QStringLiteral("Miejski Ośrodek Pomocy Społecznej");
        // Indices 0 to 59 go to unit 201 (name a) and 60 to 89 to unit 207 (name b); for example i
        // = 7 gives n "007", a rozdzial of "75007" and both amounts 107.
        for (int i = 0; i < 90; ++i) {
            // Pads to three digits: 5 becomes "005", and 42 becomes "042".
            const QString n = QString::number(i).rightJustified(3, QLatin1Char('0'));
            test::addRow(dm->comparison().table(true, Flow::Income), {"756",
                                                                      "75" + n,
                                                                      n,
                                                                      "0",
                                                                      QString::number(100 + i),
                                                                      QString::number(100 + i),
                                                                      {},
                                                                      i < 60 ? 201 : 207,
                                                                      i < 60 ? a : b});
        }
        // The only expense row, under unit 207 with its second amount left empty; the search test
        // relies on it being on the last page.
        test::addRow(dm->comparison().table(true, Flow::Expense),
                     {"852", "85214", "311", "0", "260005", std::nullopt, {}, 207, b});
        dm->comparison().setComparisonFilters(true);
        source = std::make_unique<CheckReportSource>(*dm);
        // Each object holds a reference to the one before it: the source to dm, the report to the
        // source and the preview to the report. The members are destroyed in reverse order, so the
        // preview goes first.
        raport = std::make_unique<report::ReportData>(*source);
        // Prepared before the preview is built, so pageCount and the outline start from laid-out
        // pages.
        raport->prepare();
        preview = std::make_unique<report::ReportPreview>(*raport);
        preview->show();
        // Lets the show take effect before the tests read sizes or pages.
        QApplication::processEvents();
    }
    QTemporaryDir dir;
    test::RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
    std::unique_ptr<CheckReportSource> source;
    std::unique_ptr<report::ReportData> raport;
    std::unique_ptr<report::ReportPreview> preview;
};

TEST_F(PreviewTest, OpensAtFullSizeOnTheFirstPageWithoutACloseButton) {
    EXPECT_DOUBLE_EQ(preview->zoom(), 1.0);
    EXPECT_EQ(preview->currentPage(), 0);
    EXPECT_EQ(preview->pageCount(), raport->prepared().pages.size());
    // The 91 rows at the default page settings fill at least three pages.
    EXPECT_GE(preview->pageCount(), 3);
    // Matched on visible text, case-insensitively, across every button and every action below the
    // preview.
    for (QAbstractButton* b : preview->findChildren<QAbstractButton*>())
        EXPECT_FALSE(b->text().contains(QStringLiteral("Zamknij"), Qt::CaseInsensitive)) << b->text().toStdString();
    for (QAction* a : preview->findChildren<QAction*>())
        EXPECT_FALSE(a->text().contains(QStringLiteral("Zamknij"), Qt::CaseInsensitive)) << a->text().toStdString();
    // These are looked up by object name, so renaming them in the preview breaks this test.
    EXPECT_TRUE(preview->findChild<QAction*>(QStringLiteral("actPrint")));
    EXPECT_TRUE(preview->findChild<QAction*>(QStringLiteral("actPageSetup")));
    EXPECT_TRUE(preview->findChild<QAbstractButton*>(QStringLiteral("btnExport")));
}

TEST_F(PreviewTest, NavigatesZoomsAndSearches) {
    preview->goToPage(2);
    EXPECT_EQ(preview->currentPage(), 2);
    // An index past the end clamps to the last page instead of being ignored.
    preview->goToPage(99);
    EXPECT_EQ(preview->currentPage(), preview->pageCount() - 1);
    preview->goToPage(0);
    EXPECT_EQ(preview->currentPage(), 0);

    preview->setZoom(2.0);
    EXPECT_DOUBLE_EQ(preview->zoom(), 2.0);
    preview->goToPage(1);
    EXPECT_EQ(preview->currentPage(), 1);
    preview->zoomToWholePage();
    EXPECT_LT(preview->zoom(), 1.0);
    preview->setZoom(1.0);

    // The expenses row is on the last page: the search goes there and then wraps round.
    preview->goToPage(0);
    // Starting at page 0, the first match is the expense row. Because it is the only match, the
    // next call wraps round to the same page.
    ASSERT_TRUE(preview->findNext(QStringLiteral("85214")));
    EXPECT_EQ(preview->foundPage(), preview->pageCount() - 1);
    EXPECT_EQ(preview->currentPage(), preview->pageCount() - 1);
    ASSERT_TRUE(preview->findNext(QStringLiteral("85214")));
    EXPECT_EQ(preview->foundPage(), preview->pageCount() - 1);
    // The lowercase query still matches the unit name written with capitals.
    ASSERT_TRUE(preview->findNext(QStringLiteral("ośrodek pomocy")));  // ignoring case
    EXPECT_FALSE(preview->findNext(QStringLiteral("nie ma takiego tekstu")));
    // A failed search resets foundPage to -1 rather than keeping the last hit.
    EXPECT_EQ(preview->foundPage(), -1);
}

TEST_F(PreviewTest, OutlineListsSectionsAndUnitsAndLeadsToThem) {
    QTreeWidget* outline = preview->outline();
    ASSERT_EQ(outline->topLevelItemCount(), 2);
    EXPECT_EQ(outline->topLevelItem(0)->text(0), QStringLiteral("DOCHODY"));
    EXPECT_EQ(outline->topLevelItem(1)->text(0), QStringLiteral("WYDATKI"));
    // Two units under the first section, because the income rows belong to units 201 and 207; the
    // second section has only unit 207.
    ASSERT_EQ(outline->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(outline->topLevelItem(0)->child(1)->text(0), QStringLiteral("Miejski Ośrodek Pomocy Społecznej"));
    ASSERT_EQ(outline->topLevelItem(1)->childCount(), 1);

    // The second unit's group header is on a later page than the first.
    QTreeWidgetItem* second = outline->topLevelItem(0)->child(1);
    // Each unit item keeps the page of its group header in Qt::UserRole.
    const int page = second->data(0, Qt::UserRole).toInt();
    EXPECT_GT(page, 0);
    // Emits the signal directly, as a click would, without synthesising a mouse event.
    emit outline->itemClicked(second, 0);
    EXPECT_EQ(preview->currentPage(), page);
    // findText over the prepared report confirms that the unit's name is actually printed.
    EXPECT_FALSE(report::findText(raport->prepared(), second->text(0)).isEmpty());
}

TEST_F(PreviewTest, PageSettingsPrepareTheReportAgain) {
    const int before = preview->pageCount();
    report::PageSettings wide;
    // Larger top and bottom margins leave less body height per page, so the same 91 rows need more
    // pages.
    wide.margins = QMarginsF(0, 70, 0, 70);  // less room per page: more pages
    preview->applyPageSettings(wide);
    EXPECT_GT(preview->pageCount(), before);
    // The settings end up in the shared ReportData, so the preview re-prepared that same report
    // and did not keep a copy.
    EXPECT_EQ(raport->prepared().page, wide);
    EXPECT_EQ(preview->outline()->topLevelItemCount(), 2);
}

TEST_F(PreviewTest, PrintsAndExportsEveryFormat) {
    // A printer that writes PDF stands in for a real one.
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets test::pdfPages read back the pages the printer received.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("wydruk.pdf")));
    // Asks for a two-page range; the first page printed must begin with the table's header text.
    preview->printTo(printer, 1, 2);
    const QStringList printed = test::pdfPages(dir.filePath(QStringLiteral("wydruk.pdf")));
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].trimmed().startsWith(QStringLiteral("Klasyfikacja budżetowa")));

    preview->exportTo(report::ReportPreview::ExportFormat::Pdf, dir.filePath(QStringLiteral("r.pdf")));
    EXPECT_EQ(test::pdfPages(dir.filePath(QStringLiteral("r.pdf"))).size(), preview->pageCount());
    preview->exportTo(report::ReportPreview::ExportFormat::Csv, dir.filePath(QStringLiteral("r.csv")));
    QFile csv(dir.filePath(QStringLiteral("r.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // One CRLF-ended line per report row (90 incomes plus one expense) and one more line.
    EXPECT_EQ(csv.readAll().count("\r\n"), 1 + 91);
    preview->exportTo(report::ReportPreview::ExportFormat::Xlsx, dir.filePath(QStringLiteral("r.xlsx")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("r.xlsx"))));
    // An export into a directory that does not exist must throw instead of failing quietly.
    EXPECT_THROW(
        preview->exportTo(report::ReportPreview::ExportFormat::Xlsx, dir.filePath(QStringLiteral("no/dir/r.xlsx"))),
        std::runtime_error);
}

// "Pokaż raport" lays the report out once, under a determinate progress dialog that lets the
// window turn, and the dialog is gone before the preview opens; "Anuluj" opens no preview. No
// dialog is left either way.
TEST_F(PreviewTest, TheReportIsPreparedOnceUnderItsDialogWhichGoesBeforeThePreview) {
    // Dropping the fixture's preview leaves openReport's own preview as the only one that can
    // become the active modal widget.
    preview.reset();
    QWidget window;
    window.show();
    // The first pass lets the work finish and the second cancels it; each pass uses fresh objects.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "shown");
        // A new source per pass, so reads counts only this pass's layout.
        CountingSource source(*dm);
        bool previewShown = false, dialogOverPreview = false;
        QTimer closer;
        // Every 20 ms, looks for the preview as the active modal widget. It records whether a
        // progress dialog is still visible at that moment, then closes the preview so the pass can
        // go on.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* p = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
                previewShown = true;
                dialogOverPreview = anyProgressVisible();
                p->close();
            }
        });
        closer.start(20);
        // In the cancel pass, the watch presses cancel on the first tick that sees the dialog.
        ProgressWatch watch(cancel);
        {
            // The SlowEventLoop lives only around openReport, so the checks below run at normal
            // speed.
            SlowEventLoop slow(150);
            report::openReport(&window, source, wizardProgress);
        }
        EXPECT_TRUE(watch.labels.contains(QStringLiteral("Przygotowywanie raportu...")))
            << watch.labels.join(QLatin1Char('|')).toStdString();
        EXPECT_GT(watch.turnsWhileShown, 0) << "the loop turned while the dialog was up";
        EXPECT_EQ(previewShown, !cancel);
        EXPECT_FALSE(dialogOverPreview);
        if (!cancel) {
            EXPECT_GT(watch.largestMaximum, 0) << "the bar tracks the rows laid out";
            EXPECT_EQ(source.reads, 2) << "incomes and expenses read once: the report is laid out once";
        }
        EXPECT_FALSE(anyProgressVisible());
        // Waits 600 ms and checks again, catching a dialog brought back by a delayed event after
        // the work ended.
        QTest::qWait(600);
        EXPECT_FALSE(anyProgressVisible()) << "no dialog brought back after its work";
    }
}

// Printing goes out page by page under its dialog; "Anuluj" stops it before the last page, and
// the printer keeps the margins it had.
TEST_F(PreviewTest, PrintingShowsItsProgressAndAnulujStopsIt) {
    // Installs the dialog factory, so printTo shows progress while it runs.
    preview->setProgress(wizardProgress);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "printed");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(cancel ? QStringLiteral("przerwany.pdf") : QStringLiteral("wydruk.pdf"));
        printer.setOutputFileName(file);
        // The margins are set in millimetres and read back the same way. They are compared after
        // printing to confirm that printTo leaves the printer's layout as it found it.
        printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
        ProgressWatch watch(cancel);
        bool printed = false;
        {
            SlowEventLoop slow(250);
            // printTo reports whether every page was printed: true on a full run and false once
            // cancelled.
            printed = preview->printTo(printer);
        }
        EXPECT_EQ(printed, !cancel);
        EXPECT_TRUE(watch.labels.contains(QStringLiteral("Drukowanie raportu...")))
            << watch.labels.join(QLatin1Char('|')).toStdString();
        EXPECT_GT(watch.largestMaximum, 0);
        EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Millimeter), margins);
        if (cancel)
            EXPECT_LT(test::pdfPages(file).size(), preview->pageCount()) << "the pages after the cancel stay unprinted";
        else
            EXPECT_EQ(test::pdfPages(file).size(), preview->pageCount());
        EXPECT_FALSE(anyProgressVisible());
    }
}

TEST_F(PreviewTest, RendersPagesOnScreen) {
    // The page view is a child of the preview and is found by type.
    auto* view = preview->findChild<report::ReportPageView*>();
    ASSERT_TRUE(view);
    // The image follows the view's size but is capped at 2000 by 1500 pixels; the page rectangle
    // is clipped to it so every pixel read stays inside.
    QImage shot(view->size().boundedTo(QSize(2000, 1500)), QImage::Format_ARGB32);
    view->render(&shot);
    const QRect page = view->pageRect(0).intersected(shot.rect());
    ASSERT_FALSE(page.isEmpty());
    int white = 0, black = 0;
    // Samples every second pixel each way; gray above 245 counts as paper and below 60 as ink, and
    // anything in between is ignored.
    for (int y = page.top(); y < page.bottom(); y += 2)
        for (int x = page.left(); x < page.right(); x += 2) {
            const QRgb c = shot.pixel(x, y);
            if (qGray(c) > 245)
                ++white;
            else if (qGray(c) < 60)
                ++black;
        }
    EXPECT_GT(white, 1000);
    EXPECT_GT(black, 100);  // frames and text
}

}  // namespace
