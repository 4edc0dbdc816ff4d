#pragma once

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

// Detaches whatever is still attached and unloads the engine and providers; after it no
// Firebird call works. For the end of the program (also from another thread while the main one
// is inside the client: the library cancels its calls), never from a signal handler.
void shutDownFirebirdClient();

}  // namespace wertal::data
