#pragma once
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace wertal {
class CheckData;
}

namespace wertal::exporting {

class LoginDialog;
class ReportingUsers;

// What the export remembers for the rest of the run. It belongs to the main form (a child of
// its window), which lives as long as the data module.
class ExportState : public QObject {
    Q_OBJECT
public:
    explicit ExportState(QObject* parent);
    ~ExportState() override;

    // Set by the first login of a user with the export right; never cleared during the run.
    bool exportUserAdmitted = false;
    // The admitted user's name, for the export log.
    QString admittedUser;
    // What the last export of the run wrote, for the comparison page's status line.
    QString lastExportSummary;
    // The login dialog stays, with the user name typed, after a cancelled or refused login.
    QPointer<LoginDialog> loginDialog;
    std::unique_ptr<ReportingUsers> userModule;
};

// The state of the run that `parent` belongs to (created on first use).
ExportState& exportState(QWidget* parent);

// "Eksport planu": refuses approved reports, admits a user with the export right, runs the
// export dialog and rebuilds the comparison.
void openExport(QWidget* parent, CheckData& dm);

bool showLoginDialog(QWidget* parent, CheckData& dm);
bool checkExportRight(QWidget* parent, CheckData& dm);
void releaseLoginDialog(QWidget* parent, CheckData& dm);
bool showExportDialog(QWidget* parent, CheckData& dm);

}  // namespace wertal::exporting
