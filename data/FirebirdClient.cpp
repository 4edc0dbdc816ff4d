/*
 * Loads the Firebird client library once per process, keeps the library's signal handling from
 * shutting it down, and coordinates the end of the program with client calls still running.
 * loadFirebirdClient walks a list of places and keeps the first library that has all three entry
 * points. firebirdClientAvailable caches that library under g_loadMutex, so firebirdClient can
 * hand out its functions for the rest of the process. Each outermost FirebirdClientCall on any
 * thread counts itself in g_activeCalls. stopFirebirdClientForExit uses that count and the
 * registered cancellers to end running calls before it shuts the library down.
 */
#include "data/FirebirdClient.h"

#include <ibase.h>

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "config/Settings.h"
#include "data/Connection.h"

namespace wertal::data {
namespace {

// Set only after the signal refusal is installed, which fbMaster does before taking any master
// interface; the stop and shutdown functions do nothing while it is false.
std::atomic<bool> g_used{false};

// g_activeCalls counts outermost call sequences across all threads; g_stopping is never cleared
// once set, so every later sequence waits for good.
std::mutex g_callMutex;
std::condition_variable g_callsChanged;
int g_activeCalls = 0;
bool g_stopping = false;
// Nesting depth of FirebirdClientCall on this thread; only the step from 0 to 1 and back touches
// the shared count.
thread_local int t_depth = 0;

// Canceller ids are incremented before use, so the first is 1 and 0 can stand for none registered.
std::mutex g_cancelMutex;
std::map<int, std::function<void()>> g_cancellers;
int g_nextCanceller = 0;

std::mutex g_loadMutex;
LoadedFirebirdClient* g_client = nullptr;  // once loaded, for the rest of the process

using ShutdownCallback = decltype(&::fb_shutdown_callback);
using Shutdown = decltype(&::fb_shutdown);

// The confirmation step of the library's shutdown: a non-zero answer keeps the client running.
int refuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

}  // namespace

LoadedFirebirdClient loadFirebirdClient(const QList<platform::LibraryPlace>& places) {
    LoadedFirebirdClient client;
    QStringList tried;
    for (const platform::LibraryPlace& place : places) {
        QString why;
        // A bare name is left to the system loader's own search; only a name with a separator is
        // checked for existence first, which gives a plainer reason than the loader would.
        const bool path = place.file.contains(QLatin1Char('/')) || place.file.contains(QLatin1Char('\\'));
        auto library = std::make_unique<platform::SharedLibrary>();
        if (path && !QFileInfo::exists(place.file)) {
            why = QStringLiteral("nie ma takiego pliku");
        } else if (!library->load(place.file, &why)) {
            if (why.isEmpty()) why = QStringLiteral("system nie wczytał biblioteki");
        } else {
            FirebirdClientFunctions f;
            f.getMasterInterface =
                reinterpret_cast<Firebird::IMaster* (*)()>(library->symbol("fb_get_master_interface"));
            f.shutdown = reinterpret_cast<Shutdown>(library->symbol("fb_shutdown"));
            f.shutdownCallback = library->symbol("fb_shutdown_callback");
            // All three entry points must be present; otherwise the library object goes out of
            // scope at the end of this iteration and the next place is tried.
            if (f.getMasterInterface && f.shutdown && f.shutdownCallback) {
                client.library = std::move(library);
                client.functions = f;
                return client;
            }
            why = QStringLiteral("to nie jest klient Firebirda w wersji 3 lub nowszej (brak fb_get_master_interface)");
        }
        // Each failed place adds one line of the form file (place): reason, in search order, for
        // the message below.
        tried << QStringLiteral("%1 (%2): %3").arg(place.file, place.place, why);
    }
    // The message names the last place's file, or fbclient when the list of places was empty.
    const QString name = places.isEmpty() ? QStringLiteral("fbclient") : QFileInfo(places.last().file).fileName();
    client.message =
        QStringLiteral(
            "Nie znaleziono klienta bazy danych Firebird (%1), a bez niego Wertal nie otworzy bazy "
            "programu planującego ani sprawozdawczego. Szukano w kolejności:\n%2\nZainstaluj klienta "
            "Firebird 3 lub nowszego (ten, z którym zainstalowano program planujący), połóż plik %1 "
            "w jednym z tych miejsc albo wskaż go w ustawieniu %3 (zmienna %4).")
            .arg(name, QStringLiteral("- ") + tried.join(QStringLiteral("\n- ")),
                 QString::fromLatin1(Settings::kFirebirdClientKey), QString::fromLatin1(Settings::kFirebirdClientEnv));
    return client;
}

QList<platform::LibraryPlace> firebirdClientSearch() {
    const QString named = Settings::load().firebirdClient();
    // A named file replaces the system places entirely; no other place is searched.
    if (!named.isEmpty())
        return {{named, QStringLiteral("plik wskazany w ustawieniu %1").arg(Settings::kFirebirdClientKey)}};
    return platform::firebirdClientPlaces();
}

bool firebirdClientAvailable(QString* message) {
    // The lock spans the whole load, so two threads never load the client twice; a failure caches
    // nothing, and a later call searches again, for example after the client has been installed.
    const std::lock_guard<std::mutex> lock(g_loadMutex);
    if (g_client) return true;
    LoadedFirebirdClient client = loadFirebirdClient(firebirdClientSearch());
    if (!client.ok()) {
        if (message) *message = client.message;
        return false;
    }
    // Never deleted, so the reference that firebirdClient returns stays valid until the process
    // ends.
    g_client = new LoadedFirebirdClient(std::move(client));
    return true;
}

const FirebirdClientFunctions& firebirdClient() {
    QString message;
    if (!firebirdClientAvailable(&message)) throw DatabaseError(message);
    return g_client->functions;
}

void keepFirebirdClientOnSignals() {
    // Not std::call_once: on MinGW a call that threw (no client yet) leaves the next one waiting
    // for ever, and the user may well retry after installing the client.
    static std::mutex mutex;
    static bool done = false;
    const std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    ISC_STATUS_ARRAY status{};
    // Registered for the confirmation stage only, where refuseSignalShutdown vetoes a shutdown
    // whose reason is a signal.
    reinterpret_cast<ShutdownCallback>(firebirdClient().shutdownCallback)(status, refuseSignalShutdown,
                                                                          fb_shut_confirmation, nullptr);
    // Set only after the registration, so if firebirdClient threw above, done stays false and the
    // next attachment tries again.
    g_used.store(true);
    done = true;
}

bool firebirdClientUsed() { return g_used.load(); }

FirebirdClientCall::FirebirdClientCall() {
    // Only the outermost object on a thread waits and counts; nested ones, such as the Status that
    // ends a handle inside another Status, pass straight through and so never block on a stop.
    if (t_depth++ > 0) return;
    std::unique_lock<std::mutex> lock(g_callMutex);
    // The program is ending: this thread waits for it rather than start what would be cut off.
    g_callsChanged.wait(lock, [] { return !g_stopping; });
    ++g_activeCalls;
}

FirebirdClientCall::~FirebirdClientCall() {
    if (--t_depth > 0) return;
    const std::lock_guard<std::mutex> lock(g_callMutex);
    --g_activeCalls;
    // Wakes stopFirebirdClientForExit, which is waiting for the count to reach zero.
    g_callsChanged.notify_all();
}

int registerFirebirdCanceller(std::function<void()> cancel) {
    const std::lock_guard<std::mutex> lock(g_cancelMutex);
    g_cancellers.emplace(++g_nextCanceller, std::move(cancel));
    return g_nextCanceller;
}

void unregisterFirebirdCanceller(int id) {
    const std::lock_guard<std::mutex> lock(g_cancelMutex);
    g_cancellers.erase(id);
}

void stopFirebirdClientForExit() {
    // With g_used false nothing was ever attached, so there is neither a call to wait for nor a
    // client to shut down.
    if (!g_used.load()) return;
    {
        std::unique_lock<std::mutex> lock(g_callMutex);
        g_stopping = true;
        if (g_activeCalls > 0) {
            // The call mutex is let go while the cancellers run, so calls that end meanwhile can
            // take it to count themselves out; cancelOperationOf uses no FirebirdClientCall, so it
            // does not wait on g_stopping.
            lock.unlock();
            {
                const std::lock_guard<std::mutex> cancelLock(g_cancelMutex);
                for (auto& [id, cancel] : g_cancellers) cancel();
            }
            lock.lock();
            // A call that cannot be cancelled (a connection being made) is not waited for long.
            if (!g_callsChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_activeCalls == 0; }))
                return;  // shutting the engine down under a running call could hang it
        }
    }
    // Reached when no call was running, or when all of them ended within the wait.
    shutDownFirebirdClient();
}

// g_used is set only after firebirdClient() has succeeded once, so the call here finds the client
// already loaded and does not throw.
void shutDownFirebirdClient() {
    if (!g_used.load()) return;
    // Five seconds for attachments to end their work, as the library allows at exit.
    firebirdClient().shutdown(5000, fb_shutrsn_app_stopped);
}

}  // namespace wertal::data
