#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace wertal::data {

// Every failure of a database, with the database's own text (UTF-8).
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

enum class FieldType { Unknown, Integer, Text, Memo, Date, Time, DateTime, Float, Decimal, Boolean, Blob };

struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;  // characters of a text column
};

// A table whose files fail the engine's check, and why.
struct TableDamage {
    QString file;     // full path of the file at fault
    QString problem;  // what is wrong in it, as the check says ("D2.PX: ...")
    QString fault;    // the fault in plain words
};

struct ResultSet {
    QVector<ColumnInfo> columns;
    QVector<QVector<QVariant>> rows;
};

// A statement whose ":NAME" parameters were turned into positional "?" marks.
struct PreparedText {
    QString sql;
    QStringList names;  // one entry per "?" in order; one name may occur several times
};

// Finds ":NAME" parameters outside quotes and comments.
PreparedText parseNamedParameters(const QString& sql);

// One database as the data module sees it; backends: Firebird and a Paradox directory.
class Connection {
public:
    virtual ~Connection() = default;

    virtual QString description() const = 0;
    // Runs a query and fetches every row; params are positional, matching the "?" marks.
    virtual ResultSet query(const QString& sql, const QVector<QVariant>& params) = 0;
    // Runs a query and hands each row to `each` as it is fetched, keeping none: for reads too
    // large to hold whole. Gives the statement's columns, also when it has no row. `each` must
    // not use this connection.
    using RowVisitor = std::function<void(const QVector<ColumnInfo>& columns, QVector<QVariant>& row)>;
    virtual QVector<ColumnInfo> forEachRow(const QString& sql, const QVector<QVariant>& params, const RowVisitor& each);
    // Runs a statement that returns no rows; gives the number of rows it changed.
    virtual int execute(const QString& sql, const QVector<QVariant>& params) = 0;

    // Outside an explicit transaction every statement commits on its own.
    virtual void startTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    // Runs `reads`, statements that only read, as one unit where that saves the database work
    // (a server starts and ends one transaction instead of one per statement); otherwise, or
    // inside an explicit transaction, simply runs them. `reads` must not write: a server's
    // read-only transaction refuses it.
    virtual void readTogether(const std::function<void()>& reads) { reads(); }

    // A connection of its own to the same database, for reads run beside this one's on another
    // thread; none where the backend has no such thing (a directory of tables, a connection
    // that forwards to another). Each statement of either sees the database as it then is.
    virtual std::unique_ptr<Connection> openAlongside() const { return nullptr; }

    // How a table named in the program is written in this database's SQL.
    virtual QString tableReference(const QString& tableName) const = 0;
    // Columns of the table's primary key, in key order; empty when it has none.
    virtual QStringList primaryKey(const QString& tableName) = 0;

    // The backend's name as records of changes keep it: "paradox" or "firebird".
    virtual QString kind() const = 0;
    // The name this database gives to a table of the reporting program that a Paradox
    // directory keeps in the file fileName ("USER.DB").
    virtual QString tableName(const QString& fileName) const = 0;

    // Savepoints inside an explicit transaction. A backend without them takes back a failed
    // statement by itself and leaves earlier statements of the transaction as they are.
    virtual void setSavepoint(const QString& name) = 0;
    virtual void releaseSavepoint(const QString& name) = 0;
    virtual void rollbackToSavepoint(const QString& name) = 0;

    // Copies of tables before a change. A backend whose tables are files of their own copies
    // and puts back whole files; a server copies the rows whose keyColumn is one of keys, as
    // text ("TABLE.csv"), and puts them back through the caller's statements.
    virtual bool keepsTablesInFiles() const = 0;
    // The files holding the given tables now (full paths); none for a server.
    virtual QStringList tableFiles(const QStringList& tables) const = 0;
    // What reading could not do as a table's files ask (text in a code page Wertal cannot
    // decode, a memo file missing), as Polish sentences naming the file: each told once, by the
    // first call after the table was first read. A server reads its tables itself: none.
    virtual QStringList takeReadingRemarks() { return {}; }
    // The first table whose files fail the engine's check; a server checks its own tables.
    virtual std::optional<TableDamage> damagedTable(const QStringList& tables) = 0;
    virtual void copyTables(const QString& dir, const QStringList& tables, const QString& keyColumn,
                            const QVector<QVariant>& keys) = 0;
    // The copy of copyTables, where a server also hands each row it copies to rowCopied (its
    // table, the columns of `SELECT *`, the values), so a caller that needs the same rows reads
    // them once. A backend that copies files, or one that does not say otherwise, never calls it.
    using CopiedRowVisitor =
        std::function<void(const QString& table, const QVector<ColumnInfo>& columns, const QVector<QVariant>& row)>;
    virtual void copyTablesHandingRows(const QString& dir, const QStringList& tables, const QString& keyColumn,
                                       const QVector<QVariant>& keys, const CopiedRowVisitor& rowCopied) {
        (void)rowCopied;
        copyTables(dir, tables, keyColumn, keys);
    }
    // Puts back a copy made by copyTables: files (names inside dir, in order) whose current
    // SHA-256 must be expectedNow's, or the rows through putBackRows.
    virtual void restoreCopy(const QString& dir, const QStringList& files,
                             const QHash<QString, QByteArray>& expectedNow,
                             const std::function<void()>& putBackRows) = 0;

    // Stops the statement this connection runs now, from another thread (the one waiting for it):
    // the statement fails soon after, its changes taken back as a failed statement's are. A
    // connection with no statement running is left as it is.
    virtual void cancelRunning() {}

    // Grows with every statement run through execute(), so readers can tell that what they
    // read before may have changed.
    quint64 writeGeneration() const { return m_writeGeneration; }

protected:
    quint64 m_writeGeneration = 0;
};

}  // namespace wertal::data
