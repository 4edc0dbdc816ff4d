#pragma once
#include <QStringList>
#include <istream>

namespace wertal {
class ReportingSide;
class UserInterface;
}  // namespace wertal

namespace wertal::exporting {

// `wertal export`: the selection of `wertal check`, the login of a reporting-program user
// (`--user NAME`, the password read from standard input), then the export run, or with
// `--dry-run` only what it would write. Gives 0 when written (or listed), 3 when refused, 1 on a
// database error (after the rollback), 2 for bad arguments.
int runExportCommand(const QStringList& args);
// The same with the password read from `passwordInput` (one line).
int runExportCommand(const QStringList& args, std::istream& passwordInput);

// One line of the input (the password), up to its end, the end of the input or a NUL; echo is
// switched off while a terminal types it. False, with a Polish sentence in `problem`, when the
// input holds no password: a line longer than any password, or binary data (a NUL).
bool readPassword(std::istream& in, QString& password, QString& problem);

// After a run stopped by a signal and taken back whole: the message, then the end of the
// program with exit code 1, without closing the database attachments (nothing is left to close
// cleanly, and detaching the embedded engine after a signal came in the middle of a statement
// has been seen to hang). The client library's own signal shutdown is refused, so nothing of it
// runs meanwhile.
[[noreturn]] void endAfterTakenBack(UserInterface& ui, const QString& text);
// The exit code of a command that has begun writing. After a stop that waited for the commit,
// the program ends here with it, everything said, without detaching: the embedded engine can
// hang detaching once a signal has come.
int endingCode(int code);

class ExportSession;

// The user and password of the reporting program, and the user's right to load data into
// reports, checked by an export session that then holds the user; a refusal is shown through
// ui. The password is wiped either way.
bool admitted(ExportSession& session, ReportingSide& dm, UserInterface& ui, const QString& user, QString& password);
// The same for one use (a restore).
bool admitted(ReportingSide& dm, UserInterface& ui, const QString& user, QString& password);

}  // namespace wertal::exporting
