#include "config/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace wertal {

namespace {

// Only async-signal-safe work happens in the handler: a lock-free store and a write().
std::atomic<int> g_signal{0};
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_installed{false};

static_assert(std::atomic<int>::is_always_lock_free, "the flag must be safe to set from a signal handler");

extern "C" void onInterruptSignal(int sig) {
    const int savedErrno = errno;
    g_signal.store(sig, std::memory_order_relaxed);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void installInterruptionHandlers(bool restartSystemCalls) {
    if (!g_installed.exchange(true)) {
        if (::pipe(g_pipe) == 0) {
            for (int fd : g_pipe) {
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            }
        } else {
            g_pipe[0] = g_pipe[1] = -1;
        }
    }
    struct sigaction sa {};
    sa.sa_handler = onInterruptSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = restartSystemCalls ? SA_RESTART : 0;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

bool interruptRequested() { return g_signal.load(std::memory_order_relaxed) != 0; }

int interruptSignal() { return g_signal.load(std::memory_order_relaxed); }

void clearInterruptRequest() {
    g_signal.store(0, std::memory_order_relaxed);
    if (g_pipe[0] >= 0) {
        char buf[64];
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
    }
}

int interruptionNotifyFd() { return g_pipe[0]; }

}  // namespace wertal
