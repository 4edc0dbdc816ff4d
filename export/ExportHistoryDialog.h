#pragma once
#include <QDialog>
#include <QHash>

#include "domain/Progress.h"

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace wertal {
class ReportingSide;
}

namespace wertal::exporting {

class ExportFlow;

// "Historia eksportu": every export and restore with its figures; "Przywróć" puts the reports
// back as they were before the chosen entry, after the login of a user with the export right.
class ExportHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // flow: the export of the run, whose login this dialog shares.
    // makeProgress: the dialogs the restore's work shows (none without it).
    ExportHistoryDialog(ReportingSide& dm, ExportFlow& flow, QWidget* parent = nullptr,
                        ProgressFactory makeProgress = {});

    void reload();
    void restoreSelected();
    // The entry number of the chosen row; 0 when none.
    int chosenNumber() const;

    QTableWidget* historyTable;
    QPlainTextEdit* detailsText;
    QPushButton* restoreButton;
    QPushButton* closeButton;

private:
    void showDetails();
    // The reporting units' names of a year and period, by their ids.
    QHash<int, QString> unitNames(const QString& rok, const QString& okres) const;

    // A progress dialog over this one, shown at once: the restore's steps block until done.
    std::unique_ptr<ProgressSink> busy(const QString& label);

    ReportingSide& m_dm;
    ExportFlow& m_flow;
    ProgressFactory m_makeProgress;
};

// Opened from the welcome page; errors are shown like the other dialogs'.
void showExportHistory(QWidget* parent, ReportingSide& dm, ExportFlow& flow, const ProgressFactory& makeProgress = {});

}  // namespace wertal::exporting
