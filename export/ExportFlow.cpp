/*
 * Drives "Eksport planu" from the wizard. openExport first asks the session for a refusal, then
 * admits a user through the login dialog if none is admitted yet, runs the export dialog under
 * that user's name, and finally rebuilds the comparison, either in place or through the caller's
 * progress runner. The login dialog outlives a cancelled or refused attempt, while a fresh user
 * module is made for every attempt and both are released after an admission. Failures of the
 * dialogs are shown to the user rather than passed on.
 */
#include "export/ExportFlow.h"

#include <QLineEdit>
#include <QWidget>

#include "session/ExportSide.h"
#include "export/ExportEngine.h"
#include "export/ReportingUsers.h"
#include "export/ExportDialog.h"
#include "export/LoginDialog.h"

namespace wertal::exporting {

ExportFlow::ExportFlow() = default;

// m_loginDialog is a QPointer and reads null once the dialog is destroyed, so the delete here is
// then a delete of nullptr.
ExportFlow::~ExportFlow() { delete m_loginDialog.data(); }

bool ExportFlow::showLoginDialog(QWidget* parent, ReportingSide& dm) {
    if (!m_loginDialog) {
        try {
            m_loginDialog = new LoginDialog(dm, parent);
        } catch (const std::exception&) {
            dm.ui().showError(texts::kLoginDialogFailed);
            return false;
        }
    }
    m_loginDialog->passwordEdit->clear();
    // A fresh user module for every attempt.
    m_loginDialog->setUserModule(nullptr);
    m_userModule.reset();
    try {
        m_userModule = std::make_unique<ReportingUsers>(dm);
    } catch (const std::exception&) {
        dm.ui().showError(texts::kUserModuleFailed);
        return false;
    }
    m_loginDialog->setUserModule(m_userModule.get());
    m_loginDialog->loginEdit->setFocus();
    const int result = m_loginDialog->exec();
    // exec runs an event loop in which the dialog can be destroyed; the QPointer then reads null,
    // which is why every later use checks it first.
    if (m_loginDialog) m_loginDialog->passwordEdit->clear();
    if (result != QDialog::Accepted) return false;
    if (!m_loginDialog || !m_userModule) {
        dm.ui().showError(texts::kNoExportRight);
        return false;
    }
    // The dialog checked the password; the session checks the right and admits.
    const QString refused = m_session.admitChecked(*m_userModule, m_loginDialog->loginEdit->text());
    if (refused.isEmpty()) return true;
    dm.ui().showError(refused);
    return false;
}

void ExportFlow::releaseLoginDialog(ReportingSide& dm) {
    try {
        // Deleting the dialog nulls the QPointer, so loginDialogKept turns false only after an
        // admission; a failed login returns before this and keeps the typed name.
        delete m_loginDialog.data();
        m_userModule.reset();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kReleaseFailed);
    }
}

bool ExportFlow::admitUser(QWidget* parent, ReportingSide& dm, const QString& info) {
    // Once admitted, the user stays admitted for the session, so later exports skip both the info
    // text and the login.
    if (m_session.userAdmitted()) return true;
    dm.ui().showInfo(info);
    if (!showLoginDialog(parent, dm)) return false;
    releaseLoginDialog(dm);
    return true;
}

void ExportFlow::showExportDialog(QWidget* parent, ExportSide& dm, const ProgressFactory& makeProgress) {
    std::unique_ptr<ExportDialog> dialog;
    try {
        dialog = std::make_unique<ExportDialog>(dm, parent, makeProgress);
        dialog->engine().userName = m_session.admittedUser();
        dialog->exec();
        // Only a written run replaces the session's last summary; a dry run or a cancelled dialog
        // leaves the previous one.
        if (dialog->written()) m_session.lastExportSummary = dialog->writtenSummary();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kExportDialogFailed);
    }
}

ExportFlow::Comparison ExportFlow::openExport(QWidget* parent, ExportSide& side, const ProgressFactory& makeProgress,
                                              const RebuildRunner& underProgress) {
    bool firstAdmission = false;
    try {
        const QString refused = m_session.refusal(side);
        if (!refused.isEmpty()) {
            side.ui().showMessage(refused);
            return Comparison::Unchanged;
        }
        // Taken before admitUser, so it is true only when this very call admits the user; the
        // rebuild is told so.
        firstAdmission = !m_session.userAdmitted();
        if (!admitUser(parent, side, texts::kLoginRequired)) return Comparison::Unchanged;
        showExportDialog(parent, side, makeProgress);
    } catch (const std::exception& e) {
        side.ui().showError(QString::fromUtf8(e.what()));
        return Comparison::Unchanged;
    }
    // Whether the export ran or was cancelled, the grids show the reports as they stand; the
    // dialog is gone before the rebuild starts.
    const std::function<void()> rebuild = [&] { side.rebuildAfterExport(firstAdmission); };
    try {
        if (!underProgress) {
            rebuild();
            return Comparison::Rebuilt;
        }
        // A runner returning false (not finished) leaves the grids showing the comparison from
        // before the dialog.
        return underProgress(rebuild) ? Comparison::Rebuilt : Comparison::Outdated;
    } catch (const OperationCancelled&) {
        return Comparison::Outdated;
    } catch (const std::exception& e) {
        side.ui().showError(QString::fromUtf8(e.what()));
        return Comparison::Outdated;
    }
}

}  // namespace wertal::exporting
