#include "export/ExportFlow.h"

#include <QLineEdit>
#include <QWidget>

#include "session/CheckData.h"
#include "export/ExportEngine.h"
#include "export/ReportingUsers.h"
#include "export/ExportDialog.h"
#include "export/LoginDialog.h"

namespace wertal::exporting {

ExportState::ExportState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("ExportState")); }

ExportState::~ExportState() = default;

ExportState& exportState(QWidget* parent) {
    // Without a window the state lasts as long as the program.
    static QObject processWide;
    QObject* owner = parent ? static_cast<QObject*>(parent->window()) : &processWide;
    auto* s = owner->findChild<ExportState*>(QStringLiteral("ExportState"), Qt::FindDirectChildrenOnly);
    return s ? *s : *new ExportState(owner);
}

bool showLoginDialog(QWidget* parent, CheckData& dm) {
    ExportState& s = exportState(parent);
    if (!s.loginDialog) {
        try {
            s.loginDialog = new LoginDialog(dm, parent);
        } catch (const std::exception&) {
            dm.ui().showError(texts::kLoginDialogFailed);
            return false;
        }
    }
    s.loginDialog->passwordEdit->clear();
    // CreateUserDataModule: a fresh module for every attempt.
    s.loginDialog->setUserModule(nullptr);
    s.userModule.reset();
    try {
        s.userModule = std::make_unique<ReportingUsers>(dm);
    } catch (const std::exception&) {
        dm.ui().showError(texts::kUserModuleFailed);
        return false;
    }
    s.loginDialog->setUserModule(s.userModule.get());
    s.loginDialog->loginEdit->setFocus();
    const int result = s.loginDialog->exec();
    if (s.loginDialog) s.loginDialog->passwordEdit->clear();
    if (result != QDialog::Accepted) return false;
    if (checkExportRight(parent, dm)) return true;
    dm.ui().showError(texts::kNoExportRight);
    return false;
}

bool checkExportRight(QWidget* parent, CheckData& /*dm*/) {
    ExportState& s = exportState(parent);
    if (!s.loginDialog || !s.userModule) return false;
    return s.userModule->checkExportRight(s.loginDialog->loginEdit->text());
}

void releaseLoginDialog(QWidget* parent, CheckData& dm) {
    ExportState& s = exportState(parent);
    try {
        delete s.loginDialog.data();
        s.userModule.reset();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kReleaseFailed);
    }
}

bool showExportDialog(QWidget* parent, CheckData& dm) {
    std::unique_ptr<ExportDialog> dialog;
    try {
        dialog = std::make_unique<ExportDialog>(dm, parent);
        dialog->engine().userName = exportState(parent).admittedUser;
        dialog->exec();
        if (dialog->written()) exportState(parent).lastExportSummary = dialog->writtenSummary();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kExportDialogFailed);
    }
    return true;
}

void openExport(QWidget* parent, CheckData& dm) {
    try {
        dm.refreshReportTexts();
        if (approvedReportTicked(dm)) {
            dm.ui().showMessage(texts::kApprovedReport);
            return;
        }
        if (dm.comparison().comparedPlanEmpty()) {
            dm.ui().showMessage(texts::kEmptyPlan);
            return;
        }
        ExportState& s = exportState(parent);
        const bool firstAdmission = !s.exportUserAdmitted;
        if (firstAdmission) {
            dm.ui().showInfo(texts::kLoginRequired);
            if (!showLoginDialog(parent, dm)) return;
            s.exportUserAdmitted = true;
            s.admittedUser = s.loginDialog->loginEdit->text();
            releaseLoginDialog(parent, dm);
        }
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
