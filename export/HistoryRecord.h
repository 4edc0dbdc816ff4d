#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "export/ExportEngine.h"
#include "session/CheckSession.h"

namespace wertal::exporting {

// The names of the history's files beside the reporting data directory, spelt only here.
inline const QString kLogName = QStringLiteral("WERTAL_EKSPORT.LOG");
inline const QString kCopiesName = QStringLiteral("WERTAL_KOPIE");
// The record of the rows an entry changed, in its copy folder (an SQLite database).
inline const QString kStoreName = QStringLiteral("ZMIANY.SQLITE");
// The same record as the versions before the store wrote it: read, never written.
inline const QString kLandedManifestName = QStringLiteral("ZMIANY.JSON");

// An entry of the history: an export, or a restore of an earlier entry.
enum class EntryKind { Export, Restore };
// The kind of reporting database an entry's copy was made from.
enum class CopiedDatabase { Paradox, Firebird };
using Method = CheckSession::Method;

// Which rows of a group: as they stood before the change, or as the change left them.
enum class RowSide { Before = 0, After = 1 };

// Rows of one report (or of one report header) as they stood before and after a change, by
// position: what a group is; its positions and rows are kept in the entry's store and read a
// group at a time.
struct RowGroup {
    QString table;  // "D2", "JBW2", "SPRAWOZD", ...
    QString label;  // how messages name the report: "D2 (IDSPRAW 10101)"
    QStringList whereColumns;
    QStringList whereValues;  // encoded values, see encodeValue()
    QStringList keyColumns;   // the position inside the group; empty: the group holds one row
    QStringList columns;      // the columns of its rows, as the database names them
};

// What one export or restore changed, without its rows.
struct ChangeRecord {
    int number = 0;
    EntryKind kind = EntryKind::Export;
    int restores = 0;  // for a restore: the number of the entry it undid
    CopiedDatabase database = CopiedDatabase::Paradox;
    QString when, systemUser, user;
    int idJst = 0;
    QString rok, okres;
    std::optional<Method> method;
    QVector<ReportSummary> reports;
    QVector<RowGroup> groups;
    // Paradox: file name -> SHA-256 of the copied file, and of the file right after the change.
    QHash<QString, QByteArray> filesBefore, filesAfter;
    // Server: file name -> SHA-256 of each copy of rows as text ("D2.csv"), as written.
    QHash<QString, QByteArray> rowCopies;
    bool complete = false;  // the change was committed and its state after recorded
};

// Whether an entry's change is in the reports: a change is logged as pending before its commit
// and completed after it; a pending entry left by a run that ended between the two is settled
// later by comparing the tables with the rows the entry recorded.
enum class EntryState { Applied, Pending, NotApplied };

// One entry of the export history as its log lines tell it.
struct HistoryEntry {
    int number = 0;
    EntryKind kind = EntryKind::Export;
    int restores = 0;
    QDateTime when;
    QString systemUser, user;
    int idJst = 0;
    QString rok, okres;
    std::optional<Method> method;  // none for entries logged before it was recorded
    QVector<ReportSummary> reports;
    QString copyDir;  // empty when no copy is known
    bool copyExists = false;
    bool newFormat = false;  // logged with its number and copy folder
    int restoredBy = 0;      // the restore that undid this entry
    EntryState state = EntryState::Applied;
    QByteArray manifestDigest;  // SHA-256 of the completed record; empty when not logged
    QString problem;            // why the entry's log lines cannot be trusted; empty when they can
};

}  // namespace wertal::exporting
