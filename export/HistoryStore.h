#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "export/HistoryRecord.h"
#include "export/HistoryValues.h"

struct sqlite3;

namespace wertal::exporting {

// Rows of one group and side by position, each packed (packRow): compared as bytes, unpacked
// only where a statement needs its values.
using PackedRows = QHash<QString, QByteArray>;

// The record of one entry's change (ZMIANY.SQLITE in its copy folder): the entry's context,
// reports and groups, the SHA-256 of its copied files and the rows of each group before and
// after the change, read and written a group at a time so that a capital's rows are never held
// whole. Every write is one SQLite transaction: the file holds the record as it was before it or
// as it is after it.
class ChangeStore {
public:
    ~ChangeStore();
    ChangeStore(const ChangeStore&) = delete;
    ChangeStore& operator=(const ChangeStore&) = delete;

    // A new record in copyDir, which holds none yet, holding `stub` (no rows); throws
    // std::runtime_error saying why. The file appears whole or not at all.
    static std::unique_ptr<ChangeStore> create(const QString& copyDir, const ChangeRecord& stub);
    // The file of copyDir's record: the store, or the record of the versions before it.
    static QString recordPath(const QString& copyDir);
    // The record of copyDir, never through a link. One written by the versions before the store
    // (ZMIANY.JSON) is read whole into a store in memory, through the JSON library's reader.
    // Throws std::runtime_error when it is missing or damaged.
    static std::unique_ptr<ChangeStore> open(const QString& copyDir);
    // Whether copyDir holds a record in either form.
    static bool exists(const QString& copyDir);
    // The entry number of copyDir's record, read without its rows; 0 when there is none.
    static int storedNumber(const QString& copyDir);

    // The file whose SHA-256 the log keeps for the entry.
    QString filePath() const { return m_filePath; }
    // Read from a record written by the versions before the store.
    bool landed() const { return m_landed; }
    // Whether this process may write the record in place (another user's file in a shared
    // office may be read-only to it).
    bool writable() const;

    // The record without its rows.
    ChangeRecord record() const;
    // The positions of group i, in the order the change met them.
    QStringList keys(int group) const;
    PackedRows rows(int group, RowSide side) const;

    // Writes as one transaction (rolled back when `write` throws).
    void transact(const std::function<void()>& write);
    // Inside transact: the record's context, reports, groups and file hashes in place of the
    // stored ones; rows and positions stay.
    void putRecord(const ChangeRecord& r);
    void putKeys(int group, const QStringList& keys);
    // The rows of a group's side in place of the stored ones, as one value: a report's rows are
    // written and read at once, never row by row.
    void putRows(int group, RowSide side, const PackedRows& rows);

    // Writes the whole record into a new file of this process that replaces copyDir's record (a
    // record read from ZMIANY.JSON carried into the store, or one this process may not write);
    // the store then is that file's.
    void saveAs(const QString& copyDir);

private:
    ChangeStore();
    // Writes a record under a passing name through `fill`, then renames it into place.
    static void makeFile(const QString& copyDir, bool replacing, const std::function<void(ChangeStore&)>& fill);
    void exec(const char* sql) const;
    [[noreturn]] void damaged() const;
    [[noreturn]] void cannotWrite() const;

    sqlite3* m_db = nullptr;
    QString m_copyDir, m_filePath;
    bool m_landed = false;
};

}  // namespace wertal::exporting
