/*
 * Lists the export history read from the records directory, one row per entry with the oldest
 * first, and shows the chosen entry's details below the list. A restore first asks ExportRestore
 * whether the entry can be undone. It then requires the same login as the export through the
 * shared ExportState, shows up to 25 planned changes for confirmation, and runs. The list is
 * reloaded after every attempt, so a restore shows up as a new entry.
 */
#include "export/fmExportHistory.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/dmWertalMain.h"
#include "export/ExportFlow.h"
#include "export/ExportRecords.h"
#include "export/ExportRestore.h"
#include "export/dmUserAndPass.h"
#include "export/fmUserAndPass.h"

namespace wertal::exporting {

namespace {

const QString kCaption = QStringLiteral("Historia eksportu");

QString stateText(const HistoryEntry& e) {
    // The checks run in order: a restored entry shows as restored even when it is old-format or
    // its copy is gone.
    if (e.restoredBy) return QStringLiteral("przywrócona (nr %1)").arg(e.restoredBy);
    if (!e.newFormat) return QStringLiteral("bez kopii stanu po zapisie");
    if (!e.copyExists) return QStringLiteral("kopia usunięta");
    return QStringLiteral("można przywrócić");
}

}  // namespace

TfrmExportHistory::TfrmExportHistory(TdtmWertalMain& dm, QWidget* stateOwner)
    : QDialog(stateOwner), m_dm(dm), m_stateOwner(stateOwner) {
    setObjectName(QStringLiteral("frmExportHistory"));
    setWindowTitle(kCaption);
    resize(820, 480);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Zapisy planu w sprawozdaniach, od najstarszego. Wybierz pozycję i naciśnij "
                                  "\"Przywróć\", aby przywrócić sprawozdania sprzed niej."),
                   this));
    grdHistoria = new QTableWidget(0, 8, this);
    grdHistoria->setObjectName(QStringLiteral("grdHistoria"));
    grdHistoria->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Data i czas"), QStringLiteral("Rodzaj"), QStringLiteral("Użytkownik"),
         QStringLiteral("Rok"), QStringLiteral("Okres"), QStringLiteral("Sprawozdania"), QStringLiteral("Stan")});
    grdHistoria->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistoria->setSelectionMode(QAbstractItemView::SingleSelection);
    grdHistoria->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistoria->verticalHeader()->hide();
    grdHistoria->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdHistoria, 3);
    memSzczegoly = new QPlainTextEdit(this);
    memSzczegoly->setObjectName(QStringLiteral("memSzczegoly"));
    memSzczegoly->setReadOnly(true);
    layout->addWidget(memSzczegoly, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPrzywroc = new QPushButton(QStringLiteral("Przywróć"), this);
    btnPrzywroc->setObjectName(QStringLiteral("btnPrzywroc"));
    btnZamknij = new QPushButton(QStringLiteral("Zamknij"), this);
    btnZamknij->setObjectName(QStringLiteral("btnZamknij"));
    buttons->addWidget(btnPrzywroc);
    buttons->addWidget(btnZamknij);
    layout->addLayout(buttons);
    connect(btnPrzywroc, &QPushButton::clicked, this, &TfrmExportHistory::btnPrzywrocClick);
    connect(btnZamknij, &QPushButton::clicked, this, &QDialog::accept);
    connect(grdHistoria, &QTableWidget::itemSelectionChanged, this, &TfrmExportHistory::showDetails);
    reload();
}

void TfrmExportHistory::reload() {
    const QVector<HistoryEntry> history = readHistory(exportRecordsDir(m_dm));
    grdHistoria->setRowCount(int(history.size()));
    for (int i = 0; i < history.size(); ++i) {
        const HistoryEntry& e = history[i];
        QStringList reports;
        for (const ReportSummary& r : e.reports) reports << reportLabel(r.table, r.idSpraw, r.idJb);
        // Restore entries show the number of the entry they restored; every other kind shows its
        // stored text.
        const QString kind = e.kind == kKindRestore ? QStringLiteral("przywrócenie nr %1").arg(e.restores) : e.kind;
        const QStringList cells = {QString::number(e.number),
                                   e.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   kind,
                                   e.user,
                                   e.rok,
                                   e.okres,
                                   reports.join(QStringLiteral(", ")),
                                   stateText(e)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every cell carries the entry's number and its full detail text, so chosenNumber and
            // showDetails read column 0 without going back to the history.
            item->setData(Qt::UserRole, e.number);
            item->setData(Qt::UserRole + 1,
                          entryTitle(e) + QLatin1Char('\n') + entryDetails(e).join(QLatin1Char('\n')));
            grdHistoria->setItem(i, c, item);
        }
    }
    grdHistoria->resizeColumnsToContents();
    // The newest entry is the one a restore usually wants.
    if (!history.isEmpty()) grdHistoria->selectRow(int(history.size()) - 1);
    // An empty history leaves nothing to restore.
    btnPrzywroc->setEnabled(!history.isEmpty());
    showDetails();
}

int TfrmExportHistory::chosenNumber() const {
    const int row = grdHistoria->currentRow();
    const QTableWidgetItem* item = row >= 0 ? grdHistoria->item(row, 0) : nullptr;
    // Returns 0 when no row is current, and btnPrzywrocClick stops on that.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfrmExportHistory::showDetails() {
    const int row = grdHistoria->currentRow();
    const QTableWidgetItem* item = row >= 0 ? grdHistoria->item(row, 0) : nullptr;
    memSzczegoly->setPlainText(item ? item->data(Qt::UserRole + 1).toString() : QString());
}

void TfrmExportHistory::btnPrzywrocClick() {
    const int number = chosenNumber();
    if (number <= 0) return;
    try {
        ExportRestore restore(m_dm);
        const QString refusal = restore.check(number);
        // A non-empty refusal is shown as a plain message, and nothing is changed.
        if (!refusal.isEmpty()) {
            m_dm.ui().showMessage(refusal);
            return;
        }
        // The same login and right as the export, once per run.
        ExportState& s = exportState(m_stateOwner);
        if (!s.ExportUserAdmitted) {
            m_dm.ui().showInfo(texts::kLoginRequired);
            if (!ShowLoginDialog(m_stateOwner, m_dm)) return;
            s.ExportUserAdmitted = true;
            // The admitted name is read from the login dialog before that dialog is released.
            s.admittedUser = s.loginDialog->edtLogin->text();
            ReleaseLoginDialog(m_stateOwner, m_dm);
        }
        QStringList planned = restore.plannedChanges();
        // For example, 40 planned lines become the first 25 followed by "... i 15 dalszych
        // wierszy".
        if (planned.size() > 25) {
            const qsizetype more = planned.size() - 25;
            planned = planned.mid(0, 25);
            planned << QStringLiteral("... i %1 dalszych wierszy").arg(more);
        }
        const auto answer = QMessageBox::question(this, kCaption,
                                                  QStringLiteral("Przywrócić sprawozdania sprzed pozycji nr %1?\n\n%2")
                                                      .arg(number)
                                                      .arg(planned.join(QLatin1Char('\n'))),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        restore.run(s.admittedUser);
        // A failure to record the restore is shown as an error, but the success message still
        // follows.
        if (!restore.recordError().isEmpty()) m_dm.ui().showError(restore.recordError());
        m_dm.ui().showInfo(QStringLiteral("Pozycja nr %1 została przywrócona. Przywrócenie zapisano jako pozycję nr "
                                          "%2; można je cofnąć tak samo.")
                               .arg(number)
                               .arg(restore.restoreNumber()));
    } catch (const RestoreRefused& e) {
        m_dm.ui().showMessage(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
    reload();
}

void ShowExportHistoryDialog(QWidget* parent, TdtmWertalMain& dm) {
    // The dialog lives on the stack, and exec blocks until it is closed.
    TfrmExportHistory dialog(dm, parent);
    dialog.exec();
}

}  // namespace wertal::exporting
