#pragma once
#include <QString>
#include <functional>

namespace wertal {

// SIGTERM and SIGINT ask the program to stop rather than ending it on the spot: the handler
// only records the request, and the work in hand (an export, the wizard) checks it at a point
// where stopping leaves nothing half done.
// Without restartSystemCalls a blocking read (a typed password) returns at the signal, so a
// command waiting for its input can stop too.
// Install before the first Firebird attachment: the Firebird client then sets its own handler
// for both signals in front of ours and calls ours from it (its own shuts the attachments down,
// which a run in hand meets as an error, taken back). Installed after it, ours would replace
// it, and a signal landing on one of the embedded engine's threads has been seen to leave the
// engine unable to detach. Calling again re-installs; the request flag is kept.
void installInterruptionHandlers(bool restartSystemCalls = false);

// The signals are taken on a thread of their own from now on, never on the calling thread or the
// threads it starts later: a signal landing inside the embedded database engine's system calls
// has been seen to leave it spinning for ever when it detaches. Call from the main thread, after
// installInterruptionHandlers() and before any database opens. A blocking read then goes on
// after a signal: a command that reads its input ends through endAtOnceWhileNothingIsWritten.
void receiveInterruptionsOnOwnThread();

// A stop was asked for since the handlers were installed (or since the last clear).
bool interruptRequested();
// The signal that asked (SIGTERM or SIGINT), 0 when none did.
int interruptSignal();
void clearInterruptRequest();

// Readable end of a pipe that receives one byte per signal, for an event loop to watch
// (e.g. with a QSocketNotifier); -1 before the handlers are installed.
int interruptionNotifyFd();

// A command without windows: a stop asked for while nothing is being written ends the program
// at once, from a thread that waits for the signals: `beforeEnd` runs (the database client is
// shut down there), `message` goes to standard error and the program ends with exit code 1.
// Once writing has begun (writingBegins) the stop is left to the work in hand, which checks
// interruptRequested() where stopping leaves nothing half done. Call once, after
// installInterruptionHandlers().
void endAtOnceWhileNothingIsWritten(std::function<void()> beforeEnd, const QString& message);

// Work that writes (an export, a restore) begins: from now on a stop is left to that work, which
// takes everything back before its commit and finishes its commit and history line once it has
// begun, and to the program after it, which then says what was written. Waits for the end when
// a stop is already ending the program.
void writingBegins();

// The program is about to end by itself: a stop that came too late to matter is not acted on,
// one already ending the program is waited for, and later signals are ignored.
void finishWithoutStopping();

}  // namespace wertal
