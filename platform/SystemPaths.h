#pragma once
#include <QString>

// Where the Windows side of things is: on Windows the system's own, elsewhere in a Wine prefix
// that the configuration layer looks for.
// Windows: GetWindowsDirectoryW (the per-user Windows directory on a terminal server, where the
// system's own profile functions read WIN.INI).
namespace wertal::platform {

// The Windows directory with '/' separators ("C:/WINDOWS"); empty where the system is not Windows.
QString systemWindowsDirectory();

// Whether paths written the Windows way ("C:\...", "\\server\share\...") are this system's own
// paths, which need no mapping into a Wine prefix and whose names match without regard to case.
bool windowsPathsAreNative();

}  // namespace wertal::platform
