#include "app/ExportCommand.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/HeadlessRun.h"
#include "config/Interruption.h"
#include "data/Connection.h"
#include "export/ExportEngine.h"
#include "export/ExportRecords.h"
#include "export/ExportSession.h"
#include "export/ReportingUsers.h"
#include "platform/Console.h"

namespace wertal::exporting {

namespace {

using app::err;
using app::out;

QString actionText(RowAction a) {
    switch (a) {
        case RowAction::Insert:
            return QStringLiteral("dopisanie");
        case RowAction::SetToPlan:
            return QStringLiteral("plan");
        case RowAction::SetToZero:
            return QStringLiteral("zero");
    }
    return {};
}

// A report table the check could not read because its files are damaged; the export then
// refuses (exit code 3) rather than fail, as it refuses a damaged table it would write.
std::optional<data::TableDamage> damagedReportingTable(ReportingSide& dm) {
    if (!dm.reporting() || !dm.reporting()->keepsTablesInFiles() || dm.reportingDataDir().isEmpty())
        return std::nullopt;
    QStringList tables;
    for (const QString& f :
         QDir(dm.reportingDataDir()).entryList({QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files))
        tables << QFileInfo(f).completeBaseName();
    try {
        return dm.reporting()->damagedTable(tables);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A password longer than this is no password of the reporting program (its field holds far
// less): the input is something else, and reading it whole could take all memory.
constexpr std::size_t kMaxPasswordBytes = 256;

}  // namespace

void endAfterTakenBack(UserInterface& ui, const QString& text) {
    ui.showError(text);
    out().flush();
    err().flush();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(1);
}

int endingCode(int code) {
    if (!interruptRequested()) return code;
    out().flush();
    err().flush();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}

bool admitted(ReportingSide& dm, UserInterface& ui, const QString& user, QString& password) {
    ExportSession session;
    return admitted(session, dm, ui, user, password);
}

bool admitted(ExportSession& session, ReportingSide& dm, UserInterface& ui, const QString& user, QString& password) {
    const QString refused = session.login(dm, user, password);  // wipes the password
    if (refused.isEmpty()) return true;
    ui.showError(refused);
    return false;
}

bool readPassword(std::istream& in, QString& password, QString& problem) {
    const bool terminal = &in == &std::cin && platform::standardInputIsTerminal();
    std::string line;
    bool tooLong = false, binary = false;
    {
        std::unique_ptr<platform::StandardInputEchoOff> quiet;
        if (terminal) {
            err() << QStringLiteral("Hasło dostępu: ") << Qt::flush;
            quiet = std::make_unique<platform::StandardInputEchoOff>();
        }
        // One line at most, read a character at a time: an input without an end (a device, a
        // stream of zeros) is never read further than the limit.
        for (int c = in.get(); c != std::char_traits<char>::eof() && c != '\n'; c = in.get()) {
            if (c == '\0') {
                binary = true;
                break;
            }
            if (line.size() >= kMaxPasswordBytes) {
                tooLong = true;
                break;
            }
            line.push_back(char(c));
        }
    }
    if (terminal) err() << Qt::endl;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    password = tooLong || binary ? QString() : QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    if (binary)
        problem = QStringLiteral(
            "Na standardowym wejściu zamiast hasła są dane binarne (znak NUL). Podaj hasło jako jeden wiersz "
            "tekstu, np. echo HASŁO | wertal ...");
    else if (tooLong)
        problem = QStringLiteral(
                      "Wiersz hasła na standardowym wejściu jest dłuższy niż %1 znaków, więc nie jest hasłem. Podaj "
                      "hasło jako jeden krótki wiersz tekstu.")
                      .arg(kMaxPasswordBytes);
    else
        problem.clear();
    return problem.isEmpty();
}

int runExportCommand(const QStringList& args) { return runExportCommand(args, std::cin); }

int runExportCommand(const QStringList& args, std::istream& passwordInput) {
    app::ParsedArguments parsed;
    int exitCode = 0;
    if (!app::parseCommandArguments(args, parsed, exitCode)) return exitCode;
    // SIGTERM and SIGINT take the run back whole instead of ending it between two statements.
    // Installed before any database is opened: the Firebird client then puts its own handler
    // in front and calls ours from it.
    installInterruptionHandlers();
    app::Selection sel;
    if (int rc = app::parseSelection(parsed, sel)) return rc;
    const bool dryRun = parsed.has(QStringLiteral("--dry-run"));
    // The login edit of the dialog turns every letter into upper case.
    const QString user = parsed.value(QStringLiteral("--user")).toUpper();

    app::ConsoleUserInterface ui;
    CheckSession session(ui, Settings::load());
    // The export sees the check only as the export side of it.
    ExportSide& dm = session.dataModule();
    QStringList summary;
    const int rc = app::runToCheckPage(session, sel, summary);
    for (const QString& line : summary) out() << line << '\n';
    out().flush();
    if (rc == 1) {
        if (const auto damage = damagedReportingTable(dm)) {
            ui.showMessage(QStringLiteral("Tabela %1 jest uszkodzona: %2\nEksportu nie wykonano, nic nie zapisano. "
                                          "Napraw tabelę w programie Olmara (lub odtwórz ją z kopii) i wykonaj eksport "
                                          "ponownie.")
                               .arg(QDir::toNativeSeparators(damage->file), damage->problem));
            return 3;
        }
    }
    if (rc != 0) return rc;

    try {
        // What an earlier run that ended early left in the history is settled before this one.
        try {
            for (const QString& line : settleHistory(dm)) err() << line << '\n';
        } catch (const std::exception& e) {
            err() << QString::fromUtf8(e.what()) << '\n';
        }
        ExportSession exportSession;
        const QString refused = exportSession.refusal(dm);
        if (!refused.isEmpty()) {
            ui.showMessage(refused);
            return 3;
        }
        QString info = texts::kLoginRequired;
        ui.showInfo(info.replace(QLatin1Char('\r'), QLatin1Char('\n')));
        QString password, problem;
        if (!readPassword(passwordInput, password, problem)) {
            ui.showError(problem);
            return 1;
        }
        if (interruptRequested()) {
            wipe(password);
            ui.showError(texts::kInterrupted);
            return 1;
        }
        if (!admitted(exportSession, dm, ui, user, password)) return 3;

        ExportEngine engine(dm);
        engine.dryRun = dryRun;
        engine.userName = exportSession.admittedUser();
        engine.run();
        if (!engine.backupDir().isEmpty())
            out() << QStringLiteral("Kopia zmienianych danych: %1").arg(engine.backupDir()) << '\n';
        out() << "---\n";
        for (const ExportedRow& r : engine.rows())
            out() << QStringList{r.table,
                                 QString::number(r.idSpraw),
                                 r.idJb ? QString::number(r.idJb) : QString(),
                                 r.dzial,
                                 r.rozdzial,
                                 r.par,
                                 r.par4,
                                 actionText(r.action),
                                 r.value.toDisplay()}
                         .join(QLatin1Char(';'))
                  << '\n';
        out() << "---\n";
        for (const QString& line : summaryLines(engine.reports())) out() << line << '\n';
        for (const QString& line : engine.ownerChanges())
            out() << QStringLiteral("Zmiana właściciela: ") << line << '\n';
        out() << (dryRun ? QStringLiteral("Próba: nic nie zapisano.")
                         : QStringLiteral("Plan zapisany w sprawozdaniach."))
              << '\n';
        out().flush();
        // A stop asked for once the commit had begun waited for it and for the history line.
        const bool stopWaited = interruptRequested();
        if (stopWaited && !dryRun)
            ui.showInfo(QStringLiteral(
                "Żądanie zakończenia programu przyszło, gdy plan był już zapisywany: zapis dokończono. Eksport jest "
                "w historii; można go cofnąć poleceniem wertal restore."));
        if (!engine.recordError().isEmpty()) {
            // The reports hold the plan; only the log line is missing.
            ui.showError(engine.recordError());
            return endingCode(4);
        }
        if (!dryRun && !stopWaited) dm.rebuildAfterExport(true);
    } catch (const ExportRefused& e) {
        ui.showMessage(QString::fromUtf8(e.what()));
        return 3;
    } catch (const ExportInterrupted& e) {
        endAfterTakenBack(ui, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        // A statement cancelled by a stop fails in its own words: the stop is what happened, and
        // the program ends without detaching, which can hang once a signal has come.
        if (interruptRequested())
            endAfterTakenBack(ui, QString::fromUtf8(e.what()) + QLatin1Char('\n') + texts::kInterrupted);
        ui.showError(QString::fromUtf8(e.what()));
        return 1;
    }
    return endingCode(0);
}

}  // namespace wertal::exporting
