#include "data/Query.h"

#include <QRegularExpression>

namespace wertal::data {

Query::Query(QString name, Connection* connection) : Dataset(std::move(name)), m_connection(connection) {}

Query::~Query() {
    if (m_master && m_masterListener) m_master->removeListener(m_masterListener);
}

void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name.toUpper(), value); }

QString bindList(QVector<QVariant>& params, const QVariantList& values, const QString& none) {
    if (values.isEmpty()) return none;
    for (const QVariant& v : values) params << v;
    QStringList marks;
    for (int i = 0; i < values.size(); ++i) marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QVariant Query::param(const QString& name) const { return m_params.value(name.toUpper()); }

bool Query::paramIsSet(const QString& name) const { return m_params.contains(name.toUpper()); }

void Query::setMaster(Dataset* master) {
    if (m_master && m_masterListener) m_master->removeListener(m_masterListener);
    m_master = master;
    m_masterListener = 0;
    if (!master) return;
    m_masterListener = master->addListener([this](Dataset&, Event e) {
        if (e == Event::Closed || !active()) return;
        close();
        open();
    });
}

QVector<QVariant> Query::bindValues(const PreparedText& p) const {
    QVector<QVariant> values;
    values.reserve(p.names.size());
    for (const QString& n : p.names) {
        const QString key = n.toUpper();
        auto it = m_params.constFind(key);
        if (it != m_params.constEnd()) {
            values << *it;
        } else if (m_master && m_master->active() && m_master->hasField(n)) {
            values << m_master->value(n);
        } else {
            throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: brak wartości parametru '%1'.").arg(n));
        }
    }
    return values;
}

const PreparedText& Query::prepared() {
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

QString Query::liveTable() const {
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+(\"[^\"]+\"|[A-Za-z0-9_$.]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sqlText());
    if (!m.hasMatch()) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: tych danych nie można zmieniać."));
    QString t = m.captured(1);
    if (t.startsWith(QLatin1Char('"'))) t = t.mid(1, t.size() - 2);
    return t;
}

void Query::store(const QVector<QVariant>& row, const QVector<QVariant>* oldRow) {
    if (!m_live) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: tych danych nie można zmieniać."));
    const QString table = m_connection->tableReference(liveTable());
    QStringList cols, marks, sets, where;
    QVector<QVariant> params;
    if (!oldRow) {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields[i].kind != FieldKind::Data || row[i].isNull() || !row[i].isValid()) continue;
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
        if (m_fields[i].kind != FieldKind::Data) continue;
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
        if (f.kind != FieldKind::Data || f.type == FieldType::Blob || f.type == FieldType::Memo) continue;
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
    return locate(key.mid(0, values.size()).join(QLatin1Char(';')), values);
}

MemTable::MemTable(QString name) : Dataset(std::move(name)) {}

void MemTable::fetch(QVector<ColumnInfo>&, QVector<QVector<QVariant>>&) {}

void MemTable::emptyTable() {
    const bool was = active();
    close();
    if (was) open();
}

int MemTable::findRow(const QString& fields, const QVariantList& values) const {
    const QVector<int> idx = fieldIndexes(fields);
    for (int r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (int k = 0; k < idx.size() && match; ++k) match = valuesEqual(m_rows[r][idx[k]], values.value(k));
        if (match) return r;
    }
    return -1;
}

int MemTable::findIndexed(const QVariantList& values) const {
    QVector<int> idx;
    for (int k = 0; k < values.size() && k < indexFields().size(); ++k) idx << fieldIndex(indexFields()[k]);
    const auto cmp = [&](const QVector<QVariant>& row) {
        for (int k = 0; k < idx.size(); ++k) {
            const int c = compareValues(row[idx[k]], values[k]);
            if (c != 0) return c;
        }
        return 0;
    };
    int lo = 0, hi = int(m_rows.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cmp(m_rows[mid]) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_rows.size() && cmp(m_rows[lo]) == 0 ? lo : -1;
}

QVariant MemTable::rowValue(int row, const QString& field) {
    const int i = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || i < 0) return QVariant();
    if (m_fields[i].kind != FieldKind::Data) computeRow(row);
    return m_rows[row][i];
}

void MemTable::setRowValue(int row, const QString& field, const QVariant& v) {
    const int i = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || i < 0) return;
    QVariant c = convertValue(v, m_fields[i].type);
    if (m_fields[i].type == FieldType::Text && m_fields[i].size > 0 && c.toString().size() > m_fields[i].size)
        c = c.toString().left(m_fields[i].size);
    m_rows[row][i] = c;
    ++m_version;
}

void MemTable::restore(const Snapshot& s) {
    cancel();
    if (!s.active) {
        close();
        setFiltered(s.filtered);
        return;
    }
    if (!active()) open();
    m_rows = s.rows;
    m_filtered = s.filtered;
    rebuildVisible();
    placeCursorOnRow(-1);
    notify(Event::Refreshed);
}

int MemTable::appendRow(const QVector<QPair<QString, QVariant>>& values) {
    if (!active()) open();
    QVector<QVariant> row(m_fields.size());
    for (const auto& [name, v] : values) {
        const int i = fieldIndex(name);
        if (i < 0) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(name));
        QVariant c = convertValue(v, m_fields[i].type);
        if (m_fields[i].type == FieldType::Text && m_fields[i].size > 0 && c.toString().size() > m_fields[i].size)
            c = c.toString().left(m_fields[i].size);
        row[i] = c;
    }
    const int pos = insertPosition(row);
    m_rows.insert(pos, std::move(row));
    ++m_version;
    // The insert may move every row in memory: re-seat the cursor on the new row, unless a
    // bulk fill has the controls suspended and refreshes once at its end.
    if (controlsDisabled()) {
        m_ctx = nullptr;
        m_writable = nullptr;
        return pos;
    }
    rebuildVisible();
    placeCursorOnRow(pos);
    return pos;
}

}  // namespace wertal::data
