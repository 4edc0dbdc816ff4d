/*
 * Tests how discoverReportingInstallation and discoverPlanInstallation follow the MIRTANO section
 * of win.ini to the configuration files it names, all inside a throwaway Wine prefix. The fixture
 * builds the prefix in a temporary folder and writes every file in code page 1250. Each test
 * writes win.ini and the named files first, then builds an IniFile on the prefix's windows folder
 * and passes it to a discovery call. The checks cover the returned struct's ok flag, chosen
 * section, paths, message and warnings, and also which file and section the shared IniFile is left
 * on. isLocalHost is checked on its own against loopback names and the machine's host name.
 */
#include "config/Installation.h"
#include "data/codepage.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace wertal;

// Lets gtest print a failing QString as quoted UTF-8 text rather than as the object's raw bytes.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Table fields are plain C strings holding UTF-8 text, so each is turned into a QString before it
// is compared with a result.
QString u(const char* s) { return QString::fromUtf8(s); }

// These are the two fatal messages. The first comes back when no reporting data path is found, the
// second when win.ini has no Orvel entry.
const char* const kTalbisMsg = "BŁĄD!! Niepoprawnie zainstalowany system \"TALBIS\". Program zakończy teraz pracę!";
const char* const kOrvelMsg = "BŁĄD!! Niepoprawnie zainstalowany system \"Orvel\". Program zakończy teraz pracę!";

// A Wine prefix in a temporary folder: files are given by their Windows path below C:.
class Installation : public ::testing::Test {
protected:
    // The temporary folder goes with the fixture, so every test starts from an empty prefix.
    QTemporaryDir tmp;
    QString prefix() const { return tmp.path() + "/pfx"; }
    QString windir() const { return prefix() + "/drive_c/windows"; }
    QString onC(const QString& rel) const { return prefix() + "/drive_c/" + rel; }

    // The windows folder exists even when no win.ini is written, which lets NoWinIniAtAll see a
    // missing file rather than a missing folder.
    void SetUp() override { QDir().mkpath(windir()); }

    // ASSERT_TRUE only returns from write itself, so a failed open marks the test failed while the
    // test body runs on.
    void write(const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(*codepage::encode(text, 1250));  // the Windows side writes ANSI
    }
    // Each call replaces the whole win.ini, so a loop case never sees keys left by the case before
    // it.
    void winIni(const QString& mirtano) { write(windir() + "/win.ini", "[windows]\r\n\r\n[MIRTANO]\r\n" + mirtano); }
};

}  // namespace

// Both configuration files are written once, and each case only rewrites win.ini. A non-blank
// TALBIS key wins and leaves unitLevel false. With only MERKAS the result is unit level and takes
// merkas.ini's data path. A blank TALBIS value counts as absent.
TEST_F(Installation, ReportingProgramChoice) {
    write(onC("Talbis/talbis.ini"), "[configTalbis]\r\nPathData=/dane/talbis\r\n");
    write(onC("Merkas/merkas.ini"), "[configTalbis]\r\nPathData=/dane/merkas\r\n");
    struct Case {
        const char* what;
        const char* mirtano;
        bool ok;
        bool unitLevel;
        const char* dataPath;
        const char* message;
    };
    const Case cases[] = {
        {"both: TALBIS used, method free", "TALBIS=C:\\Talbis\\talbis.ini\r\nMERKAS=C:\\Merkas\\merkas.ini\r\n", true,
         false, "/dane/talbis", ""},
        {"only MERKAS: unit level", "MERKAS=C:\\Merkas\\merkas.ini\r\n", true, true, "/dane/merkas", ""},
        {"blank TALBIS counts as missing", "TALBIS=   \r\nMERKAS=C:\\Merkas\\merkas.ini\r\n", true, true,
         "/dane/merkas", ""},
        {"neither", "Orvel=C:\\Orvel\\Orvel.ini\r\n", false, true, "", kTalbisMsg},
        {"keys in any letter case", "talbis=C:\\TALBIS\\TALBIS.INI\r\n", true, false, "/dane/talbis", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        winIni(u(c.mirtano));
        IniFile ini(windir());
        // An empty adapter address means no adapter-named section is looked for.
        const ReportingInstallation r = discoverReportingInstallation(ini, QString());
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.unitLevel, c.unitLevel);
        EXPECT_EQ(r.dataPath, u(c.dataPath));
        EXPECT_EQ(r.message, u(c.message));
        // Every named file exists, so no read warning is expected in any case.
        EXPECT_TRUE(r.warnings.isEmpty());
    }
}

// Without win.ini both calls fail with their own message. An adapter address does not help.
TEST_F(Installation, NoWinIniAtAll) {
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, "001122AABBCC");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, u(kTalbisMsg));
    const PlanInstallation p = discoverPlanInstallation(ini);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, u(kOrvelMsg));
}

// The cases establish the order in which sections are searched. The adapter section comes first,
// matched in any letter case but reported in the caller's spelling. It is followed by
// configTalbis, configOlmara and configPezlin. A section with an empty or missing PathData is
// skipped, and GDBPath is read only from the section that supplied PathData.
TEST_F(Installation, SectionSearchOrder) {
    winIni("TALBIS=C:\\Talbis\\talbis.ini\r\n");
    const QString all =
        "[001122AABBCC]\r\nPathData=/adapter\r\nGDBPath=adapter:db\r\n"
        "[configTalbis]\r\nPathData=/talbis\r\nGDBPath=talbis:db\r\n"
        "[configOlmara]\r\nPathData=/olmara\r\nGDBPath=olmara:db\r\n"
        "[configPezlin]\r\nPathData=/pezlin\r\nGDBPath=pezlin:db\r\n";
    struct Case {
        const char* what;
        QString config;
        const char* adapter;
        const char* section;
        const char* dataPath;
        const char* gdbPath;
    };
    // In the "empty PathData" case the adapter section's GDBPath is dropped, because configOlmara
    // gives the data path and has no GDBPath. In the last case configTalbis's GDBPath is ignored
    // for the same reason.
    const Case cases[] = {
        {"adapter section first", all, "001122AABBCC", "001122AABBCC", "/adapter", "adapter:db"},
        {"adapter section in other letter case", all, "001122aabbcc", "001122aabbcc", "/adapter", "adapter:db"},
        {"no adapter address: configTalbis", all, "", "configTalbis", "/talbis", "talbis:db"},
        {"another machine's adapter: configTalbis", all, "FFEEDDCCBBAA", "configTalbis", "/talbis", "talbis:db"},
        {"empty PathData is passed over",
         "[001122AABBCC]\r\nPathData=\r\nGDBPath=adapter:db\r\n[configOlmara]\r\nPathData=/olmara\r\n", "001122AABBCC",
         "configOlmara", "/olmara", ""},
        {"only configPezlin: GDBPath from there too",
         "[configTalbis]\r\nGDBPath=talbis:db\r\n[configOlmara]\r\nGDBPath=olmara:db\r\n"
         "[configPezlin]\r\nPathData=/pezlin\r\nGDBPath= pezlin:C:\\Dane\\pezlin.gdb \r\n",
         "001122AABBCC", "configPezlin", "/pezlin", "pezlin:C:\\Dane\\pezlin.gdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(onC("Talbis/talbis.ini"), c.config);
        IniFile ini(windir());
        const ReportingInstallation r = discoverReportingInstallation(ini, u(c.adapter));
        // ASSERT_TRUE leaves the whole test, so the first failing case stops the remaining ones.
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.section, u(c.section));
        EXPECT_EQ(r.dataPath, u(c.dataPath));
        EXPECT_EQ(r.gdbPath, u(c.gdbPath));
        EXPECT_EQ(r.paradox(), r.gdbPath.isEmpty());
        // configFile is the host path through the prefix, while the reader keeps the Windows
        // spelling that win.ini gave.
        EXPECT_EQ(r.configFile, onC("Talbis/talbis.ini"));
        // The reader is left on the reporting configuration file.
        EXPECT_EQ(ini.fileName(), "C:\\Talbis\\talbis.ini");
    }
}

// A blank, empty or missing GDBPath all mean paradox mode. Tabs and spaces around a server path
// are trimmed.
TEST_F(Installation, ParadoxOrServerMode) {
    winIni("TALBIS=C:\\Talbis\\talbis.ini\r\n");
    struct Case {
        const char* gdbLine;
        bool paradox;
        const char* gdbPath;
    };
    const Case cases[] = {
        {"GDBPath=    \r\n", true, ""},
        {"GDBPath=\r\n", true, ""},
        {"", true, ""},
        {"GDBPath=\t serwer:D:\\Talbis\\TALBIS.GDB \t\r\n", false, "serwer:D:\\Talbis\\TALBIS.GDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gdbLine);
        // Each case rewrites talbis.ini with PathData=/dane followed by that case's GDBPath line.
        write(onC("Talbis/talbis.ini"), u("[configTalbis]\r\nPathData=/dane\r\n") + u(c.gdbLine));
        IniFile ini(windir());
        const ReportingInstallation r = discoverReportingInstallation(ini, QString());
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.paradox(), c.paradox);
        EXPECT_EQ(r.gdbPath, u(c.gdbPath));
    }
}

// PathData under another section does not count. The file is readable, so the failure has no
// warning.
TEST_F(Installation, NoDataPathInAReadableFile) {
    winIni("TALBIS=C:\\Talbis\\talbis.ini\r\n");
    write(onC("Talbis/talbis.ini"), "[configTalbis]\r\nGDBPath=serwer:baza.gdb\r\n[Inne]\r\nPathData=/nie/ta\r\n");
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, "001122AABBCC");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, u(kTalbisMsg));
    EXPECT_TRUE(r.warnings.isEmpty());
}

TEST_F(Installation, MissingOrUnreadableConfigurationFileEndsAsWithoutDataPath) {
    // The file WIN.INI names is not there: the read error names it, then the installation
    // message ends the program, as for a file without "PathData".
    winIni("MERKAS=C:\\Brak\\merkas.ini\r\n");
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, "001122AABBCC");
    // The warning names the file as win.ini spells it, not as a host path.
    const QString warning = u("Błąd podczas odczytu pliku konfiguracyjnego C:\\Brak\\merkas.ini");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.unitLevel);
    EXPECT_EQ(r.message, u(kTalbisMsg));
    EXPECT_EQ(r.warnings, QStringList{warning});

    // A folder where the file should be cannot be read either.
    QDir().mkpath(onC("Brak/merkas.ini"));
    IniFile again(windir());
    const ReportingInstallation folder = discoverReportingInstallation(again, QString());
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.message, u(kTalbisMsg));
    EXPECT_EQ(folder.warnings, QStringList{warning});
}

// win.ini and PathData use other letter cases and a trailing backslash. The data path resolves to
// the folder as it exists on disk, with its own case and no trailing separator.
TEST_F(Installation, DataPathThroughTheWinePrefix) {
    winIni("TALBIS=c:\\talbis\\TALBIS.INI\r\n");
    QDir().mkpath(onC("Talbis/Dane Gminy"));
    write(onC("Talbis/talbis.ini"), u("[configTalbis]\r\nPathData=C:\\TALBIS\\DANE GMINY\\\r\n"));
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, QString());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.configFile, onC("Talbis/talbis.ini"));
    EXPECT_EQ(r.dataPath, onC("Talbis/Dane Gminy"));
}

// Both values are 300 characters long (1 + 299 and 7 + 293), and each is cut to its first 255.
TEST_F(Installation, ValuesLongerThan255CharactersAreCut) {
    winIni("TALBIS=C:\\Talbis\\talbis.ini\r\n");
    const QString longPath = "/" + QString(299, QLatin1Char('d'));
    const QString longGdb = "serwer:" + QString(293, QLatin1Char('g'));
    write(onC("Talbis/talbis.ini"), "[configTalbis]\r\nPathData=" + longPath + "\r\nGDBPath=" + longGdb + "\r\n");
    IniFile ini(windir());
    const ReportingInstallation r = discoverReportingInstallation(ini, QString());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.dataPath, longPath.left(255));
    EXPECT_EQ(r.gdbPath, longGdb.left(255));
}

// rawDatabase is DBPath and DBBase run together with no separator added. database() maps that
// through the prefix only when DBHost is local; an empty host counts as local here. The lowercase
// [config] section still matches the reader's "Config".
TEST_F(Installation, PlanProgram) {
    struct Case {
        const char* what;
        const char* orvelIni;  // nullptr: no such file
        const char* database;
        const char* raw;
    };
    const Case cases[] = {
        {"DBPath without a trailing separator runs into DBBase",
         "[Config]\r\nDBType=firebird-1.5\r\nDBPath=/srv/orvel\r\nDBHost=localhost\r\nDBBase=ORVEL.FDB\r\n",
         "/srv/orvelORVEL.FDB", "/srv/orvelORVEL.FDB"},
        {"local Windows path mapped after running together",
         "[config]\r\ndbtype=firebird-2.5\r\ndbpath=C:\\ORVEL\\baza\\\r\ndbhost=\r\ndbbase=orvel.fdb\r\n",
         "@C/Orvel/Baza/ORVEL.FDB", "C:\\ORVEL\\baza\\orvel.fdb"},
        {"a server elsewhere reads its own path",
         "[Config]\r\nDBType=firebird-1.5\r\nDBPath=C:\\ORVEL\\baza\\\r\nDBHost=serwer-gminy\r\nDBBase=orvel.fdb\r\n",
         "C:\\ORVEL\\baza\\orvel.fdb", "C:\\ORVEL\\baza\\orvel.fdb"},
    };
    // The empty database file lets the mapped path of the local case resolve to the on-disk name
    // ORVEL.FDB in folder Baza.
    QDir().mkpath(onC("Orvel/Baza"));
    write(onC("Orvel/Baza/ORVEL.FDB"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        winIni("TALBIS=C:\\Talbis\\talbis.ini\r\nOrvel=C:\\Orvel\\Orvel.ini\r\n");
        write(onC("Orvel/Orvel.ini"), u(c.orvelIni));
        IniFile ini(windir());
        const PlanInstallation p = discoverPlanInstallation(ini);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.message, "");
        EXPECT_TRUE(p.warnings.isEmpty());
        QString want = u(c.database);
        // The temporary prefix path is known only at run time, so expectations starting with "@C/"
        // are rebuilt through onC.
        if (want.startsWith("@C/")) want = onC(want.mid(3));
        EXPECT_EQ(p.database(), want);
        EXPECT_EQ(p.rawDatabase(), u(c.raw));
        EXPECT_FALSE(p.dbType.isEmpty());
        // After the call the reader is left on Orvel.ini, section Config.
        EXPECT_EQ(ini.fileName(), "C:\\Orvel\\Orvel.ini");
        EXPECT_EQ(ini.section(), "Config");
    }
}

// Fields are kept exactly as written, including DBPath's trailing backslash and DBBase's letter
// case.
TEST_F(Installation, PlanFieldsAsRead) {
    winIni("Orvel=C:\\Orvel\\Orvel.ini\r\n");
    write(onC("Orvel/Orvel.ini"),
          "[Config]\r\nDBType=firebird-1.5\r\nDBPath=D:\\Bazy\\\r\nDBHost=serwer\r\nDBBase=Orvel.fdb\r\n");
    IniFile ini(windir());
    const PlanInstallation p = discoverPlanInstallation(ini);
    EXPECT_EQ(p.dbType, "firebird-1.5");
    EXPECT_EQ(p.dbPath, "D:\\Bazy\\");
    EXPECT_EQ(p.dbHost, "serwer");
    EXPECT_EQ(p.dbBase, "Orvel.fdb");
}

// An unregistered plan program fails. A registered but unreadable Orvel.ini still gives ok, with
// the single warning also used as the message and every field empty.
TEST_F(Installation, PlanProgramNotRegisteredOrUnreadable) {
    winIni("TALBIS=C:\\Talbis\\talbis.ini\r\n");
    IniFile ini(windir());
    PlanInstallation p = discoverPlanInstallation(ini);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, u(kOrvelMsg));

    winIni("Orvel=C:\\Orvel\\Brak.ini\r\n");
    // The same reader is reused after win.ini is rewritten, and the second call sees the new Orvel
    // entry.
    p = discoverPlanInstallation(ini);
    const QString warning = u("Błąd podczas odczytu pliku konfiguracyjnego Orvel.ini");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.message, warning);
    EXPECT_EQ(p.warnings, QStringList{warning});
    EXPECT_EQ(p.dbType, "");
    EXPECT_EQ(p.database(), "");
}

// Empty or blank names, localhost in any case, both loopback addresses and the machine's own host
// name count as local. Other names and addresses do not.
TEST(InstallationHosts, LocalNames) {
    for (const char* h : {"", "  ", "localhost", "LOCALHOST", "127.0.0.1", "::1"}) EXPECT_TRUE(isLocalHost(h)) << h;
    EXPECT_TRUE(isLocalHost(QSysInfo::machineHostName()));
    EXPECT_FALSE(isLocalHost("serwer-gminy"));
    EXPECT_FALSE(isLocalHost("10.0.0.5"));
}
