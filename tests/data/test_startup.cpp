// Start-up of the data module on demo installations: discovery order, context, messages.
#include <gtest/gtest.h>

#include <QFile>
#include <optional>
#include <QProcess>
#include <QTemporaryDir>

#include "config/Installation.h"
#include "config/WindowsPaths.h"
#include <QProcessEnvironment>
#include <QSettings>
#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;
using test::RecordingUserInterface;

namespace {

// The same installation with its reports in a Paradox directory and in an InterBase-style database.
class DemoStartup : public ::testing::TestWithParam<demo::ReportingKind> {
protected:
    // Builds one demo installation per reporting kind once for the whole suite, so every
    // parameterised test of a kind reads the same directories and must leave their data as it
    // found it.
    static void SetUpTestSuite() {
        // The array has two slots indexed by int(kind), so both kinds must convert to 0 or 1.
        for (auto kind : {demo::ReportingKind::Paradox, demo::ReportingKind::Firebird}) {
            dirs[int(kind)] = new QTemporaryDir;
            test::writeDemo(dirs[int(kind)]->path(), kind);
        }
    }
    // Deleting each QTemporaryDir removes its directory; resetting the pointer keeps a later
    // set-up from seeing a stale one.
    static void TearDownTestSuite() {
        for (auto*& d : dirs) {
            delete d;
            d = nullptr;
        }
    }
    // The Windows directory of the current parameter's installation, where start-up begins its
    // discovery through WIN.INI; GetParam makes it callable only from within a test body.
    static QString windir() { return dirs[int(GetParam())]->path() + QStringLiteral("/windows"); }
    static QTemporaryDir* dirs[2];
};
QTemporaryDir* DemoStartup::dirs[2] = {nullptr, nullptr};

TEST_P(DemoStartup, ContextHoldsTheLatestYearAndItsFirstPeriodInOneRow) {
    RecordingUserInterface ui;
    CheckData::Startup result;
    auto dm = test::startDataModule(windir(), ui, &result);
    // ASSERT rather than EXPECT, so dm is never read after a start-up that stopped early; the
    // recorded messages are printed to show why.
    ASSERT_EQ(result, CheckData::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui.messages.isEmpty());
    const CheckContext& m = dm->context();
    // The context is set only when start-up ran to Ready, so checking isSet here rules out a
    // context half-filled by an earlier step.
    EXPECT_TRUE(m.isSet());
    EXPECT_EQ(m.jst().name, QStringLiteral("Gmina Miejska Źródłowo"));
    EXPECT_EQ(m.jst().id, 1);
    EXPECT_EQ(m.year().code(), QStringLiteral("10"));
    EXPECT_EQ(m.year().full(), QStringLiteral("2010"));
    EXPECT_EQ(m.period().code, QStringLiteral("A"));
    EXPECT_EQ(m.period().subNumber, 0);
    // The key is the year code followed by the period's rank in two digits: year 10 and period A,
    // rank 1, give 1001.
    EXPECT_EQ(m.period().key, QStringLiteral("1001"));
    // End of period A in 2010, as periodEndDate gives for year code 10 and code A.
    EXPECT_EQ(m.period().endDate(m.year()), QDate(2010, 1, 31));
    EXPECT_EQ(m.jst().type, QStringLiteral("GM"));
    EXPECT_EQ(dm->periodText(), QStringLiteral("styczeń"));
    const bool server = GetParam() == demo::ReportingKind::Firebird;
    // The reporting connection reports its own kind, which tells the two instantiations apart
    // after the same start-up.
    EXPECT_EQ(dm->reporting()->kind(), server ? QStringLiteral("firebird") : QStringLiteral("paradox"));
    // On the database server a Paradox file name maps to its table name, upper case and without
    // the extension; on Paradox the name stays as given.
    EXPECT_EQ(dm->reporting()->tableName(QStringLiteral("Params.DB")),
              server ? QStringLiteral("PARAMS") : QStringLiteral("Params.DB"));
    EXPECT_FALSE(dm->methodFixedOnUnits());
    EXPECT_TRUE(dm->mapping().storedMapping().active()) << "start-up ran to its last steps";
    ASSERT_EQ(dm->plan().resolutions().size(), 1) << "the base resolution of 2010";
    EXPECT_EQ(dm->plan().resolutions().first().id, 1);
    EXPECT_EQ(dm->plan().resolutions().first().year, QStringLiteral("2010"));
    EXPECT_EQ(dm->plan().resolutions().first().typeText, QStringLiteral("Plan - projekt"));
    EXPECT_EQ(dm->plan().resolutions().first().statusText, QStringLiteral("uchwalona"));
    // Unit types are listed from their own table, not from the units that use them, so the unused
    // type still counts.
    EXPECT_EQ(dm->plan().unitTypes().recordCount(), 6) << "every kind of unit, also one that no unit has";
    EXPECT_EQ(dm->mapping().storedMapping().recordCount(), 7) << "the stored mapping of 2010, period A";
}

TEST_P(DemoStartup, ChoosingAnotherYearTakesItsFirstPeriodAndKeepsTheJst) {
    RecordingUserInterface ui;
    auto dm = test::startDataModule(windir(), ui);
    dm->chooseYear(QStringLiteral("09"));
    const CheckContext& m = dm->context();
    EXPECT_EQ(m.year().code(), QStringLiteral("09"));
    EXPECT_EQ(m.year().full(), QStringLiteral("2009"));
    EXPECT_EQ(m.period().code, QStringLiteral("A"));
    EXPECT_EQ(m.period().key, QStringLiteral("0901"));
    EXPECT_EQ(m.jst().name, QStringLiteral("Gmina Miejska Źródłowo"));
    // Sixteen periods, twelve months and four quarters, the same as the kYear table of the period
    // tests.
    EXPECT_EQ(CheckSession(*dm).periods().size(), 16);
    // The base resolution is read for the year chosen when the plan is next read.
    dm->plan().readResolutions();
    // ASSERT keeps first() from being called on an empty list.
    ASSERT_EQ(dm->plan().resolutions().size(), 1);
    EXPECT_EQ(dm->plan().resolutions().first().id, 10);
    EXPECT_EQ(dm->plan().resolutions().first().year, QStringLiteral("2009"));

    struct Case {
        const char* opZam;
        const char* code;
        const char* text;
    };
    // Each key is traced through the rank rule: 0908 is rank 8, quarter 2; 0906 is rank 6, May;
    // 0911 is rank 11, September.
    for (const Case& c : {Case{"0908", "2", "kwart. 2"}, Case{"0906", "E", "maj"}, Case{"0911", "I", "wrzesień"}}) {
        // A period is chosen by its key, and the context's code, sub-number and list text follow
        // from it.
        dm->choosePeriod(QString::fromLatin1(c.opZam));
        EXPECT_EQ(m.period().code, QString::fromLatin1(c.code)) << c.opZam;
        EXPECT_EQ(m.period().key, QString::fromLatin1(c.opZam));
        EXPECT_EQ(m.period().subNumber, 0);
        EXPECT_EQ(dm->periodText(), QString::fromUtf8(c.text));
    }
}

TEST_P(DemoStartup, ReportTextsFollowTheStoredHeader) {
    RecordingUserInterface ui;
    auto dm = test::startDataModule(windir(), ui);
    struct Case {
        const char* opZam;
        const char* typ;
        const char* version;
        const char* status;
    };
    // Each case names a period key, a report type letter and the texts its stored header should
    // give; 1003 D has no header, so its version reads as missing and its status is empty.
    const Case cases[] = {
        {"1001", "D", "Pierwotne", "Otwarte"},
        {"1002", "W", "Korekta 1", "Zatwierdzone"},
        {"1003", "D", "Brak", ""},  // never initialised: no header
        {"1003", "W", "Pierwotne", "Otwarte"},
    };
    // The method must be ByJst before fillJstReportChoice, because the list checked below is the
    // one kept for that method.
    dm->setMethod(CheckMethod::ByJst);
    // The JST's report of a type on the list, found by its name.
    const auto listed = [&](const char* typ) -> std::optional<ReportChoice> {
        // Only the first letter of the type is looked at: D picks incomes, anything else expenses.
        const QString name = QString::fromUtf8(typ[0] == 'D' ? "dochody budżetowe" : "wydatki budżetowe");
        for (const ReportChoice& r : dm->reportChoice(CheckMethod::ByJst))
            if (r.name == name) return r;
        return std::nullopt;
    };
    for (const Case& c : cases) {
        dm->choosePeriod(QString::fromLatin1(c.opZam));
        dm->fillJstReportChoice();
        // Both reports are listed even for a period where one header was never written.
        ASSERT_EQ(dm->reportChoice(CheckMethod::ByJst).size(), 2) << c.opZam << ": incomes and expenses";
        const std::optional<ReportChoice> r = listed(c.typ);
        ASSERT_TRUE(r) << c.opZam << c.typ;
        EXPECT_EQ(r->versionText, QString::fromUtf8(c.version)) << c.opZam << c.typ;
        EXPECT_EQ(r->statusText, QString::fromUtf8(c.status)) << c.opZam << c.typ;
    }
    // A header this program changes reads anew the next time the list is asked for.
    dm->choosePeriod(QStringLiteral("1002"));
    dm->fillJstReportChoice();
    // The id of the expenses report of period 1002, used to change its stored header directly.
    const int id = listed("W")->id;
    // The update goes straight to the reporting database through the module's connection, not
    // through the data module's own data sets.
    dm->reporting()->execute(QStringLiteral("UPDATE SPRAWOZD SET WERSJA=0 WHERE IDSPRAW=?"), {id});
    EXPECT_EQ(listed("W")->versionText, QStringLiteral("Pierwotne"));
    // Restores version 1, the value the 1002 W case expects, because the installation is shared
    // with the suite's other tests.
    dm->reporting()->execute(QStringLiteral("UPDATE SPRAWOZD SET WERSJA=1 WHERE IDSPRAW=?"), {id});
    EXPECT_EQ(listed("W")->versionText, QStringLiteral("Korekta 1"));
}

TEST_P(DemoStartup, ContextDetailsFollowTheContextButMappingKeepsItsPeriod) {
    RecordingUserInterface ui;
    auto dm = test::startDataModule(windir(), ui);
    // Opening the reporting units before the year changes shows below whether their data set
    // follows the new context.
    dm->mapping().reportingUnits().open();
    EXPECT_EQ(dm->mapping().reportingUnits().recordCount(), 9);
    dm->mapping().loadUnitMapping();  // binds the stored mapping to 2010, period A
    dm->mapping().storedMapping().open();
    // Changing the year after the mapping was loaded is the point of the test: the details must
    // follow, the mapping must not.
    dm->chooseYear(QStringLiteral("09"));
    dm->setMethod(CheckMethod::ByJst);
    dm->fillJstReportChoice();
    ASSERT_FALSE(dm->reportChoice(CheckMethod::ByJst).isEmpty());
    // Report ids above 20000 belong to the new year's list, so the list was read again for 09.
    EXPECT_GT(dm->reportChoice(CheckMethod::ByJst).first().id, 20000) << "the report list of the new year";
    // The units now hold rows of year 09, so they were read again for the new context.
    EXPECT_EQ(dm->mapping().reportingUnits().text(QStringLiteral("ROK")), QStringLiteral("09"));
    EXPECT_EQ(dm->mapping().storedMapping().recordCount(), 7) << "the mapping keeps the year and period last set";
}

// The lambda names each instantiation's tests after the reporting kind, so a failure shows which
// kind it came from.
INSTANTIATE_TEST_SUITE_P(ReportingKinds, DemoStartup,
                         ::testing::Values(demo::ReportingKind::Paradox, demo::ReportingKind::Firebird),
                         [](const auto& info) {
                             return info.param == demo::ReportingKind::Paradox ? "Paradox" : "Firebird";
                         });

// Installations that are incomplete: which message, in which order, and what is read.
struct Broken {
    const char* name;
    const char* winIni;  // %1 = the reporting configuration file, %2 = Orvel.ini
    const char* expected;
    // Whether the reporting database connection exists after start-up.
    bool reportingRead;
    // Whether the plan database exists after start-up.
    bool planRead;
    // Whether start-up fixed the checking method on units.
    bool unitLevel;
};

class BrokenInstallation : public ::testing::TestWithParam<Broken> {};

// Each case starts from a full demo installation and breaks only WIN.INI, so the message comes
// from discovery alone.
TEST_P(BrokenInstallation, EndsWithTheInstallationMessage) {
    QTemporaryDir dir;
    test::writeDemo(dir.path());
    const QString windir = dir.path() + QStringLiteral("/windows");
    QFile ini(windir + QStringLiteral("/WIN.INI"));
    // Truncate drops the demo's own WIN.INI text, so only the case's section remains.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // arg with two strings fills %1 with the reporting configuration file and %2 with the plan
    // program's ini file.
    ini.write(
        QString::fromUtf8(GetParam().winIni)
            .arg(dir.path() + QStringLiteral("/olmara/OLMARA.INI"), dir.path() + QStringLiteral("/orvel/Orvel.ini"))
            .toUtf8());
    ini.close();

    RecordingUserInterface ui;
    CheckData::Startup result;
    auto dm = test::startDataModule(windir, ui, &result);
    // A broken installation ends the program (Closing), unlike a database error, which gives
    // Failed.
    EXPECT_EQ(result, CheckData::Startup::Closing);
    // The whole message list is compared, so exactly one message is allowed;
    // RecordingUserInterface prefixes plain messages with "message: ".
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("message: ") + QString::fromUtf8(GetParam().expected)});
    EXPECT_EQ(dm->reporting() != nullptr, GetParam().reportingRead);
    EXPECT_EQ(dm->planDatabase() != nullptr, GetParam().planRead);
    EXPECT_EQ(dm->methodFixedOnUnits(), GetParam().unitLevel);
    // After a stop in discovery the context keeps neither a JST method nor a set year and period.
    EXPECT_FALSE(dm->context().byJst());
    EXPECT_FALSE(dm->context().isSet());
}

// The third case writes its section name in lower case and still has the reporting database read,
// so the section is found regardless of case. In none of the cases is the plan database read.
INSTANTIATE_TEST_SUITE_P(
    Discovery, BrokenInstallation,
    ::testing::Values(Broken{"NoReportingProgram", "[MIRTANO]\r\nOrvel=%2\r\n",
                             "BŁĄD!! Niepoprawnie zainstalowany system \"TALBIS\". Program zakończy teraz pracę!",
                             false, false, true},
                      Broken{"NoPlanProgram", "[MIRTANO]\r\nTALBIS=%1\r\n",
                             "BŁĄD!! Niepoprawnie zainstalowany system \"Orvel\". Program zakończy teraz pracę!", true,
                             false, false},
                      Broken{"UnitLevelWithoutPlan", "[mirtano]\r\nmerkas=%1\r\n",
                             "BŁĄD!! Niepoprawnie zainstalowany system \"Orvel\". Program zakończy teraz pracę!", true,
                             false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Breaks the demo's database rather than the installation, so the stop comes from a database step
// and its own error text.
TEST(StartupError, StopsTheSequenceWithTheDatabasesText) {
    QTemporaryDir dir;
    test::writeDemo(dir.path());
    {
        FirebirdSettings s;
        s.database = dir.path() + QStringLiteral("/olmara/OLMARA.FDB");
        FirebirdConnection db(s);
        db.execute(QStringLiteral("DROP TABLE OKRESD"), {});
    }
    RecordingUserInterface ui;
    CheckData::Startup result;
    auto dm = test::startDataModule(dir.path() + QStringLiteral("/windows"), ui, &result);
    // A failing database step gives Failed, with a single "error: " message that names the missing
    // table.
    EXPECT_EQ(result, CheckData::Startup::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QStringLiteral("error: "))) << ui.messages[0].toStdString();
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("OKRESD"))) << ui.messages[0].toStdString();
    // An unset context shows that the steps after the failing one did not run.
    EXPECT_FALSE(dm->context().isSet()) << "steps after the failing one were skipped";
    EXPECT_FALSE(dm->mapping().storedMapping().active()) << "nor did its last steps";
}

// The same missing table in the Paradox layout, where a table is a file in the data directory.
TEST(StartupError, MissingParadoxTableIsReportedWithItsName) {
    QTemporaryDir dir;
    test::writeDemo(dir.path(), demo::ReportingKind::Paradox);
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/olmara/dane/OKRESD.DB")));
    RecordingUserInterface ui;
    CheckData::Startup result;
    auto dm = test::startDataModule(dir.path() + QStringLiteral("/windows"), ui, &result);
    EXPECT_EQ(result, CheckData::Startup::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    // Compared without case, since the name may come from the file as well as from the table.
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("OKRESD"), Qt::CaseInsensitive)) << ui.messages[0].toStdString();
    EXPECT_FALSE(dm->context().isSet());
}

// Builds the data module by hand instead of with startDataModule so that Settings::load reads the
// real process environment, where the password was just set.
TEST(StartupError, WrongSessionPasswordNamesTheTable) {
    QTemporaryDir dir;
    test::writeDemo(dir.path(), demo::ReportingKind::Paradox);
    // Set before Settings::load, which reads the system environment when it is called.
    qputenv("WERTAL_SESSION_PASSWORD", "niepoprawne");
    RecordingUserInterface ui;
    CheckData::Startup result;
    // Sets the Windows directory that start-up discovers the installation from, as the helper does
    // in the other tests.
    setCommandLineWindowsDir(dir.path() + QStringLiteral("/windows"));
    // s.ini is never written, so QSettings reads it as empty and only the environment adds a
    // setting.
    CheckData dm(ui, Settings::load(QSettings(dir.path() + QStringLiteral("/s.ini"), QSettings::IniFormat),
                                    QProcessEnvironment::systemEnvironment()));
    result = CheckSession(dm).open();
    // Unset right after open and before any assertion, so a failing ASSERT cannot leave the
    // password set for later tests.
    qunsetenv("WERTAL_SESSION_PASSWORD");
    EXPECT_EQ(result, CheckData::Startup::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    // The message is checked for the word for password, whatever the database's own text says.
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("hasło"), Qt::CaseInsensitive)) << ui.messages[0].toStdString();
}

TEST(StartupError, MissingDataDirectoryIsReported) {
    QTemporaryDir dir;
    test::writeDemo(dir.path());
    // Without the data directory the Paradox tables cannot be found; the message must name the
    // missing path.
    QDir(dir.path() + QStringLiteral("/olmara/dane")).removeRecursively();
    RecordingUserInterface ui;
    CheckData::Startup result;
    test::startDataModule(dir.path() + QStringLiteral("/windows"), ui, &result);
    EXPECT_EQ(result, CheckData::Startup::Failed);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains(QStringLiteral("olmara/dane"))) << ui.messages[0].toStdString();
}

// A missing reporting configuration file gives two messages in this order: the read error naming
// the file, then the broken-installation message.
TEST(StartupError, MissingReportingConfigurationFileEndsTheProgram) {
    QTemporaryDir dir;
    test::writeDemo(dir.path(), demo::ReportingKind::Paradox);
    const QString config = dir.path() + QStringLiteral("/olmara/OLMARA.INI");
    ASSERT_TRUE(QFile::remove(config));
    RecordingUserInterface ui;
    CheckData::Startup result;
    auto dm = test::startDataModule(dir.path() + QStringLiteral("/windows"), ui, &result);
    EXPECT_EQ(result, CheckData::Startup::Closing);
    EXPECT_EQ(ui.messages,
              (QStringList{
                  QStringLiteral("message: Błąd podczas odczytu pliku konfiguracyjnego ") + config,
                  QStringLiteral(
                      "message: BŁĄD!! Niepoprawnie zainstalowany system \"TALBIS\". Program zakończy teraz pracę!")}));
    EXPECT_EQ(dm->reporting(), nullptr);
    EXPECT_EQ(dm->planDatabase(), nullptr) << "the plan installation is not read after the reporting one failed";
    EXPECT_FALSE(dm->context().isSet());
}

// Each case writes its own ini file, so one bad value never meets another case's value.
TEST(StartupSettings, UnusableValuesAreToldOnceWithTheValueUsed) {
    QTemporaryDir dir;
    test::writeDemo(dir.path(), demo::ReportingKind::Paradox);
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"FirebirdCharset", "KOI8R",
         "message: Ustawienie FirebirdCharset nie jest zestawem znaków, który Wertal umie odczytać (UTF8, NONE, "
         "WINnnnn, DOSnnn); użyto WIN1250."},
        {"ParadoxCodePage", "1255",
         "message: Ustawienie ParadoxCodePage wskazuje stronę kodową 1255, której Wertal nie obsługuje; użyto stron "
         "kodowych zapisanych w nagłówkach tabel."},
        {"ParadoxCodePage", "polska",
         "message: Ustawienie ParadoxCodePage nie jest numerem strony kodowej; użyto stron kodowych zapisanych w "
         "nagłówkach tabel."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // One file per key, named after the key.
        QSettings store(dir.path() + QStringLiteral("/%1.ini").arg(QLatin1String(c.key)), QSettings::IniFormat);
        store.setValue(QLatin1String(c.key), QLatin1String(c.value));
        // sync writes the value out, so the store holds it when Settings::load reads it.
        store.sync();
        RecordingUserInterface ui;
        setCommandLineWindowsDir(dir.path() + QStringLiteral("/windows"));
        // An empty QProcessEnvironment, so no variable from the test's environment can add a
        // message or change a setting.
        CheckData dm(ui, Settings::load(store, QProcessEnvironment()));
        // A bad setting does not stop start-up: it still reaches Ready.
        EXPECT_EQ(CheckSession(dm).open(), CheckData::Startup::Ready);
        // Exactly one message per bad value, naming the fallback that was used.
        EXPECT_EQ(ui.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(dm.context().year().full(), QStringLiteral("2010")) << "start-up went on with the value used";
    }
}

// Another process with its own embedded engine holds the database, as a second copy of the
// program would: the message says so before the server's text.
TEST(StartupError, DatabaseHeldByAnotherProgramIsToldInPolish) {
    QTemporaryDir dir;
    test::writeDemo(dir.path(), demo::ReportingKind::Firebird);
    for (const char* held : {"/orvel/ORVEL.FDB", "/olmara/OLMARA.FDB"}) {
        SCOPED_TRACE(held);
        QProcess other;
        // isql-fb opens the file as SYSDBA in its own process, holding it the way another program
        // working without a server would.
        other.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                dir.path() + QLatin1String(held)});
        ASSERT_TRUE(other.waitForStarted());
        // The query's marker shows up in the output only once isql-fb has connected, so the file
        // is held before start-up begins.
        other.write("select 'trzymam' from rdb$database;\n");
        // The loop ends when the marker arrives, or when no output comes within 60 seconds.
        while (!other.readAllStandardOutput().contains("trzymam") && other.waitForReadyRead(60000)) {
        }
        // A process that already exited held nothing; its error output is printed to show why.
        ASSERT_EQ(other.state(), QProcess::Running) << other.readAllStandardError().toStdString();

        RecordingUserInterface ui;
        CheckData::Startup result;
        auto dm = test::startDataModule(dir.path() + QStringLiteral("/windows"), ui, &result);
        // Closing isql-fb's input makes it exit; waiting for it releases the file before the next
        // file is held.
        other.closeWriteChannel();
        other.waitForFinished();
        EXPECT_EQ(result, CheckData::Startup::Failed);
        ASSERT_EQ(ui.messages.size(), 1);
        const QString& m = ui.messages[0];
        // The message must start with the fixed text naming the database file and the other
        // program, followed by "Szczegóły: " and the server's own text.
        EXPECT_TRUE(m.startsWith(
            QStringLiteral("error: Nie można połączyć się z bazą danych ") + dir.path() + QLatin1String(held) +
            QStringLiteral(
                ". Plik bazy danych jest już otwarty przez inny program pracujący bez serwera "
                "Firebird (na przykład drugą kopię Wertala). Zamknij tamten program i spróbuj ponownie.\nSzczegóły: ")))
            << m.toStdString();
    }
}

}  // namespace
