#pragma once
#include "domain/Progress.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

#include "export/HistoryRecord.h"
#include "export/HistoryStore.h"

namespace wertal::exporting {

class ChangeStore;

// A refusal found only while the restore runs (the reports changed since the check); nothing
// was written.
class RestoreRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Puts the reports one history entry (an export, or a restore) changed back as they were
// before it: on Paradox the copied table files in one atomic swap, on Firebird the rows in one
// transaction. Then logs the restore as an entry of its own, with a copy of what it changed,
// so that it can be undone in turn.
class ExportRestore {
public:
    explicit ExportRestore(ReportingSide& dm);
    ~ExportRestore();

    // Whether entry `number` may be restored now; empty when it may, else the refusal the user
    // reads (nothing has been written).
    QString check(int number);
    // After a passing check: per report, a line for each row the restore would change.
    QStringList plannedChanges() const;
    // After a passing check: the restore, all or nothing. Throws on a database error (nothing
    // written) or std::runtime_error when its own copy cannot be made (nothing written).
    void run(const QString& userName);

    // Where the checks and the run report how many of the entry's reports they have been
    // through, so that a window watching them keeps painting, and learn that its user asked to
    // stop (OperationCancelled, nothing written); none by default. Past the first write (the
    // Paradox files' swap, the commit) the run tells the sink so and is no longer stopped.
    void reportTo(ProgressSink* sink) { m_progress = sink; }

    const HistoryEntry& entry() const { return m_entry; }
    // The restore's own entry number and copy folder after run().
    int restoreNumber() const { return m_restoreNumber; }
    QString restoreCopy() const { return m_restoreCopy; }
    // Why the log could not be appended to after a restore that was written; empty when it was.
    QString recordError() const { return m_recordError; }

private:
    QString checkCopy();
    QString checkApproval();
    QString checkUnchanged();
    // The reporting program's lock file of one of the tables (or of its directory): the refusal.
    QString tableInUse(const QStringList& tables) const;
    // A copy of rows put back by statements, in one transaction; beforeCommit runs just before
    // its commit.
    void restoreRows(const std::function<void()>& beforeCommit);
    // Group i of n reached: told to the watching sink, if any; throws OperationCancelled when
    // its user asked to stop.
    void reached(int i, int n) const;
    // The groups' rows at the record's positions as they stand now (see rowsNowOfGroups), each
    // group's given to `each` as its statement ends; each statement runs while a watching window
    // stays live, and every group reached is told to it (a stop asked for ends the read).
    void readNowOfGroups(QVector<RowGroup>& groups, const std::function<void(int, const PackedRows&)>& each) const;

    ReportingSide& m_dm;
    QString m_recordsDir;
    HistoryEntry m_entry;
    ChangeRecord m_record;  // the entry's record without its rows, read a group at a time from m_store
    std::unique_ptr<ChangeStore> m_store;
    QHash<QString, QStringList> m_tableColumns;  // table -> its columns as the database lists them
    ProgressSink* m_progress = nullptr;
    bool m_checked = false;
    int m_restoreNumber = 0;
    QString m_restoreCopy, m_recordError;
};

}  // namespace wertal::exporting
