#pragma once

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

// A stop was asked for since the handlers were installed (or since the last clear).
bool interruptRequested();
// The signal that asked (SIGTERM or SIGINT), 0 when none did.
int interruptSignal();
void clearInterruptRequest();

// Readable end of a pipe that receives one byte per signal, for an event loop to watch
// (e.g. with a QSocketNotifier); -1 before the handlers are installed.
int interruptionNotifyFd();

}  // namespace wertal
