/*
 * Wraps a data::Connection held by reference and sends each overridden call straight to it,
 * returning its result unchanged. A subclass overrides only the calls it means to slow, stop or
 * record, and inherits plain passing for all the rest. The wrapper owns nothing, so the real
 * connection must outlive it. Transaction and savepoint state live only in the real connection,
 * which is why inTransaction reports exactly what the real one reports.
 */
#pragma once
// A connection that passes every call to a real one: the base of those that slow, stop or
// record what the program does to its database while the real one does the work.
#include "data/Connection.h"

namespace wertal::test {

class ForwardingConnection : public data::Connection {
public:
    // The real connection is bound, not copied, and it cannot be rebound afterwards; every later
    // call goes to this one object.
    explicit ForwardingConnection(data::Connection& real) : m_real(real) {}

    QString description() const override { return m_real.description(); }
    data::ResultSet query(const QString& sql, const QVector<QVariant>& p) override { return m_real.query(sql, p); }
    QVector<data::ColumnInfo> forEachRow(const QString& sql, const QVector<QVariant>& p,
                                         const RowVisitor& each) override {
        // The caller's visitor is handed on unwrapped, so each row reaches the caller's callback
        // as the real connection produces it.
        return m_real.forEachRow(sql, p, each);
    }
    int execute(const QString& sql, const QVector<QVariant>& p) override { return m_real.execute(sql, p); }
    void startTransaction() override { m_real.startTransaction(); }
    void commit() override { m_real.commit(); }
    void rollback() override { m_real.rollback(); }
    bool inTransaction() const override { return m_real.inTransaction(); }
    QString tableReference(const QString& t) const override { return m_real.tableReference(t); }
    QStringList primaryKey(const QString& t) override { return m_real.primaryKey(t); }
    QString kind() const override { return m_real.kind(); }
    QString tableName(const QString& f) const override { return m_real.tableName(f); }
    void setSavepoint(const QString& n) override { m_real.setSavepoint(n); }
    void releaseSavepoint(const QString& n) override { m_real.releaseSavepoint(n); }
    void rollbackToSavepoint(const QString& n) override { m_real.rollbackToSavepoint(n); }
    bool keepsTablesInFiles() const override { return m_real.keepsTablesInFiles(); }
    QStringList tableFiles(const QStringList& t) const override { return m_real.tableFiles(t); }
    QStringList takeReadingRemarks() override { return m_real.takeReadingRemarks(); }
    std::optional<data::TableDamage> damagedTable(const QStringList& t) override { return m_real.damagedTable(t); }
    void copyTables(const QString& dir, const QStringList& t, const QString& c, const QVector<QVariant>& k) override {
        m_real.copyTables(dir, t, c, k);
    }
    void copyTablesHandingRows(const QString& dir, const QStringList& t, const QString& c, const QVector<QVariant>& k,
                               const CopiedRowVisitor& rowCopied) override {
        m_real.copyTablesHandingRows(dir, t, c, k, rowCopied);
    }
    void restoreCopy(const QString& dir, const QStringList& f, const QHash<QString, QByteArray>& e,
                     const std::function<void()>& rows) override {
        // The rows callback goes through untouched; when and how often it runs is decided by the
        // real connection alone.
        m_real.restoreCopy(dir, f, e, rows);
    }
    void cancelRunning() override { m_real.cancelRunning(); }

protected:
    // This member is protected so a subclass can reach the real connection directly, for instance
    // to do the actual work after it has delayed or recorded a call.
    data::Connection& m_real;
};

}  // namespace wertal::test
