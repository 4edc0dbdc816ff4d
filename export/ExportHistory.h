#pragma once
#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <cstdint>
#include <utility>
#include <vector>

#include "data/Connection.h"
#include "export/ExportEngine.h"
#include "export/HistoryRecord.h"
#include "export/HistoryStore.h"

namespace wertal::exporting {

// The rows an entry records: read from the reporting database a report at a time into the
// entry's store, and compared with what the tables hold now.

// Why a group (read from a record) is not one this program writes: a table the export does
// not change, or other columns in its conditions; empty when it is one.
QString groupShapeProblem(const RowGroup& g);

// Why the rows of a group (read from a record) do not belong where the group puts them: a row
// of another report or position, a report not of the entry; empty when they all belong.
QString groupRowsProblem(const RowGroup& g, const QStringList& keys, const PackedRows& before, const PackedRows& after,
                         const ChangeRecord& record);

// The rows of a group's report as the database holds them now, for the given positions; sets
// the group's columns. Throws std::runtime_error when a position is there more than once.
PackedRows rowsNow(data::Connection& db, RowGroup& g, const QStringList& keys);
// Runs one statement of a grouped read: in place when unset; a watched restore runs it where its
// window stays live (the statement touches only the connection and the read's own locals).
using StatementRunner = std::function<void(const std::function<void()>&)>;
// The same for many groups (keysOf(i) the positions of group i), each group's rows given to
// `each` as soon as its statement ends. Groups of one table under the same conditions but their
// report are read together, a few dozen reports per statement: a per-unit export at capital
// size touches thousands of reports. keysOf and each run outside runStatement.
void rowsNowOfGroups(data::Connection& db, QVector<RowGroup>& groups, const std::function<QStringList(int)>& keysOf,
                     const std::function<void(int, const PackedRows&)>& each, const StatementRunner& runStatement = {});

// Where the tables stand against an entry's recorded rows, from the positions the change
// altered that still read as one side or the other (a position changed since by someone else
// tells neither): as the change left them, as they were before it, or some each way. A change
// that altered nothing reads as left. Report by report.
enum class ChangeFound { After, Before, Neither };
ChangeFound changeInTables(data::Connection& db, const ChangeStore& store);

// The kind of database a connection is, as a record keeps it.
CopiedDatabase copiedDatabase(const data::Connection& db);
// Who is logged in to the system, as an entry records it (Windows, then POSIX).
QString systemUserName();

// An export's record before it writes: its number, context, reports and the rows it is about
// to change (the positions of `rows`, and the headers of reports whose version is reset), with
// the SHA-256 of the copy's files in copyDir.
void recordExportBefore(ReportingSide& dm, ChangeStore& store, const QString& copyDir, int number, const QString& user,
                        const QVector<ReportSummary>& reports, const QVector<ExportedRow>& rows);
// A group's positions, each to be taken once: one lookup tells whether a row's position is
// wanted and whether it was met before.
class WantedPositions {
public:
    WantedPositions() = default;
    explicit WantedPositions(const QStringList& keys);
    enum class Met { NotWanted, First, Again };
    Met meet(const QString& key);

private:
    // Open addressing over the keys in a table twice their number: a capital's export looks a
    // hundred thousand positions up twice, and flat arrays spare each lookup a node to chase.
    int find(const QString& key, std::uint32_t hash) const;
    std::vector<QString> m_keys;
    std::vector<std::uint32_t> m_hashes;
    std::vector<bool> m_metFlags;
    std::vector<int> m_slots;  // index into m_keys, -1 for a free slot
};

// The rows of report groups taken from the rows a server's copy hands over (copyTablesHandingRows)
// instead of read again: for each group exactly what rowsNowOfGroups would give it. Only groups
// keyed by position take rows, and only once their table's rows came; the rest are left to a read.
class CopiedRowsOfGroups {
public:
    CopiedRowsOfGroups(QVector<RowGroup>& groups, const QVector<QStringList>& keys);
    void take(const QString& table, const QVector<data::ColumnInfo>& columns, const QVector<QVariant>& row);
    // Whether the group got its rows (and its columns) from the copy.
    bool taken(int group) const { return m_taken.value(group); }
    // The group's rows, handed over once.
    PackedRows takeRows(int group) { return std::exchange(m_rows[group], PackedRows()); }

private:
    QVector<RowGroup>& m_groups;
    // Per report table: its groups by (IDSPRAW, ID_JB), where the rows' values are.
    struct TableGroups {
        QHash<QPair<qlonglong, qlonglong>, QVector<int>> groups;
        QVector<int> keyAt;
        int sprawAt = -1, jbAt = -1, jstAt = -1;
        bool located = false;
    };
    QHash<QString, TableGroups> m_tables;
    QVector<qlonglong> m_jst;
    std::vector<WantedPositions> m_wanted;
    QVector<PackedRows> m_rows;
    QVector<bool> m_taken;
};

// The same record made in two steps around the copy: the rows a server's copy reads are taken
// as they come (takeCopiedRow), and only the reports the copy did not hand over are read again
// when the record is stored.
class ExportBeforeRecord {
public:
    ExportBeforeRecord(ReportingSide& dm, int number, const QString& user, const QVector<ReportSummary>& reports,
                       const QVector<ExportedRow>& rows);
    void takeCopiedRow(const QString& table, const QVector<data::ColumnInfo>& columns, const QVector<QVariant>& row) {
        m_copied->take(table, columns, row);
    }
    // The groups' reader keeps a reference into the record: the record stays where it is.
    ExportBeforeRecord(ExportBeforeRecord&&) = delete;
    void store(ChangeStore& store, const QString& copyDir);

private:
    ReportingSide& m_dm;
    ChangeRecord m_record;
    QVector<QStringList> m_keys;
    std::unique_ptr<CopiedRowsOfGroups> m_copied;
};
// The rows as the change leaves them, read now (inside the change's transaction, before its
// commit): what tells later whether the change is in the tables. The entry stays incomplete.
void recordRowsAfter(data::Connection& db, ChangeStore& store);
// After the commit: the entry complete, with the SHA-256 of the table files as the change left
// them (Paradox). Gives the SHA-256 of the completed record, which the log keeps.
QByteArray completeRecord(data::Connection& db, ChangeStore& store);

}  // namespace wertal::exporting
