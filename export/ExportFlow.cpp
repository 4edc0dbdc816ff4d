#include "export/ExportFlow.h"

#include <QLineEdit>
#include <QWidget>

#include "session/CheckData.h"
#include "export/ExportEngine.h"
#include "export/ReportingUsers.h"
#include "export/ExportDialog.h"
#include "export/LoginDialog.h"

namespace wertal::exporting {

ExportFlow::ExportFlow() = default;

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
        delete m_loginDialog.data();
        m_userModule.reset();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kReleaseFailed);
    }
}

bool ExportFlow::admitUser(QWidget* parent, ReportingSide& dm, const QString& info) {
    if (m_session.userAdmitted()) return true;
    dm.ui().showInfo(info);
    if (!showLoginDialog(parent, dm)) return false;
    releaseLoginDialog(dm);
    return true;
}

void ExportFlow::showExportDialog(QWidget* parent, CheckData& dm) {
    std::unique_ptr<ExportDialog> dialog;
    try {
        dialog = std::make_unique<ExportDialog>(dm, parent);
        dialog->engine().userName = m_session.admittedUser();
        dialog->exec();
        if (dialog->written()) m_session.lastExportSummary = dialog->writtenSummary();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kExportDialogFailed);
    }
}

void ExportFlow::openExport(QWidget* parent, CheckData& dm) {
    try {
        const QString refused = m_session.refusal(dm);
        if (!refused.isEmpty()) {
            dm.ui().showMessage(refused);
            return;
        }
        const bool firstAdmission = !m_session.userAdmitted();
        if (!admitUser(parent, dm, texts::kLoginRequired)) return;
        showExportDialog(parent, dm);
        // Whether the export ran or was cancelled, the grids show the reports as they stand.
        rebuildAfterExport(dm, firstAdmission);
    } catch (const OperationCancelled&) {
        // The rebuild was cancelled in the window's progress dialog: no error, the window's to handle.
        throw;
    } catch (const std::exception& e) {
        dm.ui().showError(QString::fromUtf8(e.what()));
    }
}

}  // namespace wertal::exporting
