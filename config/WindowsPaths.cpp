/*
 * Works out where the Windows side of the sibling programs lives and turns Windows-style paths
 * into paths this system can open. The directory comes from the --windir value kept in
 * process-wide storage, then from the environment, the system, a Wine prefix or the home
 * directory. winePrefixOf recognises a P/drive_c/windows layout. resolveWindowsPath maps a drive
 * onto that prefix's dosdevices or drive_c. appendMatchingCase then walks the remaining
 * components, fixing their letter case against what exists on disk.
 */
#include "config/WindowsPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/SystemPaths.h"

namespace wertal {
namespace {

// Function-local static storage: setCommandLineWindowsDir writes it and windowsDirectory reads it,
// so it must be set before the first read to take effect.
QString& commandLineWindir() {
    static QString dir;
    return dir;
}

// Adds a slash only when base lacks one, e.g. "/home/u/" and ".wine" give "/home/u/.wine" rather
// than "/home/u//.wine".
QString joinPath(const QString& base, const QString& name) {
    if (base.endsWith(QLatin1Char('/'))) return base + name;
    return base + QLatin1Char('/') + name;
}

}  // namespace

QString findWindowsDir(const QString& commandLineWindir, const QProcessEnvironment& env) {
    if (!commandLineWindir.isEmpty()) return commandLineWindir;
    const QString explicitDir = env.value(QStringLiteral("WERTAL_WINDIR"));
    if (!explicitDir.isEmpty()) return explicitDir;
    const QString own = platform::systemWindowsDirectory();
    if (!own.isEmpty()) return own;
    const QString prefix = env.value(QStringLiteral("WINEPREFIX"));
    if (!prefix.isEmpty()) return joinPath(prefix, QStringLiteral("drive_c/windows"));
    QString home = env.value(QStringLiteral("HOME"));
    // An empty or unset HOME falls back to Qt's idea of the home directory.
    if (home.isEmpty()) home = QDir::homePath();
    return joinPath(home, QStringLiteral(".wine/drive_c/windows"));
}

QString windirFromArguments(const QStringList& arguments) {
    const QString opt = QStringLiteral("--windir");
    // The first occurrence wins; a bare "--windir" as the last argument has no value and is passed
    // over.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == opt && i + 1 < arguments.size()) return arguments.at(i + 1);
        if (a.startsWith(opt + QLatin1Char('='))) return a.mid(opt.size() + 1);
    }
    return QString();
}

void setCommandLineWindowsDir(const QString& dir) { commandLineWindir() = dir; }

QString windowsDirectory() { return findWindowsDir(commandLineWindir(), QProcessEnvironment::systemEnvironment()); }

QString winePrefixOf(const QString& windowsDir) {
    if (windowsDir.isEmpty()) return QString();
    // cleanPath drops a trailing slash and "." parts, so "/h/.wine/drive_c/WINDOWS/" yields
    // fileName "WINDOWS" and then parent "drive_c", giving prefix "/h/.wine".
    const QString clean = QDir::cleanPath(windowsDir);
    const QFileInfo win(clean);
    if (win.fileName().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0) return QString();
    const QFileInfo drive(win.path());
    if (drive.fileName().compare(QLatin1String("drive_c"), Qt::CaseInsensitive) != 0) return QString();
    return drive.path();
}

bool isWindowsPath(const QString& path) {
    // Compiled once and shared by every call.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.contains(QLatin1Char('\\')) || drive.match(path).hasMatch();
}

QString appendMatchingCase(const QString& base, const QStringList& components) {
    QString current = base;
    bool walking = true;  // false once a part is missing: nothing below it can be listed
    for (const QString& comp : components) {
        // Empty parts come from doubled separators; like "." they leave the path where it is.
        if (comp.isEmpty() || comp == QLatin1String(".")) continue;
        const QString exact = joinPath(current, comp);
        // ".." is appended literally; after a miss the remaining parts are appended as given,
        // since a directory that does not exist cannot be listed.
        if (!walking || comp == QLatin1String("..") || QFileInfo::exists(exact)) {
            current = exact;
            continue;
        }
        // Listing includes hidden and system entries so that any name on disk can be matched; for
        // "DATA" a listed "Data" is taken.
        const QStringList entries =
            QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QString found;
        for (const QString& e : entries) {
            if (e.compare(comp, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        }
        if (found.isEmpty()) {
            walking = false;
            current = exact;
        } else {
            current = joinPath(current, found);
        }
    }
    return current;
}

QString resolveWindowsPath(const QString& path, const QString& windowsDir) {
    if (path.isEmpty() || !isWindowsPath(path)) return path;
    // On Windows itself drives and shares are the system's: only the separators are evened out.
    if (platform::windowsPathsAreNative()) return QDir::fromNativeSeparators(path);

    QChar driveLetter;
    QString rest;
    // Only an ASCII letter before ':' counts as a drive; it is lowered because dosdevices entries
    // are named "c:", "d:" and so on.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128) {
        driveLetter = path.at(0).toLower();
        rest = path.mid(2);
    } else if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) {
        return path;  // UNC: no drive to map it to
    } else if (path.startsWith(QLatin1Char('\\'))) {
        // rest keeps its leading backslash, which the split below drops as an empty part.
        driveLetter = QLatin1Char('c');
        rest = path;
    } else {
        // A relative Windows path: only the separators differ.
        return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }

    const QStringList components = rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);

    QString root;
    const QString prefix = winePrefixOf(windowsDir);
    if (!prefix.isEmpty()) {
        // "D:\Dane" with prefix P looks for P/dosdevices/d:.
        const QString device = joinPath(prefix, QStringLiteral("dosdevices/") + driveLetter + QLatin1Char(':'));
        if (QFileInfo::exists(device))
            root = device;
        else if (driveLetter == QLatin1Char('c'))
            root = joinPath(prefix, QStringLiteral("drive_c"));
        else
            root = device;  // missing drive: the read fails and names this place
    } else if (driveLetter == QLatin1Char('c') && !windowsDir.isEmpty()) {
        // "/mnt/win/WINDOWS" gives root "/mnt/win", so "C:\x" becomes "/mnt/win/x".
        root = QFileInfo(QDir::cleanPath(windowsDir)).path();  // C:\WINDOWS sits on the root of C:
    } else {
        // A non-C drive without a Wine prefix has nothing to map to: only the separators are
        // changed.
        return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return appendMatchingCase(root, components);
}

}  // namespace wertal
