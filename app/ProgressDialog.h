#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>

#include "domain/Progress.h"

namespace wertal::app {

// The wizard's answer to long work: a window-modal progress dialog in Polish, busy until the
// amount of work is known, then determinate. The work runs on the window's thread, but for its
// single long statements, which run on a thread of their own while the window's thread waits
// (the databases' handles are used from one thread at a time); every report, every question
// whether to stop and the wait for a statement let the window paint and the dialog answer, at
// most a few dozen times a second. Until the dialog shows, user input waits; once it shows it blocks the window, so the
// only click that reaches the program is "Anuluj" (work that may be cancelled has one).
class ProgressDialogSink : public ProgressSink {
public:
    ProgressDialogSink(QWidget* parent, const QString& label, bool cancellable);
    // The dialog goes with its work, at once, also when the work failed: an error shown next
    // must not open behind it.
    ~ProgressDialogSink() override;
    ProgressDialogSink(const ProgressDialogSink&) = delete;
    ProgressDialogSink& operator=(const ProgressDialogSink&) = delete;

    void setLabel(const QString& text) override;
    void setRange(int maximum) override;
    void setValue(int value) override;
    bool cancelRequested() const override;

    // Work that has begun writing where stopping would leave things half done: "Anuluj" goes
    // off and the dialog says why.
    void forbidCancel(const QString& why) override;
    bool cancellable() const;
    // Lets the window paint and the dialog answer; cheap when called often.
    void keepAlive() const;
    // Shows the dialog now (work known to be long, or about to block for a while).
    void showNow() override;
    // The step runs on a thread of its own while this thread keeps the window painting and the
    // dialog answering; "Anuluj" calls `cancel` at once. What the step throws is thrown here,
    // a failure after "Anuluj" as OperationCancelled.
    void runBlocking(const std::function<void()>& step, const std::function<void()>& cancel) override;

    QProgressDialog* dialog() const { return m_dialog; }
    // How long work runs before the dialog appears (short work shows none).
    static constexpr int kShowAfterMs = 400;
    // While any progress dialog is alive: long work never starts inside other long work.
    static bool workRunning();

private:
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_clock;
    mutable QElapsedTimer m_sincePump;
    int m_lastPercent = -1;
};

}  // namespace wertal::app
