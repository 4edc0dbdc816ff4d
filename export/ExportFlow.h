#pragma once
#include <QPointer>
#include <memory>

#include "export/ExportSession.h"

class QWidget;

namespace wertal {
class CheckData;
class ReportingSide;
}  // namespace wertal

namespace wertal::exporting {

class LoginDialog;
class ReportingUsers;

// The wizard's side of the export for one run of the program: the export session (what an
// export needs, the admitted user) driven through the dialogs. The window owns it.
class ExportFlow {
public:
    ExportFlow();
    ~ExportFlow();
    ExportFlow(const ExportFlow&) = delete;
    ExportFlow& operator=(const ExportFlow&) = delete;

    ExportSession& session() { return m_session; }

    // "Eksport planu": refuses approved reports and an empty plan, admits a user with the export
    // right (once per run), runs the export dialog and rebuilds the comparison.
    void openExport(QWidget* parent, CheckData& dm);
    // Once per run: `info`, then the login dialog until a user with the export right is admitted
    // or the user gives up (false).
    bool admitUser(QWidget* parent, ReportingSide& dm, const QString& info);
    // The login dialog, shown while no user is admitted; it stays, with the user name typed,
    // after a cancelled or refused login, and goes after an admission.
    bool loginDialogKept() const { return !m_loginDialog.isNull(); }

private:
    bool showLoginDialog(QWidget* parent, ReportingSide& dm);
    void releaseLoginDialog(ReportingSide& dm);
    void showExportDialog(QWidget* parent, CheckData& dm);

    ExportSession m_session;
    QPointer<LoginDialog> m_loginDialog;
    std::unique_ptr<ReportingUsers> m_userModule;
};

}  // namespace wertal::exporting
