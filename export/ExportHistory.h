#pragma once
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "export/ExportEngine.h"

namespace wertal::exporting {

// Rows of one report (or of one report header) as they stood before and after a change, by
// position. Kept in the copy folder of an export or a restore so that the change can be undone
// exactly and so that a later change by anyone can be told apart.
struct RowGroup {
    QString table;  // "D2", "JBW2", "SPRAWOZD", ...
    QString label;  // how messages name the report: "D2 (IDSPRAW 10101)"
    QStringList whereColumns;
    QJsonArray whereValues;                    // encoded values, see encodeValue()
    QStringList keyColumns;                    // the position inside the group; empty: the group holds one row
    QStringList keys;                          // the positions concerned, each the encoded key values joined
    QStringList columns;                       // the columns of the rows below, as the database names them
    QHash<QString, QJsonArray> before, after;  // position -> encoded row; absent: no such row
};

// What one export or restore changed: the manifest (ZMIANY.JSON) of its copy folder.
struct ChangeRecord {
    int number = 0;
    QString kind;      // "eksport" or "przywrócenie"
    int restores = 0;  // for a restore: the number of the entry it undid
    QString database;  // "paradox" or "firebird"
    QString when, systemUser, user;
    int idJst = 0;
    QString rok, okres, method;  // method: "jst" or "units"
    QVector<ReportSummary> reports;
    QVector<RowGroup> groups;
    // Paradox: file name -> SHA-256 of the copied file, and of the file right after the change.
    QHash<QString, QByteArray> filesBefore, filesAfter;
    // Server: file name -> SHA-256 of each copy of rows as text ("D2.csv"), as written.
    QHash<QString, QByteArray> rowCopies;
    bool complete = false;  // the change was committed and its state after recorded
};

inline const QString kManifestName = QStringLiteral("ZMIANY.JSON");
inline const QString kKindExport = QStringLiteral("eksport");
inline const QString kKindRestore = QStringLiteral("przywrócenie");

// A value with its type, as JSON: null, or "type letter:text" (m: exact amount, d: date, ...).
QJsonValue encodeValue(const QVariant& v);
QVariant decodeValue(const QJsonValue& v);

// Reads and writes a manifest; read throws std::runtime_error when it is missing or damaged
// (or is not a plain file: a link is never followed).
ChangeRecord readManifest(const QString& copyDir);
void writeManifest(const QString& copyDir, const ChangeRecord& record);

// The next entry number: above every number of the log and of the copy folders, so that a
// number is never given twice, also after copies were pruned.
int nextEntryNumber(const QString& recordsDir);
// The entry number in a copy's manifest, read without its rows; 0 when there is none.
int manifestNumber(const QString& copyDir);

// Why a group (read from a manifest) is not one this program writes: a table the export does
// not change, or other columns in its conditions; empty when it is one.
QString groupShapeProblem(const RowGroup& g);

// Why the rows of a group (read from a manifest) do not belong where the group puts them: a row
// of another report or position, a report not of the entry; empty when they all belong.
QString groupRowsProblem(const RowGroup& g, const ChangeRecord& record);

// Where the tables stand against an entry's recorded rows, from the positions the change
// altered that still read as one side or the other (a position changed since by someone else
// tells neither): as the change left them, as they were before it, or some each way. A change
// that altered nothing reads as left. Report by report.
enum class ChangeFound { After, Before, Neither };
ChangeFound changeInTables(data::Connection& db, const QString& copyDir);
// A manifest without its rows.
ChangeRecord readManifestHeader(const QString& copyDir);

// Fills each group's `before` (or `after`) with the rows the database holds now.
void captureRows(data::Connection& db, QVector<RowGroup>& groups, bool after);
// SHA-256 of the files that hold the given tables now, by file name; none for a server.
QHash<QString, QByteArray> tableFileHashes(const data::Connection& db, const QStringList& tables);
// SHA-256 of every copied table file of a copy folder.
QHash<QString, QByteArray> copiedFileHashes(const QString& copyDir);
// SHA-256 of every copy of rows as text (a server's copy) of a copy folder.
QHash<QString, QByteArray> rowCopyHashes(const QString& copyDir);
// SHA-256 of one file of the history, read without following a link; empty when it cannot be read.
QByteArray historyFileHash(const QString& path);

// An export's manifest before it writes: its number, context, reports and the rows it is about
// to change (the positions of `rows`, and the headers of reports whose version is reset).
void recordExportBefore(CheckData& dm, const QString& copyDir, int number, const QString& user,
                        const QVector<ReportSummary>& reports, const QVector<ExportedRow>& rows);
// The rows as the change leaves them, read now (inside the change's transaction, before its
// commit): what tells later whether the change is in the tables. The entry stays incomplete.
void recordRowsAfter(data::Connection& db, const QString& copyDir);
// After the commit: the entry complete, with the SHA-256 of the table files as the change left
// them (Paradox). Gives the SHA-256 of the completed manifest, which the log records.
QByteArray completeManifest(data::Connection& db, const QString& copyDir);
// Both of the above at once. Gives the fields that the log line of the entry adds
// ("number;kind;restored number;folder;method").
QString recordAfter(data::Connection& db, const QString& copyDir);
// The fields that the log lines of the entry of this copy add.
QString logFields(const ChangeRecord& record, const QString& copyDir);

// Keeps the copy folders of the newest `keep` entries (0: every one) and removes older ones.
void pruneCopies(const QString& recordsDir, int keep);

// Whether an entry's change is in the reports: a change is logged as pending before its commit
// and completed after it; a pending entry left by a run that ended between the two is settled
// later by comparing the tables with the rows the entry recorded.
enum class EntryState { Applied, Pending, NotApplied };

// One entry of the export history: an export or a restore.
struct HistoryEntry {
    int number = 0;
    QString kind = kKindExport;
    int restores = 0;
    QDateTime when;
    QString systemUser, user;
    int idJst = 0;
    QString rok, okres, method;  // method empty for entries logged before it was recorded
    QVector<ReportSummary> reports;
    QString copyDir;  // empty when no copy is known
    bool copyExists = false;
    bool newFormat = false;  // logged with its number and copy folder
    int restoredBy = 0;      // the restore that undid this entry
    EntryState state = EntryState::Applied;
    QByteArray manifestDigest;  // SHA-256 of the completed manifest; empty when not logged
    QString problem;            // why the entry's log lines cannot be trusted; empty when they can
};

inline const QString kLogName = QStringLiteral("WERTAL_EKSPORT.LOG");
inline const QString kCopiesName = QStringLiteral("WERTAL_KOPIE");

// The copy folders are named by their date and time (and entry number), nothing else: a name
// the log gives that is not of this form (a path, "..") is never used.
bool isCopyFolderName(const QString& name);

// Every entry of the log in order, numbered; old log lines (without number and copy) too.
// Throws std::runtime_error when the log is not a plain file (a link, a device) or cannot be read.
QVector<HistoryEntry> readHistory(const QString& recordsDir);

// The entries as the `history` command and the dialog describe them.
QString entryTitle(const HistoryEntry& e);
QStringList entryDetails(const HistoryEntry& e);
QString reportLabel(const QString& table, int idSpraw, int idJb);

// Appends the log lines of a change as one write, never through a link; `pending`: written
// before the commit, to be completed by appendEntryState.
void appendLogLines(const QString& recordsDir, const ChangeRecord& record, const QString& extension,
                    bool pending = false);
// Appends the line that settles a pending entry: applied (with its manifest's SHA-256) or not.
void appendEntryState(const QString& recordsDir, int number, bool applied, const QByteArray& manifestDigest = {});
// Throws std::runtime_error, saying why, when the log cannot be appended to; writes nothing.
void checkLogWritable(const QString& recordsDir);
// After the commit, before the entry is completed: a line per table file whose owner the
// commit changed ("WLASCICIEL;number;what changed"), for the office's administrator.
void appendOwnerChanges(const QString& recordsDir, int number, const QStringList& changes);

}  // namespace wertal::exporting
