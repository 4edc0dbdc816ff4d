/*
 * Turns the command-line words into one of the program's commands. A static table pairs each
 * command's declaration with the function that runs it, and runCommandLine picks the entry by the
 * first word. Most entries have their words checked by parseCommandArguments against their
 * declaration and then receive a ParsedArguments; export, history and restore get the raw words
 * and parse them on their own. The entry with an empty name is the wizard, which has no run
 * function here: checkWizardArguments only checks its options. The help text, the usage after an
 * error and the list of commands that need no screen are all built from the same table, so a new
 * entry appears in each of them.
 */
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <cstdio>

#include "app/CommandOptions.h"
#include "app/HeadlessRun.h"
#include "app/ProgramEntry.h"
#include "app/ExportCommand.h"
#include "app/RestoreCommand.h"
#include "report/ReportPdf.h"
#include "compare/ComparisonRows.h"
#include "domain/BudgetTerms.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "session/CheckData.h"
#include "session/CheckReportSource.h"
#include "session/CheckSession.h"
#include "data/paradox/format.h"
#include "data/paradox/paradox.h"
#include "demo/DemoInstallation.h"
#include "platform/FileKind.h"

namespace wertal::app {
namespace {

// The error, then the usage of the command it concerns, on standard error; exit code 2.
int usageError(const CommandDeclaration& declaration, const QString& error) {
    err() << error << '\n' << usageText({declaration}) << QStringLiteral("Wszystkie polecenia: wertal --help\n");
    err().flush();
    return 2;
}

// Opens a check session with the optional --windir and prints the identity of the JST, the budget
// year and the period the session settles on. A session that does not reach Ready gives exit code
// 1 and prints nothing here.
int runContext(const ParsedArguments& args) {
    QString windir;
    // A nonzero code from the option check is passed on as this command's exit code.
    if (int rc = checkWindowsDirOption(args, windir)) return rc;
    // Recorded before the session is built and opened.
    setCommandLineWindowsDir(windir);
    ConsoleUserInterface ui;
    CheckSession session(ui, Settings::load());
    if (session.open() != CheckSession::Startup::Ready) return 1;
    const CheckContext& c = session.checkContext();
    const JstIdentity& jst = c.jst();
    out() << "JST: " << jst.name << '\n'
          << "Kod GUS: " << jst.wk << ' ' << jst.pk << ' ' << jst.gk << ' ' << jst.gt << ' ' << jst.pt << '\n'
          << "Typ: " << jst.type << '\n'
          << "REGON: " << jst.regon << '\n'
          << "Rok budżetowy: " << c.year().full() << '\n'
          << "Okres: " << c.period().code << " (" << session.periodText() << ")\n";
    out().flush();
    return 0;
}

// Drives a session to the check page for the selection given by the options. It prints the summary
// lines, then a "---" line, then one line per shown comparison row. It can also write those rows
// as CSV and the report as PDF.
int runCheck(const ParsedArguments& args) {
    Selection sel;
    // A faulty selection option ends the run with the parser's code before any session exists.
    if (int rc = parseSelection(args, sel)) return rc;
    ConsoleUserInterface ui;
    CheckSession session(ui, Settings::load());
    QStringList summary;
    // The summary is printed even when this fails, so the user sees how far the run got before the
    // nonzero code is returned.
    const int rc = runToCheckPage(session, sel, summary);
    for (const QString& line : summary) out() << line << '\n';
    out().flush();
    if (rc != 0) return rc;
    try {
        // Read before the rows and used only for the CSV layout.
        const bool perUnit = session.showingUnitComparison();
        const ShownRows rows = session.shownRows();
        out() << "---\n";
        // The stream's buffer is emptied before bytes go straight to its device; otherwise the
        // summary and the "---" line could land after the rows.
        out().flush();
        // Written in pieces of a megabyte, as the stream would have encoded them.
        QIODevice* const device = out().device();
        QByteArray lines;
        // One megabyte plus 4096 bytes of slack, so the row that crosses the threshold seldom
        // forces a reallocation. For example, at 1,048,000 bytes a 600-byte row makes 1,048,600,
        // which is at least 1,048,576, so the buffer is written and cleared.
        lines.reserve((1 << 20) + 4096);
        CheckLineWriter writer;
        for (const ComparisonRow& r : rows) {
            writer.append(lines, r);
            if (lines.size() >= (1 << 20)) {
                device->write(lines);
                lines.clear();
            }
        }
        // The last, partial piece, which may be empty.
        device->write(lines);
        // Only a file device is flushed; any other device keeps its own buffering.
        if (auto* file = qobject_cast<QFileDevice*>(device)) file->flush();
        const QString csv = args.value(QStringLiteral("--csv"));
        if (!csv.isEmpty()) {
            QSaveFile f(csv);
            // QSaveFile replaces the target only when commit succeeds, so a failed write leaves an
            // existing file as it was. On failure the PDF is not attempted and the exit code is 1.
            if (!f.open(QIODevice::WriteOnly) || f.write(comparisonCsv(rows, perUnit).toUtf8()) < 0 || !f.commit()) {
                err() << QStringLiteral("Nie można zapisać pliku %1: %2").arg(csv, f.errorString()) << Qt::endl;
                return 1;
            }
        }
        const QString pdf = args.value(QStringLiteral("--pdf"));
        if (!pdf.isEmpty()) {
            CheckReportSource source(session.dataModule());
            // Any std::exception thrown from the rows, the CSV or the PDF ends up in the catch
            // below as a message and exit code 1.
            report::writeComparisonPdf(source, pdf);
        }
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}

// Writes a demonstration installation into the one directory argument. The reporting kind defaults
// to paradox and the size to small. The session and admin credentials come from the saved
// settings.
int runDemo(const ParsedArguments& args) {
    demo::Options o;
    // The parser has already required the one declared argument, so at(0) exists.
    o.dir = args.arguments().at(0);
    const QString reporting = args.value(QStringLiteral("--reporting"));
    // An absent --reporting counts as paradox. For example, "--reporting firebird" picks Firebird,
    // and any other word is refused with the two accepted names.
    if (reporting.isEmpty() || reporting == QLatin1String("paradox"))
        o.reporting = demo::ReportingKind::Paradox;
    else if (reporting == QLatin1String("firebird"))
        o.reporting = demo::ReportingKind::Firebird;
    else
        return badArgument(
            QStringLiteral("Nieznany rodzaj bazy sprawozdań: %1 (paradox albo firebird)").arg(reporting));
    const QString size = args.value(QStringLiteral("--size"));
    // "capital" sets both large and capital. An absent option or "small" leaves both as Options
    // holds them.
    if (size == QLatin1String("large"))
        o.large = true;
    else if (size == QLatin1String("capital"))
        o.large = o.capital = true;
    else if (!size.isEmpty() && size != QLatin1String("small"))
        return badArgument(QStringLiteral("Nieznana wielkość instalacji: %1 (small, large albo capital)").arg(size));
    const Settings s = Settings::load();
    o.sessionPassword = s.sessionPassword();
    o.adminUser = s.adminUser();
    o.adminPassword = s.adminPassword();
    try {
        demo::writeDemoInstallation(o);
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    // Prints the absolute installation directory and the Windows directory that windowsDirOf
    // derives from it.
    out() << "Instalacja demonstracyjna zapisana w " << QDir(o.dir).absolutePath() << "\n"
          << "Katalog Windows: " << demo::windowsDirOf(o.dir) << "\n";
    out().flush();
    return 0;
}

// Something that cannot be a Paradox table, found from the file's kind and header alone, so
// that a device, a pipe or a huge file is refused before the engine reads it whole; empty
// when the engine may try (a missing file is left to the engine's own message).
QString notATable(const QString& file, bool passwordGiven) {
    // Missing files and files that cannot be opened pass through, so the engine gives its own
    // message. Directories and non-regular files are refused before anything is read.
    const platform::FileFacts facts = platform::fileFacts(file);
    if (facts.kind == platform::FileKind::Missing) return {};
    if (facts.kind == platform::FileKind::Directory)
        return QStringLiteral("%1 jest katalogiem, a nie tabelą Paradox. Podaj plik tabeli (.DB) z tego katalogu.")
            .arg(file);
    if (facts.kind != platform::FileKind::Regular)
        return QStringLiteral(
                   "%1 nie jest zwykłym plikiem (to urządzenie, potok albo gniazdo), więc nie jest tabelą Paradox.")
            .arg(file);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};  // the engine names the reason
    // Reads only the start of the file. A short header read also passes through to the engine.
    QByteArray head = f.read(0x78);
    using namespace paradox::detail;
    if (head.size() < 0x58) return {};  // the engine: header too short
    const int headerSize = rd16(head.constData() + off::HeaderSize);
    // Reads the rest of the header up to the size it declares; qMax keeps the count at zero when
    // that size is below what was already read.
    head += f.read(qMax(0, headerSize - int(head.size())));
    try {
        const Header h = parseHeader(head, file);
        // 65535 blocks is the most a table's header can count.
        const qint64 largest = qint64(h.headerSize) + 65535 * qint64(h.blockSize);
        // A file larger than any table with these blocks could be is refused. The message gives
        // the sizes in MB (>>20) and the block size in KB.
        if (facts.size > largest)
            return QStringLiteral(
                       "%1 nie jest tabelą Paradox: ma %2 MB, a tabela o blokach %3 KB może mieć najwyżej %4 MB.")
                .arg(file)
                .arg(facts.size >> 20)
                .arg(h.blockSize / 1024)
                .arg(largest >> 20);
        // Without a password the engine could only call it wrong.
        if (h.encryption != 0 && !passwordGiven)
            return QStringLiteral(
                       "Tabela %1 jest chroniona hasłem. Podaj hasło tabeli: wertal table %1 --password HASŁO")
                .arg(file);
    } catch (const paradox::Error& e) {
        // A header that does not parse is refused with the parser's own message.
        return QStringLiteral("%1 nie jest tabelą Paradox. Szczegóły: %2").arg(file, e.message());
    }
    return {};
}

// Refuses files that cannot be tables, then rebuilds the words for the engine's table command and
// runs it. The code page comes from the settings, and the engine's exit code is returned
// unchanged.
int runTable(const ParsedArguments& args) {
    QString file = args.arguments().at(0);
    if (const QString why = notATable(file, args.has(QStringLiteral("--password"))); !why.isEmpty()) {
        err() << why << Qt::endl;
        return 1;
    }
    // The engine's reader takes the checked words in one spelling.
    if (file.startsWith(QLatin1Char('-'))) file.prepend(QStringLiteral("./"));
    QStringList words{file};
    if (args.has(QStringLiteral("--password")))
        words << QStringLiteral("--password") << args.value(QStringLiteral("--password"));
    if (args.has(QStringLiteral("--check"))) words << QStringLiteral("--check");
    // The code page the user configured wins here as in the check and the export.
    const Settings settings = Settings::load();
    // Only settings problems that name the Paradox code page key or its environment variable are
    // printed. Other problems are left out of this command's output.
    for (const QString& problem : settings.problems())
        if (problem.contains(QLatin1String(Settings::kParadoxCodePageKey)) ||
            problem.contains(QLatin1String(Settings::kParadoxCodePageEnv)))
            err() << problem << Qt::endl;
    paradox::OpenOptions defaults;
    defaults.codePageOverride = settings.paradoxCodePage();
    const int rc = paradox::runTableCommand(words, out(), err(), defaults);
    out().flush();
    err().flush();
    return rc;
}

int runHelp(const ParsedArguments&);

// One row of the command table. Run is null for the wizard and for the commands that parse their
// own words; when runWords is set, runCommandLine uses it instead of run.
struct Command {
    CommandDeclaration declaration;
    int (*run)(const ParsedArguments&);
    // A command that reads its own words (through the same parser), given them whole.
    int (*runWords)(const QStringList& args) = nullptr;
};

// The selection options come first and the command's own options after them, in the given order,
// so usage lines list them that way.
QVector<OptionDeclaration> withSelection(QVector<OptionDeclaration> extra) {
    QVector<OptionDeclaration> o = selectionOptions();
    o += extra;
    return o;
}

// Every command of the program: its words, options, usage line and what runs it.
const QVector<Command>& commands() {
    // Built once on the first call. Its order is the order of the usage text and of
    // headlessCommands. The first entry, with an empty name and no run function, is the wizard.
    static const QVector<Command> list = {
        {{QString(),
          {},
          {{QStringLiteral("--windir"), QStringLiteral("KATALOG")}},
          QStringLiteral("kreator porównania planu ze sprawozdaniami (potrzebuje ekranu)")},
         nullptr},
        {{QStringLiteral("context"),
          {},
          {{QStringLiteral("--windir"), QStringLiteral("KATALOG")}},
          QStringLiteral("kontekst pracy (JST, rok, okres) po uruchomieniu")},
         runContext},
        {{QStringLiteral("check"),
          {},
          withSelection(
              {{QStringLiteral("--csv"), QStringLiteral("PLIK")}, {QStringLiteral("--pdf"), QStringLiteral("PLIK")}}),
          QStringLiteral("porównanie planu ze sprawozdaniami bez okien: strona kontroli, potem pokazane pozycje")},
         runCheck},
        {{QStringLiteral("export"),
          {},
          withSelection(
              {{QStringLiteral("--user"), QStringLiteral("UŻYTKOWNIK")}, {QStringLiteral("--dry-run"), QString()}}),
          QStringLiteral("zapis planu w kolumnie R1 zaznaczonych sprawozdań; hasło czytane ze standardowego wejścia")},
         nullptr,
         [](const QStringList& args) { return exporting::runExportCommand(args); }},
        {{QStringLiteral("history"),
          {},
          {{QStringLiteral("--windir"), QStringLiteral("KATALOG")}},
          QStringLiteral("historia eksportu: numer, data, użytkownik, sprawozdania, kopia")},
         nullptr,
         [](const QStringList& args) { return exporting::runHistoryCommand(args); }},
        {{QStringLiteral("restore"),
          {QStringLiteral("N")},
          {{QStringLiteral("--user"), QStringLiteral("UŻYTKOWNIK")},
           {QStringLiteral("--dry-run"), QString()},
           {QStringLiteral("--windir"), QStringLiteral("KATALOG")}},
          QStringLiteral("przywraca sprawozdania sprzed pozycji N historii; hasło czytane ze standardowego wejścia")},
         nullptr,
         [](const QStringList& args) { return exporting::runRestoreCommand(args); }},
        {{QStringLiteral("demo"),
          {QStringLiteral("KATALOG")},
          {{QStringLiteral("--reporting"), QStringLiteral("paradox|firebird")},
           {QStringLiteral("--size"), QStringLiteral("small|large|capital")}},
          QStringLiteral("instalacja demonstracyjna w nowym lub pustym KATALOGU")},
         runDemo},
        {{QStringLiteral("table"),
          {QStringLiteral("PLIK")},
          {{QStringLiteral("--password"), QStringLiteral("HASŁO")}, {QStringLiteral("--check"), QString()}},
          QStringLiteral("pola i wiersze tabeli Paradox (CSV); --check sprawdza jej spójność")},
         runTable},
        {{QStringLiteral("help"), {}, {}, QStringLiteral("ten opis (także wertal --help i wertal -h)")}, runHelp},
    };
    return list;
}

// The declarations copied in table order, for usage texts.
QVector<CommandDeclaration> allDeclarations() {
    QVector<CommandDeclaration> declarations;
    for (const Command& c : commands()) declarations << c.declaration;
    return declarations;
}

int runHelp(const ParsedArguments&) {
    out() << usageText(allDeclarations());
    out().flush();
    return 0;
}

// The unknown word, then the usage of every command, on standard error. Exit code 2, as for any
// other word error.
int unknownCommand(const QString& word) {
    err() << QStringLiteral("Nieznane polecenie: %1").arg(word) << '\n' << usageText(allDeclarations());
    err().flush();
    return 2;
}

}  // namespace

// A linear search by name. The empty name finds the wizard. The pointer points into the static
// table and stays valid for the whole run.
const CommandDeclaration* commandDeclaration(const QString& name) {
    for (const Command& c : commands())
        if (c.declaration.name == name) return &c.declaration;
    return nullptr;
}

QString usage() { return usageText(allDeclarations()); }

// Every named command except help, each prefixed "wertal ". For example, "wertal context", "wertal
// check" and so on through "wertal table".
QStringList headlessCommands() {
    QStringList names;
    for (const Command& c : commands())
        if (!c.declaration.name.isEmpty() && c.declaration.name != QLatin1String("help"))
            names << QStringLiteral("wertal ") + c.declaration.name;
    return names;
}

// The command list is built from the table, so the message follows any change to it.
QString noDisplayMessage() {
    return QStringLiteral(
               "Nie znaleziono ekranu, na którym kreator Wertal mógłby otworzyć okno (zmienne DISPLAY i "
               "WAYLAND_DISPLAY nie są ustawione albo wskazują ekran, który nie działa). Bez ekranu działają "
               "polecenia: %1. Ich opis pokazuje wertal --help.")
        .arg(headlessCommands().join(QStringLiteral(", ")));
}

// Returns true only when the command should run. Otherwise exitCode is set: 2 for an unknown
// command or faulty words, 0 after help was printed. An empty list looks up the wizard, and the
// words after the first are the ones parsed.
bool parseCommandArguments(const QStringList& args, ParsedArguments& parsed, int& exitCode) {
    const CommandDeclaration* declaration = commandDeclaration(args.isEmpty() ? QString() : args[0]);
    if (!declaration) {
        exitCode = unknownCommand(args.value(0));
        return false;
    }
    const ParseResult r = parseArguments(*declaration, args.mid(1));
    if (r.help) {
        // The program's own help covers every command; a command's help covers that command.
        out() << (declaration->name.isEmpty() ? usage() : usageText({*declaration}));
        out().flush();
        exitCode = 0;
        return false;
    }
    if (!r.ok) {
        exitCode = usageError(*declaration, r.error);
        return false;
    }
    parsed = r.args;
    return true;
}

// An empty word is put first so that the wizard's declaration parses the words. The result is an
// exit code when the words or --windir are wrong, and -1 when the wizard may start. The checked
// directory itself is thrown away here.
int checkWizardArguments(const QStringList& words) {
    ParsedArguments parsed;
    int rc = 0;
    if (!parseCommandArguments(QStringList{QString()} + words, parsed, rc)) return rc;
    QString windir;
    if ((rc = checkWindowsDirOption(parsed, windir))) return rc;
    return -1;
}

// The text for a stop request, chosen by command name. Any name other than export, restore or demo
// gets the generic text.
QString stopMessage(const QString& command) {
    if (command == QLatin1String("export"))
        return QStringLiteral(
            "Eksport przerwano na żądanie zakończenia programu, zanim cokolwiek zapisano. Sprawozdania są takie jak "
            "przed eksportem.");
    if (command == QLatin1String("restore"))
        return QStringLiteral(
            "Przywracanie przerwano na żądanie zakończenia programu, zanim cokolwiek zapisano. Sprawozdania są "
            "takie jak przed przywróceniem.");
    if (command == QLatin1String("demo"))
        return QStringLiteral(
            "Zapis instalacji demonstracyjnej przerwano na żądanie zakończenia programu; jest niepełna. Usuń jej "
            "katalog i zapisz ją ponownie.");
    return QStringLiteral("Przerwano na żądanie zakończenia programu. Niczego nie zapisano.");
}

// Named entries only: the wizard entry is skipped, so an empty first word ends in unknownCommand.
// A runWords command receives all the words, its own command word included.
int runCommandLine(const QStringList& args) {
    const QString cmd = args.value(0);
    for (const Command& c : commands()) {
        if (c.declaration.name.isEmpty() || c.declaration.name != cmd) continue;
        if (c.runWords) return c.runWords(args);
        ParsedArguments parsed;
        int rc = 0;
        if (!parseCommandArguments(args, parsed, rc)) return rc;
        return c.run(parsed);
    }
    return unknownCommand(cmd);
}

}  // namespace wertal::app
