#include "platform/ProcessStats.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

namespace wertal::platform {

long peakMemoryKb() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return long(counters.PeakWorkingSetSize / 1024);
}

// Windows keeps no total of finished children as getrusage does; their peaks die with the
// handles their waiter closed, so this is unknown here.
long finishedChildrenPeakMemoryKb() { return 0; }

qint64 copyToNullDevice(const QStringList& files) {
    static char buffer[128 * 1024];
    const HANDLE out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return -1;
    qint64 n = 0;
    for (const QString& file : files) {
        const HANDLE in = CreateFileW(reinterpret_cast<const wchar_t*>(file.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (in == INVALID_HANDLE_VALUE) {
            CloseHandle(out);
            return -1;
        }
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            DWORD written = 0;
            if (WriteFile(out, buffer, got, &written, nullptr)) n += written;
        }
        CloseHandle(in);
    }
    CloseHandle(out);
    return n;
}

}  // namespace wertal::platform
