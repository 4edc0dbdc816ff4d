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
    bool complete = false;  // the state after the change was recorded
};

inline const QString kManifestName = QStringLiteral("ZMIANY.JSON");
inline const QString kKindExport = QStringLiteral("eksport");
inline const QString kKindRestore = QStringLiteral("przywrócenie");

// A value with its type, as JSON: null, or "type letter:text" (m: exact amount, d: date, ...).
QJsonValue encodeValue(const QVariant& v);
QVariant decodeValue(const QJsonValue& v);

// Reads and writes a manifest; read throws std::runtime_error when it is missing or damaged.
ChangeRecord readManifest(const QString& copyDir);
void writeManifest(const QString& copyDir, const ChangeRecord& record);

// The next entry number: above every number of the log and of the copy folders, so that a
// number is never given twice, also after copies were pruned.
int nextEntryNumber(const QString& recordsDir);
// The entry number in a copy's manifest, read without its rows; 0 when there is none.
int manifestNumber(const QString& copyDir);

// Fills each group's `before` (or `after`) with the rows the database holds now.
void captureRows(data::Connection& db, QVector<RowGroup>& groups, bool after);
// SHA-256 of the files that hold the given tables now, by file name; none for a server.
QHash<QString, QByteArray> tableFileHashes(const data::Connection& db, const QStringList& tables);
// SHA-256 of every copied table file of a copy folder.
QHash<QString, QByteArray> copiedFileHashes(const QString& copyDir);

// An export's manifest before it writes: its number, context, reports and the rows it is about
// to change (the positions of `rows`, and the headers of reports whose version is reset).
void recordExportBefore(CheckData& dm, const QString& copyDir, const QVector<ReportSummary>& reports,
                        const QVector<ExportedRow>& rows);
// After the change was committed: the rows (and Paradox files) as the change left them. Gives
// the fields that the log line of the entry adds ("number;kind;restored number;folder;method").
QString recordAfter(data::Connection& db, const QString& copyDir);

// Keeps the copy folders of the newest `keep` entries (0: every one) and removes older ones.
void pruneCopies(const QString& recordsDir, int keep);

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
};

// Every entry of the log in order, numbered; old log lines (without number and copy) too.
QVector<HistoryEntry> readHistory(const QString& recordsDir);

// The entries as the `history` command and the dialog describe them.
QString entryTitle(const HistoryEntry& e);
QStringList entryDetails(const HistoryEntry& e);
QString reportLabel(const QString& table, int idSpraw, int idJb);

// Appends log lines for a change whose context is not the current one (a restore).
void appendLogLines(const QString& recordsDir, const ChangeRecord& record, const QString& extension);

}  // namespace wertal::exporting
