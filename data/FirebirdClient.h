#pragma once
#include <functional>

// The Firebird client library's life in this process. On SIGINT and SIGTERM the library would
// shut every attachment down from a thread of its own and unload its engine, racing the
// program's own exit (a crash) and cutting a commit in hand; the program decides when to stop
// instead, and ends the client itself, in the order the library requires, before it exits.
namespace wertal::data {

// Refuses the library's own shutdown on a signal; call before the first attachment (every
// attachment and database creation of FirebirdConnection does).
void keepFirebirdClientOnSignals();

// Whether this process has loaded the client's interfaces (an attachment was tried).
bool firebirdClientUsed();

// Held by the program for every sequence of client calls (nested ones on the same thread count
// once). Once a stop has begun (stopFirebirdClientForExit) a new outermost sequence never
// starts: its thread waits for the end of the program instead.
class FirebirdClientCall {
public:
    FirebirdClientCall();
    ~FirebirdClientCall();
    FirebirdClientCall(const FirebirdClientCall&) = delete;
    FirebirdClientCall& operator=(const FirebirdClientCall&) = delete;
};

// Cancels the operation in hand on one attachment; registered while the attachment lives.
int registerFirebirdCanceller(std::function<void()> cancel);
void unregisterFirebirdCanceller(int id);

// For a program about to end by a signal while it only reads: no new client calls start, the
// operations in hand are cancelled and waited for (a few seconds at most), then the client is
// shut down. From a thread other than the one calling the client; the caller ends the process.
void stopFirebirdClientForExit();

// Detaches whatever is still attached and unloads the engine and providers; after it no
// Firebird call works. For the end of the program (also from another thread while the main one
// is inside the client: the library cancels its calls), never from a signal handler.
void shutDownFirebirdClient();

}  // namespace wertal::data
