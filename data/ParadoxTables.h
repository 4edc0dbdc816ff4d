#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

#include <sqlite3.h>

#include "data/ParadoxConnection.h"
#include "data/ParadoxIndexPlan.h"
#include "data/ParadoxValues.h"
#include "data/paradox/paradox.h"

// The tables a ParadoxConnection has opened, their rows kept while the files are unchanged,
// and the transaction that writes them; the connection's state shared by its statements
// and its virtual tables.
namespace wertal::data::paradox_sql {

struct FileStamp {
    qint64 inode = 0, size = -1, mtimeNs = 0;
    bool operator==(const FileStamp& o) const { return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

// One table of the directory, shared by every SQL name that reaches it.
struct TableEntry {
    QString key;       // upper-case base name
    QString fileName;  // "RIGHTS.db" as on disk
    QString path;
    QString label;  // base name as on disk, for messages
    QString mbPath;
    QString pxPath;  // the primary index, empty when there is none
    bool hasBlob = false;
    QVector<paradox::Field> fields;
    QVector<Kind> kinds;
    int keyFields = 0;

    // Committed contents in scan order, valid while the files keep their stamps.
    Rows rows;
    bool fresh = false;
    int recordEstimate = 0;  // the header's count, while the rows are not read
    // Lookups on the primary key before the rows are read go through the .PX and read only
    // the blocks they need; the reader holds while the three files keep their stamps.
    std::unique_ptr<paradox::KeyedReader> reader;
    bool readerTried = false;
    FileStamp readerDb, readerPx, readerMb;
    quint64 lastUse = 0;
    FileStamp dbStamp, mbStamp;

    // Contents inside the open transaction, by the transaction's record numbers. They are
    // read only when a statement needs them: a run of plain inserts never reads the table.
    bool touched = false;
    bool reordered = false;  // an insert or a key change: the scan order on disk differs
    int txBase = 0;          // records when the transaction took the table
    bool materialized = false;
    Rows pending;
    Rows inserted;  // inserted before the contents were read

    // Fields of the primary key and of each secondary index that statements can look rows
    // up by, and their key orders over the rows statements read (built on first use).
    QVector<QVector<int>> indexes;
    QVector<KeyOrder> orders;
};

}  // namespace wertal::data::paradox_sql

namespace wertal::data {

struct ParadoxConnection::Impl {
    QString dir;
    paradox::OpenOptions options;
    std::unique_ptr<paradox::Database> database;
    sqlite3* db = nullptr;
    QHash<QString, std::shared_ptr<paradox_sql::TableEntry>> tables;  // by upper-case base name
    QHash<QString, sqlite3_stmt*> statements;                         // by SQL text
    QSet<QString> attachedNames;  // SQL names made virtual tables, as SQLite matches them
    QStringList remarks;          // reading remarks not yet taken
    QSet<QString> remarked;       // every remark ever made, so each is told once
    quint64 useCounter = 0;
    ParadoxConnection::ReadStats stats;

    std::unique_ptr<paradox::Transaction> tx;
    bool explicitTx = false;
    bool doomed = false;  // a failed statement left changes that cannot be taken back
    QVector<std::shared_ptr<paradox_sql::TableEntry>> touched;

    // The statement being run: what its updates replaced, and the first error raised
    // inside a virtual-table callback (SQLite's own text loses nothing, but this is ours).
    struct Undo {
        std::shared_ptr<paradox_sql::TableEntry> entry;
        int recno;
        paradox_sql::Row before;
    };
    QVector<Undo> undo;
    bool insertedInStatement = false;
    QString callbackError;

    ~Impl();

    std::shared_ptr<paradox_sql::TableEntry> entryFor(const QString& name);
    void describe(paradox_sql::TableEntry& e);
    void load(paradox_sql::TableEntry& e);
    // The committed rows are in memory and current, or the table is in the transaction.
    bool rowsHeld(const paradox_sql::TableEntry& e) const;
    // The table's reader through its primary index, opened again when a file changed;
    // nullptr when the table cannot be read that way.
    const paradox::KeyedReader* readerFor(paradox_sql::TableEntry& e);
    void dropReader(paradox_sql::TableEntry& e);
    void ensureFresh(paradox_sql::TableEntry& e);
    void trimCache(const paradox_sql::TableEntry& keep);
    const paradox_sql::Rows& rowsFor(paradox_sql::TableEntry& e);
    void touch(paradox_sql::TableEntry& e);
    void materialize(paradox_sql::TableEntry& e);
    void endTransaction(bool committed);
    void finishStatement(bool ok);

    sqlite3_stmt* prepare(const QString& sql);
    void attachTable(const QString& name);
    // Runs a statement; rows go to `each` when given, else are stepped over.
    QVector<ColumnInfo> run(const QString& sql, const QVector<QVariant>& params, int* changes, const RowVisitor* each);
    QString sqliteMessage() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

}  // namespace wertal::data
