#include "app/RestoreCommand.h"

#include <iostream>

#include "app/HeadlessRun.h"
#include "config/Interruption.h"
#include "export/ExportEngine.h"
#include "config/WindowsPaths.h"
#include "app/ExportCommand.h"
#include "export/ExportRecords.h"
#include "export/ExportRestore.h"
#include "export/HistoryLog.h"
#include "export/HistoryTexts.h"
#include "export/ReportingUsers.h"

namespace wertal::exporting {

namespace {

using app::err;
using app::out;

// The command's words checked by the program's one option reader; false with the exit code.
bool parseWords(const QStringList& args, app::ParsedArguments& parsed, QString& windir, int& exitCode) {
    if (!app::parseCommandArguments(args, parsed, exitCode)) return false;
    exitCode = app::checkWindowsDirOption(parsed, windir);
    return exitCode == 0;
}

// Start-up without windows, then what runs that ended early left in the history settled;
// false after its message.
bool startUp(CheckSession& session, const QString& windir) {
    setCommandLineWindowsDir(windir);
    if (session.open() != CheckSession::Startup::Ready) return false;
    try {
        for (const QString& line : settleHistory(session.dataModule())) err() << line << '\n';
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << '\n';
    }
    err().flush();
    return true;
}

}  // namespace

int runHistoryCommand(const QStringList& args) {
    app::ParsedArguments parsed;
    QString windir;
    int exitCode = 0;
    if (!parseWords(args, parsed, windir, exitCode)) return exitCode;
    app::ConsoleUserInterface ui;
    CheckSession session(ui, Settings::load());
    if (!startUp(session, windir)) return 1;
    const ReportingSide& dm = session.dataModule();
    try {
        const QVector<HistoryEntry> history = readHistory(exportRecordsDir(dm));
        if (history.isEmpty()) out() << QStringLiteral("Historia eksportu jest pusta.") << '\n';
        for (const HistoryEntry& e : history) {
            out() << entryTitle(e) << '\n';
            for (const QString& line : entryDetails(e)) out() << "  " << line << '\n';
        }
        out().flush();
    } catch (const std::exception& e) {
        ui.showError(QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}

int runRestoreCommand(const QStringList& args) { return runRestoreCommand(args, std::cin); }

int runRestoreCommand(const QStringList& args, std::istream& passwordInput) {
    app::ParsedArguments parsed;
    QString windir;
    int exitCode = 0;
    if (!parseWords(args, parsed, windir, exitCode)) return exitCode;
    bool ok = false;
    const int number = parsed.arguments().value(0).toInt(&ok);
    if (!ok || number <= 0)
        return app::badArgument(QStringLiteral("Podaj numer pozycji historii eksportu: wertal restore N --user NAZWA"));
    const bool dryRun = parsed.has(QStringLiteral("--dry-run"));
    // As in the login dialog, the user name is upper case.
    const QString user = parsed.value(QStringLiteral("--user")).toUpper();

    app::ConsoleUserInterface ui;
    CheckSession session(ui, Settings::load());
    if (!startUp(session, windir)) return 1;
    ReportingSide& dm = session.dataModule();
    try {
        ExportRestore restore(dm);
        // Refusals first: they need no login and write nothing.
        const QString refusal = restore.check(number);
        if (!refusal.isEmpty()) {
            ui.showMessage(refusal);
            return 3;
        }
        QString info = texts::kRestoreLoginRequired;
        ui.showInfo(info.replace(QLatin1Char('\r'), QLatin1Char('\n')));
        QString password, problem;
        if (!readPassword(passwordInput, password, problem)) {
            ui.showError(problem);
            return 1;
        }
        if (!admitted(dm, ui, user, password)) return 3;
        out() << entryTitle(restore.entry()) << '\n' << "---\n";
        for (const QString& line : restore.plannedChanges()) out() << line << '\n';
        out() << "---\n";
        if (dryRun) {
            out() << QStringLiteral("Próba: nic nie zapisano.") << '\n';
            out().flush();
            return 0;
        }
        // A stop asked for from here on is honoured by the restore before its commit and
        // waits for the commit and the history line once it has begun.
        writingBegins();
        restore.run(user);
        if (interruptRequested())
            ui.showInfo(QStringLiteral(
                "Żądanie zakończenia programu przyszło, gdy sprawozdania były już przywracane: przywrócenie "
                "dokończono."));
        if (!restore.recordError().isEmpty()) {
            // The reports are restored; only the history line is missing.
            ui.showError(restore.recordError());
            out() << QStringLiteral("Pozycja nr %1 przywrócona, ale nie zapisano jej w historii eksportu.").arg(number)
                  << '\n';
            out().flush();
            return endingCode(4);
        }
        out() << QStringLiteral("Pozycja nr %1 przywrócona (zapisana jako pozycja nr %2, kopia: %3).")
                     .arg(number)
                     .arg(restore.restoreNumber())
                     .arg(restore.restoreCopy())
              << '\n';
        out().flush();
    } catch (const RestoreRefused& e) {
        ui.showMessage(QString::fromUtf8(e.what()));
        return 3;
    } catch (const ExportInterrupted& e) {
        endAfterTakenBack(ui, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        // A statement cancelled by a stop fails in its own words: the stop is what happened, and
        // the program ends without detaching, which can hang once a signal has come.
        if (interruptRequested())
            endAfterTakenBack(ui, QString::fromUtf8(e.what()) + QLatin1Char('\n') + texts::kRestoreInterrupted);
        ui.showError(QString::fromUtf8(e.what()));
        return 1;
    }
    return endingCode(0);
}

}  // namespace wertal::exporting
