#include "config/Interruption.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/Signals.h"

namespace wertal {

namespace {

// The wizard catches the same signals to close its windows; a run it starts must not take
// them as a request to stop, so only a program that installed these handlers sees one.
std::atomic<bool> g_installed{false};

// Held by the waiting thread while it ends the program, and by the program when writing begins
// or it finishes by itself: the two never overlap.
std::mutex g_stopMutex;
int g_writers = 0;  // > 0 once writing has begun or the program finishes by itself

// The waiting thread: it only ever ends the program, so it is never joined.
void waitForStop(const std::function<void()>& beforeEnd, const QByteArray& message) {
    for (;;) {
        platform::waitForTerminationSignal();
        std::unique_lock<std::mutex> lock(g_stopMutex);
        if (g_writers > 0) continue;
        if (beforeEnd) beforeEnd();
        // No exit handlers: they would run beside the main thread, which may still be at work.
        platform::endProcessNow(message, 1);
    }
}

}  // namespace

void installInterruptionHandlers(bool restartSystemCalls) {
    g_installed.store(true);
    platform::catchTerminationSignals(restartSystemCalls ? platform::BlockingCalls::Restart
                                                         : platform::BlockingCalls::Interrupt);
}

void receiveInterruptionsOnOwnThread() { platform::receiveTerminationSignalsOnOwnThread(); }

bool interruptRequested() { return interruptSignal() != 0; }

int interruptSignal() { return g_installed.load() ? platform::caughtTerminationSignal() : 0; }

void clearInterruptRequest() { platform::forgetTerminationSignal(); }

int interruptionNotifyFd() { return g_installed.load() ? platform::terminationNoticeDescriptor() : -1; }

}  // namespace wertal

namespace wertal {

void endAtOnceWhileNothingIsWritten(std::function<void()> beforeEnd, const QString& message) {
    if (platform::terminationNoticeDescriptor() < 0) return;
    std::thread(waitForStop, std::move(beforeEnd), (message + QLatin1Char('\n')).toUtf8()).detach();
}

void writingBegins() {
    const std::lock_guard<std::mutex> lock(g_stopMutex);
    ++g_writers;
}

void finishWithoutStopping() {
    const std::lock_guard<std::mutex> lock(g_stopMutex);
    ++g_writers;
    // A signal during the libraries' exit code once crashed the program in the database
    // client's handler, after everything had been written and said.
    platform::ignoreTerminationSignals();
}

}  // namespace wertal
