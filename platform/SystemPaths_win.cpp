/*
 * Windows answers: the system's Windows directory with '/' separators, and Windows-style paths
 * taken as native ones.
 */
#include "platform/SystemPaths.h"

#include <QDir>

#include <windows.h>

namespace wertal::platform {

QString systemWindowsDirectory() {
    wchar_t dir[MAX_PATH + 1];
    const UINT n = GetWindowsDirectoryW(dir, MAX_PATH + 1);
    // GetWindowsDirectoryW returns 0 on failure and a count above the buffer size when the buffer
    // is too small, so both cases give an empty string.
    if (n == 0 || n > MAX_PATH) return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(dir, int(n)));
}

bool windowsPathsAreNative() { return true; }

}  // namespace wertal::platform
