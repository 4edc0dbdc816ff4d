#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Where the Windows side of the sibling programs lives. On Linux the users run those programs
// under Wine, so WIN.INI and every "C:\..." path they wrote are found inside a Wine prefix; on
// Windows they are the system's own (platform/SystemPaths).
namespace wertal {

// The Windows directory, first match of: `commandLineWindir` (the program's --windir),
// WERTAL_WINDIR, on Windows the system's own (as GetWindowsDirectoryW reports it), else
// $WINEPREFIX/drive_c/windows, $HOME/.wine/drive_c/windows. Empty values are skipped. Existence is not checked: a
// missing directory shows up as a missing WIN.INI.
QString findWindowsDir(const QString& commandLineWindir, const QProcessEnvironment& env);

// The DIR of "--windir DIR" or "--windir=DIR" in the program's arguments; empty when absent.
QString windirFromArguments(const QStringList& arguments);

// Process-wide --windir value, set once by the program's start before any INI file is read.
void setCommandLineWindowsDir(const QString& dir);

// findWindowsDir() with the process-wide --windir and the process environment.
QString windowsDirectory();

// The Wine prefix P of a Windows directory P/drive_c/windows (both names in any letter case);
// empty when the directory is not laid out like that.
QString winePrefixOf(const QString& windowsDir);

// True for a path written the Windows way: a drive letter ("C:...") or any backslash.
bool isWindowsPath(const QString& path);

// A path as this system finds it. On Windows the path is its own, its separators turned into '/'
// ("\\serwer\dane" becomes "//serwer/dane"). On Linux:
// - "X:\a\b" goes through <prefix>/dosdevices/x: when that exists, else <prefix>/drive_c for C:
//   (prefix = winePrefixOf(windowsDir)); without a Wine prefix C: is the parent of windowsDir.
// - "\a\b" (no drive) is taken on drive C:; "\\server\share" (UNC) cannot be mapped and is
//   returned unchanged; a relative "a\b" only has its separators turned into '/'.
// - Any other path (a plain Unix path) is returned unchanged.
// Each component below the drive root is matched without regard to letter case when the exact
// spelling does not exist (Windows names are case-insensitive); missing parts are kept as given.
QString resolveWindowsPath(const QString& path, const QString& windowsDir);

// `components` appended to `base`, each matched case-insensitively when the exact name is missing.
QString appendMatchingCase(const QString& base, const QStringList& components);

}  // namespace wertal
