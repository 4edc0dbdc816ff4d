/*
 * Checks whether a logged export or restore can be taken back, then puts the reports back as they
 * stood before it. check() reads the log and refuses entries that never reached the reports, are
 * still pending, are damaged, were already restored, or were followed by a change to the same
 * reports that still stands. It then runs checkCopy, checkApproval and checkUnchanged in that
 * order; a pass leaves m_store, m_record and m_tableColumns loaded and m_checked set, and run()
 * needs all of them. run() makes the restore's own history entry with the rows swapped, lists it
 * as pending, and lets the connection swap table files or call restoreRows inside a transaction.
 * It then completes the entry, while m_progress, when set, gets steps and stop requests through
 * reached().
 */
#include "export/ExportRestore.h"
#include "data/TableNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <stdexcept>
#include <utility>

#include "config/Interruption.h"
#include "data/FieldNames.h"
#include "domain/BudgetTerms.h"
#include "export/ExportEngine.h"
#include "export/ExportHistory.h"
#include "export/ExportRecords.h"
#include "export/HistoryHashing.h"
#include "export/HistoryLog.h"
#include "export/HistoryStore.h"
#include "export/HistoryTexts.h"
#include "export/HistoryValues.h"
#include "export/ReportingUsers.h"
#include "platform/LinkSafeFiles.h"
#include "session/ReportingSide.h"

namespace wertal::exporting {

namespace {
// What the watching dialog says once the restore has begun to write and cannot be stopped.
const QString kSwapping = QStringLiteral("Podmienianie plików tabel sprawozdań...");
// Shown through forbidCancel once a file-based restore has listed its entry as pending and begins
// swapping files.
const QString kSwapNotStoppable =
    QStringLiteral("Pliki tabel są już podmieniane: tego kroku przywracania nie można przerwać.");
// Set in restoreRows just before the pending listing and the commit, when a stop can no longer be
// honoured.
const QString kCommitting = QStringLiteral("Zatwierdzanie przywrócenia...");
const QString kCommitNotStoppable =
    QStringLiteral("Zmiany są już zatwierdzane: tego kroku przywracania nie można przerwać.");
}  // namespace

namespace {

// One report is identified by its table, report id and unit id; the counts it carries play no part
// in the comparison.
bool sameReport(const ReportSummary& a, const ReportSummary& b) {
    return a.table == b.table && a.idSpraw == b.idSpraw && a.idJb == b.idJb;
}

// True when any report of one entry is also a report of the other; a pair of nested loops over
// both lists.
bool shareReports(const HistoryEntry& a, const HistoryEntry& b) {
    for (const ReportSummary& x : a.reports)
        for (const ReportSummary& y : b.reports)
            if (sameReport(x, y)) return true;
    return false;
}

// Rows of these four tables are named by their position in refusals and planned changes; a row of
// any other table is named as the header.
bool isReportTable(const QString& t) {
    return t == QLatin1String("D2") || t == QLatin1String("W2") || t == QLatin1String("JBD2") ||
           t == QLatin1String("JBW2");
}

// Case-insensitive index of a column in the group's list; -1 when the group has no such column.
int columnOf(const RowGroup& g, const QString& name) {
    for (int i = 0; i < g.columns.size(); ++i)
        if (g.columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A column named in SQL: quoted unless a plain name.
QString columnReference(const QString& name) {
    // Compiled once. A plain name such as R1 is used as it is; a name like A"B becomes "A""B",
    // quoted with its inner quote doubled.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch()) return name;
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

}  // namespace

// The records directory is fixed at construction; exportRecordsDir throws when the data directory
// has no parent.
ExportRestore::ExportRestore(ReportingSide& dm) : m_dm(dm), m_recordsDir(exportRecordsDir(dm)) {}

ExportRestore::~ExportRestore() = default;

// Clears the previous pass and the open record first, so a refusal never leaves a restore ready to
// run. Returns an empty string when the entry may be restored, else the text telling why not.
QString ExportRestore::check(int number) {
    m_checked = false;
    m_store.reset();
    QVector<HistoryEntry> history;
    try {
        // A log that cannot be read becomes a refusal instead of an exception.
        history = readHistory(m_recordsDir);
    } catch (const std::exception& e) {
        return QStringLiteral("%1 Nic nie zapisano.").arg(QString::fromUtf8(e.what()));
    }
    // Returns a pointer into the local history; the entry found is copied into m_entry because
    // history is filtered further down.
    const auto entryNumbered = [&](int n) -> const HistoryEntry* {
        for (const HistoryEntry& e : history)
            if (e.number == n) return &e;
        return nullptr;
    };
    const HistoryEntry* found = entryNumbered(number);
    if (!found) return QStringLiteral("W historii eksportu nie ma pozycji nr %1.").arg(number);
    m_entry = *found;
    if (m_entry.state == EntryState::NotApplied)
        return QStringLiteral(
                   "Pozycja nr %1 nie weszła do sprawozdań: przerwano ją przed zatwierdzeniem zmian, więc nie ma czego "
                   "przywracać.")
            .arg(number);
    if (m_entry.state == EntryState::Pending)
        return QStringLiteral(
                   "Pozycja nr %1 jest jeszcze w toku (zapisuje ją inny proces) albo nie dało się sprawdzić, czy "
                   "weszła do sprawozdań. Spróbuj ponownie, gdy tamten zapis się skończy. Nic nie zapisano.")
            .arg(number);
    if (!m_entry.problem.isEmpty())
        return QStringLiteral(
                   "Pozycja nr %1: wpis w dzienniku %2 jest nieprawidłowy (%3), więc nie można jej przywrócić. Nic "
                   "nie zapisano.")
            .arg(number)
            .arg(QDir::toNativeSeparators(QDir(m_recordsDir).filePath(kLogName)), m_entry.problem);
    // Follows restoredBy links from the entry to the newest restore. For example, entry 5 restored
    // by 7, and 7 restored by 9, gives the chain [7, 9]: two restores mean the changes of 5 stand
    // again, and restoring 9 takes them back. A chain of [7] means 5 is taken back and restoring 7
    // would apply it again. The contains test stops a link loop.
    if (m_entry.restoredBy) {
        // The restores that followed, to the newest: that one is what stands now.
        QVector<int> chain;
        for (const HistoryEntry* at = entryNumbered(m_entry.restoredBy); at && !chain.contains(at->number);
             at = at->restoredBy ? entryNumbered(at->restoredBy) : nullptr)
            chain << at->number;
        // The chain is empty when restoredBy names no entry in the log; the restore number is then
        // the one named.
        const int newest = chain.isEmpty() ? m_entry.restoredBy : chain.last();
        if (chain.size() % 2 == 0 && !chain.isEmpty())
            return QStringLiteral(
                       "Pozycja nr %1 została przywrócona (pozycja nr %2), a potem zapisana ponownie (pozycja nr %3), "
                       "więc jej zmiany znów są w sprawozdaniach. Aby je cofnąć, przywróć pozycję nr %3.")
                .arg(number)
                .arg(m_entry.restoredBy)
                .arg(newest);
        return QStringLiteral(
                   "Pozycja nr %1 została już przywrócona (pozycja nr %2). Aby ją zapisać ponownie, przywróć pozycję "
                   "nr %3.")
            .arg(number)
            .arg(m_entry.restoredBy)
            .arg(newest);
    }

    // Every entry stands for one export applied (+1) or taken back (-1): a later entry stops
    // this one while what it did to the same reports is still in force. An entry that never
    // reached the reports stands for nothing.
    history.removeIf([](const HistoryEntry& e) { return e.state == EntryState::NotApplied; });
    // Walks the log in order. base is the first entry of a restore chain, sign alternates along
    // it, and net sums it. Export 3 gives base 3, sign +1, net[3]=1; restore 4 of 3 gives sign -1,
    // net[3]=0; restore 6 of 4 gives sign +1, net[3]=1 again. A positive net means what the
    // chain's export did is in force now.
    QHash<int, int> base, sign, net;
    for (const HistoryEntry& e : history) {
        base[e.number] = e.kind == EntryKind::Restore && base.contains(e.restores) ? base[e.restores] : e.number;
        sign[e.number] = e.kind == EntryKind::Restore && sign.contains(e.restores) ? -sign[e.restores] : 1;
        net[base[e.number]] += sign[e.number];
    }
    const HistoryEntry* newest = nullptr;
    for (const HistoryEntry& m : history) {
        // A later entry blocks this one when it shares a report, is not restored itself, belongs
        // to another chain and its chain is still in force; the newest such entry is named.
        if (m.number <= number || m.restoredBy || !shareReports(m, m_entry)) continue;
        if (base[m.number] == base[number] || net[base[m.number]] <= 0) continue;
        if (!newest || m.number > newest->number) newest = &m;
    }
    if (newest) {
        QStringList reports;
        for (const ReportSummary& r : newest->reports) reports << reportLabel(r.table, r.idSpraw, r.idJb);
        return QStringLiteral(
                   "Po pozycji nr %1 te same sprawozdania zmieniła pozycja nr %2 (%3), która nie została przywrócona. "
                   "Najpierw przywróć pozycję nr %2.")
            .arg(number)
            .arg(newest->number)
            .arg(reports.join(QStringLiteral(", ")));
    }
    // The first refusal wins; checkApproval and checkUnchanged read m_record and m_store, which
    // only a passing checkCopy opens.
    QString refusal = checkCopy();
    if (refusal.isEmpty()) refusal = checkApproval();
    if (refusal.isEmpty()) refusal = checkUnchanged();
    if (!refusal.isEmpty()) return refusal;
    m_checked = true;
    return {};
}

// Verifies the entry's copy folder and opens its record into m_store and m_record; it also fills
// m_tableColumns with each touched table's columns as the database lists them.
QString ExportRestore::checkCopy() {
    const int n = m_entry.number;
    if (!m_entry.newFormat)
        return QStringLiteral(
                   "Pozycja nr %1 została zapisana, zanim Wertal zaczął prowadzić historię eksportu: jej kopia nie "
                   "zawiera stanu "
                   "sprawozdań po eksporcie, więc nie można jej przywrócić.")
            .arg(n);
    if (!m_entry.copyExists)
        return QStringLiteral(
                   "Kopia pozycji nr %1 nie istnieje (%2): została usunięta jako starsza niż zachowywane kopie "
                   "(ustawienie "
                   "KeepExportCopies) albo przeniesiona. Nie można jej przywrócić.")
            .arg(n)
            .arg(QDir::toNativeSeparators(m_entry.copyDir));
    const QString damaged = QStringLiteral(
        "Kopia pozycji nr %1 jest uszkodzona lub zmieniona (%2): nie można jej przywrócić. Nic nie zapisano.");
    const QDir copy(m_entry.copyDir);
    const auto file = [&](const QString& name) { return QDir::toNativeSeparators(copy.filePath(name)); };
    // Refuses a copy path that is a link, a device or anything other than a plain directory.
    if (platform::nameKind(m_entry.copyDir) != platform::NameKind::Directory)
        return damaged.arg(n).arg(QStringLiteral("%1 nie jest zwykłym katalogiem").arg(file(QString())));
    // The record as it was completed: the log keeps its SHA-256 (entries logged before that
    // have none to check against).
    const QString recordFile = ChangeStore::recordPath(m_entry.copyDir);
    const QString recordName = QFileInfo(recordFile).fileName();
    // Entries logged without a digest skip this comparison; the remaining checks still apply to
    // them.
    if (!m_entry.manifestDigest.isEmpty() && historyFileHash(recordFile) != m_entry.manifestDigest)
        return damaged.arg(n).arg(QStringLiteral("plik %1 różni się od zapisanego w dzienniku").arg(file(recordName)));
    try {
        m_store = ChangeStore::open(m_entry.copyDir);
        m_record = m_store->record();
    } catch (const std::exception& e) {
        m_store.reset();
        return damaged.arg(n).arg(QString::fromUtf8(e.what()));
    }
    const QString manifestFile = QStringLiteral("plik %1: ").arg(file(recordName));
    // A record carrying another entry's number would put back another entry's rows.
    if (m_record.number != n)
        return damaged.arg(n).arg(manifestFile + QStringLiteral("należy do pozycji nr %1").arg(m_record.number));
    if (!m_record.complete)
        return damaged.arg(n).arg(manifestFile + QStringLiteral("brak stanu sprawozdań po zapisie"));
    // A copy made from a database of the other kind (files or server) cannot be put back into this
    // one.
    if (m_record.database != copiedDatabase(*m_dm.reporting()))
        return damaged.arg(n).arg(manifestFile + QStringLiteral("kopia pochodzi z bazy innego rodzaju"));
    // The record names the reports the log names, and nothing else.
    QStringList logged, recorded;
    // Both label lists are sorted so order does not matter; a report listed twice on one side only
    // still differs. The unit id of the whole record must match as well.
    for (const ReportSummary& r : m_entry.reports) logged << reportLabel(r.table, r.idSpraw, r.idJb);
    for (const ReportSummary& r : m_record.reports) recorded << reportLabel(r.table, r.idSpraw, r.idJb);
    logged.sort();
    recorded.sort();
    if (logged != recorded || m_record.idJst != m_entry.idJst)
        return damaged.arg(n).arg(manifestFile + QStringLiteral("inne sprawozdania niż w dzienniku"));
    m_tableColumns.clear();
    for (int i = 0; i < m_record.groups.size(); ++i) {
        // May throw OperationCancelled when a stop was asked for; nothing has been written yet.
        reached(i, int(m_record.groups.size()));
        const RowGroup& g = m_record.groups[i];
        QString problem = groupShapeProblem(g);
        if (problem.isEmpty())
            problem = groupRowsProblem(g, m_store->keys(i), m_store->rows(i, RowSide::Before),
                                       m_store->rows(i, RowSide::After), m_record);
        if (problem.isEmpty()) {
            // The columns are the table's own, as the database lists them now, never the record's text.
            if (!m_tableColumns.contains(g.table)) {
                QStringList names;
                for (const data::ColumnInfo& c : m_dm.reporting()->forEachRow(
                         QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(m_dm.reporting()->tableReference(g.table)),
                         {}, [](const QVector<data::ColumnInfo>&, QVector<QVariant>&) {}))
                    names << c.name;
                m_tableColumns.insert(g.table, names);
            }
            const QStringList& own = m_tableColumns[g.table];
            bool same = own.size() == g.columns.size();
            // The columns must match in count, order and name, ignoring case, since restoreRows
            // writes values by position.
            for (int i = 0; same && i < own.size(); ++i) same = own[i].compare(g.columns[i], Qt::CaseInsensitive) == 0;
            if (!same) problem = QStringLiteral("kolumny tabeli %1 nie są takie jak w bazie").arg(g.table);
        }
        if (!problem.isEmpty()) return damaged.arg(n).arg(manifestFile + g.label + QStringLiteral(": ") + problem);
    }
    // On a file-based database every copied file must hash as the record says. A file the write
    // created has no earlier copy, so it cannot be put back and the entry is refused.
    if (m_dm.reporting()->keepsTablesInFiles()) {
        if (m_record.filesBefore.isEmpty()) return damaged.arg(n).arg(QStringLiteral("brak plików tabel"));
        const QHash<QString, QByteArray> copied = copiedFileHashes(m_entry.copyDir);
        for (auto it = m_record.filesBefore.constBegin(); it != m_record.filesBefore.constEnd(); ++it)
            if (copied.value(it.key()) != it.value())
                return damaged.arg(n).arg(QStringLiteral("plik %1").arg(file(it.key())));
        for (const QString& f : m_record.filesAfter.keys())
            if (!m_record.filesBefore.contains(f))
                return damaged.arg(n).arg(QStringLiteral("brak kopii pliku %1, który powstał przy zapisie").arg(f));
    } else {
        // The rows' text copy: checked against its SHA-256 where the manifest has it, else present.
        const QHash<QString, QByteArray> copied = rowCopyHashes(m_entry.copyDir);
        QHash<QString, QByteArray> expected = m_record.rowCopies;
        if (expected.isEmpty())
            for (const QString& t : touchedTables(m_record.reports)) expected.insert(t + QStringLiteral(".csv"), {});
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
            if (!copied.contains(it.key()))
                return damaged.arg(n).arg(QStringLiteral("brak pliku %1").arg(file(it.key())));
            if (!it.value().isEmpty() && copied.value(it.key()) != it.value())
                return damaged.arg(n).arg(QStringLiteral("plik %1").arg(file(it.key())));
        }
    }
    return {};
}

// Refuses when any of the entry's reports is now approved. The header table depends on whether the
// report has a unit id, and its first row's version and closing date give the status; a missing
// header is passed to reportTexts as not found.
QString ExportRestore::checkApproval() {
    for (const ReportSummary& r : m_record.reports) {
        const QString& header = table::reportHeaders(r.idJb != 0);
        const data::ResultSet rs =
            m_dm.reporting()->query(QStringLiteral("SELECT WERSJA, DATAZAK FROM %1 WHERE IDSPRAW=? AND ROK=?")
                                        .arg(m_dm.reporting()->tableReference(header)),
                                    {r.idSpraw, m_record.rok});
        const bool found = !rs.rows.isEmpty();
        const ReportHeaderTexts t =
            reportTexts(found, found ? rs.rows[0].value(0) : QVariant(), found ? rs.rows[0].value(1) : QVariant());
        if (t.statusSpraw == QLatin1String("Zatwierdzone"))
            return QStringLiteral(
                       "Sprawozdanie %1 zostało zatwierdzone po zapisie pozycji nr %2: nie można go zmienić, więc "
                       "pozycji nie "
                       "można przywrócić. Nic nie zapisano.")
                .arg(reportLabel(r.table, r.idSpraw, r.idJb))
                .arg(m_entry.number);
    }
    return {};
}

// Refuses when any recorded position differs from what the entry left; restoring over it would
// undo a later change.
QString ExportRestore::checkUnchanged() {
    // The groups are read a few dozen reports per statement; the refusal names the first changed
    // group in the record's order, at its first changed position, as a read group by group would.
    QVector<RowGroup> groups = m_record.groups;
    int firstChanged = -1;
    QString refusal;
    readNowOfGroups(groups, [&](int i, const PackedRows& now) {
        // Groups may arrive out of their order. Once group 5 is found changed, a later group 8 is
        // skipped, but group 2 still runs and, if changed, replaces the refusal, so the first
        // changed group is the one named.
        if (firstChanged >= 0 && firstChanged < i) return;
        const RowGroup& g = groups[i];
        const PackedRows left = m_store->rows(i, RowSide::After);
        for (const QString& k : m_store->keys(i)) {
            const auto a = now.constFind(k), b = left.constFind(k);
            // A key passes when it is absent both now and in what the entry left, or present in
            // both with equal packed text. A row that exists now but was left removed fails.
            if ((a == now.constEnd()) == (b == left.constEnd()) && (b == left.constEnd() || *a == *b)) continue;
            const QString what =
                isReportTable(g.table) ? QStringLiteral("pozycja %1").arg(positionText(k)) : QStringLiteral("nagłówek");
            firstChanged = i;
            refusal = QStringLiteral(
                          "Sprawozdanie %1 zmieniono po zapisie pozycji nr %2: %3 nie jest taka, jaką ten zapis "
                          "zostawił. Przywrócenie cofnęłoby tę zmianę, więc nie jest możliwe. Nic nie zapisano.")
                          .arg(g.label)
                          .arg(m_entry.number)
                          .arg(what);
            return;
        }
    });
    if (!refusal.isEmpty()) return refusal;
    {
        // Tables copied as files: any other change to them since the write would be undone too.
        QStringList tables;
        for (const QString& f : m_record.filesBefore.keys()) tables << QFileInfo(f).completeBaseName();
        QHash<QString, QByteArray> current = tableFileHashes(*m_dm.reporting(), tables);
        // The reporting program marks a table it holds open with a lock file beside it: that is
        // no change to the table, but the restore must wait for the program to close.
        const QString inUse = tableInUse(tables);
        // A lock file is reported before any hash comparison, as a wait rather than a change.
        if (!inUse.isEmpty()) return inUse;
        QStringList changed;
        // A table counts as changed when one of its files differs from the recorded after-hash, or
        // when a file exists now that the record never saw. Several files of one table collapse
        // into one name.
        for (const QString& f : m_record.filesAfter.keys())
            if (current.value(f) != m_record.filesAfter.value(f)) changed << QFileInfo(f).completeBaseName();
        for (const QString& f : current.keys())
            if (!m_record.filesAfter.contains(f)) changed << QFileInfo(f).completeBaseName();
        changed.removeDuplicates();
        if (!changed.isEmpty())
            return QStringLiteral(
                       "Tabela %1 zmieniła się po zapisie pozycji nr %2 poza pozycjami, które ten zapis zmienił (np. w "
                       "innym "
                       "sprawozdaniu lub okresie). Przywrócenie całej tabeli cofnęłoby tamte zmiany, więc nie jest "
                       "możliwe. "
                       "Nic nie zapisano.")
                .arg(changed.join(QStringLiteral(", ")))
                .arg(m_entry.number);
    }
    return {};
}

// Builds the refusal for a held table or directory; empty when reportingProgramLock finds no lock
// file.
QString ExportRestore::tableInUse(const QStringList& tables) const {
    const QString lock = reportingProgramLock(m_dm, tables);
    if (lock.isEmpty()) return {};
    const QString base = QFileInfo(lock).completeBaseName();
    const QString what = tables.contains(base, Qt::CaseInsensitive)
                             ? QStringLiteral("Tabela %1 jest teraz używana").arg(base)
                             : QStringLiteral("Katalog danych jest teraz używany");
    return QStringLiteral(
               "%1 przez program sprawozdawczy (Olmara/Pezlin): w katalogu danych jest jego plik blokady %2. Zamknij "
               "ten program i przywróć pozycję nr %3 ponownie. Nic nie zapisano.")
        .arg(what, lock)
        .arg(m_entry.number);
}

// Does nothing without a progress sink. The range is set only when i is 0, so every loop that
// reports steps must start from zero.
void ExportRestore::reached(int i, int n) const {
    if (!m_progress) return;
    // Every step before the first write may be stopped: nothing is left behind but the
    // restore's own copy, which goes with it.
    if (m_progress->cancelRequested()) throw OperationCancelled();
    if (i == 0) m_progress->setRange(n);
    m_progress->setValue(i);
}

// Reads the current rows of every group's keys and hands each group to `each`. With progress, each
// statement runs in runBlocking so the window paints, its cancel action stops the running
// statement, and stops are checked before and after.
void ExportRestore::readNowOfGroups(QVector<RowGroup>& groups,
                                    const std::function<void(int, const PackedRows&)>& each) const {
    data::Connection& db = *m_dm.reporting();
    const int n = int(groups.size());
    int done = 0;
    StatementRunner runStatement;
    if (m_progress) {
        // A few dozen reports' rows in one statement, which a watching window waits for while
        // it paints; a stop asked for meanwhile ends that statement.
        runStatement = [this, &db](const std::function<void()>& statement) {
            if (m_progress->cancelRequested()) throw OperationCancelled();
            m_progress->runBlocking(statement, [&db] { db.cancelRunning(); });
            if (m_progress->cancelRequested()) throw OperationCancelled();
        };
    }
    rowsNowOfGroups(
        db, groups, [&](int i) { return m_store->keys(i); },
        [&](int i, const PackedRows& now) {
            // Counts deliveries, not group indexes, so the bar climbs from 0 to n-1 whatever order
            // the groups come in.
            reached(done++, n);
            each(i, now);
        },
        runStatement);
}

// Describes each row in the restore's direction. A row only in after will be removed, a row only
// in before will be added back, and a row in both shows its changed columns as value now -> value
// restored. For example, R1 written as 10 over 7 reads R1 10 -> 7.
QStringList ExportRestore::plannedChanges() const {
    QStringList out;
    for (int i = 0; i < m_record.groups.size(); ++i) {
        reached(i, int(m_record.groups.size()));
        const RowGroup& g = m_record.groups[i];
        const PackedRows before = m_store->rows(i, RowSide::Before), after = m_store->rows(i, RowSide::After);
        QStringList lines;
        for (const QString& k : m_store->keys(i)) {
            const bool had = before.contains(k), has = after.contains(k);
            const QString pos =
                isReportTable(g.table) ? QStringLiteral("pozycja %1").arg(positionText(k)) : QStringLiteral("nagłówek");
            // -1 when the group has no R1 column; the line then shows no value.
            const int r1 = columnOf(g, field::R1);
            if (!had && has) {
                lines << QStringLiteral("  %1: usunięcie wiersza%2")
                             .arg(pos, r1 >= 0
                                           ? QStringLiteral(" (R1 %1)").arg(shownValue(unpackRow(after[k]).value(r1)))
                                           : QString());
            } else if (had && !has) {
                lines << QStringLiteral("  %1: dopisanie wiersza%2")
                             .arg(pos, r1 >= 0
                                           ? QStringLiteral(" (R1 %1)").arg(shownValue(unpackRow(before[k]).value(r1)))
                                           : QString());
            } else if (had && has && before[k] != after[k]) {
                const StoredRow was = unpackRow(before[k]), left = unpackRow(after[k]);
                QStringList cols;
                for (int c = 0; c < g.columns.size(); ++c)
                    if (was.value(c) != left.value(c))
                        cols << QStringLiteral("%1 %2 -> %3")
                                    .arg(g.columns[c], shownValue(left.value(c)), shownValue(was.value(c)));
                lines << QStringLiteral("  %1: %2").arg(pos, cols.join(QStringLiteral(", ")));
            }
        }
        if (lines.isEmpty()) continue;
        out << g.label + QLatin1Char(':');
        out += lines;
    }
    // A placeholder line so the list shown is never empty.
    if (out.isEmpty()) out << QStringLiteral("Żaden wiersz się nie zmieni.");
    return out;
}

// Refuses to run without a passing check, since the record and store it reads come from that
// check.
void ExportRestore::run(const QString& userName) {
    if (!m_checked) throw std::logic_error("restore without a passing check");
    m_recordError.clear();
    // The restore's own copy first, as the export makes one: without it nothing is written.
    HistoryEntryInMaking entry(m_dm);
    // Without rows the copy is recorded as a restore. It throws before anything is written, and
    // the entry's destructor removes a folder that was never logged.
    entry.makeCopy(m_record.reports);
    m_restoreCopy = entry.copyDir();
    ChangeRecord r;
    r.number = entry.number();
    r.kind = EntryKind::Restore;
    r.restores = m_record.number;
    r.database = m_record.database;
    r.when = QDateTime::currentDateTime().toString(Qt::ISODate);
    r.systemUser = systemUserName();
    r.user = userName;
    r.idJst = m_record.idJst;
    r.rok = m_record.rok;
    r.okres = m_record.okres;
    r.method = m_record.method;
    r.groups = m_record.groups;
    r.reports = m_record.reports;
    // The counts are zeroed and counted afresh below with the restore's own meaning.
    for (ReportSummary& s : r.reports) s.inserted = s.setToPlan = s.setToZero = 0;
    // Hashes of the restore's own copied files; a copy of rows has none.
    r.filesBefore = copiedFileHashes(m_restoreCopy);  // none in a copy of rows
    r.rowCopies = rowCopyHashes(m_restoreCopy);
    // The restore's record, a group at a time: it leaves the entry's rows before, and finds the
    // rows as they stand now. Counts of what it does, per report: rows put back, values put
    // back, rows removed.
    ChangeStore& store = entry.store();
    // The restore's record swaps the entry's sides: what it will leave is the entry's before, and
    // what it finds is the rows now. A later restore of this restore can then put them back.
    store.transact([&] {
        readNowOfGroups(r.groups, [&](int i, const PackedRows& now) {
            const QStringList keys = m_store->keys(i);
            const PackedRows was = m_store->rows(i, RowSide::Before), left = m_store->rows(i, RowSide::After);
            store.putKeys(i, keys);
            store.putRows(i, RowSide::After, was);
            store.putRows(i, RowSide::Before, now);
            // Per key: a row the entry removed is put back (inserted), a row it added is removed
            // (setToZero), and a row it changed has its values put back (setToPlan).
            for (ReportSummary& s : r.reports) {
                // A group's counts go to the report whose label it carries.
                if (r.groups[i].label != reportLabel(s.table, s.idSpraw, s.idJb)) continue;
                for (const QString& k : keys) {
                    const bool had = was.contains(k), has = left.contains(k);
                    if (had && !has)
                        ++s.inserted;
                    else if (!had && has)
                        ++s.setToZero;
                    else if (had && has && was[k] != left[k])
                        ++s.setToPlan;
                }
            }
        });
        store.putRecord(r);
    });
    m_restoreNumber = r.number;
    // The rows the restore leaves are known already (the entry's rows before it): the restore is
    // listed as pending just before its commit, as an export is.
    const auto logPending = [&] { entry.logPending(r); };
    // The last moment a stop takes nothing back on Paradox: the entry is listed and the files
    // swapped next (a restore of rows checks again between its statements).
    if (interruptRequested()) throw ExportInterrupted(texts::kRestoreInterrupted);
    if (m_progress && m_progress->cancelRequested()) throw OperationCancelled();
    if (m_dm.reporting()->keepsTablesInFiles()) {
        // Checked again right before the entry is listed: the tables may have changed, or the
        // reporting program opened one, since the check (a refusal now takes no number).
        const QString changed = checkUnchanged();
        if (!changed.isEmpty()) throw RestoreRefused(changed.toStdString());
        // From the listing on the files are being swapped: the watcher is told, and "Anuluj" goes off.
        if (m_progress) {
            m_progress->setLabel(kSwapping);
            m_progress->forbidCancel(kSwapNotStoppable);
        }
        // Listed before the swap, so a run that ends mid-swap leaves a pending entry that
        // settleHistory can decide later.
        logPending();
    }
    // The connection gets the entry's copy, the file names to put back, their expected
    // after-hashes and a function that restores rows; which of them it uses is decided there.
    m_dm.reporting()->restoreCopy(m_entry.copyDir, m_record.filesBefore.keys(), m_record.filesAfter,
                                  [&] { restoreRows(logPending); });
    reachRecordStep(RecordStep::Committed);

    // Written and listed: an entry that cannot be completed now stays pending and is completed
    // from the tables at the next start.
    try {
        // The restore is already committed; a failure here only leaves the entry pending, and its
        // text is kept in m_recordError.
        entry.complete();
    } catch (const std::exception& e) {
        m_recordError = QStringLiteral(
                            "Przywrócenie zapisano, ale zapisu pozycji nr %1 w historii eksportu nie dokończono: %2. "
                            "Pozycja zostanie dokończona przy następnym uruchomieniu.")
                            .arg(r.number)
                            .arg(QString::fromUtf8(e.what()));
    }
    // A second run needs a new check, which reads the history that now includes this restore.
    m_checked = false;
}

// Needs a transaction of its own; one already open would mix its statements with another's.
void ExportRestore::restoreRows(const std::function<void()>& beforeCommit) {
    data::Connection& db = *m_dm.reporting();
    if (db.inTransaction())
        throw data::DatabaseError(
            QStringLiteral("Przywrócenie nie może rozpocząć transakcji: inna transakcja jest w toku"));
    db.startTransaction();
    try {
        // Checked again inside the transaction: what it reads is what the statements change.
        const QString changed = checkUnchanged();
        if (!changed.isEmpty()) throw RestoreRefused(changed.toStdString());
        for (int gi = 0; gi < m_record.groups.size(); ++gi) {
            reached(gi, int(m_record.groups.size()));
            const RowGroup& g = m_record.groups[gi];
            const QString table = db.tableReference(g.table);
            // Checked equal to the record's when the entry was checked; these are the table's own.
            QStringList columns;
            // Built from the table's names cached by checkCopy; a table missing from the cache
            // gives no columns and is refused below.
            for (const QString& c : m_tableColumns.value(g.table)) columns << columnReference(c);
            if (columns.size() != g.columns.size())
                throw RestoreRefused(
                    QStringLiteral("%1: kolumny tabeli zmieniły się; nic nie zapisano.").arg(g.label).toStdString());
            const PackedRows before = m_store->rows(gi, RowSide::Before), after = m_store->rows(gi, RowSide::After);
            for (const QString& k : m_store->keys(gi)) {
                if (interruptRequested()) throw ExportInterrupted(texts::kRestoreInterrupted);
                const bool had = before.contains(k), has = after.contains(k);
                // A key absent before and after the entry needs nothing.
                if (!had && !has) continue;
                const StoredRow was = had ? unpackRow(before[k]) : StoredRow();
                // The row that identifies the target: the after row, or the before row when the
                // entry removed it, so key columns always have values.
                const StoredRow row = has ? unpackRow(after[k]) : was;
                QStringList where;
                QVector<QVariant> whereParams;
                // The WHERE clause joins the group's fixed columns and values with the key columns
                // taken from that row.
                for (int i = 0; i < g.whereColumns.size(); ++i) {
                    where << columns[columnOf(g, g.whereColumns[i])] + QStringLiteral("=?");
                    whereParams << decodeValue(g.whereValues[i]);
                }
                for (const QString& c : g.keyColumns) {
                    where << columns[columnOf(g, c)] + QStringLiteral("=?");
                    whereParams << decodeValue(row[columnOf(g, c)]);
                }
                int changed = 0;
                // A row the entry added is deleted, a row it removed is inserted with every column
                // in the table's order, and a changed row has only its differing columns set back.
                if (!had) {
                    changed = db.execute(
                        QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.join(QStringLiteral(" AND "))),
                        whereParams);
                } else if (!has) {
                    QStringList marks;
                    QVector<QVariant> values;
                    for (const QString& v : was) {
                        marks << QStringLiteral("?");
                        values << decodeValue(v);
                    }
                    changed = db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                         values);
                } else {
                    QStringList sets;
                    QVector<QVariant> params;
                    for (int c = 0; c < g.columns.size(); ++c)
                        if (was.value(c) != row.value(c)) {
                            sets << columns[c] + QStringLiteral("=?");
                            params << decodeValue(was.value(c));
                        }
                    // A row whose sides differ only in packed form with equal values sends no
                    // statement and skips the count check.
                    if (sets.isEmpty()) continue;
                    changed =
                        db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                       .arg(table, sets.join(QLatin1Char(',')), where.join(QStringLiteral(" AND "))),
                                   params + whereParams);
                }
                // Each statement must touch exactly one row; any other count aborts and rolls back
                // everything.
                if (changed != 1)
                    throw data::DatabaseError(
                        QStringLiteral("%1: zmiana %2 objęła %3 wierszy zamiast jednego; nic nie zapisano.")
                            .arg(g.label, positionText(k))
                            .arg(changed));
            }
        }
        if (interruptRequested()) throw ExportInterrupted(texts::kRestoreInterrupted);
        if (m_progress) {
            if (m_progress->cancelRequested()) throw OperationCancelled();
            m_progress->setLabel(kCommitting);
            m_progress->forbidCancel(kCommitNotStoppable);
        }
        // Lists the entry as pending inside the transaction; if that fails, the catch below rolls
        // back and nothing is committed.
        beforeCommit();
        db.commit();
    } catch (...) {
        // A rollback error is swallowed so that the restore's original exception is the one
        // rethrown.
        if (db.inTransaction()) {
            try {
                db.rollback();
            } catch (const std::exception&) {
                // The restore's own error is the one the user needs to see.
            }
        }
        throw;
    }
}

}  // namespace wertal::exporting
