#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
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
    // Runs a statement that returns no rows; gives the number of rows it changed.
    virtual int execute(const QString& sql, const QVector<QVariant>& params) = 0;

    // Outside an explicit transaction every statement commits on its own.
    virtual void startTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // How a table named in the program is written in this database's SQL.
    virtual QString tableReference(const QString& tableName) const = 0;
    // Columns of the table's primary key, in key order; empty when it has none.
    virtual QStringList primaryKey(const QString& tableName) = 0;

    // Grows with every statement run through execute(), so readers can tell that what they
    // read before may have changed.
    quint64 writeGeneration() const { return m_writeGeneration; }

protected:
    quint64 m_writeGeneration = 0;
};

}  // namespace wertal::data
