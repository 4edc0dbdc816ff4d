#pragma once
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "platform/SharedLibrary.h"

namespace Firebird {
class IMaster;
}

// The Firebird client library's life in this process. On SIGINT and SIGTERM the library would
// shut every attachment down from a thread of its own and unload its engine, racing the
// program's own exit (a crash) and cutting a commit in hand; the program decides when to stop
// instead, and ends the client itself, in the order the library requires, before it exits.
namespace wertal::data {

// The client library's entry points that the program calls; everything else goes through the
// interfaces fb_get_master_interface() hands out. The library is loaded while the program runs,
// so that on Windows the office's own fbclient.dll (the one installed with the planning
// program) is used, and a machine without one gets a message instead of a program that cannot start.
struct FirebirdClientFunctions {
    Firebird::IMaster* (*getMasterInterface)() = nullptr;
    int (*shutdown)(unsigned int timeout, const int reason) = nullptr;
    // ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int mask, void* arg), kept opaque
    // here so that this header needs no client header.
    void* shutdownCallback = nullptr;
};

// A client library found in one of `places` (the first that loads and has the entry points),
// or, when none does, `message`: Polish words for the user naming every place looked at and why
// each failed. The library stays loaded for the rest of the process.
struct LoadedFirebirdClient {
    std::unique_ptr<platform::SharedLibrary> library;
    FirebirdClientFunctions functions;
    QString message;
    bool ok() const { return library != nullptr; }
};
LoadedFirebirdClient loadFirebirdClient(const QList<platform::LibraryPlace>& places);

// Where this program looks for the client: the file the FirebirdClient setting names, else the
// system's places (platform::firebirdClientPlaces()).
QList<platform::LibraryPlace> firebirdClientSearch();

// The process's client, loaded at the first call from firebirdClientSearch(); throws
// DatabaseError with the message when there is none. Thread-safe.
const FirebirdClientFunctions& firebirdClient();

// Whether the process's client can be loaded, without throwing; `message` says why not.
bool firebirdClientAvailable(QString* message);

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
