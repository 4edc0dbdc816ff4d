#include "data/FirebirdClient.h"

#include <ibase.h>

#include <atomic>
#include <mutex>

namespace wertal::data {
namespace {

std::atomic<bool> g_used{false};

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

void shutDownFirebirdClient() {
    if (!g_used.load()) return;
    // Five seconds for attachments to end their work, as the library allows at exit.
    fb_shutdown(5000, fb_shutrsn_app_stopped);
}

}  // namespace wertal::data
