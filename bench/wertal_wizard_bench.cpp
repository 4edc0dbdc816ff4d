// Times the wizard's own long operations on demo installations, offscreen: for each, the wall
// time and the longest the window's event loop went without a turn (how long the window was
// frozen). Run as `wertal_wizard_bench DIR...`, each DIR a demo installation (its Windows
// directory DIR/windows), e.g. `wertal demo DIR --size large|capital`.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <optional>
#include <type_traits>

#include "app/HeadlessRun.h"
#include "app/WizardWindow.h"
#include "app/wizard/ComparisonPage.h"
#include "app/wizard/WelcomePage.h"
#include "config/WindowsPaths.h"
#include "domain/UserInterface.h"
#include "export/ExportDialog.h"
#include "export/ExportHistoryDialog.h"
#include "mapping/UnitMappingDialog.h"
#include "export/ExportSession.h"
#include "report/ReportPreview.h"
#include "session/CheckData.h"
#include "session/CheckSession.h"

using namespace wertal;

namespace {

using app::out;

// The longest time between two turns of the event loop while one operation runs: a timer that
// asks for every turn notes how long it waited.
class GapMeter {
public:
    GapMeter() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(m_clock.elapsed()); });
    }
    struct Figures {
        double wallSeconds;
        qint64 longestGapMs;
    };
    Figures measure(const std::function<void()>& operation) {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_sectionStart = -1;
        m_sectionLongest = 0;
        m_timer.start(0);
        operation();
        const qint64 end = m_clock.elapsed();
        turn(end);
        m_end = end;
        m_timer.stop();
        return {end / 1000.0, m_longest};
    }

    // From now to the end of the operation being measured: a part of it (the rebuild after a
    // dialog closed), whose wall time and longest gap are kept apart too.
    void startSection() {
        m_sectionStart = m_clock.elapsed();
        m_sectionLongest = 0;
    }
    // The part's figures, once the operation has ended; a wall of -1 when it never started.
    Figures section() const {
        if (m_sectionStart < 0) return {-1, -1};
        return {(m_end - m_sectionStart) / 1000.0, m_sectionLongest};
    }

    // The longest gap so far in the operation being measured.
    qint64 longestSoFar() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    void turn(qint64 now) {
        m_longest = std::max(m_longest, now - m_last);
        if (m_sectionStart >= 0) m_sectionLongest = std::max(m_sectionLongest, now - std::max(m_last, m_sectionStart));
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0, m_end = 0;
    qint64 m_sectionStart = -1, m_sectionLongest = 0;
};

// Closes the first modal window of type T that opens (after `onShown`), so that an operation
// that ends in a dialog returns.
template <class T>
class CloseWhenShown {
public:
    explicit CloseWhenShown(std::function<void(T*)> close) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, close] {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                if (!shownAt.isValid()) shownAt.start();
                shown = true;
                close(w);
            }
        });
        m_timer.start(10);
    }
    bool shown = false;
    QElapsedTimer shownAt;

private:
    QTimer m_timer;
};

struct Line {
    QString installation, operation;
    GapMeter::Figures figures;
};

void printLine(const Line& l) {
    out() << QStringLiteral("%1  %2  %3 s  %4 ms\n")
                 .arg(l.installation, -22)
                 .arg(l.operation, -44)
                 .arg(l.figures.wallSeconds, 8, 'f', 2)
                 .arg(l.figures.longestGapMs, 7);
    out().flush();
}

void runInstallation(const QString& dir) {
    const QString name = QDir(dir).dirName();
    setCommandLineWindowsDir(dir + QStringLiteral("/windows"));
    app::ConsoleUserInterface ui;
    app::WizardWindow window(nullptr, &ui);
    // An error box would wait for a click: its text goes to stderr and the box is closed.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            fprintf(stderr, "%s\n", qPrintable(box->text()));
            box->done(QMessageBox::Ok);
        }
    });
    boxes.start(50);
    GapMeter meter;
    const auto line = [&](const QString& what, const std::function<void()>& op) {
        printLine({name, what, meter.measure(op)});
    };
    const auto next = [&] { window.button(QWizard::NextButton)->click(); };
    line(QStringLiteral("start-up (catalogue)"), [&] {
        window.show();
        QElapsedTimer t;
        t.start();
        while (!window.dataModule() && t.elapsed() < 600000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    });
    if (!window.dataModule()) throw std::runtime_error("the wizard did not start");
    CheckSession& session = *window.session();
    for (int row = 0; row < session.unitTypes().size(); ++row) session.toggleUnitTypeAt(row);

    const auto report = [&](const QString& route) {
        line(route + QStringLiteral("report build (to the preview)"), [&] {
            CloseWhenShown<report::ReportPreview> closer([](report::ReportPreview* p) { p->close(); });
            window.comparisonPage()->reportButton->click();
        });
        // The report opened again and printed whole to a PDF file under its progress dialog:
        // only the printing is timed.
        std::optional<GapMeter::Figures> printed;
        int pages = 0;
        {
            CloseWhenShown<report::ReportPreview> closer([&](report::ReportPreview* p) {
                if (!printed) {
                    QPrinter printer(QPrinter::HighResolution);
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(QDir::temp().filePath(QStringLiteral("wertal-wizard-bench-print.pdf")));
                    pages = p->pageCount();
                    GapMeter printing;
                    printed = printing.measure([&] { p->printTo(printer); });
                }
                p->close();
            });
            window.comparisonPage()->reportButton->click();
        }
        QFile::remove(QDir::temp().filePath(QStringLiteral("wertal-wizard-bench-print.pdf")));
        if (printed) printLine({name, route + QStringLiteral("report print (%1 pages to PDF)").arg(pages), *printed});
    };
    // From the check page back to the report list: the list alone, listed afresh.
    const auto listAgain = [&](const QString& route) {
        line(route + QStringLiteral("report list (back from the check page)"),
             [&] { window.button(QWizard::BackButton)->click(); });
        next();  // the check again, as before
    };
    const auto dialog = [&](const QString& what, QPushButton* button, auto* type) {
        using Dialog = std::remove_pointer_t<decltype(type)>;
        line(what, [&] {
            CloseWhenShown<Dialog> closer([](Dialog* d) { d->close(); });
            button->click();
        });
    };
    // JST method: plan, check, report.
    line(QStringLiteral("JST: plan load and report list (Next)"), next);
    line(QStringLiteral("JST: check (report list's Next)"), next);
    listAgain(QStringLiteral("JST: "));
    next();  // the comparison page: the grids show what the check built
    report(QStringLiteral("JST: "));
    while (window.currentId() != app::WizardWindow::WelcomeId) window.button(QWizard::BackButton)->click();
    dialog(QStringLiteral("mapping dialog (opening)"), window.welcomePage()->unitMappingButton,
           static_cast<mapping::UnitMappingDialog*>(nullptr));
    dialog(QStringLiteral("export history dialog (opening)"), window.welcomePage()->historyButton,
           static_cast<exporting::ExportHistoryDialog*>(nullptr));

    // Per-unit method: plan, units, check, report, export dialog.
    window.welcomePage()->methodUnits->setChecked(true);
    line(QStringLiteral("units: plan load (welcome page's Next)"), next);
    line(QStringLiteral("units: unit reports (units page's Next)"), next);
    line(QStringLiteral("units: check (report list's Next)"), next);
    listAgain(QStringLiteral("units: "));
    next();
    report(QStringLiteral("units: "));
    QString password = QStringLiteral("Tajne123");
    if (!window.exportSession().login(*window.dataModule(), QStringLiteral("KOWALSKI"), password).isEmpty()) {
        fprintf(stderr, "login refused: no export dialog timed\n");
        return;
    }
    qint64 toDialogMs = -1, toFiguresMs = -1, frozenToFiguresMs = -1;
    line(QStringLiteral("units: export dialog (figures, then rebuild)"), [&] {
        QElapsedTimer t;
        t.start();
        // Closed once its figures show (the totals' line), which the comparison's rebuild follows.
        CloseWhenShown<exporting::ExportDialog> closer([&](exporting::ExportDialog* d) {
            if (toDialogMs < 0) toDialogMs = t.elapsed();
            const QString totals = d->lblTotals->text();
            if (!totals.startsWith(QStringLiteral("Razem")) && !totals.startsWith(QStringLiteral("Brak"))) return;
            if (toFiguresMs < 0) {
                toFiguresMs = t.elapsed();
                frozenToFiguresMs = meter.longestSoFar();
            }
            // The rebuild follows the dialog's close.
            meter.startSection();
            d->cancelButton->click();
        });
        window.comparisonPage()->exportButton->click();
    });
    for (const auto& [what, ms] : {std::pair{QStringLiteral("units: export dialog shown after"), toDialogMs},
                                   std::pair{QStringLiteral("units: export dialog's figures after"), toFiguresMs}})
        out() << QStringLiteral("%1  %2  %3 s\n").arg(name, -22).arg(what, -44).arg(ms / 1000.0, 8, 'f', 2);
    out() << QStringLiteral("%1  %2  %3 ms\n")
                 .arg(name, -22)
                 .arg(QStringLiteral("units: longest frozen until the figures"), -44)
                 .arg(frozenToFiguresMs, 18);
    printLine({name, QStringLiteral("units: rebuild after the export dialog"), meter.section()});
    out().flush();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("WertalBench"));
    const QStringList dirs = app.arguments().mid(1);
    if (dirs.isEmpty()) {
        fprintf(stderr, "usage: wertal_wizard_bench DIR...\n");
        return 2;
    }
    out() << QStringLiteral("%1  %2  %3    %4\n")
                 .arg(QStringLiteral("installation"), -22)
                 .arg(QStringLiteral("operation"), -44)
                 .arg(QStringLiteral("wall"), 8)
                 .arg(QStringLiteral("longest frozen"), 10);
    try {
        for (const QString& dir : dirs) runInstallation(dir);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
