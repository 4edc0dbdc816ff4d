#include "config/Interruption.h"

#include <atomic>

#include "platform/Signals.h"

namespace wertal {

namespace {

// The wizard catches the same signals to close its windows; a run it starts must not take
// them as a request to stop, so only a program that installed these handlers sees one.
std::atomic<bool> g_installed{false};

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
