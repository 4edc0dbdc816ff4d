#include "platform/Signals.h"

#include <QObject>
#include <QWinEventNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

namespace wertal::platform {
namespace {

// The console's control events come on a thread of their own (no signal context), so the
// handler may set an event; the pipe only gives the callers the descriptor they test for.
std::atomic<int> g_signal{0};
HANDLE g_event = nullptr;  // manual reset: set by the handler until the notice is taken
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_made{false};

void notify(int sig) {
    g_signal.store(sig, std::memory_order_relaxed);
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        _write(g_pipe[1], &byte, 1);
    }
    if (g_event) SetEvent(g_event);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            notify(SIGINT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            notify(SIGTERM);
            // The system ends the process as soon as this returns: the program is given the
            // few seconds the system allows to stop where nothing is half done, and ends itself.
            Sleep(10000);
            return TRUE;
        default:
            return FALSE;
    }
}

void drain() {
    if (g_event) ResetEvent(g_event);
    if (g_pipe[0] < 0) return;
    const intptr_t h = _get_osfhandle(g_pipe[0]);
    DWORD available = 0;
    char buf[64];
    while (h != -1 && PeekNamedPipe(reinterpret_cast<HANDLE>(h), nullptr, 0, nullptr, &available, nullptr) &&
           available > 0) {
        if (_read(g_pipe[0], buf, available < sizeof buf ? unsigned(available) : unsigned(sizeof buf)) <= 0) break;
    }
}

}  // namespace

void catchTerminationSignals(BlockingCalls) {
    if (!g_made.exchange(true)) {
        g_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (_pipe(g_pipe, 256, _O_BINARY | _O_NOINHERIT) != 0) g_pipe[0] = g_pipe[1] = -1;
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void unblockTerminationSignals() {
    // A parent may have started this process with Ctrl+C ignored.
    SetConsoleCtrlHandler(nullptr, FALSE);
}

// The console's control events already come on a thread of their own.
void receiveTerminationSignalsOnOwnThread() {}

void ignoreTerminationSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    SetConsoleCtrlHandler(nullptr, TRUE);  // Ctrl+C ignored; closing the console still ends it
}

int caughtTerminationSignal() { return g_signal.load(std::memory_order_relaxed); }

void forgetTerminationSignal() {
    g_signal.store(0, std::memory_order_relaxed);
    drain();
}

int terminationNoticeDescriptor() { return g_pipe[0]; }

void waitForTerminationSignal() {
    for (;;) {
        if (g_event)
            WaitForSingleObject(g_event, INFINITE);
        else
            Sleep(INFINITE);
        drain();
        if (caughtTerminationSignal() != 0) return;
    }
}

void endProcessNow(const QByteArray& message, int exitCode) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message.constData(), DWORD(message.size()), &written, nullptr);
    // As _exit does elsewhere: no exit handlers, no library's detach routines.
    TerminateProcess(GetCurrentProcess(), UINT(exitCode));
    ExitProcess(UINT(exitCode));
}

void onTerminationSignal(QObject* parent, std::function<void()> onSignal) {
    if (!g_event) return;
    auto* notifier = new QWinEventNotifier(g_event, parent);
    QObject::connect(notifier, &QWinEventNotifier::activated, parent, [onSignal = std::move(onSignal)] {
        drain();
        onSignal();
    });
}

}  // namespace wertal::platform
