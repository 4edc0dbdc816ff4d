#include "data/FirebirdClient.h"

#include <ibase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace wertal::data {
namespace {

std::atomic<bool> g_used{false};

std::mutex g_callMutex;
std::condition_variable g_callsChanged;
int g_activeCalls = 0;
bool g_stopping = false;
thread_local int t_depth = 0;

std::mutex g_cancelMutex;
std::map<int, std::function<void()>> g_cancellers;
int g_nextCanceller = 0;

// The confirmation step of the library's shutdown: a non-zero answer keeps the client running.
int refuseSignalShutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }

}  // namespace

void keepFirebirdClientOnSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        ISC_STATUS_ARRAY status{};
        fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
        g_used.store(true);
    });
}

bool firebirdClientUsed() { return g_used.load(); }

FirebirdClientCall::FirebirdClientCall() {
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
    if (!g_used.load()) return;
    {
        std::unique_lock<std::mutex> lock(g_callMutex);
        g_stopping = true;
        if (g_activeCalls > 0) {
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
    shutDownFirebirdClient();
}

void shutDownFirebirdClient() {
    if (!g_used.load()) return;
    // Five seconds for attachments to end their work, as the library allows at exit.
    fb_shutdown(5000, fb_shutrsn_app_stopped);
}

}  // namespace wertal::data
