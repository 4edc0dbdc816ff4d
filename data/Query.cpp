/*
 * Query keeps its SQL as lines and its parameters in a hash keyed by upper-case name. prepared()
 * finds the named parameters and reparses only when the text changes. fetch and execSql then bind
 * values in the order the names were found and run the statement on the connection. store writes
 * posted rows back to the first table of the FROM clause, either as an INSERT or as an UPDATE that
 * finds the row by all its former values. Table reads a whole table by name and finds rows through
 * its primary key.
 */
#include "data/Query.h"

#include <QRegularExpression>

namespace wertal::data {

Query::Query(QString name, Connection* connection) : Dataset(std::move(name)), m_connection(connection) {}

// Upper-casing the key makes :Kod and :KOD one parameter.
void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name.toUpper(), value); }

// For example, the values 5 and 7 append both to params and give "?,?". An empty list appends
// nothing and gives none unchanged.
QString bindList(QVector<QVariant>& params, const QVariantList& values, const QString& none) {
    if (values.isEmpty()) return none;
    for (const QVariant& v : values) params << v;
    QStringList marks;
    for (int i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QVariant Query::param(const QString& name) const { return m_params.value(name.toUpper()); }

bool Query::paramIsSet(const QString& name) const { return m_params.contains(name.toUpper()); }

// Yields one value per occurrence in p.names, so a name used twice is bound twice. A name never
// set throws instead of binding null.
QVector<QVariant> Query::bindValues(const PreparedText& p) const {
    QVector<QVariant> values;
    values.reserve(p.names.size());
    for (const QString& n : p.names) {
        const QString key = n.toUpper();
        auto it = m_params.constFind(key);
        if (it != m_params.constEnd()) {
            values << *it;
        } else {
            throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: brak wartości parametru '%1'.").arg(n));
        }
    }
    return values;
}

const PreparedText& Query::prepared() {
    // The text is compared line by line with the copy taken at the last parse. An empty
    // m_preparedSql also forces a parse.
    if (m_preparedSql.isEmpty() || m_preparedSql != m_sql) {
        m_prepared = parseNamedParameters(sqlText());
        m_preparedSql = m_sql;
    }
    return m_prepared;
}

void Query::fetch(QVector<ColumnInfo>& columns, QVector<QVector<QVariant>>& rows) {
    if (!m_connection) throw DatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
    const PreparedText p = prepared();
    ResultSet rs = m_connection->query(p.sql, bindValues(p));
    columns = std::move(rs.columns);
    rows = std::move(rs.rows);
}

int Query::execSql() {
    if (!m_connection) throw DatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
    const PreparedText p = prepared();
    return m_connection->execute(p.sql, bindValues(p));
}

// Takes the first name after a whole-word FROM, either double-quoted or a bare run of letters,
// digits, _, $ and dots. For example, SELECT * FROM "Klient.DB" k gives Klient.DB with its quotes
// removed.
QString Query::liveTable() const {
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+(\"[^\"]+\"|[A-Za-z0-9_$.]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sqlText());
    if (!m.hasMatch()) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: tych danych nie można zmieniać."));
    QString t = m.captured(1);
    if (t.startsWith(QLatin1Char('"'))) t = t.mid(1, t.size() - 2);
    return t;
}

// A null oldRow means a new row.
void Query::store(const QVector<QVariant>& row, const QVector<QVariant>* oldRow) {
    if (!m_live) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: tych danych nie można zmieniać."));
    const QString table = m_connection->tableReference(liveTable());
    QStringList cols, marks, sets, where;
    QVector<QVariant> params;
    if (!oldRow) {
        for (int i = 0; i < m_fields.size(); ++i) {
            // Null and invalid values are left out of the INSERT, and if every value is left out,
            // nothing is written.
            if (row[i].isNull() || !row[i].isValid()) continue;
            cols << m_fields[i].name;
            marks << QStringLiteral("?");
            params << row[i];
        }
        if (cols.isEmpty()) return;
        m_connection->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                              params);
        return;
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        // A field counts as changed unless valuesEqual holds and both sides agree on being null,
        // so null against an empty text is still written.
        const bool same = valuesEqual(row[i], (*oldRow)[i]) && row[i].isNull() == (*oldRow)[i].isNull();
        if (!same) {
            sets << m_fields[i].name + QStringLiteral("=?");
            params << row[i];
        }
    }
    if (sets.isEmpty()) return;
    // The row is found by all its former values, as the desktop engine's "where all" mode does.
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldDef& f = m_fields[i];
        // Blob and Memo fields are not used to find the row.
        if (f.type == FieldType::Blob || f.type == FieldType::Memo) continue;
        const QVariant& v = (*oldRow)[i];
        if (!v.isValid() || v.isNull()) {
            where << f.name + QStringLiteral(" IS NULL");
        } else if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) {
            // Some stores keep an empty text as a blank (null) field: either form is the row's value.
            where << QStringLiteral("(%1 IS NULL OR %1=?)").arg(f.name);
            params << v;
        } else {
            where << f.name + QStringLiteral("=?");
            params << v;
        }
    }
    const int n =
        m_connection->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(table, sets.join(QLatin1Char(',')), where.join(QStringLiteral(" AND "))),
                              params);
    // A count of 0 means no row still held all the former values, so the row was changed or
    // removed since it was read.
    if (n < 1)
        throw DatabaseError(
            QStringLiteral("Zapisywany wiersz został w międzyczasie zmieniony lub usunięty przez innego użytkownika. "
                           "Odśwież dane i spróbuj ponownie."));
}

Table::Table(QString name, Connection* connection, QString tableName)
    : Dataset(std::move(name)), m_connection(connection), m_tableName(std::move(tableName)) {}

void Table::fetch(QVector<ColumnInfo>& columns, QVector<QVector<QVariant>>& rows) {
    if (!m_connection) throw DatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
    ResultSet rs =
        m_connection->query(QStringLiteral("SELECT * FROM ") + m_connection->tableReference(m_tableName), {});
    columns = std::move(rs.columns);
    rows = std::move(rs.rows);
}

bool Table::findKey(const QVariantList& values) {
    const QStringList key = m_connection->primaryKey(m_tableName);
    if (key.isEmpty()) throw DatabaseError(QStringLiteral("Tabela %1 nie ma klucza głównego").arg(m_tableName));
    // Only as many key fields are used as values are given. With key A, B, C and two values,
    // locate receives "A;B".
    return locate(key.mid(0, values.size()).join(QLatin1Char(';')), values);
}

}  // namespace wertal::data
