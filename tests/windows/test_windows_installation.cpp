// Installation discovery on Windows itself: WIN.INI in the system's Windows directory, the
// programs' INI files under drive letters written in any letter case, data on a share.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "config/Installation.h"
#include "config/WindowsPaths.h"
#include "data/codepage.h"
#include "platform/SystemPaths.h"

using namespace wertal;

namespace {

// The temporary folder as the Windows programs write it: "C:\Users\...\Temp\xyz".
QString windowsForm(const QString& path) { return QDir::toNativeSeparators(path); }

// Gives each test a temporary folder whose WINDOWS subfolder serves as the Windows directory;
// everything written there goes away with the folder.
class WindowsInstallation : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString windir() const { return tmp.path() + QStringLiteral("/WINDOWS"); }

    void SetUp() override { QDir().mkpath(windir()); }

    // Creates the parent folders first, then writes the text encoded in code page 1250. If the
    // file fails to open, a fatal failure naming the path is recorded and nothing is written.
    void write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(*codepage::encode(text, 1250));  // the Windows side writes ANSI
    }
};

// Checks the precedence in findWindowsDir. With nothing naming a directory, it returns the
// system's own, with forward slashes, even while WINEPREFIX is set. WERTAL_WINDIR overrides that,
// and a command-line value overrides both.
TEST(WindowsDirectory, IsTheSystemsOwnUnlessTheCommandLineOrTheSettingNamesOne) {
    const QString own = platform::systemWindowsDirectory();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(QFileInfo(own).isDir()) << own.toStdString();
    EXPECT_FALSE(own.contains(QLatin1Char('\\')));
    QProcessEnvironment env;
    env.insert(QStringLiteral("WINEPREFIX"), QStringLiteral("C:\\nie\\dotyczy"));
    EXPECT_EQ(findWindowsDir(QString(), env), own);
    env.insert(QStringLiteral("WERTAL_WINDIR"), QStringLiteral("D:\\WINNT"));
    EXPECT_EQ(findWindowsDir(QString(), env), QStringLiteral("D:\\WINNT"));
    EXPECT_EQ(findWindowsDir(QStringLiteral("E:\\Windows"), env), QStringLiteral("E:\\Windows"));
}

// On Windows, drive paths, UNC shares and relative paths are kept, with only backslashes turned
// into slashes and letter case unchanged; for example, \\serwer\dane\olmara becomes
// //serwer/dane/olmara.
TEST(WindowsPathsOnWindows, DrivesAndSharesAreTheSystemsOwn) {
    EXPECT_EQ(resolveWindowsPath(QStringLiteral("C:\\Olmara\\Dane"), QStringLiteral("C:/WINDOWS")),
              QStringLiteral("C:/Olmara/Dane"));
    EXPECT_EQ(resolveWindowsPath(QStringLiteral("\\\\serwer\\dane\\olmara"), QStringLiteral("C:/WINDOWS")),
              QStringLiteral("//serwer/dane/olmara"));
    EXPECT_EQ(resolveWindowsPath(QStringLiteral("d:/Pezlin"), QStringLiteral("C:/WINDOWS")),
              QStringLiteral("d:/Pezlin"));
    EXPECT_EQ(resolveWindowsPath(QStringLiteral("dane\\olmara"), QStringLiteral("C:/WINDOWS")),
              QStringLiteral("dane/olmara"));
}

// Follows WIN.INI's [MIRTANO] TALBIS entry to OLMARA.INI and its [configTalbis] PathData, and
// expects the share path with slashes and no warnings.
TEST_F(WindowsInstallation, ReportingProgramWithItsDataOnAShare) {
    const QString olmaraIni = tmp.path() + QStringLiteral("/Olmara/OLMARA.INI");
    // The INI file's name in WIN.INI in other letters than on the disk: Windows matches them.
    write(windir() + QStringLiteral("/win.ini"), QStringLiteral("[windows]\r\n\r\n[MIRTANO]\r\nTALBIS=") +
                                                     windowsForm(tmp.path() + QStringLiteral("/olmara/olmara.ini")) +
                                                     QStringLiteral("\r\n"));
    write(olmaraIni, QStringLiteral("[configTalbis]\r\nPathData=\\\\serwer\\dane\\olmara\r\nGDBPath=\r\n"));
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, QString());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.dataPath, QStringLiteral("//serwer/dane/olmara"));
    EXPECT_EQ(r.section, QStringLiteral("configTalbis"));
    EXPECT_TRUE(r.warnings.isEmpty());
    // The paths are compared canonicalised and lower-cased, because the found name may be spelled
    // in the letters WIN.INI used.
    EXPECT_EQ(QFileInfo(r.configFile).canonicalFilePath().toLower(),
              QFileInfo(olmaraIni).canonicalFilePath().toLower());
}

// Orvel.ini names a base folder and a lower-case database name, while the file on disk is
// ORVEL.FDB. The raw value is the base plus the name as written, and database() is the same text
// with slashes.
TEST_F(WindowsInstallation, PlanDatabaseOnADriveLetterIsTakenAsWritten) {
    const QString base = windowsForm(tmp.path() + QStringLiteral("/Orvel/Baza")) + QStringLiteral("\\");
    write(windir() + QStringLiteral("/WIN.INI"), QStringLiteral("[MIRTANO]\r\nOrvel=") +
                                                     windowsForm(tmp.path() + QStringLiteral("/Orvel/Orvel.ini")) +
                                                     QStringLiteral("\r\n"));
    write(tmp.path() + QStringLiteral("/Orvel/Orvel.ini"),
          QStringLiteral("[Config]\r\nDBType=firebird-2.5\r\nDBPath=") + base +
              QStringLiteral("\r\nDBHost=localhost\r\nDBBase=orvel.fdb\r\n"));
    // An empty file is enough for the existence check at the end.
    write(tmp.path() + QStringLiteral("/Orvel/Baza/ORVEL.FDB"), QString());
    IniFile ini(windir());
    const PlanInstallation p = discoverPlanInstallation(ini);
    ASSERT_TRUE(p.ok) << p.message.toStdString();
    EXPECT_EQ(p.rawDatabase(), base + QStringLiteral("orvel.fdb"));
    EXPECT_EQ(p.database(), QDir::fromNativeSeparators(base + QStringLiteral("orvel.fdb")));
    // The file is there under other letters: Windows opens it by the name as written.
    EXPECT_TRUE(QFileInfo::exists(p.database()));
}

// With only the empty WINDOWS folder present, discovery fails with the standard not-installed
// message.
TEST_F(WindowsInstallation, NoWinIniMeansNoInstallation) {
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, QString());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, reportingNotInstalledMessage());
}

}  // namespace
