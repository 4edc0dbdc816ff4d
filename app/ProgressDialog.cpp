#include "app/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

namespace wertal::app {

namespace {
// How often the window is let to paint while work reports: often enough to feel live and to
// answer "Anuluj" at once, seldom enough to cost the work nothing.
constexpr int kPumpEveryMs = 30;
int g_running = 0;
bool g_pumping = false;

// A progress dialog that work which cannot be stopped keeps open: Esc and the title bar
// do nothing then.
class WorkProgressDialog : public QProgressDialog {
public:
    WorkProgressDialog(QWidget* parent, bool cancellable) : QProgressDialog(parent), cancellable(cancellable) {}
    bool cancellable;

protected:
    // Esc, and a signal closing the program's dialogs, cancel as "Anuluj" does.
    void reject() override {
        if (cancellable) cancel();
    }
    void closeEvent(QCloseEvent* e) override {
        if (cancellable)
            QProgressDialog::closeEvent(e);
        else
            e->ignore();
    }
};
}  // namespace

bool ProgressDialogSink::workRunning() { return g_running > 0; }

ProgressDialogSink::ProgressDialogSink(QWidget* parent, const QString& label, bool cancellable)
    : m_dialog(new WorkProgressDialog(parent, cancellable)) {
    ++g_running;
    m_dialog->setObjectName(QStringLiteral("dlgPostep"));
    m_dialog->setWindowTitle(QStringLiteral("Wertal"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setLabelText(label);
    m_dialog->setMinimumWidth(m_dialog->fontMetrics().averageCharWidth() * 50);
    if (cancellable)
        m_dialog->setCancelButtonText(QStringLiteral("Anuluj"));
    else
        m_dialog->setCancelButton(nullptr);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // The dialog shows when this sink says so, never by its own timer: a timer left running
    // would bring it back after the work, over the error or the window that follows.
    m_dialog->setMinimumDuration(std::numeric_limits<int>::max());
    m_dialog->setRange(0, 0);
    m_dialog->setValue(0);
    m_clock.start();
    // The first report lets the window paint at once (a dialog that just closed leaves its place).
    m_sincePump.invalidate();
}

ProgressDialogSink::~ProgressDialogSink() {
    --g_running;
    delete m_dialog.data();
}

void ProgressDialogSink::setLabel(const QString& text) {
    if (!m_dialog) return;
    m_dialog->setLabelText(text);
    keepAlive();
}

void ProgressDialogSink::setRange(int maximum) {
    if (!m_dialog) return;
    m_dialog->setRange(0, std::max(0, maximum));
    m_lastPercent = -1;
    keepAlive();
}

void ProgressDialogSink::setValue(int value) {
    if (!m_dialog) return;
    const int max = m_dialog->maximum();
    if (max > 0) {
        const int percent = int(qint64(std::clamp(value, 0, max)) * 100 / max);
        // The bar is redrawn once per percent, not once per row.
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            m_dialog->setValue(std::clamp(value, 0, max));
        }
    }
    keepAlive();
}

bool ProgressDialogSink::cancelRequested() const {
    // Asking whether to stop is where work without a count keeps the window live.
    keepAlive();
    return m_dialog && cancellable() && m_dialog->wasCanceled();
}

bool ProgressDialogSink::cancellable() const {
    const auto* d = static_cast<const WorkProgressDialog*>(m_dialog.data());
    return d && d->cancellable;
}

void ProgressDialogSink::forbidCancel(const QString& why) {
    auto* d = static_cast<WorkProgressDialog*>(m_dialog.data());
    if (!d) return;
    d->cancellable = false;
    for (QPushButton* b : d->findChildren<QPushButton*>()) b->setEnabled(false);
    d->setLabelText(d->labelText() + QLatin1Char('\n') + why);
    keepAlive();
}

void ProgressDialogSink::showNow() {
    if (m_dialog && !m_dialog->isVisible()) {
        m_dialog->show();
        m_dialog->raise();
    }
    m_sincePump.invalidate();
    keepAlive();
}

void ProgressDialogSink::runBlocking(const std::function<void()>& step, const std::function<void()>& cancel) {
    // Inside a pump (work started from an event handled there) the step runs in place, as any
    // report from there does not pump again.
    if (!m_dialog || g_pumping) {
        step();
        return;
    }
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    QObject waker;  // lives on this thread: the worker's last act wakes the loop below through it
    std::thread worker([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true);
        QMetaObject::invokeMethod(
            &waker, [] {}, Qt::QueuedConnection);
    });
    // The wait wakes at least this often, to show the dialog in time and see "Anuluj".
    QTimer tick;
    tick.start(kPumpEveryMs);
    bool cancelSent = false;
    const auto sendCancel = [&] {
        if (cancelSent || !cancellable() || !m_dialog || !m_dialog->wasCanceled()) return;
        cancelSent = true;
        cancel();
    };
    const QMetaObject::Connection onCancel = QObject::connect(m_dialog, &QProgressDialog::canceled, &waker, sendCancel);
    {
        g_pumping = true;
        const auto done = qScopeGuard([] { g_pumping = false; });
        while (!finished.load()) {
            if (m_dialog && !m_dialog->isVisible() && !m_dialog->wasCanceled() && m_clock.elapsed() >= kShowAfterMs)
                m_dialog->show();
            sendCancel();
            const bool shown = m_dialog && m_dialog->isVisible();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                            (shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
        }
    }
    worker.join();
    QObject::disconnect(onCancel);
    m_sincePump.start();
    // A statement stopped by "Anuluj" fails with the database's own words: the caller hears of
    // the cancel instead, and one that ended before the cancel reached it is dropped the same way.
    if (cancelSent) throw OperationCancelled();
    if (failure) std::rethrow_exception(failure);
}

void ProgressDialogSink::keepAlive() const {
    // Work started from an event handled here reports from inside this pump: it does not pump again.
    if (!m_dialog || g_pumping) return;
    if (m_sincePump.isValid() && m_sincePump.elapsed() < kPumpEveryMs) return;
    m_sincePump.start();
    g_pumping = true;
    const auto done = qScopeGuard([] { g_pumping = false; });
    // Until the dialog shows, clicks wait (the window is not yet covered by it); once it
    // shows it takes them, and "Anuluj" can be pressed.
    if (!m_dialog->isVisible() && !m_dialog->wasCanceled() && m_clock.elapsed() >= kShowAfterMs) m_dialog->show();
    QCoreApplication::processEvents(m_dialog->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace wertal::app
