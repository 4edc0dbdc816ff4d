#pragma once
#include <QPointer>
#include <functional>
#include <memory>

#include "domain/Progress.h"
#include "export/ExportSession.h"

class QWidget;

namespace wertal {
class ExportSide;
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

    // Runs the comparison's rebuild after the export dialog, in the wizard under its progress
    // dialog; false when it did not finish (cancelled).
    using RebuildRunner = std::function<bool(const std::function<void()>& rebuild)>;
    // What became of the comparison: no export dialog was shown (a refusal, no login), so it
    // stands; rebuilt after the dialog; or its rebuild cancelled or failed, so it is the one
    // from before the dialog.
    enum class Comparison { Unchanged, Rebuilt, Outdated };

    // "Eksport planu": refuses approved reports and an empty plan, admits a user with the export
    // right (once per run), runs the export dialog (its figures and its run reporting to progress
    // dialogs of `makeProgress`, if given) and then rebuilds the comparison through
    // `underProgress` (in place if not given).
    Comparison openExport(QWidget* parent, ExportSide& side, const ProgressFactory& makeProgress = {},
                          const RebuildRunner& underProgress = {});
    // Once per run: `info`, then the login dialog until a user with the export right is admitted
    // or the user gives up (false).
    bool admitUser(QWidget* parent, ReportingSide& dm, const QString& info);
    // The login dialog, shown while no user is admitted; it stays, with the user name typed,
    // after a cancelled or refused login, and goes after an admission.
    bool loginDialogKept() const { return !m_loginDialog.isNull(); }

private:
    bool showLoginDialog(QWidget* parent, ReportingSide& dm);
    void releaseLoginDialog(ReportingSide& dm);
    void showExportDialog(QWidget* parent, ExportSide& side, const ProgressFactory& makeProgress);

    ExportSession m_session;
    QPointer<LoginDialog> m_loginDialog;
    std::unique_ptr<ReportingUsers> m_userModule;
};

}  // namespace wertal::exporting
