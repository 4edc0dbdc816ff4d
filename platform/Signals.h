#pragma once
#include <QByteArray>
#include <functional>

class QObject;

// SIGTERM and SIGINT turned into an event: the handler only records the signal and writes one
// byte to a pipe, so that the work in hand (an export, the wizard) stops where nothing is half done.
// Windows: SetConsoleCtrlHandler (CTRL_C_EVENT, CTRL_CLOSE_EVENT) setting an event for a QWinEventNotifier.
namespace wertal::platform {

// Whether a blocking read (a typed password) goes on after a signal or returns at it.
enum class BlockingCalls { Restart, Interrupt };

// Installs the handler for SIGTERM and SIGINT (again when called again); the pipe is made once.
void catchTerminationSignals(BlockingCalls blockingCalls);

// A parent may have blocked the signals; once they are handled they may come.
void unblockTerminationSignals();

// From now on the handler runs on a thread of its own that does nothing else: the calling thread,
// and every thread started from it later (the database engine's among them), keep the signals
// blocked, so no system call of theirs is cut short by one. Call from the main thread before any
// other thread starts; later calls do nothing.
void receiveTerminationSignalsOnOwnThread();

// The program is ending by itself: from now on the signals are ignored, so no handler (ours or
// the database client's chained in front of it) runs while the libraries' exit code tears down
// what it would touch.
void ignoreTerminationSignals();

// The last signal caught (SIGTERM or SIGINT) since the last forgetTerminationSignal(), 0 when none.
int caughtTerminationSignal();
// Forgets the caught signal and the bytes waiting in the pipe.
void forgetTerminationSignal();

// Readable end of the pipe, one byte per signal; -1 before the handler is installed.
int terminationNoticeDescriptor();

// Blocks until a signal has been caught since the last call (the pipe is emptied); for a
// thread that only waits for signals.
void waitForTerminationSignal();

// Writes `message` to standard error and ends the process with `exitCode` at once, running no
// exit handlers (they would run beside threads still at work).
[[noreturn]] void endProcessNow(const QByteArray& message, int exitCode);

// Calls `onSignal` from the event loop of `parent`'s thread once per burst of signals (the pipe
// is emptied first); does nothing before the handler is installed.
void onTerminationSignal(QObject* parent, std::function<void()> onSignal);

}  // namespace wertal::platform
