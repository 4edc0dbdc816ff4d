#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::exporting {

class TfrmUserAndPass;
class TdtmUserAndPass;

// What the export remembers for the rest of the run. It belongs to the main form (a child of
// its window), which lives as long as the data module.
class ExportState : public QObject {
    Q_OBJECT
public:
    explicit ExportState(QObject* parent);
    ~ExportState() override;

    // Set by the first login of a user with the export right; never cleared during the run.
    bool ExportUserAdmitted = false;
    // The admitted user's name, for the export log.
    QString admittedUser;
    // What the last export of the run wrote, for the comparison page's status line.
    QString lastExportSummary;
    // The login dialog stays, with the user name typed, after a cancelled or refused login.
    QPointer<TfrmUserAndPass> loginDialog;
    std::unique_ptr<TdtmUserAndPass> userModule;
};

// The state of the run that `parent` belongs to (created on first use).
ExportState& exportState(QWidget* parent);

// "Eksport planu": refuses approved reports, admits a user with the export right, runs the
// export dialog and rebuilds the comparison.
void btnDopiszPozClick(QWidget* parent, TdtmWertalMain& dm);

bool ShowLoginDialog(QWidget* parent, TdtmWertalMain& dm);
bool CheckExportRight(QWidget* parent, TdtmWertalMain& dm);
void ReleaseLoginDialog(QWidget* parent, TdtmWertalMain& dm);
bool ShowExportDialog(QWidget* parent, TdtmWertalMain& dm);

}  // namespace wertal::exporting
