#include "export/ExportRecords.h"
#include "data/TableNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <filesystem>
#include <stdexcept>

#include "data/Connection.h"
#include "data/FieldNames.h"
#include "data/FileCopy.h"
#include "export/ExportHistory.h"
#include "export/HistoryHashing.h"
#include "export/HistoryLog.h"
#include "export/HistoryPaths.h"
#include "export/HistoryPruning.h"
#include "export/HistoryStore.h"
#include "platform/LinkSafeFiles.h"
#include "session/ReportingSide.h"

namespace wertal::exporting {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Creates a folder and its parents; says why when it cannot.
void makePath(const QString& path) {
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), ec);
    if (ec)
        fail(QStringLiteral("Nie można utworzyć katalogu kopii %1: %2")
                 .arg(QDir::toNativeSeparators(path), data::fileErrorReason(ec.value())));
}

std::function<void(RecordStep)>& stepHook() {
    static std::function<void(RecordStep)> hook;
    return hook;
}

}  // namespace

void setRecordStepHook(std::function<void(RecordStep)> hook) { stepHook() = std::move(hook); }

void reachRecordStep(RecordStep step) {
    if (stepHook()) stepHook()(step);
}

QString exportRecordsDir(const ReportingSide& dm) {
    QDir data(dm.reportingDataDir());
    if (!data.cdUp()) fail(QStringLiteral("Brak katalogu danych programu sprawozdawczego"));
    return data.absolutePath();
}

QVector<ReportSummary> changedReports(const QVector<ReportSummary>& reports) {
    QVector<ReportSummary> out;
    for (const ReportSummary& r : reports)
        if (r.inserted + r.setToPlan + r.setToZero > 0 || r.versionReset) out << r;
    return out;
}

QString reportingProgramLock(const ReportingSide& dm, const QStringList& tables) {
    if (!dm.reporting() || !dm.reporting()->keepsTablesInFiles() || tables.isEmpty()) return {};
    // The reporting program's engine marks a directory in use with PDOXUSRS.LCK or PARADOX.LCK
    // and a table in use with <TABLE>.LCK.
    const QDir data(dm.reportingDataDir());
    for (const QString& name : data.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.endsWith(QLatin1String(".LCK"), Qt::CaseInsensitive)) continue;
        const QString base = QFileInfo(name).completeBaseName();
        if (base.compare(QLatin1String("PDOXUSRS"), Qt::CaseInsensitive) == 0 ||
            base.compare(QLatin1String("PARADOX"), Qt::CaseInsensitive) == 0 ||
            tables.contains(base, Qt::CaseInsensitive))
            return name;
    }
    return {};
}

HistoryEntryInMaking::HistoryEntryInMaking(ReportingSide& dm) : m_dm(dm), m_recordsDir(exportRecordsDir(dm)) {}

HistoryEntryInMaking::~HistoryEntryInMaking() {
    // Closed first: an open file cannot be removed everywhere.
    m_store.reset();
    if (!m_dir.isEmpty() && !m_logged) QDir(m_dir).removeRecursively();
}

void HistoryEntryInMaking::makeCopy(const QVector<ReportSummary>& reports, const QVector<ExportedRow>* rows,
                                    const QString& user) {
    // A log that cannot be written is told before anything is, not after the commit.
    try {
        checkLogWritable(m_recordsDir);
    } catch (const std::exception& e) {
        fail(QStringLiteral("Nie można zapisać historii eksportu: %1. Nic nie zapisano.")
                 .arg(QString::fromUtf8(e.what())));
    }
    const QString copies = historyCopiesPath(m_recordsDir);
    switch (platform::nameKind(copies)) {
        case platform::NameKind::Directory:
            break;
        case platform::NameKind::Link:
        case platform::NameKind::Other:
            fail(QStringLiteral("Nie można utworzyć katalogu kopii %1: nie jest zwykłym katalogiem (jest dowiązaniem "
                                "lub urządzeniem); usuń go")
                     .arg(QDir::toNativeSeparators(copies)));
        default:
            makePath(copies);
    }
    {
        // One process at a time gives numbers and makes folders: no number is given twice, and
        // no one settling the history takes the new folder for a leftover before it is locked.
        platform::DirectoryLock numbering;
        if (numbering.take(copies, true) != platform::DirectoryLock::Outcome::Taken)
            fail(QStringLiteral("Nie można otworzyć katalogu kopii %1: %2")
                     .arg(QDir::toNativeSeparators(copies), numbering.errorText()));
        m_number = nextEntryNumber(m_recordsDir);
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // The entry's number in the name: a folder freed by pruning is never given to a later
        // entry, whose log line would then point at a copy of another.
        const QString base = QStringLiteral("%1-%2").arg(stamp).arg(m_number);
        QString name = base;
        for (int n = 2; platform::nameKind(QDir(copies).filePath(name)) != platform::NameKind::Missing; ++n)
            name = QStringLiteral("%1-%2").arg(base).arg(n);
        const QString dir = QDir(copies).filePath(name);
        if (!QDir().mkdir(dir)) makePath(dir);
        m_dir = dir;
        if (m_lock.take(dir, false) != platform::DirectoryLock::Outcome::Taken)
            fail(QStringLiteral("Nie można zablokować katalogu kopii %1").arg(QDir::toNativeSeparators(dir)));
        // The number is known from the folder at once: a folder left by a run that ended here is
        // recognised as a leftover.
        ChangeRecord stub;
        stub.number = m_number;
        stub.kind = rows ? EntryKind::Export : EntryKind::Restore;
        stub.database = copiedDatabase(*m_dm.reporting());
        m_store = ChangeStore::create(dir, stub);
    }
    QSet<int> ids;
    for (const ReportSummary& r : reports) ids.insert(r.idSpraw);
    QVector<QVariant> keys;
    for (int id : ids) keys << id;
    // Files whole where the database keeps a table in files of its own, else the rows of the
    // touched reports, which an export's record takes as the copy reads them: one read for both.
    if (rows) {
        ExportBeforeRecord before(m_dm, m_number, user, reports, *rows);
        m_dm.reporting()->copyTablesHandingRows(
            m_dir, touchedTables(reports), field::IDSPRAW, keys,
            [&](const QString& table, const QVector<data::ColumnInfo>& columns, const QVector<QVariant>& row) {
                before.takeCopiedRow(table, columns, row);
            });
        before.store(*m_store, m_dir);
    } else {
        m_dm.reporting()->copyTables(m_dir, touchedTables(reports), field::IDSPRAW, keys);
    }
    reachRecordStep(RecordStep::CopyMade);
}

void HistoryEntryInMaking::logExportPending(const QString& user, const QVector<ReportSummary>& reports) {
    // The commit would be refused: refused now, before the entry is listed and takes a number.
    const QStringList tables = touchedTables(reports);
    const QString lock = reportingProgramLock(m_dm, tables);
    if (!lock.isEmpty()) {
        const QString base = QFileInfo(lock).completeBaseName();
        throw data::DatabaseError(
            QStringLiteral("%1 przez program sprawozdawczy (Olmara/Pezlin): w katalogu danych jest jego plik blokady "
                           "%2. Zamknij ten program i spróbuj ponownie; nic nie zapisano.")
                .arg(tables.contains(base, Qt::CaseInsensitive) ? QStringLiteral("Tabela %1 jest używana").arg(base)
                                                                : QStringLiteral("Katalog danych jest używany"),
                     lock));
    }
    recordRowsAfter(*m_dm.reporting(), *m_store);
    reachRecordStep(RecordStep::RowsAfterRecorded);
    ChangeRecord r = m_store->record();
    r.when = QDateTime::currentDateTime().toString(Qt::ISODate);
    r.systemUser = systemUserName();
    r.user = user;
    r.reports = reports;
    logPending(r);
}

void HistoryEntryInMaking::logPending(const ChangeRecord& record) {
    QVector<LogLine> lines;
    for (const ReportSummary& s : record.reports) {
        ReportLogLine l;
        l.when = record.when;
        l.systemUser = record.systemUser;
        l.user = record.user;
        l.idJst = record.idJst;
        l.rok = record.rok;
        l.okres = record.okres;
        l.report = s;
        l.number = record.number;
        l.kind = record.kind;
        l.restores = record.restores;
        l.copyFolder = QFileInfo(m_dir).fileName();
        l.method = record.method;
        l.pending = true;
        lines << l;
    }
    try {
        appendLog(m_recordsDir, lines);
    } catch (const std::exception& e) {
        // Before the commit: the caller takes everything back.
        throw data::DatabaseError(QStringLiteral("Nie można zapisać pozycji nr %1 w historii eksportu: %2. Zmiany "
                                                 "wycofano, nic nie zapisano.")
                                      .arg(m_number)
                                      .arg(QString::fromUtf8(e.what())));
    }
    m_logged = true;
    reachRecordStep(RecordStep::LoggedAsPending);
}

void HistoryEntryInMaking::complete(const QStringList& ownerChanges) {
    const QByteArray digest = completeRecord(*m_dm.reporting(), *m_store);
    reachRecordStep(RecordStep::ManifestCompleted);
    // The owners changed, for the office's administrator, then the line that completes the entry.
    QVector<LogLine> lines;
    for (const QString& change : ownerChanges) lines << OwnerLogLine{m_number, change};
    lines << StateLogLine{m_number, true, QDateTime::currentDateTime().toString(Qt::ISODate), digest};
    appendLog(m_recordsDir, lines);
    reachRecordStep(RecordStep::LoggedAsApplied);
    m_store.reset();
    m_lock.release();
    pruneCopies(m_recordsDir, m_dm.settings().keepExportCopies());
}

namespace {

void logSettled(const QString& recordsDir, int number, bool applied, const QByteArray& digest = {}) {
    appendLog(recordsDir, {StateLogLine{number, applied, QDateTime::currentDateTime().toString(Qt::ISODate), digest}});
}

}  // namespace

QStringList settleHistory(ReportingSide& dm) {
    QStringList notes;
    const QString recordsDir = exportRecordsDir(dm);
    const QString copiesPath = historyCopiesPath(recordsDir);
    const QDir copies(copiesPath);
    if (platform::nameKind(copiesPath) != platform::NameKind::Directory) return notes;
    platform::DirectoryLock settling;
    if (settling.take(copiesPath, true) != platform::DirectoryLock::Outcome::Taken) return notes;
    const QVector<HistoryEntry> history = readHistory(recordsDir);
    QSet<int> logged;
    for (const HistoryEntry& e : history) logged.insert(e.number);
    for (const HistoryEntry& e : history) {
        if (e.state != EntryState::Pending || !e.copyExists) continue;
        platform::DirectoryLock inMaking;
        if (inMaking.take(e.copyDir, false) != platform::DirectoryLock::Outcome::Taken) continue;
        try {
            auto store = ChangeStore::open(e.copyDir);
            const ChangeRecord header = store->record();
            if (header.number != e.number) continue;
            const ChangeFound found = header.complete ? ChangeFound::After : changeInTables(*dm.reporting(), *store);
            if (found == ChangeFound::Before) {
                logSettled(recordsDir, e.number, false);
                store.reset();
                QDir(e.copyDir).removeRecursively();
                notes << QStringLiteral(
                             "Pozycja nr %1 historii eksportu: zapis przerwano przed zatwierdzeniem, sprawozdania są "
                             "bez jej zmian; oznaczono ją jako niezapisaną.")
                             .arg(e.number);
                continue;
            }
            // In the tables (or told by no position either way: listed rather than lost; a restore
            // of it is refused anyway while its positions differ from what it left).
            QByteArray digest;
            if (header.complete) {
                digest = historyFileHash(store->filePath());
            } else {
                // A record of the versions before the store is completed in the store's form; one of
                // another user's that this one may not write, in a file of this user's.
                if (!store->writable()) {
                    const bool landed = store->landed();
                    store->saveAs(e.copyDir);
                    if (landed) QFile::remove(QDir(e.copyDir).filePath(kLandedManifestName));
                }
                digest = completeRecord(*dm.reporting(), *store);
            }
            logSettled(recordsDir, e.number, true, digest);
            notes
                << QStringLiteral(
                       "Pozycja nr %1 historii eksportu: jej zmiany są w sprawozdaniach; zapis w historii dokończono.")
                       .arg(e.number);
        } catch (const std::exception& ex) {
            notes << QStringLiteral("Pozycji nr %1 historii eksportu nie można jeszcze rozstrzygnąć: %2")
                         .arg(e.number)
                         .arg(QString::fromUtf8(ex.what()));
        }
    }
    // Copy folders of runs that ended before logging their entry.
    for (const QString& name : copyFolders(copiesPath)) {
        const QString dir = copies.filePath(name);
        bool leftover = false;
        if (!ChangeStore::exists(dir)) {
            // A copy made before entries were numbered has its files; only a folder with nothing
            // but a record never finished is left over.
            QStringList files =
                QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            files.removeIf([](const QString& f) { return f.startsWith(kStoreName); });
            leftover = files.isEmpty();
        } else {
            try {
                const ChangeRecord header = ChangeStore::open(dir)->record();
                leftover = !header.complete && !logged.contains(header.number);
            } catch (const std::exception&) {
                leftover = false;  // a damaged record is kept for the user to look at
            }
        }
        if (!leftover) continue;
        platform::DirectoryLock inMaking;
        if (inMaking.take(dir, false) != platform::DirectoryLock::Outcome::Taken) continue;
        QDir(dir).removeRecursively();
    }
    return notes;
}

}  // namespace wertal::exporting
