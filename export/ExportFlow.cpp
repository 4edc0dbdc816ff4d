#include "export/ExportFlow.h"

#include <QLineEdit>
#include <QWidget>

#include "data/dmWertalMain.h"
#include "export/ExportEngine.h"
#include "export/dmUserAndPass.h"
#include "export/fmExport.h"
#include "export/fmUserAndPass.h"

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

bool ShowLoginDialog(QWidget* parent, TdtmWertalMain& dm) {
    ExportState& s = exportState(parent);
    if (!s.loginDialog) {
        try {
            s.loginDialog = new TfrmUserAndPass(dm, parent);
        } catch (const std::exception&) {
            dm.ui().showError(texts::kLoginDialogFailed);
            return false;
        }
    }
    s.loginDialog->edtPassword->clear();
    // CreateUserDataModule: a fresh module for every attempt.
    s.loginDialog->setUserModule(nullptr);
    s.userModule.reset();
    try {
        s.userModule = std::make_unique<TdtmUserAndPass>(dm);
    } catch (const std::exception&) {
        dm.ui().showError(texts::kUserModuleFailed);
        return false;
    }
    s.loginDialog->setUserModule(s.userModule.get());
    s.loginDialog->edtLogin->setFocus();
    const int result = s.loginDialog->exec();
    if (s.loginDialog) s.loginDialog->edtPassword->clear();
    if (result != QDialog::Accepted) return false;
    if (CheckExportRight(parent, dm)) return true;
    dm.ui().showError(texts::kNoExportRight);
    return false;
}

bool CheckExportRight(QWidget* parent, TdtmWertalMain& dm) {
    ExportState& s = exportState(parent);
    if (!s.loginDialog || !s.userModule) return false;
    return s.userModule->CheckExportRight(s.loginDialog->edtLogin->text());
}

void ReleaseLoginDialog(QWidget* parent, TdtmWertalMain& dm) {
    ExportState& s = exportState(parent);
    try {
        delete s.loginDialog.data();
        s.userModule.reset();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kReleaseFailed);
    }
}

bool ShowExportDialog(QWidget* parent, TdtmWertalMain& dm) {
    std::unique_ptr<TfrmExport> dialog;
    try {
        dialog = std::make_unique<TfrmExport>(dm, parent);
        dialog->engine().userName = exportState(parent).admittedUser;
        dialog->exec();
        if (dialog->written()) exportState(parent).lastExportSummary = dialog->writtenSummary();
    } catch (const std::exception&) {
        dm.ui().showError(texts::kExportDialogFailed);
    }
    return true;
}

void btnDopiszPozClick(QWidget* parent, TdtmWertalMain& dm) {
    try {
        dm.RefreshReportTexts();
        if (approvedReportTicked(dm)) {
            dm.ui().showMessage(texts::kApprovedReport);
            return;
        }
        if (dm.ComparedPlanEmpty()) {
            dm.ui().showMessage(texts::kEmptyPlan);
            return;
        }
        ExportState& s = exportState(parent);
        const bool firstAdmission = !s.ExportUserAdmitted;
        if (firstAdmission) {
            dm.ui().showInfo(texts::kLoginRequired);
            if (!ShowLoginDialog(parent, dm)) return;
            s.ExportUserAdmitted = true;
            s.admittedUser = s.loginDialog->edtLogin->text();
            ReleaseLoginDialog(parent, dm);
        }
        ShowExportDialog(parent, dm);
        // Whether the export ran or was cancelled, the grids show the reports as they stand.
        rebuildAfterExport(dm, firstAdmission);
    } catch (const std::exception& e) {
        dm.ui().showError(QString::fromUtf8(e.what()));
    }
}

}  // namespace wertal::exporting
