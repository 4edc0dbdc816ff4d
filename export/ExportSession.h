#pragma once
#include <QString>

namespace wertal {
class ExportSide;
class ReportingSide;
}  // namespace wertal

namespace wertal::exporting {

class ReportingUsers;

// What an export needs before it runs, and the reporting-program user admitted to it, for one
// run of the program. The wizard (through ExportFlow) and `wertal export` take the same steps in
// the same order: refusal(), then, while no user is admitted, a login (login() with the
// password, or admitChecked() after the login dialog has checked it), then the run as
// admittedUser().
class ExportSession {
public:
    // The report texts read again from the headers as stored (the reporting program may have
    // approved a report since the list was shown), then the export's refusals in their order:
    // an approved report ticked, an empty compared plan. The message to show, empty when the
    // export may go on.
    QString refusal(ExportSide& side) const;

    // Set by the first login of a user with the export right; it lasts for the rest of the run.
    bool userAdmitted() const { return m_admitted; }
    const QString& admittedUser() const { return m_user; }

    // Checks the user's password (wiped either way) and export right; admits the user when
    // both hold. The message of the refusal, empty when admitted.
    QString login(ReportingSide& dm, const QString& user, QString& password);
    // The password was checked by the login dialog through `users`: checks the right and
    // admits. The message of the refusal, empty when admitted.
    QString admitChecked(ReportingUsers& users, const QString& user);

    // What the last export of the run wrote, for the comparison page's status line.
    QString lastExportSummary;

private:
    bool m_admitted = false;
    QString m_user;
};

}  // namespace wertal::exporting
