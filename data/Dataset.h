#pragma once
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>

#include "data/Connection.h"
#include "data/Decimal.h"

namespace wertal::data {

enum class FieldKind { Data, Calculated, Lookup };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0;  // characters of a text field; a longer text is cut to it
    FieldKind kind = FieldKind::Data;
    QString label;
    int displayWidth = 0;
    QString displayFormat;
    bool visible = true;
    bool required = false;

    // Lookup fields: the value of lookupResultField in the lookupDataset row whose
    // lookupKeyFields equal this row's keyFields.
    class Dataset* lookupDataset = nullptr;
    QString keyFields;
    QString lookupKeyFields;
    QString lookupResultField;

    QString displayLabel() const { return label.isEmpty() ? name : label; }
};

// The field with the label and display width its grids show.
inline FieldDef& labelled(FieldDef& f, const QString& label, int width = 0) {
    f.label = label;
    f.displayWidth = width;
    return f;
}

// Converts a value to what a field of the given type holds (null stays null).
QVariant convertValue(const QVariant& v, FieldType type);
// Exact equality as locate and the comparisons need it (text case-sensitive, untrimmed).
bool valuesEqual(const QVariant& a, const QVariant& b);

// A result held in memory with a cursor, calculated fields, a row filter and change
// notifications: the shape of data set that the data module's operations are written against.
class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert, CalcFields, Filter };
    enum class Event { Opened, Scrolled, Posted, Refreshed, Closed };
    using Listener = std::function<void(Dataset&, Event)>;

    explicit Dataset(QString name);
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    const QString& name() const { return m_name; }
    // Counts the times the data set was opened.
    quint64 openGeneration() const { return m_openGeneration; }

    // Declared fields: persistent data fields, calculated and lookup fields.
    FieldDef& addField(const FieldDef& def);
    FieldDef& addField(const QString& name, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
    const QVector<FieldDef>& fields() const { return m_fields; }
    FieldDef& field(const QString& name);
    int fieldIndex(const QString& name) const;  // -1 when there is none; names compare without case
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    void open();
    void close();
    bool active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Fetches again (a query re-runs) and recomputes calculated fields and the filter.
    virtual void refresh();

    void first();
    void next();
    void last();
    bool eof() const { return m_eof; }
    bool isEmpty() const { return visibleCount() == 0; }
    int recordCount() const { return visibleCount(); }
    int recNo() const { return m_cursor + 1; }  // 1-based among the rows shown
    void moveTo(int recNo);

    QVariant value(const QString& field) const;
    QVariant value(int fieldIndex) const;
    QString text(const QString& field) const;
    int integer(const QString& field) const;
    Decimal decimal(const QString& field) const;
    double number(const QString& field) const;
    QDate date(const QString& field) const;
    bool boolean(const QString& field) const;
    bool isNull(const QString& field) const;

    // First row shown (current order and filter) whose fields equal the values exactly;
    // fields as "IDSPRAW;ROK". On failure the cursor stays where it was.
    bool locate(const QString& fields, const QVariantList& values);
    // Like locate, without moving the cursor; gives the value of resultField or null.
    QVariant lookup(const QString& fields, const QVariantList& values, const QString& resultField);

    void append();
    void edit();
    void setValue(const QString& field, const QVariant& v);
    void post();
    void cancel();

    std::function<void(Dataset&)> calculateFields;
    std::function<bool(Dataset&)> filterRow;
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    int addListener(Listener l);
    void removeListener(int id);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // Row access for table models and reports: visible row i, without moving the cursor.
    int visibleCount() const;
    QVariant valueAt(int visibleRow, int fieldIndex);
    // Every field of visible row i, calculated and lookup fields computed once.
    QVector<QVariant> rowValuesAt(int visibleRow);

protected:
    // Fetches the result of a data set being opened.
    virtual void fetch(QVector<ColumnInfo>& columns, QVector<QVector<QVariant>>& rows) = 0;
    // Writes a posted row to its store (live results); oldRow is null for an inserted row.
    virtual void store(const QVector<QVariant>& row, const QVector<QVariant>* oldRow);

    void notify(Event e);
    // Raw rows, in the statement's order.
    QVector<QVector<QVariant>> m_rows;
    void rebuildVisible();
    int rowIndexOfCursor() const;
    void computeRow(int rowIndex);
    void placeCursorOnRow(int rowIndex);
    QVariant readContext(int fieldIndex) const;
    QVector<int> fieldIndexes(const QString& fields) const;

    QString m_name;
    quint64 m_openGeneration = 0;
    QVector<FieldDef> m_declared;  // fields given before opening; each open merges them with the result
    QVector<FieldDef> m_fields;
    State m_state = State::Inactive;
    bool m_filtered = false;
    QVector<int> m_visible;  // row indexes shown when filtered
    quint64 m_version = 0;   // grows with every change of rows or of the rows shown
    struct LookupIndex {
        quint64 version = ~0ull;
        QHash<QString, int> rows;
    };
    QHash<QString, LookupIndex> m_lookupIndexes;
    int m_cursor = -1;  // position among the rows shown
    bool m_eof = true;

    // Row that field reads and writes go to: the current row, the edit buffer, or the row
    // whose calculated fields or filter are being evaluated.
    const QVector<QVariant>* m_ctx = nullptr;
    QVector<QVariant>* m_writable = nullptr;
    QVector<QVariant> m_buffer;
    QVector<QVariant> m_original;
    int m_editRow = -1;

private:
    void refreshContext();
    std::map<int, Listener> m_listeners;
    int m_nextListener = 1;
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
};

// Bound controls stay still while an operation walks or rewrites a data set, and follow it
// again afterwards even when the operation fails half-way.
class ControlsSuspended {
public:
    explicit ControlsSuspended(Dataset& d) : m_d(d) { m_d.disableControls(); }
    ~ControlsSuspended() { m_d.enableControls(); }
    ControlsSuspended(const ControlsSuspended&) = delete;
    ControlsSuspended& operator=(const ControlsSuspended&) = delete;

private:
    Dataset& m_d;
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
    for (int r = 0; r < d.visibleCount(); ++r) {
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
    out.reserve(d.visibleCount());
    forEachRowOf(d, fields, [&](const auto& value) { out << make(value); });
    return out;
}

}  // namespace wertal::data
