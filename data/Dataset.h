#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include "data/Connection.h"
#include "data/Decimal.h"

namespace wertal::data {

struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;  // characters of a text field; a longer text written to it is cut to it
    bool required = false;
};

// Converts a value to what a field of the given type holds (null stays null).
QVariant convertValue(const QVariant& v, FieldType type);
// Exact equality as locate and the comparisons need it (text case-sensitive, untrimmed).
bool valuesEqual(const QVariant& a, const QVariant& b);

// A statement's result held in memory with a cursor; declared fields take their types, and a
// live result writes an edited or appended row back to its table.
class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(QString name);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const QString& name() const { return m_name; }

    // Declared fields: a result's column of the same name (any case) takes the declared type;
    // a declared field the result lacks fails the open.
    FieldDef& addField(const FieldDef& def);
    FieldDef& addField(const QString& name, FieldType type, int size = 0);
    const QVector<FieldDef>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;  // -1 when there is none; names compare without case
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }

    void first();
    void next();
    void last();
    bool eof() const { return m_eof; }
    bool isEmpty() const { return rowCount() == 0; }
    int recordCount() const { return rowCount(); }
    void moveTo(int recNo);  // 1-based

    QVariant value(const QString& field) const;
    QString text(const QString& field) const;
    int integer(const QString& field) const;
    Decimal decimal(const QString& field) const;
    QDate date(const QString& field) const;
    bool isNull(const QString& field) const;

    // First row whose fields equal the values exactly; fields as "IDSPRAW;ROK". On failure the
    // cursor stays where it was.
    bool locate(const QString& fields, const QVariantList& values);

    void append();
    void edit();
    void setValue(const QString& field, const QVariant& v);
    void post();

    // Row access without moving the cursor.
    int rowCount() const;
    QVariant valueAt(int row, int fieldIndex) const;
    QVector<QVariant> rowValuesAt(int row) const;

protected:
    // Fetches the result of a data set being opened.
    virtual void fetch(QVector<ColumnInfo>& columns, QVector<QVector<QVariant>>& rows) = 0;
    // Writes a posted row to its store (live results); oldRow is null for an inserted row.
    virtual void store(const QVector<QVariant>& row, const QVector<QVariant>* oldRow);

    // Raw rows, in the statement's order.
    QVector<QVector<QVariant>> m_rows;
    QVector<int> fieldIndexes(const QString& fields) const;
    const QVector<QVariant>* currentRow() const;

    QString m_name;
    QVector<FieldDef> m_declared;  // fields given before opening; each open merges them with the result
    QVector<FieldDef> m_fields;
    State m_state = State::Inactive;
    int m_cursor = -1;
    bool m_eof = true;

    // The row being edited or appended, and the row it was.
    QVector<QVariant> m_buffer;
    QVector<QVariant> m_original;
    int m_editRow = -1;
};

// A field's value read as the working tables have always read it: a number as an integer, and
// anything as text, an amount in its plain form.
int integerOf(const QVariant& v);
QString textOf(const QVariant& v);

// Hands each row of an open (or now opened) data set, in its order, to visit as value(k): the
// value of the k-th field named (null when the result has no such field).
template <class Visit>
void forEachRowOf(Dataset& d, const QStringList& fields, Visit visit) {
    if (!d.active()) d.open();
    QVector<int> at;
    for (const QString& f : fields) at << d.fieldIndex(f);
    for (int r = 0; r < d.rowCount(); ++r) {
        const QVector<QVariant> values = d.rowValuesAt(r);
        const auto value = [&](int k) { return at[k] >= 0 && at[k] < values.size() ? values[at[k]] : QVariant(); };
        visit(value);
    }
}

// Each row of an open (or now opened) data set, in its order, made by make from value(k).
template <class Row, class Make>
QVector<Row> rowsOf(Dataset& d, const QStringList& fields, Make make) {
    if (!d.active()) d.open();
    QVector<Row> out;
    out.reserve(d.rowCount());
    forEachRowOf(d, fields, [&](const auto& value) { out << make(value); });
    return out;
}

}  // namespace wertal::data
