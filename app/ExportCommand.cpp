#include "app/ExportCommand.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/HeadlessRun.h"
#include "config/Interruption.h"
#include "export/ExportEngine.h"
#include "export/ExportRecords.h"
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

// After a stop by signal the run is taken back already; the program ends at once. Closing the
// attachments after the Firebird client's own signal handler has shut them down has been seen
// to hang in the embedded engine, and there is nothing left to close cleanly.
[[noreturn]] void endAfterStop(app::ConsoleUserInterface& ui, const QString& text) {
    ui.showError(text);
    out().flush();
    err().flush();
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(1);
}

}  // namespace

bool admitted(CheckData& dm, UserInterface& ui, const QString& user, QString& password) {
    ReportingUsers users(dm);
    const auto login = users.checkUserPassword(user, password);  // wipes the password
    if (login != ReportingUsers::Login::Admitted) {
        ui.showError(loginMessage(login));
        return false;
    }
    if (!users.checkExportRight(user)) {
        ui.showError(texts::kNoExportRight);
        return false;
    }
    return true;
}

QString readPassword(std::istream& in) {
    const bool terminal = &in == &std::cin && platform::standardInputIsTerminal();
    std::string line;
    {
        std::unique_ptr<platform::StandardInputEchoOff> quiet;
        if (terminal) {
            err() << QStringLiteral("Hasło dostępu: ") << Qt::flush;
            quiet = std::make_unique<platform::StandardInputEchoOff>();
        }
        std::getline(in, line);
    }
    if (terminal) err() << Qt::endl;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    QString password = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return password;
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
    CheckData& dm = session.dataModule();
    QStringList summary;
    const int rc = app::runToCheckPage(session, sel, summary);
    for (const QString& line : summary) out() << line << '\n';
    out().flush();
    if (rc != 0) return rc;

    try {
        // What an earlier run that ended early left in the history is settled before this one.
        try {
            for (const QString& line : settleHistory(dm)) err() << line << '\n';
        } catch (const std::exception& e) {
            err() << QString::fromUtf8(e.what()) << '\n';
        }
        dm.refreshReportTexts();
        if (approvedReportTicked(dm)) {
            ui.showMessage(texts::kApprovedReport);
            return 3;
        }
        if (dm.comparison().comparedPlanEmpty()) {
            ui.showMessage(texts::kEmptyPlan);
            return 3;
        }
        QString info = texts::kLoginRequired;
        ui.showInfo(info.replace(QLatin1Char('\r'), QLatin1Char('\n')));
        QString password = readPassword(passwordInput);
        if (interruptRequested()) {
            wipe(password);
            endAfterStop(ui, texts::kInterrupted);
        }
        if (!admitted(dm, ui, user, password)) return 3;

        ExportEngine engine(dm);
        engine.dryRun = dryRun;
        engine.userName = user;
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
        out() << (dryRun ? QStringLiteral("Próba: nic nie zapisano.")
                         : QStringLiteral("Plan zapisany w sprawozdaniach."))
              << '\n';
        out().flush();
        if (!engine.recordError().isEmpty()) {
            // The reports hold the plan; only the log line is missing.
            ui.showError(engine.recordError());
            return 4;
        }
        if (!dryRun) rebuildAfterExport(dm, true);
    } catch (const ExportRefused& e) {
        ui.showMessage(QString::fromUtf8(e.what()));
        return 3;
    } catch (const ExportInterrupted& e) {
        endAfterStop(ui, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        ui.showError(QString::fromUtf8(e.what()));
        return 1;
    }
    return 0;
}

}  // namespace wertal::exporting
