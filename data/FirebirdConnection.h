#pragma once
#include <memory>

#include "data/Connection.h"

namespace wertal::data {

struct FirebirdSettings {
    QString host;      // empty: the database file is opened in this process (embedded)
    QString database;  // file path, or an alias known to the server
    QString user;
    QString password;
    QString charset = QStringLiteral("WIN1250");  // the connection character set: WIN1250, NONE, UTF8, ...
    int dialect = 3;
    bool readOnly = false;  // only reads: read-only transactions, so a read-only database works

    // What the client library takes as the database name: "host:path" or the bare path.
    QString connectString() const;
};

// A Firebird or InterBase database through the Firebird client library's own interfaces.
// Text travels in the connection character set and is converted to and from UTF-16 here.
class FirebirdConnection : public Connection {
public:
    explicit FirebirdConnection(const FirebirdSettings& settings);
    ~FirebirdConnection() override;

    // Creates a new, empty database with the given default character set and attaches to it.
    static std::unique_ptr<FirebirdConnection> create(const FirebirdSettings& settings,
                                                      const QString& defaultCharset = QStringLiteral("WIN1250"));

    void connect();
    void disconnect();
    bool connected() const;
    const FirebirdSettings& settings() const { return m_settings; }

    QString description() const override;
    ResultSet query(const QString& sql, const QVector<QVariant>& params) override;
    QVector<ColumnInfo> forEachRow(const QString& sql, const QVector<QVariant>& params,
                                   const RowVisitor& each) override;
    int execute(const QString& sql, const QVector<QVariant>& params) override;
    void startTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void readTogether(const std::function<void()>& reads) override;
    // Attaches when it first runs a statement, so on the thread that uses it.
    std::unique_ptr<Connection> openAlongside() const override;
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
    void copyTables(const QString& dir, const QStringList& tables, const QString& keyColumn,
                    const QVector<QVariant>& keys) override;
    void copyTablesHandingRows(const QString& dir, const QStringList& tables, const QString& keyColumn,
                               const QVector<QVariant>& keys, const CopiedRowVisitor& rowCopied) override;
    void restoreCopy(const QString& dir, const QStringList& files, const QHash<QString, QByteArray>& expectedNow,
                     const std::function<void()>& putBackRows) override;
    void cancelRunning() override;

    // Runs a script of statements separated by ";" lines (DDL and DML), committing at the end.
    void executeScript(const QString& script);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    FirebirdSettings m_settings;
};

}  // namespace wertal::data
