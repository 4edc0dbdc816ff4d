#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace wertal {
class CheckData;
}

namespace wertal::exporting {

class ExportFlow;

// "Historia eksportu": every export and restore with its figures; "Przywróć" puts the reports
// back as they were before the chosen entry, after the login of a user with the export right.
class ExportHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // flow: the export of the run, whose login this dialog shares.
    ExportHistoryDialog(CheckData& dm, ExportFlow& flow, QWidget* parent = nullptr);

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

    CheckData& m_dm;
    ExportFlow& m_flow;
};

// Opened from the welcome page; errors are shown like the other dialogs'.
void showExportHistory(QWidget* parent, CheckData& dm, ExportFlow& flow);

}  // namespace wertal::exporting
