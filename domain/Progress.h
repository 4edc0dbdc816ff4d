#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace wertal {

// How long work in the core reports its progress and learns that the user gave up. The wizard
// answers with a progress dialog; the command line and the tests leave it unset (no reporting,
// never cancelled).
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // What is being done now, as the user reads it ("Porównywanie jednostek...").
    virtual void setLabel(const QString& text) = 0;
    // A maximum of 0 means the amount of work is not known (a busy bar).
    virtual void setRange(int maximum) = 0;
    virtual void setValue(int value) = 0;
    // True once the user asked to cancel; work that may be cancelled then throws OperationCancelled.
    virtual bool cancelRequested() const = 0;
    // Work that has begun writing, where stopping would leave things half done: cancelling is
    // no longer offered, and the user is told why.
    virtual void forbidCancel(const QString& why) { (void)why; }
    // Work about to block for a while without reporting: whoever watches is shown it now.
    virtual void showNow() {}
    // Runs one step that blocks without reporting (a long statement). The step touches only its
    // own locals and the one connection it reads; `cancel`, callable from another thread, stops
    // that connection's statement. Here the step runs in place; a window runs it on a thread of
    // its own and stays live meanwhile. What the step throws reaches the caller.
    virtual void runBlocking(const std::function<void()>& step, const std::function<void()>& cancel) {
        (void)cancel;
        step();
    }
};

// Makes the sink a window's dialog reports to: over that window, with its label, with or
// without "Anuluj". The sink lives as long as the work.
using ProgressFactory =
    std::function<std::unique_ptr<ProgressSink>(QWidget* over, const QString& label, bool cancellable)>;

// Thrown by cancellable work when the user cancelled it; what it had changed is put back first.
class OperationCancelled : public std::runtime_error {
public:
    OperationCancelled() : std::runtime_error("Operacja przerwana przez użytkownika.") {}
};

// The sink long work reports to for the moment (none: nobody watches, nothing is cancelled),
// shared by the parts of a check that do long work.
class ProgressTracker {
public:
    void setSink(ProgressSink* sink) { m_sink = sink; }
    ProgressSink* sink() const { return m_sink; }
    // For the long loops: what is done and how many steps there are (0 = not known) ...
    void begin(const QString& label, int maximum) {
        if (!m_sink) return;
        checkCancelled();
        m_sink->setLabel(label);
        m_sink->setRange(maximum);
        m_sink->setValue(0);
    }
    // ... how far they got; both throw OperationCancelled when the user asked to stop.
    void at(int value) {
        if (!m_sink) return;
        checkCancelled();
        m_sink->setValue(value);
    }
    // One step that blocks without reporting (see ProgressSink::runBlocking); throws
    // OperationCancelled when the user asked to stop before it began, during it or as it ended.
    void runBlocking(const std::function<void()>& step, const std::function<void()>& cancel) {
        if (!m_sink) {
            step();
            return;
        }
        checkCancelled();
        m_sink->runBlocking(step, cancel);
        checkCancelled();
    }
    // Throws OperationCancelled when the user asked to stop; for work without a count.
    void checkCancelled() {
        if (m_sink && m_sink->cancelRequested()) throw OperationCancelled();
    }

private:
    ProgressSink* m_sink = nullptr;
};

}  // namespace wertal
