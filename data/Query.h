#pragma once
#include <QHash>

#include "data/Dataset.h"

namespace wertal::data {

// An SQL query held as a list of lines, with named parameters and an optional master.
class Query : public Dataset {
public:
    explicit Query(QString name, Connection* connection = nullptr);

    void setConnection(Connection* c) { m_connection = c; }

    QStringList& sql() { return m_sql; }
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines) { m_sql = lines; }
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    // A parameter set here keeps its value on every later open, even after the master moves;
    // one name used several times in the statement is one value.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    bool paramIsSet(const QString& name) const;
    void clearParams() { m_params.clear(); }

    // Posted rows are written to the first table of the FROM clause.
    void setRequestLive(bool live) { m_live = live; }

    // Runs a statement that returns no rows; gives the number of rows changed.
    int execSql();

protected:
    void fetch(QVector<ColumnInfo>& columns, QVector<QVector<QVariant>>& rows) override;
    void store(const QVector<QVariant>& row, const QVector<QVariant>* oldRow) override;
    QVector<QVariant> bindValues(const PreparedText& p) const;
    QString liveTable() const;
    // The statement with its parameters found, parsed again only when the text changes.
    const PreparedText& prepared();

    Connection* m_connection;
    QStringList m_sql;
    QHash<QString, QVariant> m_params;  // keys upper-case
    bool m_live = false;
    QStringList m_preparedSql;
    PreparedText m_prepared;
};

// Appends each value to a statement's parameters and gives their placeholders for an IN list
// ("?,?"); an empty list gives `none`, a literal that no row holds. A list of outside values
// thus never becomes statement text.
QString bindList(QVector<QVariant>& params, const QVariantList& values, const QString& none);

// A table opened by name ("Params.DB", "USER_"); FindKey goes through its primary key.
class Table : public Dataset {
public:
    Table(QString name, Connection* connection, QString tableName);
    void setConnection(Connection* c) { m_connection = c; }
    void setTableName(const QString& t) { m_tableName = t; }
    const QString& tableName() const { return m_tableName; }
    bool findKey(const QVariantList& values);

protected:
    void fetch(QVector<ColumnInfo>& columns, QVector<QVector<QVariant>>& rows) override;
    Connection* m_connection;
    QString m_tableName;
};

}  // namespace wertal::data
