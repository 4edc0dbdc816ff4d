/*
 * Checks the helpers that locate the Windows directory of a Wine setup and map Windows-style paths
 * onto the Linux file system. `findWindowsDir` takes the first non-empty source in this order:
 * command line, `WERTAL_WINDIR`, `WINEPREFIX`, then `HOME/.wine`. `windirFromArguments` feeds it
 * the command-line part. `winePrefixOf` and `isWindowsPath` classify paths. `resolveWindowsPath`
 * turns a drive letter into a folder via `dosdevices` or `drive_c`, and matches each existing name
 * without regard to case.
 */
#include "config/WindowsPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wertal;

// gtest picks up this overload to show a failing `QString` value as quoted text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Creates the parent folders, then an empty file. A failed `ASSERT` here ends only this helper,
// not the calling test.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

QProcessEnvironment envOf(std::initializer_list<std::pair<const char*, const char*>> vars) {
    QProcessEnvironment env;
    for (const auto& [k, v] : vars) env.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return env;
}

}  // namespace

// A prefix found in the environment gets "/drive_c/windows" appended without doubling a trailing
// slash ("/pfx/" gives "/pfx/drive_c/windows"). An empty variable counts as unset, so the search
// moves on to the next source.
TEST(WindowsDir, SearchOrder) {
    struct Case {
        const char* what;
        const char* cmdLine;
        QProcessEnvironment env;
        const char* want;
    };
    const Case cases[] = {
        {"--windir wins over everything", "/cmd/win",
         envOf({{"WERTAL_WINDIR", "/env/win"}, {"WINEPREFIX", "/pfx"}, {"HOME", "/home/u"}}), "/cmd/win"},
        {"WERTAL_WINDIR next", "", envOf({{"WERTAL_WINDIR", "/env/win"}, {"WINEPREFIX", "/pfx"}, {"HOME", "/home/u"}}),
         "/env/win"},
        {"then the Wine prefix", "", envOf({{"WINEPREFIX", "/pfx"}, {"HOME", "/home/u"}}), "/pfx/drive_c/windows"},
        {"prefix with a trailing slash", "", envOf({{"WINEPREFIX", "/pfx/"}}), "/pfx/drive_c/windows"},
        {"empty variables are skipped", "", envOf({{"WERTAL_WINDIR", ""}, {"WINEPREFIX", ""}, {"HOME", "/home/u"}}),
         "/home/u/.wine/drive_c/windows"},
        {"the default Wine prefix last", "", envOf({{"HOME", "/home/u"}}), "/home/u/.wine/drive_c/windows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findWindowsDir(QString::fromUtf8(c.cmdLine), c.env), QString::fromUtf8(c.want));
    }
}

// Both "--windir value" and "--windir=value" are accepted. A missing value or a missing option
// gives an empty string, which `findWindowsDir` treats as not given.
TEST(WindowsDir, CommandLineOption) {
    EXPECT_EQ(windirFromArguments({"wertal", "--windir", "/a/b"}), "/a/b");
    EXPECT_EQ(windirFromArguments({"wertal", "--windir=/c/d"}), "/c/d");
    EXPECT_EQ(windirFromArguments({"wertal", "--windir"}), "");
    EXPECT_EQ(windirFromArguments({"wertal", "--other", "/x"}), "");
}

// A prefix is returned only when the path ends in drive_c/windows, compared without case and
// ignoring one trailing slash. Anything else, including "winnt" or an empty path, gives an empty
// string.
TEST(WindowsDir, PrefixOfWindowsDir) {
    EXPECT_EQ(winePrefixOf("/home/u/.wine/drive_c/windows"), "/home/u/.wine");
    EXPECT_EQ(winePrefixOf("/home/u/.wine/drive_c/windows/"), "/home/u/.wine");
    EXPECT_EQ(winePrefixOf("/p/Drive_C/WINDOWS"), "/p");
    EXPECT_EQ(winePrefixOf("/p/drive_c/winnt"), "");
    EXPECT_EQ(winePrefixOf("/srv/windows"), "");
    EXPECT_EQ(winePrefixOf(""), "");
}

// A drive letter, a UNC start or any backslash marks a Windows path. A Unix absolute path and a
// bare file name do not.
TEST(WindowsPath, Recognition) {
    EXPECT_TRUE(isWindowsPath("C:\\a.ini"));
    EXPECT_TRUE(isWindowsPath("d:/x"));
    EXPECT_TRUE(isWindowsPath("\\\\srv\\share"));
    EXPECT_TRUE(isWindowsPath("dir\\file"));
    EXPECT_FALSE(isWindowsPath("/home/u/x.ini"));
    EXPECT_FALSE(isWindowsPath("WIN.INI"));
    EXPECT_FALSE(isWindowsPath(""));
}

// There is no `dosdevices` folder here, so C: maps to the `drive_c` folder of the prefix. Each
// existing component takes the spelling on disk: "TALBIS\config\Talbis.ini" becomes
// "Talbis/Config/talbis.INI".
TEST(WindowsPath, DriveCThroughDriveCFolderMatchingCase) {
    QTemporaryDir tmp;
    const QString prefix = tmp.path() + "/pfx";
    const QString windir = prefix + "/drive_c/windows";
    QDir().mkpath(windir);
    touch(prefix + "/drive_c/Talbis/Config/talbis.INI");

    EXPECT_EQ(resolveWindowsPath("C:\\TALBIS\\config\\Talbis.ini", windir),
              prefix + "/drive_c/Talbis/Config/talbis.INI");
    EXPECT_EQ(resolveWindowsPath("c:/Talbis/Config/talbis.INI", windir), prefix + "/drive_c/Talbis/Config/talbis.INI");
    // No drive: the current drive of a Windows program is C:.
    EXPECT_EQ(resolveWindowsPath("\\talbis\\config\\talbis.ini", windir), prefix + "/drive_c/Talbis/Config/talbis.INI");
    // A missing file keeps its spelling below the last folder that exists.
    EXPECT_EQ(resolveWindowsPath("C:\\TALBIS\\Nowy\\x.ini", windir), prefix + "/drive_c/Talbis/Nowy/x.ini");
    // A bare drive root maps to the drive folder itself, with no trailing slash.
    EXPECT_EQ(resolveWindowsPath("C:\\", windir), prefix + "/drive_c");
}

// Drive links in `dosdevices` are named as a lower-case letter plus a colon. They are followed for
// C: in preference to `drive_c`, and for any other letter.
TEST(WindowsPath, DrivesThroughDosdevices) {
    QTemporaryDir tmp;
    const QString prefix = tmp.path() + "/pfx";
    const QString windir = prefix + "/drive_c/windows";
    QDir().mkpath(windir);
    QDir().mkpath(prefix + "/dosdevices");
    touch(tmp.path() + "/elsewhere/Dane/plik.ini");
    touch(tmp.path() + "/netdrive/orvel/Orvel.ini");
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", prefix + "/dosdevices/c:"));
    ASSERT_TRUE(QFile::link(tmp.path() + "/netdrive", prefix + "/dosdevices/f:"));

    // dosdevices/c: wins over drive_c when it exists.
    EXPECT_EQ(resolveWindowsPath("C:\\DANE\\PLIK.INI", windir), prefix + "/dosdevices/c:/Dane/plik.ini");
    // The link target supplies the drive root, and below it "Orvel" is matched to the folder
    // spelled "orvel".
    EXPECT_EQ(resolveWindowsPath("F:\\Orvel\\orvel.ini", windir), prefix + "/dosdevices/f:/orvel/Orvel.ini");
    // A drive Wine does not know cannot be read; the path still names where it was looked for.
    EXPECT_EQ(resolveWindowsPath("G:\\x.ini", windir), prefix + "/dosdevices/g:/x.ini");
}

// A Unix path and a UNC path come back unchanged. A relative Windows path only has its backslashes
// turned into slashes.
TEST(WindowsPath, OtherForms) {
    QTemporaryDir tmp;
    const QString windir = tmp.path() + "/pfx/drive_c/windows";
    EXPECT_EQ(resolveWindowsPath("/home/u/Dane/x.ini", windir), "/home/u/Dane/x.ini");
    EXPECT_EQ(resolveWindowsPath("\\\\serwer\\udzial\\x.ini", windir), "\\\\serwer\\udzial\\x.ini");
    EXPECT_EQ(resolveWindowsPath("dane\\x.ini", windir), "dane/x.ini");
    EXPECT_EQ(resolveWindowsPath("", windir), "");

    // A Windows directory outside any Wine prefix: C: is the folder that holds it.
    QDir().mkpath(tmp.path() + "/root/WINDOWS");
    // The Windows folder is spelled "WINDOWS" and is not under any `drive_c`. Names below the
    // drive are still matched without case: "ORVEL\ORVEL.INI" becomes "Orvel/orvel.ini".
    touch(tmp.path() + "/root/Orvel/orvel.ini");
    EXPECT_EQ(resolveWindowsPath("C:\\ORVEL\\ORVEL.INI", tmp.path() + "/root/WINDOWS"),
              tmp.path() + "/root/Orvel/orvel.ini");
}
