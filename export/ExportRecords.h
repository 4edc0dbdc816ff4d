#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include <memory>

#include "export/ExportEngine.h"
#include "export/HistoryRecord.h"
#include "platform/FileLock.h"

namespace wertal::exporting {

class ChangeStore;

// Where the export keeps its records: beside the reporting program's data directory, never
// inside it (the reporting program owns that directory).
QString exportRecordsDir(const ReportingSide& dm);

// The reports a run changes: rows written or a version reset. A report walked without a change
// is no part of the run's entry (it would stand in the way of restoring another entry over it).
QVector<ReportSummary> changedReports(const QVector<ReportSummary>& reports);

// The reporting program's lock file held on one of the tables, or on its whole data directory
// (Paradox only); empty when there is none. A change of a held table would be refused at its
// commit: it is told before the change is logged.
QString reportingProgramLock(const ReportingSide& dm, const QStringList& tables);

// The steps of making a history entry, in order.
enum class RecordStep { CopyMade, RowsAfterRecorded, LoggedAsPending, Committed, ManifestCompleted, LoggedAsApplied };
// Test hook: called at every step; throwing from it stands for the program ending right there.
// Pass nullptr to remove.
void setRecordStepHook(std::function<void(RecordStep)> hook);
void reachRecordStep(RecordStep step);

// The history entry of one export or restore while it is made. Its copy folder
// (WERTAL_KOPIE/yyyyMMdd-HHmmss-N, N the entry's number) is kept locked meanwhile, so that no
// other process takes it for a leftover. The entry is logged as pending before the commit and
// completed after it; one never logged takes its copy folder (and its number) with it,
// whichever way the run ends.
class HistoryEntryInMaking {
public:
    explicit HistoryEntryInMaking(ReportingSide& dm);
    ~HistoryEntryInMaking();
    HistoryEntryInMaking(const HistoryEntryInMaking&) = delete;
    HistoryEntryInMaking& operator=(const HistoryEntryInMaking&) = delete;

    // Checks that the log can be written, numbers the entry, makes its copy folder and copies
    // what `reports` touch into it: the tables' files (Paradox) or the reports' rows as text
    // (a server). With the rows an export will write, also the manifest (the rows as they stand
    // now). Throws std::runtime_error, saying why, when it cannot: nothing was written then.
    void makeCopy(const QVector<ReportSummary>& reports, const QVector<ExportedRow>* rows = nullptr,
                  const QString& user = {});
    int number() const { return m_number; }
    QString copyDir() const { return m_dir; }
    bool logged() const { return m_logged; }
    // The entry's record, open while the entry is made (after makeCopy).
    ChangeStore& store() { return *m_store; }

    // Before the commit: an export's rows as its statements left them (read inside its
    // transaction), then the pending log lines of its changed reports.
    void logExportPending(const QString& user, const QVector<ReportSummary>& reports);
    // Before the commit: the pending log lines of a change whose context is its own (a restore).
    void logPending(const ChangeRecord& record);
    // After the commit: the manifest completed, the entry logged as applied, old copies pruned.
    // Throws when the log cannot be appended to; the entry then stays pending and is settled
    // from the tables later.
    // ownerChanges: the table files the commit gave a new owner, logged with the entry.
    void complete(const QStringList& ownerChanges = {});

private:
    ReportingSide& m_dm;
    QString m_recordsDir, m_dir;
    int m_number = 0;
    bool m_logged = false;
    std::unique_ptr<ChangeStore> m_store;
    platform::DirectoryLock m_lock;
};

// Settles what runs that ended early left in the history: a pending entry whose change is in
// the tables is completed, one whose change is not is logged as not applied (its copy goes);
// a copy folder of a run that never logged its entry is removed. Entries still being made by
// another process are left alone. Gives a line for the user per entry settled.
QStringList settleHistory(ReportingSide& dm);

}  // namespace wertal::exporting
