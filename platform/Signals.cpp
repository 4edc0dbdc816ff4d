/*
 * Turns SIGTERM and SIGINT into a stored signal number and a byte written to a self-pipe. The rest
 * of the program can then poll the number, block until a signal comes, or be woken through a Qt
 * socket notifier on the pipe's read end. catchTerminationSignals creates the pipe on its first
 * call and installs the handler, so the pipe-based calls depend on it. forgetTerminationSignal
 * clears the number and empties the pipe.
 */
#include "platform/Signals.h"

#include <QObject>
#include <QSocketNotifier>

#include <atomic>
#include <mutex>
#include <thread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace wertal::platform {
namespace {

// Only async-signal-safe work happens in the handler: a lock-free store and a write().
std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_pipeMade{false};

static_assert(std::atomic<int>::is_always_lock_free, "the flag must be safe to set from a signal handler");

extern "C" void onSignal(int sig) {
    // errno is saved and restored so the interrupted code never sees the error of the handler's
    // write.
    const int savedErrno = errno;
    g_signal.store(sig, std::memory_order_relaxed);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = savedErrno;
}

void drainPipe() {
    if (g_pipe[0] < 0) return;
    char buf[64];
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

void catchTerminationSignals(BlockingCalls blockingCalls) {
    // exchange lets only the first call create the pipe; later calls just reinstall the handler.
    // Nonblocking ends keep both the handler's write and drainPipe's reads from hanging.
    if (!g_pipeMade.exchange(true)) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART, a blocking call interrupted by the signal returns EINTR, so its caller
    // can notice the signal.
    sa.sa_flags = blockingCalls == BlockingCalls::Restart ? SA_RESTART : 0;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void unblockTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void receiveTerminationSignalsOnOwnThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        // Blocked here first: a signal that comes meanwhile waits for the receiver.
        ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
        // The new thread inherits the blocked mask and lifts it for itself alone, so a signal can
        // be delivered there, and pause() just sleeps between signals.
        std::thread([set] {
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            for (;;) ::pause();
        }).detach();
    });
}

void ignoreTerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

int caughtTerminationSignal() { return g_signal.load(std::memory_order_relaxed); }

void forgetTerminationSignal() {
    g_signal.store(0, std::memory_order_relaxed);
    drainPipe();
}

int terminationNoticeDescriptor() { return g_pipe[0]; }

void waitForTerminationSignal() {
    for (;;) {
        pollfd p{g_pipe[0], POLLIN, 0};
        if (g_pipe[0] >= 0 && ::poll(&p, 1, -1) <= 0) continue;
        if (g_pipe[0] < 0) ::pause();
        drainPipe();
        if (caughtTerminationSignal() != 0) return;
    }
}

void endProcessNow(const QByteArray& message, int exitCode) {
    [[maybe_unused]] const ssize_t n = ::write(2, message.constData(), size_t(message.size()));
    ::_exit(exitCode);
}

void onTerminationSignal(QObject* parent, std::function<void()> onSignal) {
    // Without a pipe there is nothing to watch, so no notifier is made and onSignal is never
    // called.
    if (g_pipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [onSignal = std::move(onSignal)] {
        drainPipe();
        onSignal();
    });
}

}  // namespace wertal::platform
