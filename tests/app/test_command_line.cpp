// The program's command line, run as the real program: strict options, help, no display,
// files that are not tables, the demo's target directory, signals to the wizard.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "data/paradox/format.h"
#include "data/paradox/paradox.h"
#include "tests/support/TestSupport.h"

namespace {

struct Outcome {
    QProcess::ExitStatus status;
    int exitCode;
    QString out, err;
};

using EnvChange = std::function<void(QProcessEnvironment&)>;

// Starts the real binary in a controlled environment, writes the given bytes to its standard
// input, waits up to three minutes and collects both output streams. A non-empty wrapper puts its
// first word in place of the program and its remaining words before the binary path, e.g.
// {"setpriv", ..., "--"} runs "setpriv ... -- wertal args".
Outcome run(const QStringList& args, const QString& home, const EnvChange& change = {}, const QByteArray& input = {},
            const QStringList& wrapper = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With HOME pointed at a test directory, the child looks for its settings file there, so each
    // test decides whether one exists.
    env.insert(QStringLiteral("HOME"), home);  // no user settings of the machine
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // The offscreen platform lets commands that create a Qt application run without a screen;
    // tests about displays take it out again through the change hook.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Removed so a value in the test runner's own environment cannot reach the child; the Windows
    // directory comes from the arguments only.
    env.remove(QStringLiteral("WERTAL_WINDIR"));
    // The hook runs after the defaults above, so it can replace or remove any of them.
    if (change) change(env);
    p.setProcessEnvironment(env);
    if (wrapper.isEmpty())
        p.start(QStringLiteral(WERTAL_BINARY), args);
    else
        p.start(wrapper[0], wrapper.mid(1) + QStringList{QStringLiteral(WERTAL_BINARY)} + args);
    // Standard input is closed right after the input is written, so a command that reads it sees
    // end of input instead of waiting.
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(180000);
    return {p.exitStatus(), p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Joins both streams under headings, for the message printed when an expectation fails.
std::string show(const Outcome& r) { return ("stdout:\n" + r.out + "\nstderr:\n" + r.err).toStdString(); }

// Creates or truncates the file and writes the bytes; a file that cannot be opened for writing
// fails the test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file compares unequal to any
// real content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One Paradox demo installation for the whole program; tests copy it when they change it.
class CommandLine : public ::testing::Test {
protected:
    // Writes one Paradox demo installation for all tests of the suite; tests that must change it
    // work on their own copy or write their own installation.
    static void SetUpTestSuite() {
        demo = new QTemporaryDir;
        wertal::test::writeDemo(demo->path(), wertal::demo::ReportingKind::Paradox);
    }
    // Deleting the QTemporaryDir removes the demo directory with everything in it.
    static void TearDownTestSuite() { delete demo; }
    static QString windir() { return demo->path() + QStringLiteral("/windows"); }
    // Tables of the demo are found in its olmara/dane data directory.
    static QString table(const char* name) {
        return demo->path() + QStringLiteral("/olmara/dane/") + QLatin1String(name);
    }
    // Built anew for every test, since the fixture is constructed per test; used as HOME and for
    // scratch files.
    QTemporaryDir tmp;
    static QTemporaryDir* demo;
};
QTemporaryDir* CommandLine::demo = nullptr;

// Every malformed command line must end normally with exit code 2, a message on standard error and
// nothing on standard output; the other tests expect 0 or 1, so 2 singles out a refused command
// line.
TEST_F(CommandLine, FaultyWordsEndWithExitCodeTwoAndTheUsage) {
    // A regular file, for the cases where --windir must name a directory.
    const QString file = tmp.path() + QStringLiteral("/plik.txt");
    writeFile(file, "nie katalog");
    // Never created: the demo cases that name it are all refused, and the check after the loop
    // proves nothing was written.
    const QString demoDir = tmp.path() + QStringLiteral("/nowe-demo");
    struct Case {
        const char* what;
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {"flag given a value",
         {"export", "--windir", windir(), "--dry-run=yes"},
         "Opcja --dry-run nie przyjmuje wartości"},
        {"flag given a value, table",
         {"table", table("OKRESD.DB"), "--check=no"},
         "Opcja --check nie przyjmuje wartości"},
        {"unknown option, check", {"check", "--windir", windir(), "--dry-run"}, "Nieznana opcja: --dry-run"},
        {"unknown option, context", {"context", "--year", "2010"}, "Nieznana opcja: --year"},
        {"unknown option, export", {"export", "--pasword=x"}, "Nieznana opcja: --pasword=x"},
        {"unknown option, demo", {"demo", demoDir, "--kind", "paradox"}, "Nieznana opcja: --kind"},
        {"unknown option, wizard", {"--bogus"}, "Nieznana opcja: --bogus"},
        {"single-dash option", {"check", "-y", "2010"}, "Nieznana opcja: -y"},
        {"stray word, context", {"context", "teraz"}, "Nadmiarowy argument: teraz"},
        {"stray word, check", {"check", "--year", "2010", "2011"}, "Nadmiarowy argument: 2011"},
        {"stray word, table", {"table", table("OKRESD.DB"), table("OKRESD.PX")}, "Nadmiarowy argument"},
        {"stray word, help", {"help", "export"}, "Nadmiarowy argument: export"},
        {"unknown command", {"eksport"}, "Nieznane polecenie: eksport"},
        {"option twice", {"check", "--year", "2010", "--year=2011"}, "Opcja --year została podana dwa razy"},
        {"flag twice", {"export", "--dry-run", "--dry-run"}, "Opcja --dry-run została podana dwa razy"},
        {"value missing at the end", {"check", "--windir", windir(), "--year"}, "Brak wartości opcji --year"},
        {"value missing at the end, export", {"export", "--user"}, "Brak wartości opcji --user"},
        {"value missing before an option", {"check", "--year", "--period", "A"}, "Brak wartości opcji --year"},
        {"empty value", {"check", "--year="}, "Brak wartości opcji --year"},
        {"windir without a value, check", {"check", "--windir"}, "Brak wartości opcji --windir"},
        {"windir without a value, context", {"context", "--windir"}, "Brak wartości opcji --windir"},
        {"windir without a value, wizard", {"--windir"}, "Brak wartości opcji --windir"},
        {"windir naming a file, check", {"check", "--windir", file}, "jest plikiem, a nie katalogiem"},
        {"windir naming a file, context", {"context", "--windir=" + file}, "jest plikiem, a nie katalogiem"},
        {"windir naming a file, export", {"export", "--windir", file, "--dry-run"}, "jest plikiem, a nie katalogiem"},
        {"windir naming a file, wizard", {"--windir", file}, "jest plikiem, a nie katalogiem"},
        {"windir that does not exist", {"context", "--windir", tmp.path() + "/brak"}, "nie istnieje"},
        {"demo without its directory", {"demo", "--size", "small"}, "Brak argumentu KATALOG"},
        {"demo with an unknown size", {"demo", demoDir, "--size=huge"}, "Nieznana wielkość instalacji: huge"},
        {"table without its file", {"table", "--check"}, "Brak argumentu PLIK"},
        {"table password without a value",
         {"table", table("OKRESD.DB"), "--password"},
         "Brak wartości opcji --password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // HOME is the empty temporary directory, so no settings file takes part.
        const Outcome r = run(c.args, tmp.path());
        EXPECT_EQ(r.status, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, 2) << show(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << show(r);
        // An empty standard output shows the command stopped at the words and printed no partial
        // result.
        EXPECT_TRUE(r.out.isEmpty()) << show(r);
    }
    // The demo cases name this directory but are refused, so it must still be absent.
    EXPECT_FALSE(QFileInfo::exists(demoDir)) << "nothing was written for a refused command line";
    // A wrong word shows how the command is written.
    const Outcome r = run({"check", "--bogus"}, tmp.path());
    // After the error comes the usage of that one command.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Użycie:\n  wertal check [--windir KATALOG]"))) << show(r);
}

TEST_F(CommandLine, BothSpellingsOfAnOptionRunTheCommand) {
    struct Case {
        const char* what;
        QStringList args;
        const char* output;  // a line of standard output
    };
    const Case cases[] = {
        {"context, --windir DIR", {"context", "--windir", windir()}, "Rok budżetowy: 2010"},
        {"context, --windir=DIR", {"context", "--windir=" + windir()}, "Rok budżetowy: 2010"},
        {"check, every option with =",
         {"check", "--windir=" + windir(), "--year=2010", "--period=A", "--method=jst", "--unit-types=U,S,P,O,K",
          "--show=different"},
         "Rok budżetowy: 2010"},
        {"check, options after --", {"check", "--windir", windir(), "--unit-types", "U,S,P,O,K", "--"}, "---"},
        {"table, --password=", {"table", table("OKRESD.DB"), "--password=tesk", "--check"}, "Pole,Typ,Rozmiar,Klucz"},
        {"table, --password value",
         {"table", "--check", "--password", "tesk", table("OKRESD.DB")},
         "Pole,Typ,Rozmiar,Klucz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.args, tmp.path());
        EXPECT_EQ(r.exitCode, 0) << show(r);
        // Standard output is split into lines and a whole line must match, so a longer line that
        // merely contains the text does not count.
        EXPECT_TRUE(r.out.split(QLatin1Char('\n')).contains(QString::fromUtf8(c.output))) << show(r);
    }
    // The export's flag with "=" was once taken as a real run; spelt as a flag it is a dry run.
    const Outcome dry =
        run({"export", "--windir=" + windir(), "--unit-types=U,S,P,O,K", "--user=kowalski", "--dry-run"}, tmp.path(),
            {}, "Tajne123\n");
    // The run is fed one line on standard input; the flag spelt without "=" must still mean a dry
    // run.
    EXPECT_EQ(dry.exitCode, 0) << show(dry);
    EXPECT_TRUE(dry.out.contains(QStringLiteral("Próba: nic nie zapisano."))) << show(dry);
}

TEST_F(CommandLine, HelpPrintsEveryCommand) {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"help"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // All three display variables are removed, so help has no screen and no platform to use.
        const Outcome r = run(args, tmp.path(), [](QProcessEnvironment& e) {
            // Help needs no display.
            e.remove("DISPLAY");
            e.remove("WAYLAND_DISPLAY");
            e.remove("QT_QPA_PLATFORM");
        });
        EXPECT_EQ(r.exitCode, 0) << show(r);
        // Help writes only to standard output and nothing to standard error.
        EXPECT_TRUE(r.err.isEmpty()) << show(r);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Użycie:\n"))) << show(r);
        // The export's user and dry-run options are looked for as their own fragment, so they are
        // found wherever the usage text wraps the long export synopsis.
        for (const char* synopsis :
             {"  wertal [--windir KATALOG]", "  wertal context [--windir KATALOG]", "  wertal check [--windir KATALOG]",
              "  wertal export [--windir KATALOG]", "[--user UŻYTKOWNIK] [--dry-run]",
              "  wertal demo KATALOG [--reporting paradox|firebird] [--size small|large|capital]",
              "  wertal table PLIK [--password HASŁO] [--check]", "  wertal help"})
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(synopsis))) << synopsis << '\n' << show(r);
    }
    // A command's own help is that command's usage.
    const Outcome r = run({"export", "--help"}, tmp.path());
    // "export --help" prints the usage of export only; the absence of the table synopsis shows the
    // full help was not printed.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("wertal export"))) << show(r);
    EXPECT_FALSE(r.out.contains(QStringLiteral("wertal table"))) << show(r);
}

// Each environment leaves the wizard without a usable screen; the program must end normally with
// exit code 1 and name the commands that work without one.
TEST_F(CommandLine, WizardWithoutADisplaySaysSoAndEnds) {
    struct Case {
        const char* what;
        EnvChange env;
    };
    const Case cases[] = {
        {"nothing set",
         [](QProcessEnvironment& e) {
             // No variable at all: no X, no Wayland, no platform asked for.
             for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(v);
         }},
        {"X display nobody listens on",
         [](QProcessEnvironment& e) {
             e.remove("WAYLAND_DISPLAY");
             e.remove("QT_QPA_PLATFORM");
             // DISPLAY names an X display with no server behind it.
             e.insert("DISPLAY", ":87");
         }},
        {"X platform asked for without a display",
         [](QProcessEnvironment& e) {
             e.remove("DISPLAY");
             // The xcb platform is asked for but DISPLAY is gone.
             e.insert("QT_QPA_PLATFORM", "xcb");
         }},
        {"a platform Qt cannot load",
         [](QProcessEnvironment& e) {
             e.remove("DISPLAY");
             // A platform name Qt has no plugin for.
             e.insert("QT_QPA_PLATFORM", "brakujaca-platforma");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only --windir and no command word, so the wizard is what starts.
        const Outcome r = run({"--windir", windir()}, tmp.path(), c.env);
        EXPECT_EQ(r.status, QProcess::NormalExit) << show(r);
        EXPECT_EQ(r.exitCode, 1) << show(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Nie znaleziono ekranu"))) << show(r);
        // The message points to the commands that run without a screen.
        EXPECT_TRUE(r.err.contains(QStringLiteral("wertal check, wertal export"))) << show(r);
    }
}

// Things that are not tables must be refused from their type or size alone, without reading them:
// a FIFO with no writer would block a read, and a sparse file of several gigabytes would take long
// to read.
TEST_F(CommandLine, TableRefusesWhatIsNoTableQuickly) {
    const QString dir = tmp.path() + QStringLiteral("/katalog.DB");
    QDir().mkpath(dir);
    const QString fifo = tmp.path() + QStringLiteral("/potok.DB");
    // Made with mode 0600 and no writer, so opening it for reading would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = tmp.path() + QStringLiteral("/dowiazanie.DB");
    // A symbolic link to the FIFO: the type check must look through the link to what it points at.
    ASSERT_TRUE(QFile::link(fifo, link));
    // Sparse files: large on paper, nothing on the disk. One has a real table's header.
    const QString zeros = tmp.path() + QStringLiteral("/zera.DB");
    writeFile(zeros, QByteArray());
    // qint64(3) << 30 is 3 221 225 472 bytes; resizing leaves a sparse file of that size with no
    // data on the disk.
    ASSERT_TRUE(QFile::resize(zeros, qint64(3) << 30));
    const QString grown = tmp.path() + QStringLiteral("/ROZDETA.DB");
    // A real table's bytes, then grown to the same 3 GiB, so the header looks valid and only the
    // size gives it away.
    writeFile(grown, readFile(table("OKRESD.DB")));
    ASSERT_TRUE(QFile::resize(grown, qint64(3) << 30));
    struct Case {
        const char* what;
        QString file;
        const char* message;
    };
    // The grown table is expected to be reported with its size: 3 << 30 bytes divided by 1 << 20
    // is 3072 MB.
    const Case cases[] = {
        {"directory", dir, "jest katalogiem, a nie tabelą Paradox"},
        {"device", QStringLiteral("/dev/zero"), "nie jest zwykłym plikiem"},
        {"FIFO", fifo, "nie jest zwykłym plikiem"},
        {"link to a FIFO", link, "nie jest zwykłym plikiem"},
        {"large file of zeros", zeros, "nie jest tabelą Paradox"},
        {"table header on a file larger than any table", grown, "nie jest tabelą Paradox: ma 3072 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A password is given, so a refusal here comes from the file itself and not from a missing
        // password.
        const Outcome r = run({"table", c.file, "--password", "tesk"}, tmp.path());
        EXPECT_EQ(r.status, QProcess::NormalExit) << show(r);
        // Exit code 1: the command line was valid and the file was refused.
        EXPECT_EQ(r.exitCode, 1) << show(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << show(r);
        EXPECT_TRUE(r.out.isEmpty()) << show(r);
    }
}

// Files that are not what they should be: each gives a sentence that says what is wrong and
// what to do, and nothing waits for ever.
TEST_F(CommandLine, FilesThatAreNotWhatTheySeemAreNamedWithWhatToDo) {
    // A settings file that is a FIFO once blocked start-up for ever.
    const QString home = tmp.path() + QStringLiteral("/dom");
    // The settings file is made a FIFO at the place under HOME where the program looks for it.
    QDir().mkpath(home + QStringLiteral("/.config/Wertal"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + QStringLiteral("/.config/Wertal/Wertal.conf")).constData(), 0600), 0);
    // Without XDG_CONFIG_HOME the settings file is looked for under HOME/.config.
    const Outcome fifo = run({"context", "--windir", windir()}, home,
                             [](QProcessEnvironment& env) { env.remove(QStringLiteral("XDG_CONFIG_HOME")); });
    EXPECT_EQ(fifo.status, QProcess::NormalExit) << show(fifo);
    // Exit code 0: the program warns on standard error, falls back to default settings and still
    // prints the context.
    EXPECT_EQ(fifo.exitCode, 0) << show(fifo);
    EXPECT_TRUE(
        fifo.err.contains(QStringLiteral("nie jest zwykłym plikiem (to katalog, urządzenie albo kolejka FIFO), "
                                         "więc Wertal go nie czyta i używa ustawień domyślnych")))
        << show(fifo);

    // The reporting program's data path naming a file.
    const QString installation = tmp.path() + QStringLiteral("/instalacja");
    // An installation of its own, since its OLMARA.INI is edited below.
    wertal::test::writeDemo(installation, wertal::demo::ReportingKind::Paradox);
    const QString ini = installation + QStringLiteral("/olmara/OLMARA.INI");
    QByteArray text = readFile(ini);
    const QByteArray dataDir = QFile::encodeName(installation + QStringLiteral("/olmara/dane"));
    // Checked first so the replace below really changes the file; otherwise the test would pass
    // over an unchanged installation.
    ASSERT_TRUE(text.contains(dataDir));
    // The data path now names D2.DB inside the data directory, a file where a directory is
    // expected.
    writeFile(ini, text.replace(dataDir, dataDir + "/D2.DB"));
    const Outcome file = run({"context", "--windir", installation + QStringLiteral("/windows")}, tmp.path());
    EXPECT_EQ(file.exitCode, 1) << show(file);
    EXPECT_TRUE(file.err.contains(QStringLiteral("jest plikiem, a nie katalogiem. Popraw ścieżkę PathData")))
        << show(file);

    // A password-protected table read without --password.
    const Outcome locked = run({"table", table("USER.DB")}, tmp.path());
    EXPECT_EQ(locked.exitCode, 1) << show(locked);
    EXPECT_TRUE(locked.err.contains(QStringLiteral("jest chroniona hasłem. Podaj hasło tabeli: wertal table")))
        << show(locked);
    // With no password given, the message must not say the password was wrong.
    EXPECT_FALSE(locked.err.contains(QStringLiteral("Błędne hasło"))) << show(locked);
}

// The demo command refuses a directory that holds anything, hidden files included, and a path that
// is a file, and leaves each of them exactly as it was.
TEST_F(CommandLine, DemoWritesOnlyIntoANewOrEmptyDirectory) {
    // An existing Windows directory: its WIN.INI stays as it was, nothing is added.
    const QString used = tmp.path() + QStringLiteral("/uzywany");
    QDir().mkpath(used + QStringLiteral("/windows"));
    // CRLF line ends and an extra section; the file is compared byte for byte after the refused
    // run.
    const QByteArray winIni = "[windows]\r\nload=x\r\n\r\n[Moje]\r\nKlucz=1\r\n";
    writeFile(used + QStringLiteral("/windows/WIN.INI"), winIni);
    const QString hidden = tmp.path() + QStringLiteral("/ukryty");
    QDir().mkpath(hidden);
    // Only a hidden file, so the emptiness check must count hidden entries.
    writeFile(hidden + QStringLiteral("/.plik"), "x");
    const QString file = tmp.path() + QStringLiteral("/plik");
    writeFile(file, "x");
    struct Case {
        const char* what;
        QString dir;
        const char* message;
    };
    const Case cases[] = {
        {"directory with a Windows directory", used, "nie jest pusty"},
        {"directory with a hidden file", hidden, "nie jest pusty"},
        {"a file", file, "jest plikiem, a nie katalogiem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run({"demo", c.dir}, tmp.path());
        EXPECT_EQ(r.exitCode, 1) << show(r);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << show(r);
    }
    EXPECT_EQ(readFile(used + QStringLiteral("/windows/WIN.INI")), winIni);
    // Only the windows directory, so the refused run added nothing at the top level.
    EXPECT_EQ(QDir(used).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"windows"});
    // QDir::Hidden is needed here, or .plik would not be listed at all.
    EXPECT_EQ(QDir(hidden).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{".plik"});
    EXPECT_EQ(readFile(file), QByteArray("x"));

    // An empty directory that exists is fine.
    const QString empty = tmp.path() + QStringLiteral("/pusty");
    QDir().mkpath(empty);
    // An empty directory that already exists is accepted and gets the installation.
    const Outcome r = run({"demo", empty, "--reporting=paradox"}, tmp.path());
    EXPECT_EQ(r.exitCode, 0) << show(r);
    EXPECT_TRUE(QFileInfo::exists(empty + QStringLiteral("/windows/WIN.INI")));
}

// SIGTERM and SIGINT are held back in the child until the program is ready for them, so the
// signal is sent at once and acted on whenever it arrives.
Outcome signalWizard(const QStringList& args, const QString& home, int signal) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // Runs in the child after fork and before exec; a blocked signal mask is kept across exec, so
    // a signal that arrives before the program is ready stays pending instead of ending it.
    p.setChildProcessModifier([] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGINT);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
    });
    p.start(QStringLiteral(WERTAL_BINARY), args);
    // A child that never started is reported as a crash with code -1, which fails the expectations
    // of the caller.
    if (!p.waitForStarted()) return {QProcess::CrashExit, -1, {}, {}};
    ::kill(pid_t(p.processId()), signal);
    p.waitForFinished(180000);
    return {p.exitStatus(), p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Each signal must end the wizard normally with exit code 0, both while a message box is open and
// on the welcome page.
TEST_F(CommandLine, TerminationSignalsCloseTheWizardAsCancelWould) {
    // No WIN.INI: the wizard waits on its installation message box when the signal comes.
    const QString bare = tmp.path() + QStringLiteral("/bez-win-ini");
    // An empty Windows directory with no WIN.INI, which puts the wizard on its installation
    // message box.
    QDir().mkpath(bare);
    struct Case {
        const char* what;
        QStringList args;
        int signal;
    };
    const Case cases[] = {
        {"SIGTERM over a message box", {"--windir", bare}, SIGTERM},
        {"SIGINT over a message box", {"--windir", bare}, SIGINT},
        {"SIGTERM on the welcome page", {"--windir", windir()}, SIGTERM},
        {"SIGINT on the welcome page", {"--windir", windir()}, SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = signalWizard(c.args, tmp.path(), c.signal);
        EXPECT_EQ(r.status, QProcess::NormalExit) << show(r);
        // Exit code 0 is expected, the same as for a wizard the user cancels.
        EXPECT_EQ(r.exitCode, 0) << show(r);
    }
}

// Root opens any file for writing, so a read-only file is tried as the unprivileged "nobody"
// when the test runs as root.
QStringList asUnprivileged() {
    // A user other than root is already refused writing to a read-only file; no wrapper is needed.
    if (::geteuid() != 0) return {};
    // The single word "-" marks root without setpriv; ReadOnlyPlanDatabase skips on it and never
    // runs it as a wrapper.
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) return {QStringLiteral("-")};
    // Switches to nobody and nogroup and drops supplementary groups; "--" ends setpriv's options,
    // and run appends the binary and its arguments.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

TEST_F(CommandLine, ReadOnlyPlanDatabase) {
    const QStringList wrapper = asUnprivileged();
    if (wrapper == QStringList{QStringLiteral("-")})
        GTEST_SKIP() << "root without setpriv: permissions cannot be tried";
    // A copy everybody may reach; the engine's lock files go where the user may write.
    const QString copy = tmp.path() + QStringLiteral("/kopia");
    // cp -a copies the whole demo with its modes; the INI files still name the demo's path, so the
    // loop below points them at the copy.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), demo->path(), copy}), 0);
    for (const char* ini : {"/windows/WIN.INI", "/olmara/OLMARA.INI", "/orvel/Orvel.ini"}) {
        QByteArray text = readFile(copy + QLatin1String(ini));
        text.replace(demo->path().toUtf8(), copy.toUtf8());
        writeFile(copy + QLatin1String(ini), text);
    }
    const QString locks = tmp.path() + QStringLiteral("/blokady");
    QDir().mkpath(locks);
    // a+rwX makes every file readable and writable by anybody and gives execute to directories
    // only (and to files that already had it), so "nobody" can walk into the copy and write lock
    // files.
    ASSERT_EQ(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rwX"), tmp.path()}),
              0);
    const QString plan = copy + QStringLiteral("/orvel/ORVEL.FDB");
    // Firebird's lock files go to the writable directory made above.
    const auto env = [&](QProcessEnvironment& e) { e.insert(QStringLiteral("FIREBIRD_LOCK"), locks); };
    const QStringList context{QStringLiteral("context"), QStringLiteral("--windir"), copy + QStringLiteral("/windows")};

    // A database in read-write mode: Firebird refuses the read-only file, and the user is told why.
    ASSERT_EQ(::chmod(QFile::encodeName(plan).constData(), 0444), 0);
    const Outcome refused = run(context, tmp.path(), env, {}, wrapper);
    EXPECT_EQ(refused.exitCode, 1) << show(refused);
    EXPECT_TRUE(refused.err.startsWith(
        QStringLiteral("Nie można połączyć się z bazą danych ") + plan +
        QStringLiteral(". Plik bazy danych jest tylko do odczytu albo nie masz prawa zapisu do niego.")))
        << show(refused);
    // The message names the gfix command that sets a database read-only.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("gfix -mode read_only"))) << show(refused);
    // The technical details follow on a line of their own.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("\nSzczegóły: "))) << show(refused);

    // The same file with the database in read-only mode: the plan is only read, so it works.
    ASSERT_EQ(::chmod(QFile::encodeName(plan).constData(), 0666), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"),
                                                         QStringLiteral("-user"), QStringLiteral("SYSDBA"), plan}),
              0);
    ASSERT_EQ(::chmod(QFile::encodeName(plan).constData(), 0444), 0);
    const Outcome read = run(context, tmp.path(), env, {}, wrapper);
    EXPECT_EQ(read.exitCode, 0) << show(read);
    // The context read from the plan database is printed, so the read-only database was opened and
    // read.
    EXPECT_TRUE(read.out.contains(QStringLiteral("JST: Gmina Miejska Źródłowo"))) << show(read);
}

// `wertal table` reads text in the code page the user configured, as the check and the
// export do: here a header that says 1252 over text written in 1251.
TEST_F(CommandLine, TableReadsTextInTheConfiguredCodePage) {
    using namespace wertal::paradox;
    const QString path = tmp.path() + QStringLiteral("/ZLY.DB");
    TableSpec layout;
    // One key field and one text field whose name is not Latin.
    layout.fields = {{"ID", FieldType::Long, 4}, {QStringLiteral("Имя"), FieldType::Alpha, 30}};
    layout.keyFieldCount = 1;
    // The text is written in code page 1251; the header is changed afterwards.
    layout.codePage = 1251;
    createTable(path, layout);
    {
        Database db(tmp.path());
        auto tx = db.begin();
        tx->insert(QStringLiteral("ZLY"), {1, QStringLiteral("Внешний мир")});
        tx->commit();
    }
    QByteArray bytes = readFile(path);
    // Only the code-page field of the header is overwritten: the header now says 1252 while the
    // text is in 1251.
    detail::wr16(bytes.data() + detail::off::CodePage, 1252);
    writeFile(path, bytes);
    // The settings file the child reads is under HOME, which run sets to the temporary directory.
    const QString settingsDir = tmp.path() + QStringLiteral("/.config/Wertal");

    struct Case {
        const char* what;
        const char* env;       // WERTAL_PARADOX_CODEPAGE, or nullptr
        const char* settings;  // ParadoxCodePage in the settings file, or nullptr
        const char* rows;      // standard output after the field list
        const char* err;       // standard error
    };
    // With nothing configured, or with an unsupported code page, the header's 1252 is used and the
    // 1251 bytes come out as the wrong letters; a setting of 1251 gives the right text, and the
    // environment wins over the settings file (1251 over 852).
    const Case cases[] = {
        {"nothing configured", nullptr, nullptr, "ID,Èìÿ\n1,Âíåøíèé ìèð\n", ""},
        {"the environment", "1251", nullptr, "ID,Имя\n1,Внешний мир\n", ""},
        {"the settings file", nullptr, "1251", "ID,Имя\n1,Внешний мир\n", ""},
        {"the environment over the file", "1251", "852", "ID,Имя\n1,Внешний мир\n", ""},
        {"a code page Wertal cannot use", "1255", nullptr, "ID,Èìÿ\n1,Âíåøíèé ìèð\n",
         "Ustawienie WERTAL_PARADOX_CODEPAGE wskazuje stronę kodową 1255, której Wertal nie obsługuje; użyto "
         "stron kodowych zapisanych w nagłówkach tabel.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed each time, so a settings file from the case before cannot carry over.
        QDir(settingsDir).removeRecursively();
        if (c.settings) {
            QDir().mkpath(settingsDir);
            writeFile(settingsDir + QStringLiteral("/Wertal.conf"),
                      QByteArray("[General]\nParadoxCodePage=") + c.settings + "\n");
        }
        const Outcome r = run({"table", path, "--check"}, tmp.path(), [&](QProcessEnvironment& env) {
            // The runner's own value is removed first, so only the case decides the environment.
            env.remove(QStringLiteral("WERTAL_PARADOX_CODEPAGE"));
            env.remove(QStringLiteral("XDG_CONFIG_HOME"));  // the settings file under HOME
            if (c.env) env.insert(QStringLiteral("WERTAL_PARADOX_CODEPAGE"), QString::fromUtf8(c.env));
        });
        EXPECT_EQ(r.exitCode, 0) << show(r);
        // The rows come after a blank line that ends the field list.
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("\n\n") + QString::fromUtf8(c.rows))) << show(r);
        // Standard error must match exactly: empty, or only the warning about the unsupported code
        // page.
        EXPECT_EQ(r.err, QString::fromUtf8(c.err)) << show(r);
    }
}

}  // namespace
