#pragma once
#include <memory>

#include "data/Connection.h"
#include "data/paradox/paradox.h"

namespace wertal::data {

// A directory of Paradox tables as an SQL database. SQLite parses and runs the statements;
// every table of the directory is a virtual table over the Paradox engine, created the
// first time a statement names it ("OkresD", "OKRESD.DB", "Params.DB" all name OKRESD.DB).
//
// Reads: equalities on the leading fields of the primary key (an IN list too) and a range on
// the next one are answered through the .PX, reading only the data blocks that may hold the
// rows, until a statement needs the whole table (a scan, a secondary index, a write); the
// table is then read whole and kept while its files keep their stamps.
//
// Values as SQL sees them: Alpha and memo fields are text compared exactly; Short, Long
// and AutoInc are integers; Money, Number and BCD are reals held to four decimal places;
// dates, times and timestamps are ISO texts ("2024-03-31", "10:15:00", "2024-03-31
// 10:15:00") so that they compare in time order; Logical is 0/1. Results come back typed
// by the table's fields: amounts as Decimal, dates as QDate, logicals as bool.
//
// Writes (INSERT, UPDATE) go through one paradox::Transaction: outside startTransaction()
// every statement commits on its own, all or nothing; inside, everything waits for commit().
class ParadoxConnection : public Connection {
public:
    ParadoxConnection(const QString& dir, const paradox::OpenOptions& options);
    ~ParadoxConnection() override;

    QString directory() const;

    QString description() const override;
    ResultSet query(const QString& sql, const QVector<QVariant>& params) override;
    QVector<ColumnInfo> forEachRow(const QString& sql, const QVector<QVariant>& params,
                                   const RowVisitor& each) override;
    int execute(const QString& sql, const QVector<QVariant>& params) override;
    void startTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    QString tableReference(const QString& tableName) const override;
    QStringList primaryKey(const QString& tableName) override;
    QString kind() const override;
    QString tableName(const QString& fileName) const override;
    void setSavepoint(const QString& name) override;
    void releaseSavepoint(const QString& name) override;
    void rollbackToSavepoint(const QString& name) override;
    bool keepsTablesInFiles() const override;
    QStringList tableFiles(const QStringList& tables) const override;
    std::optional<TableDamage> damagedTable(const QStringList& tables) override;
    QStringList takeReadingRemarks() override;
    void copyTables(const QString& dir, const QStringList& tables, const QString& keyColumn,
                    const QVector<QVariant>& keys) override;
    void restoreCopy(const QString& dir, const QStringList& files, const QHash<QString, QByteArray>& expectedNow,
                     const std::function<void()>& putBackRows) override;
    void cancelRunning() override;

    // What statements have read from the files since the connection opened: tables read
    // whole, and data blocks read singly by lookups through a primary index.
    struct ReadStats {
        qint64 tablesReadWhole = 0;
        qint64 blocksRead = 0;
    };
    ReadStats readStats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

}  // namespace wertal::data
