// The export's waits with a slowed reporting database, offscreen: the export dialog's figures,
// its run and the comparison rebuilt after it show the window's progress dialog, the window
// keeps turning its event loop meanwhile, "Anuluj" stops them where they may be stopped (a
// statement stopped in the database, the data as it was), and no progress dialog is left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

#include "app/ProgressDialog.h"
#include "app/WizardWindow.h"
#include "app/wizard/ComparisonPage.h"
#include "config/WindowsPaths.h"
#include "data/Connection.h"
#include "tests/support/ForwardingConnection.h"
#include "export/ExportDialog.h"
#include "export/ExportFlow.h"
#include "export/ExportRecords.h"
#include "export/HistoryLog.h"
#include "export/ReportingUsers.h"
#include "session/CheckData.h"
#include "session/CheckSession.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/QtTestApplication.h"

using namespace wertal;
using namespace wertal::exporting;
using test::RecordingUserInterface;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_export_waits");

const QString kCheckingTables = QStringLiteral("Sprawdzanie tabel sprawozdań...");
const QString kCopying = QStringLiteral("Kopiowanie zmienianych danych do historii eksportu...");
const QString kRebuilding = QStringLiteral("Porównywanie planu ze sprawozdaniami...");

// The reporting database, slow where the export blocks without a count: the check of the
// tables' files (`checkMs`) and the copy before the write (`copyMs`). A slow step lasts its time
// unless its statement is stopped (cancelRunning), when it fails as a stopped statement does.
class SlowConnection : public test::ForwardingConnection {
public:
    SlowConnection(data::Connection& real, int checkMs, int copyMs)
        : ForwardingConnection(real), m_checkMs(checkMs), m_copyMs(copyMs) {}
    std::optional<data::TableDamage> damagedTable(const QStringList& t) override {
        slow(m_checkMs);
        if (!checkFailure.isEmpty()) throw data::DatabaseError(checkFailure);
        return m_real.damagedTable(t);
    }
    void copyTables(const QString& dir, const QStringList& t, const QString& c, const QVector<QVariant>& k) override {
        slow(m_copyMs);
        m_real.copyTables(dir, t, c, k);
    }
    void copyTablesHandingRows(const QString& dir, const QStringList& t, const QString& c, const QVector<QVariant>& k,
                               const CopiedRowVisitor& rowCopied) override {
        slow(m_copyMs);
        m_real.copyTablesHandingRows(dir, t, c, k, rowCopied);
    }
    void cancelRunning() override {
        m_cancel = true;
        m_real.cancelRunning();
    }

    std::atomic<int> slowSteps{0}, stepsOffTheWindowThread{0}, stoppedSteps{0};
    // The check of the tables fails with this text after its wait, when set.
    QString checkFailure;

private:
    void slow(int ms) {
        if (ms <= 0) return;
        ++slowSteps;
        if (QThread::currentThread() != qApp->thread()) ++stepsOffTheWindowThread;
        for (int waited = 0; waited < ms; waited += 5) {
            if (m_cancel.exchange(false)) {
                ++stoppedSteps;
                throw data::DatabaseError(QStringLiteral("statement cancelled"));
            }
            QThread::msleep(5);
        }
    }
    const int m_checkMs, m_copyMs;
    std::atomic<bool> m_cancel{false};
};

bool anyProgressDialogVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) return true;
    return false;
}

// Watches progress dialogs from the event loop the work keeps turning: the labels shown, the
// turns taken while one was up, whether an export dialog was still visible then; presses
// "Anuluj" of the one that shows `cancelAt`.
class ProgressWatch {
public:
    explicit ProgressWatch(const QString& cancelAt = {}) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, cancelAt] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible()) continue;
                ++turnsWhileShown;
                if (!labels.contains(d->labelText())) labels << d->labelText();
                if (d->labelText() == kRebuilding)
                    for (QWidget* other : QApplication::topLevelWidgets())
                        if (qobject_cast<ExportDialog*>(other) && other->isVisible()) exportDialogUnderRebuild = true;
                if (!cancelAt.isEmpty() && d->labelText() == cancelAt && !d->wasCanceled()) {
                    for (QPushButton* b : d->findChildren<QPushButton*>()) cancelText = b->text();
                    d->cancel();
                }
            }
        });
        m_timer.start(0);
    }
    int turnsWhileShown = 0;
    QStringList labels;
    QString cancelText;
    bool exportDialogUnderRebuild = false;

private:
    QTimer m_timer;
};

// The window's progress dialog, as the wizard gives it; records what the run told it when it
// could no longer be stopped.
struct CancelForbidden {
    QString label;
    bool buttonOn = true;
};
class RecordingProgress : public app::ProgressDialogSink {
public:
    RecordingProgress(QWidget* over, const QString& label, bool cancellable, QVector<CancelForbidden>& forbidden)
        : ProgressDialogSink(over, label, cancellable), m_forbidden(forbidden) {}
    void forbidCancel(const QString& why) override {
        ProgressDialogSink::forbidCancel(why);
        CancelForbidden f{dialog()->labelText(), false};
        for (QPushButton* b : dialog()->findChildren<QPushButton*>()) f.buttonOn = f.buttonOn || b->isEnabled();
        m_forbidden << f;
    }

private:
    QVector<CancelForbidden>& m_forbidden;
};

ProgressFactory recordingFactory(QVector<CancelForbidden>& forbidden) {
    return [&forbidden](QWidget* over, const QString& label, bool cancellable) -> std::unique_ptr<ProgressSink> {
        return std::make_unique<RecordingProgress>(over, label, cancellable, forbidden);
    };
}

const demo::ReportingKind kKinds[] = {demo::ReportingKind::Paradox, demo::ReportingKind::Firebird};

// The figures of the per-unit export dialog: the tables' check runs off the window's thread
// under the progress dialog; "Anuluj" stops it in the database and the dialog stays, without
// figures, for "Wykonaj" or "Anuluj"; not stopped, the figures come in; failing, the dialog
// tells why. Nothing is written and no progress dialog is left.
TEST(ExportWaits, TheDialogsFiguresRunUnderTheProgressDialogAndAnulujStopsThem) {
    enum class End { Anuluj, Figures, Failure };
    const struct {
        const char* name;
        End end;
        int checkMs;
        QString totals;  // how the totals' line begins
    } cases[] = {
        {"Anuluj", End::Anuluj, 120000, QStringLiteral("Obliczanie pozycji do zapisania przerwano.")},
        {"to the end", End::Figures, 1500, QStringLiteral("Razem (sprawozdań: ")},
        {"failing", End::Failure, 1500, QStringLiteral("tables unreadable")},
    };
    for (const auto kind : kKinds) {
        auto d = test::makeDemo(kind);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(test::kindName(kind)) + ", " + c.name);
            RecordingUserInterface ui;
            auto dm = test::toComparisonPage(ui, test::selection(*d, QStringLiteral("units")));
            ui.messages.clear();
            const QStringList before = test::tableRows(*d, QStringLiteral("JBW2"));
            SlowConnection slow(*dm->reporting(), c.checkMs, 0);
            slow.checkFailure = c.end == End::Failure ? QStringLiteral("tables unreadable") : QString();
            data::Connection* real = dm->routeReportingThrough(&slow);
            QWidget mainForm;
            mainForm.show();
            QVector<CancelForbidden> forbidden;
            ExportDialog dialog(*dm, &mainForm, recordingFactory(forbidden));
            {
                ProgressWatch watch(c.end == End::Anuluj ? kCheckingTables : QString());
                dialog.show();
                dialog.fillPreview();
                QCoreApplication::processEvents();
                EXPECT_TRUE(watch.labels.contains(kCheckingTables))
                    << watch.labels.join(QLatin1Char('|')).toStdString();
                EXPECT_GT(watch.turnsWhileShown, 0) << "the window turned its event loop meanwhile";
                if (c.end == End::Anuluj) {
                    EXPECT_EQ(watch.cancelText, QStringLiteral("Anuluj"));
                }
            }
            dm->routeReportingThrough(real);
            EXPECT_GT(slow.slowSteps, 0);
            EXPECT_EQ(slow.stepsOffTheWindowThread, slow.slowSteps) << "the slow steps ran off the window's thread";
            EXPECT_EQ(slow.stoppedSteps, c.end == End::Anuluj ? 1 : 0) << "Anuluj stops the statement in the database";
            EXPECT_EQ(dialog.previewReady(), c.end == End::Figures);
            EXPECT_TRUE(dialog.isVisible()) << "the export dialog stays";
            EXPECT_TRUE(dialog.runButton->isEnabled());
            EXPECT_TRUE(dialog.lblTotals->text().startsWith(c.totals)) << dialog.lblTotals->text().toStdString();
            EXPECT_TRUE(forbidden.isEmpty()) << "a dry run may always be stopped";
            EXPECT_FALSE(anyProgressDialogVisible());
            EXPECT_FALSE(app::ProgressDialogSink::workRunning());
            EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(dm->reporting()->inTransaction());
            EXPECT_EQ(test::tableRows(*d, QStringLiteral("JBW2")), before) << "the figures write nothing";
            dialog.cancel();
        }
    }
}

// "Wykonaj" under the progress dialog: "Anuluj" while the changed data are copied stops the
// run with nothing written and no history entry; not stopped, the run tells the progress
// dialog at its commit that it may no longer be stopped, "Anuluj" goes off only then, and the
// export is written. Either way the progress dialog goes with the run.
TEST(ExportWaits, WykonajMayBeStoppedUntilItsCommitThenTheDialogSaysSo) {
    for (const auto kind : kKinds) {
        auto d = test::makeDemo(kind);
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(test::kindName(kind)) + (cancel ? ", Anuluj" : ", to the end"));
            RecordingUserInterface ui;
            auto dm = test::toComparisonPage(ui, test::selection(*d, QStringLiteral("units")));
            ui.messages.clear();
            const QStringList before = test::tableRows(*d, QStringLiteral("JBW2"));
            const int entriesBefore = int(readHistory(exportRecordsDir(*dm)).size());
            SlowConnection slow(*dm->reporting(), 0, cancel ? 120000 : 1000);
            data::Connection* real = dm->routeReportingThrough(&slow);
            QWidget mainForm;
            mainForm.show();
            QVector<CancelForbidden> forbidden;
            ExportDialog dialog(*dm, &mainForm, recordingFactory(forbidden));
            dialog.engine().userName = QStringLiteral("KOWALSKI");
            {
                ProgressWatch watch(cancel ? kCopying : QString());
                dialog.show();
                dialog.run();
                QCoreApplication::processEvents();
                EXPECT_TRUE(watch.labels.contains(kCopying)) << watch.labels.join(QLatin1Char('|')).toStdString();
                EXPECT_GT(watch.turnsWhileShown, 0);
            }
            dm->routeReportingThrough(real);
            EXPECT_EQ(slow.stepsOffTheWindowThread, slow.slowSteps);
            EXPECT_FALSE(anyProgressDialogVisible());
            EXPECT_FALSE(app::ProgressDialogSink::workRunning());
            EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(dialog.written(), !cancel);
            EXPECT_FALSE(dialog.isVisible());
            if (cancel) {
                EXPECT_EQ(slow.stoppedSteps, 1);
                EXPECT_TRUE(forbidden.isEmpty()) << "stopped before the commit";
                EXPECT_EQ(dialog.result(), QDialog::Rejected);
                EXPECT_EQ(test::tableRows(*d, QStringLiteral("JBW2")), before) << "nothing written";
                EXPECT_EQ(readHistory(exportRecordsDir(*dm)).size(), entriesBefore) << "no history entry";
            } else {
                ASSERT_EQ(forbidden.size(), 1);
                EXPECT_TRUE(forbidden[0].label.startsWith(QStringLiteral("Zatwierdzanie eksportu...")))
                    << forbidden[0].label.toStdString();
                EXPECT_TRUE(forbidden[0].label.contains(QStringLiteral("nie można już przerwać")));
                EXPECT_FALSE(forbidden[0].buttonOn);
                EXPECT_FALSE(dialog.cancelButton->isEnabled());
                EXPECT_EQ(dialog.progressBar->value(), dialog.progressBar->maximum());
                EXPECT_NE(test::tableRows(*d, QStringLiteral("JBW2")), before) << "written";
                EXPECT_EQ(readHistory(exportRecordsDir(*dm)).size(), entriesBefore + 1);
            }
        }
    }
}

// A report approved by the reporting program after the dialog opened refuses "Wykonaj" with
// nothing written; the dialog then closes on "Anuluj" (it used to stay open for good, its
// "Anuluj" turning itself off), and no progress dialog is left.
TEST(ExportWaits, AWykonajRefusedLeavesADialogThatAnulujCloses) {
    auto d = test::makeDemo(demo::ReportingKind::Paradox);
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    ui.messages.clear();
    const int approved = dm->reportChoice().value(0).id;
    test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET DATAZAK=? WHERE IDSPRAW=?"), {QDate(2010, 2, 20), approved});
    const QStringList before = test::tableRows(*d, QStringLiteral("D2"));
    QWidget mainForm;
    mainForm.show();
    QVector<CancelForbidden> forbidden;
    ExportDialog dialog(*dm, &mainForm, recordingFactory(forbidden));
    dialog.show();
    dialog.run();
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("message: ") + texts::kApprovedReport});
    EXPECT_FALSE(dialog.written());
    EXPECT_FALSE(anyProgressDialogVisible());
    EXPECT_TRUE(forbidden.isEmpty());
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.runButton->isEnabled());
    ASSERT_TRUE(dialog.cancelButton->isEnabled());
    QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("D2")), before);
}

// What "Eksport planu" tells of the comparison: rebuilt, or outdated when its rebuild was
// stopped or failed (the failure shown), or unchanged when no export dialog was shown.
TEST(ExportWaits, EksportPlanuTellsWhetherTheComparisonWasRebuilt) {
    using Comparison = ExportFlow::Comparison;
    auto d = test::makeDemo(demo::ReportingKind::Paradox);
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    ExportFlow flow;
    QString password = QStringLiteral("Tajne123");
    ASSERT_TRUE(flow.session().login(*dm, QStringLiteral("KOWALSKI"), password).isEmpty());
    const struct {
        const char* name;
        std::function<bool(const std::function<void()>&)> runner;
        Comparison expected;
        QStringList messages;
    } cases[] = {
        {"rebuilt",
         [](const std::function<void()>& rebuild) {
             rebuild();
             return true;
         },
         Comparison::Rebuilt,
         {}},
        {"stopped", [](const std::function<void()>&) { return false; }, Comparison::Outdated, {}},
        {"stopped by the comparison",
         [](const std::function<void()>&) -> bool { throw OperationCancelled(); },
         Comparison::Outdated,
         {}},
        {"failed",
         [](const std::function<void()>&) -> bool { throw data::DatabaseError(QStringLiteral("brak połączenia")); },
         Comparison::Outdated, QStringList{QStringLiteral("error: brak połączenia")}},
    };
    QWidget mainForm;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        QTimer close;
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (auto* e = qobject_cast<ExportDialog*>(QApplication::activeModalWidget())) e->cancel();
        });
        close.start(10);
        EXPECT_EQ(flow.openExport(&mainForm, *dm, {}, c.runner), c.expected);
        EXPECT_EQ(ui.messages, c.messages);
    }
    // Refused before any dialog: the comparison stands and no rebuild runs.
    app::Selection noTypes = test::selection(*d);
    noTypes.unitTypes.clear();
    auto empty = test::toComparisonPage(ui, noTypes);
    ui.messages.clear();
    bool ran = false;
    EXPECT_EQ(flow.openExport(&mainForm, *empty, {},
                              [&](const std::function<void()>&) {
                                  ran = true;
                                  return true;
                              }),
              Comparison::Unchanged);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("message: ") + texts::kEmptyPlan});
}

// The comparison rebuilt after the export dialog closes, in the wizard: under the window's
// progress dialog, made once the export dialog is gone, the window turning its event loop.
// Cancelled, the grids keep the comparison from before and the status line says so in Polish;
// rebuilt, the line says nothing of it.
TEST(ExportWaits, TheRebuildAfterTheExportDialogRunsUnderTheProgressDialog) {
    auto d = test::makeDemo(demo::ReportingKind::Paradox);
    setCommandLineWindowsDir(d->windir());
    RecordingUserInterface ui;
    app::WizardWindow form(nullptr, &ui);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.dataModule() != nullptr; }, 60000));
    CheckSession& session = *form.session();
    for (int row = 0; row < session.unitTypes().size(); ++row) session.toggleUnitTypeAt(row);
    for (int i = 0; i < 3 && form.currentId() != app::WizardWindow::ComparisonId; ++i) {
        form.button(QWizard::NextButton)->click();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(form.currentId(), app::WizardWindow::ComparisonId);
    QString password = QStringLiteral("Tajne123");
    ASSERT_TRUE(form.exportSession().login(*form.dataModule(), QStringLiteral("KOWALSKI"), password).isEmpty());
    const ComparisonTable& incomes = form.dataModule()->comparison().table(false, Flow::Income);
    app::ComparisonPage* page = form.comparisonPage();

    const struct {
        const char* name;
        bool write, cancelRebuild;
    } cases[] = {
        {"written, rebuild cancelled", true, true},
        {"dialog closed, rebuilt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList shownBefore = test::shownRowTexts(incomes);
        // The export dialog writes or is closed as soon as it shows.
        QTimer act;
        QObject::connect(&act, &QTimer::timeout, [&] {
            auto* e = qobject_cast<ExportDialog*>(QApplication::activeModalWidget());
            if (!e) return;
            act.stop();
            if (c.write)
                e->run();
            else
                e->cancel();
        });
        act.start(10);
        {
            // Every turn of the loop slowed, so the rebuild's progress dialog shows.
            QTimer slowLoop;
            QObject::connect(&slowLoop, &QTimer::timeout, [] { QThread::msleep(300); });
            ProgressWatch watch(c.cancelRebuild ? kRebuilding : QString());
            slowLoop.start(0);
            page->exportButton->click();
            slowLoop.stop();
            EXPECT_TRUE(watch.labels.contains(kRebuilding)) << watch.labels.join(QLatin1Char('|')).toStdString();
            EXPECT_GT(watch.turnsWhileShown, 0);
            EXPECT_FALSE(watch.exportDialogUnderRebuild) << "the export dialog is gone before the rebuild starts";
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(anyProgressDialogVisible());
        EXPECT_FALSE(app::ProgressDialogSink::workRunning());
        const QString status = page->statusLabel->text();
        EXPECT_EQ(page->comparisonOutdated(), c.cancelRebuild);
        EXPECT_EQ(status.contains(QStringLiteral("Porównania po eksporcie nie dokończono")), c.cancelRebuild)
            << status.toStdString();
        if (c.write) {
            EXPECT_TRUE(status.startsWith(QStringLiteral("Eksport do programu Olmara wykonany")))
                << status.toStdString();
        }
        if (c.cancelRebuild) {
            EXPECT_EQ(test::shownRowTexts(incomes), shownBefore) << "the comparison from before the export";
        } else {
            EXPECT_NE(test::shownRowTexts(incomes), shownBefore) << "rebuilt from the reports the export wrote";
        }
    }
}

}  // namespace
