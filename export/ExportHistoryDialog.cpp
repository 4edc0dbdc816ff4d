#include "export/ExportHistoryDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "session/CheckData.h"
#include "export/ExportFlow.h"
#include "export/ExportRecords.h"
#include "export/ExportRestore.h"
#include "export/ReportingUsers.h"
#include "export/LoginDialog.h"

namespace wertal::exporting {

namespace {

const QString kCaption = QStringLiteral("Historia eksportu");

QString stateText(const HistoryEntry& e) {
    if (e.state == EntryState::NotApplied) return QStringLiteral("niezapisana");
    if (e.state == EntryState::Pending) return QStringLiteral("w toku");
    if (!e.problem.isEmpty()) return QStringLiteral("nieprawidłowy wpis");
    if (e.restoredBy) return QStringLiteral("przywrócona (nr %1)").arg(e.restoredBy);
    if (!e.newFormat) return QStringLiteral("bez kopii stanu po zapisie");
    if (!e.copyExists) return QStringLiteral("kopia usunięta");
    return QStringLiteral("można przywrócić");
}

}  // namespace

ExportHistoryDialog::ExportHistoryDialog(CheckData& dm, ExportFlow& flow, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_flow(flow) {
    setObjectName(QStringLiteral("exportHistoryDialog"));
    setWindowTitle(kCaption);
    resize(820, 480);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Zapisy planu w sprawozdaniach, od najstarszego. Wybierz pozycję i naciśnij "
                                  "\"Przywróć\", aby przywrócić sprawozdania sprzed niej."),
                   this));
    historyTable = new QTableWidget(0, 8, this);
    historyTable->setObjectName(QStringLiteral("historyTable"));
    historyTable->setHorizontalHeaderLabels(
        {QStringLiteral("Nr"), QStringLiteral("Data i czas"), QStringLiteral("Rodzaj"), QStringLiteral("Użytkownik"),
         QStringLiteral("Rok"), QStringLiteral("Okres"), QStringLiteral("Sprawozdania"), QStringLiteral("Stan")});
    historyTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    historyTable->setSelectionMode(QAbstractItemView::SingleSelection);
    historyTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    historyTable->verticalHeader()->hide();
    historyTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(historyTable, 3);
    detailsText = new QPlainTextEdit(this);
    detailsText->setObjectName(QStringLiteral("detailsText"));
    detailsText->setReadOnly(true);
    layout->addWidget(detailsText, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    restoreButton = new QPushButton(QStringLiteral("Przywróć"), this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    closeButton = new QPushButton(QStringLiteral("Zamknij"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(restoreButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(restoreButton, &QPushButton::clicked, this, &ExportHistoryDialog::restoreSelected);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(historyTable, &QTableWidget::itemSelectionChanged, this, &ExportHistoryDialog::showDetails);
    reload();
}

void ExportHistoryDialog::reload() {
    QVector<HistoryEntry> history;
    try {
        // What runs that ended early left is settled first, so that the list tells what holds.
        const QStringList settled = settleHistory(m_dm);
        if (!settled.isEmpty()) m_dm.ui().showInfo(settled.join(QLatin1Char('\n')));
        history = readHistory(exportRecordsDir(m_dm));
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
    historyTable->setRowCount(int(history.size()));
    for (int i = 0; i < history.size(); ++i) {
        const HistoryEntry& e = history[i];
        QStringList reports;
        for (const ReportSummary& r : e.reports) reports << reportLabel(r.table, r.idSpraw, r.idJb);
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
            item->setData(Qt::UserRole, e.number);
            item->setData(Qt::UserRole + 1,
                          entryTitle(e) + QLatin1Char('\n') + entryDetails(e).join(QLatin1Char('\n')));
            historyTable->setItem(i, c, item);
        }
    }
    historyTable->resizeColumnsToContents();
    // The newest entry is the one a restore usually wants.
    if (!history.isEmpty()) historyTable->selectRow(int(history.size()) - 1);
    restoreButton->setEnabled(!history.isEmpty());
    showDetails();
}

int ExportHistoryDialog::chosenNumber() const {
    const int row = historyTable->currentRow();
    const QTableWidgetItem* item = row >= 0 ? historyTable->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void ExportHistoryDialog::showDetails() {
    const int row = historyTable->currentRow();
    const QTableWidgetItem* item = row >= 0 ? historyTable->item(row, 0) : nullptr;
    detailsText->setPlainText(item ? item->data(Qt::UserRole + 1).toString() : QString());
}

void ExportHistoryDialog::restoreSelected() {
    const int number = chosenNumber();
    if (number <= 0) return;
    try {
        ExportRestore restore(m_dm);
        const QString refusal = restore.check(number);
        if (!refusal.isEmpty()) {
            m_dm.ui().showMessage(refusal);
            return;
        }
        // The same login and right as the export, once per run.
        if (!m_flow.admitUser(parentWidget(), m_dm, texts::kRestoreLoginRequired)) return;
        QStringList planned = restore.plannedChanges();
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
        restore.run(m_flow.session().admittedUser());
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

void showExportHistory(QWidget* parent, CheckData& dm, ExportFlow& flow) {
    ExportHistoryDialog dialog(dm, flow, parent);
    dialog.exec();
}

}  // namespace wertal::exporting
