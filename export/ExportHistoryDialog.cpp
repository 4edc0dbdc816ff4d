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

#include "data/Connection.h"
#include "domain/BudgetTerms.h"
#include "session/ReportingSide.h"
#include "export/ExportFlow.h"
#include "export/ExportRecords.h"
#include "export/ExportRestore.h"
#include "export/HistoryLog.h"
#include "export/HistoryTexts.h"
#include "export/ReportingUsers.h"
#include "export/LoginDialog.h"

namespace wertal::exporting {

namespace {

const QString kCaption = QStringLiteral("Historia eksportu");
constexpr int kReportsColumn = 6;

QString stateText(const HistoryEntry& e) {
    if (e.state == EntryState::NotApplied) return QStringLiteral("niezapisana");
    if (e.state == EntryState::Pending) return QStringLiteral("w toku");
    if (!e.problem.isEmpty()) return QStringLiteral("nieprawidłowy wpis");
    if (e.restoredBy) return QStringLiteral("przywrócona (nr %1)").arg(e.restoredBy);
    if (!e.newFormat) return QStringLiteral("bez kopii stanu po zapisie");
    if (!e.copyExists) return QStringLiteral("kopia usunięta");
    return QStringLiteral("można przywrócić");
}

// The history's year ("24") in full, as the welcome page shows it.
QString yearText(const QString& rok) {
    const int full = fullYear(rok);
    return full > 0 ? QString::number(full) : rok;
}

// The period's Polish name ("Październik", "kwart. 3"); the code itself when it has none.
QString periodNameText(const QString& okres) {
    const QString name = periodName(okres);
    return name.isEmpty() ? okres : name;
}

QString polishDateTime(const QDateTime& when) {
    return when.isValid() ? QLocale(QLocale::Polish).toString(when, QStringLiteral("d.MM.yyyy HH:mm")) : QString();
}

// How the list names a report: its kind's name, and its unit's name by budgetary units.
QString reportText(const ReportSummary& r, const QHash<int, QString>& unitNames) {
    QString s = r.name.isEmpty() ? r.table : r.name;
    if (r.idJb) s += QStringLiteral(" – ") + unitNames.value(r.idJb, QStringLiteral("jednostka %1").arg(r.idJb));
    return s;
}

// The chosen entry in full, in the words of the list: its title, a line per report with its
// unit's name, then what the history says of its copy and its state.
QString entryInWords(const HistoryEntry& e, const QHash<int, QString>& unitNames) {
    QString method;
    if (e.method == Method::ByJst) method = QStringLiteral(", według JST");
    if (e.method == Method::ByUnits) method = QStringLiteral(", według jednostek budżetowych");
    const QString kind = e.kind == EntryKind::Restore ? QStringLiteral("przywrócenie pozycji nr %1").arg(e.restores)
                                                      : QStringLiteral("eksport");
    QStringList lines;
    lines << QStringLiteral("Nr %1: %2, %3, użytkownik %4, rok %5, okres %6%7")
                 .arg(e.number)
                 .arg(kind, polishDateTime(e.when), e.user, yearText(e.rok), periodNameText(e.okres), method);
    const QLocale pl(QLocale::Polish);
    QStringList reportLabels;
    for (const ReportSummary& r : e.reports) {
        reportLabels << reportLabel(r.table, r.idSpraw, r.idJb);
        const bool restore = e.kind == EntryKind::Restore;
        lines << QStringLiteral("%1: %2 %3, %4 %5, %6 %7")
                     .arg(reportText(r, unitNames),
                          restore ? QStringLiteral("dopisane z powrotem") : QStringLiteral("dopisane"),
                          pl.toString(r.inserted),
                          restore ? QStringLiteral("przywrócone") : QStringLiteral("ustawione na plan"),
                          pl.toString(r.setToPlan), restore ? QStringLiteral("usunięte") : QStringLiteral("wyzerowane"),
                          pl.toString(r.setToZero));
        if (r.versionReset)
            lines.last() +=
                restore ? QStringLiteral(", wersja przywrócona") : QStringLiteral(", wersja ustawiona na 0");
    }
    // The rest (the copy, an entry not applied or pending, a problem) as the history tells it.
    for (const QString& line : entryDetails(e)) {
        bool aReport = false;
        for (const QString& label : reportLabels) aReport = aReport || line.startsWith(label);
        if (!aReport) lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

ExportHistoryDialog::ExportHistoryDialog(ReportingSide& dm, ExportFlow& flow, QWidget* parent,
                                         ProgressFactory makeProgress)
    : QDialog(parent), m_dm(dm), m_flow(flow), m_makeProgress(std::move(makeProgress)) {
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
    historyTable->setWordWrap(false);
    historyTable->setTextElideMode(Qt::ElideRight);
    // Every column but the reports' as wide as its texts; the reports' list takes what is left
    // and is cut short (the whole list is in the details below and in the cell's tip).
    historyTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    historyTable->horizontalHeader()->setSectionResizeMode(kReportsColumn, QHeaderView::Stretch);
    historyTable->horizontalHeader()->setStretchLastSection(false);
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
    // Enter is the dialog's OK, "Zamknij"; a restore is never a key's accident.
    restoreButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);
    closeButton->setDefault(true);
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
    QHash<QString, QHash<int, QString>> unitNamesOf;  // per "rok|okres"
    for (int i = 0; i < history.size(); ++i) {
        const HistoryEntry& e = history[i];
        const QString period = e.rok + QLatin1Char('|') + e.okres;
        if (!unitNamesOf.contains(period)) unitNamesOf.insert(period, unitNames(e.rok, e.okres));
        QStringList reports;
        for (const ReportSummary& r : e.reports) reports << reportText(r, unitNamesOf.value(period));
        const QString kind =
            e.kind == EntryKind::Restore ? QStringLiteral("przywrócenie nr %1").arg(e.restores) : kindText(e.kind);
        const QStringList cells = {QString::number(e.number),
                                   polishDateTime(e.when),
                                   kind,
                                   e.user,
                                   yearText(e.rok),
                                   periodNameText(e.okres),
                                   reports.join(QStringLiteral("; ")),
                                   stateText(e)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == kReportsColumn) item->setToolTip(reports.join(QLatin1Char('\n')));
            item->setData(Qt::UserRole, e.number);
            item->setData(Qt::UserRole + 1, entryInWords(e, unitNamesOf.value(period)));
            historyTable->setItem(i, c, item);
        }
    }
    // The newest entry is the one a restore usually wants.
    if (!history.isEmpty()) historyTable->selectRow(int(history.size()) - 1);
    restoreButton->setEnabled(!history.isEmpty());
    showDetails();
}

QHash<int, QString> ExportHistoryDialog::unitNames(const QString& rok, const QString& okres) const {
    // The reporting units of the entry's period by their names; without them (the table is
    // not there, the database not reached) the list names a unit by its number.
    QHash<int, QString> names;
    if (!m_dm.reporting() || rok.isEmpty() || okres.isEmpty()) return names;
    try {
        m_dm.reporting()->forEachRow(QStringLiteral("SELECT ID_JB, NAZWA FROM JBOBS WHERE ROK=? AND OKRES=?"),
                                     {rok, okres}, [&](const QVector<data::ColumnInfo>&, QVector<QVariant>& row) {
                                         names.insert(row[0].toInt(), row[1].toString().trimmed());
                                     });
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

std::unique_ptr<ProgressSink> ExportHistoryDialog::busy(const QString& label) {
    if (!m_makeProgress) return nullptr;
    // Reads and the restore before its first write may be stopped; the restore says when it
    // no longer may.
    std::unique_ptr<ProgressSink> sink = m_makeProgress(this, label, true);
    if (sink) sink->showNow();
    return sink;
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
        QString refusal;
        {
            const auto sink = busy(QStringLiteral("Sprawdzanie kopii i sprawozdań..."));
            restore.reportTo(sink.get());
            refusal = restore.check(number);
            restore.reportTo(nullptr);  // the sink goes with this block
        }
        if (!refusal.isEmpty()) {
            m_dm.ui().showMessage(refusal);
            return;
        }
        // The same login and right as the export, once per run.
        if (!m_flow.admitUser(parentWidget(), m_dm, texts::kRestoreLoginRequired)) return;
        QStringList planned;
        {
            const auto sink = busy(QStringLiteral("Sprawdzanie kopii i sprawozdań..."));
            restore.reportTo(sink.get());
            planned = restore.plannedChanges();
            restore.reportTo(nullptr);  // the sink goes with this block
        }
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
        {
            const auto sink = busy(QStringLiteral("Przywracanie sprawozdań..."));
            restore.reportTo(sink.get());
            restore.run(m_flow.session().admittedUser());
            restore.reportTo(nullptr);  // the sink goes with this block
        }
        // The comparison page's line about the last export no longer tells how the reports stand.
        m_flow.session().lastExportSummary.clear();
        if (!restore.recordError().isEmpty()) m_dm.ui().showError(restore.recordError());
        m_dm.ui().showInfo(QStringLiteral("Pozycja nr %1 została przywrócona. Przywrócenie zapisano jako pozycję nr "
                                          "%2; można je cofnąć tak samo.")
                               .arg(number)
                               .arg(restore.restoreNumber()));
    } catch (const OperationCancelled&) {
        // "Anuluj" before the first write: nothing was written, the list shows how things stand.
    } catch (const RestoreRefused& e) {
        m_dm.ui().showMessage(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        m_dm.ui().showError(QString::fromUtf8(e.what()));
    }
    reload();
}

void showExportHistory(QWidget* parent, ReportingSide& dm, ExportFlow& flow, const ProgressFactory& makeProgress) {
    ExportHistoryDialog dialog(dm, flow, parent, makeProgress);
    dialog.exec();
}

}  // namespace wertal::exporting
