#include "config/Interruption.h"

#include <atomic>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/Signals.h"

namespace wertal {

namespace {

// The wizard catches the same signals to close its windows; a run it starts must not take
// them as a request to stop, so only a program that installed these handlers sees one.
std::atomic<bool> g_installed{false};

// Held by the waiting thread while it ends the program, and by the work that opens or closes a
// writing scope: the two never overlap.
std::mutex g_stopMutex;
int g_writers = 0;  // > 0 once writing has begun or the program finishes by itself

// The waiting thread: it only ever ends the program, so it is never joined.
void waitForStop(int fd, const std::function<void()>& beforeEnd, const QByteArray& message) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) continue;
        char buf[64];
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        if (!interruptRequested()) continue;
        std::unique_lock<std::mutex> lock(g_stopMutex);
        if (g_writers > 0) continue;
        if (beforeEnd) beforeEnd();
        [[maybe_unused]] const ssize_t n = ::write(2, message.constData(), size_t(message.size()));
        // No exit handlers: they would run beside the main thread, which may still be in a call.
        ::_exit(1);
    }
}

}  // namespace

void installInterruptionHandlers(bool restartSystemCalls) {
    g_installed.store(true);
    platform::catchTerminationSignals(restartSystemCalls ? platform::BlockingCalls::Restart
                                                         : platform::BlockingCalls::Interrupt);
}

bool interruptRequested() { return interruptSignal() != 0; }

int interruptSignal() { return g_installed.load() ? platform::caughtTerminationSignal() : 0; }

void clearInterruptRequest() { platform::forgetTerminationSignal(); }

int interruptionNotifyFd() { return g_installed.load() ? platform::terminationNoticeDescriptor() : -1; }

}  // namespace wertal

namespace wertal {

void endAtOnceWhileNothingIsWritten(std::function<void()> beforeEnd, const QString& message) {
    const int fd = platform::terminationNoticeDescriptor();
    if (fd < 0) return;
    std::thread(waitForStop, fd, std::move(beforeEnd), (message + QLatin1Char('\n')).toUtf8()).detach();
}

void writingBegins() {
    const std::lock_guard<std::mutex> lock(g_stopMutex);
    ++g_writers;
}

void finishWithoutStopping() {
    const std::lock_guard<std::mutex> lock(g_stopMutex);
    ++g_writers;
}

}  // namespace wertal
