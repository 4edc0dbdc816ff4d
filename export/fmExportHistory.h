#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::exporting {

// "Historia eksportu": every export and restore with its figures; "Przywróć" puts the reports
// back as they were before the chosen entry, after the login of a user with the export right.
class TfrmExportHistory : public QDialog {
    Q_OBJECT
public:
    // stateOwner: the window whose export login this dialog shares (the main form).
    TfrmExportHistory(TdtmWertalMain& dm, QWidget* stateOwner = nullptr);

    void reload();
    void btnPrzywrocClick();
    // The entry number of the chosen row; 0 when none.
    int chosenNumber() const;

    QTableWidget* grdHistoria;
    QPlainTextEdit* memSzczegoly;
    QPushButton* btnPrzywroc;
    QPushButton* btnZamknij;

private:
    void showDetails();

    TdtmWertalMain& m_dm;
    QWidget* m_stateOwner;
};

// Opened from the welcome page; errors are shown like the other dialogs'.
void ShowExportHistoryDialog(QWidget* parent, TdtmWertalMain& dm);

}  // namespace wertal::exporting
