/*
 * Holds a query result in memory as a table with a cursor, plus an edit buffer. Fields declared
 * with addField are matched to the columns that fetch() returns when open() runs; declared types
 * win, and values are converted to them. A row is changed in three steps: edit() or append(), then
 * setValue(), then post(). post() hands the buffer to store() and writes it into the rows. Every
 * move of the cursor posts a pending edit first, so leaving a row keeps its changes.
 */
#include "data/Dataset.h"

#include <QLocale>

namespace wertal::data {

// Decimal values go through Decimal's own conversion rather than QVariant's.
int integerOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return int(v.value<Decimal>().toScaled(0));
    return v.toInt();
}

QString textOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toString();
    return v.toString();
}

QVariant convertValue(const QVariant& v, FieldType type) {
    // Both an invalid and a null value give an invalid QVariant, whatever the target type.
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (type) {
        case FieldType::Integer:
            if (v.userType() == qMetaTypeId<Decimal>()) return int(v.value<Decimal>().toScaled(0));
            if (v.typeId() == QMetaType::QString) {
                bool ok = false;
                // Surrounding blanks are allowed: " 42 " gives 42, while "4a" gives null instead
                // of 0.
                const int i = v.toString().trimmed().toInt(&ok);
                return ok ? QVariant(i) : QVariant();
            }
            return v.toInt();
        case FieldType::Text:
        case FieldType::Memo:
            if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toString();
            if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
            // A date written into a text field reads as the user writes dates.
            if (v.typeId() == QMetaType::QDate) return QLocale().toString(v.toDate(), QLocale::ShortFormat);
            return v.toString();
        case FieldType::Decimal:
            if (v.userType() == qMetaTypeId<Decimal>()) return v;
            if (v.typeId() == QMetaType::QString) {
                auto d = Decimal::parse(v.toString());
                return d ? QVariant::fromValue(*d) : QVariant();
            }
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                return QVariant::fromValue(Decimal::fromInt(v.toLongLong()));
            return QVariant::fromValue(Decimal::fromDouble(v.toDouble()));
        case FieldType::Float:
            if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toDouble();
            return v.toDouble();
        case FieldType::Date:
            if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
            return v.toDate();
        case FieldType::DateTime:
            // A date becomes that day at midnight.
            if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
            return v.toDateTime();
        case FieldType::Time:
            return v.toTime();
        case FieldType::Boolean:
            return v.toBool();
        case FieldType::Blob:
            return v.toByteArray();
        case FieldType::Unknown:
            return v;
    }
    return v;
}

namespace {
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Short:
        // Bool counts as a number here, so true is compared as 1.
        case QMetaType::Bool:
            return true;
        default:
            return v.userType() == qMetaTypeId<Decimal>();
    }
}
Decimal asDecimal(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>();
    if (v.typeId() == QMetaType::Double) return Decimal::fromDouble(v.toDouble());
    return Decimal::fromInt(v.toLongLong());
}
}  // namespace

bool valuesEqual(const QVariant& a, const QVariant& b) {
    // Null and invalid are treated alike on both sides.
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn) {
        // An empty text and a null compare equal, as a text field reads both as "".
        const auto emptyText = [](const QVariant& v) {
            return v.typeId() == QMetaType::QString && v.toString().isEmpty();
        };
        return (an && bn) || (an && emptyText(b)) || (bn && emptyText(a));
    }
    // Numbers of differing types are compared as Decimal values rather than as QVariants.
    if (isNumber(a) && isNumber(b)) return asDecimal(a) == asDecimal(b);
    // If either side is a date, both sides are compared as dates.
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) return a.toDate() == b.toDate();
    return a.toString() == b.toString();
}

Dataset::Dataset(QString name) : m_name(std::move(name)) {}
Dataset::~Dataset() = default;

FieldDef& Dataset::addField(const FieldDef& def) {
    m_declared.push_back(def);
    // While open, the active field list is left alone; a new declaration takes effect at the next
    // open().
    if (!active()) m_fields = m_declared;
    return m_declared.back();
}

FieldDef& Dataset::addField(const QString& name, FieldType type, int size) {
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    return addField(d);
}

int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVector<int> Dataset::fieldIndexes(const QString& fields) const {
    QVector<int> out;
    // Names are separated by ';' and trimmed, e.g. "ID; NAME"; an unknown name throws instead of
    // being skipped.
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int i = fieldIndex(f.trimmed());
        if (i < 0)
            throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(f.trimmed()));
        out << i;
    }
    return out;
}

void Dataset::open() {
    // Opening again does nothing; close() must come first to refetch.
    if (active()) return;
    QVector<ColumnInfo> columns;
    QVector<QVector<QVariant>> rows;
    fetch(columns, rows);

    // Result columns take the declared definition of the same name; undeclared ones follow.
    QVector<FieldDef> fields = m_declared;
    QVector<int> sourceOf;  // for each field: its result column, or -1
    QVector<bool> used(columns.size(), false);
    for (FieldDef& f : fields) {
        int src = -1;
        for (int c = 0; c < columns.size(); ++c)
            if (!used[c] && columns[c].name.compare(f.name, Qt::CaseInsensitive) == 0) {
                src = c;
                break;
            }
        if (src >= 0) {
            used[src] = true;
            // A declared Unknown type or zero size is taken from the column.
            if (f.type == FieldType::Unknown) f.type = columns[src].type;
            if (f.size == 0) f.size = columns[src].size;
        } else if (!columns.isEmpty()) {
            throw DatabaseError(QStringLiteral("W danych odczytanych z bazy brakuje pola '%1'.").arg(f.name));
        }
        sourceOf << src;
    }
    // Result columns no declaration claimed follow the declared fields, in result order.
    for (int c = 0; c < columns.size(); ++c) {
        if (used[c]) continue;
        FieldDef f;
        f.name = columns[c].name;
        f.type = columns[c].type;
        f.size = columns[c].size;
        fields << f;
        sourceOf << c;
    }
    m_fields = fields;

    m_rows.clear();
    m_rows.reserve(rows.size());
    for (auto& r : rows) {
        QVector<QVariant> row(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i) {
            const int src = sourceOf[i];
            if (src >= 0 && src < r.size()) {
                const FieldDef& f = m_fields[i];
                // Values are converted only when the field's type differs from the column's.
                row[i] = (f.type == columns[src].type || f.type == FieldType::Unknown) ? r[src]
                                                                                       : convertValue(r[src], f.type);
            }
        }
        m_rows.push_back(std::move(row));
    }
    m_state = State::Browse;
    // The cursor starts on the first row; with no rows it is -1 and eof is set.
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
}

void Dataset::close() {
    if (!active()) return;
    m_state = State::Inactive;
    m_rows.clear();
    m_cursor = -1;
    m_eof = true;
    // Undeclared fields from the last result disappear with the rows.
    m_fields = m_declared;
}

int Dataset::rowCount() const { return active() ? int(m_rows.size()) : 0; }

const QVector<QVariant>* Dataset::currentRow() const {
    // While a row is being edited or inserted, readers see the unposted buffer.
    if (m_state == State::Edit || m_state == State::Insert) return &m_buffer;
    if (m_cursor < 0 || m_cursor >= rowCount()) return nullptr;
    return &m_rows[m_cursor];
}

void Dataset::first() {
    if (!active()) return;
    post();
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
}

void Dataset::next() {
    if (!active()) return;
    post();
    if (m_cursor + 1 < rowCount())
        ++m_cursor;
    else
        m_eof = true;
}

void Dataset::last() {
    if (!active()) return;
    post();
    m_cursor = rowCount() - 1;
    // eof is set even though the cursor stays on the last row; on an empty set the cursor becomes
    // -1.
    m_eof = true;
}

void Dataset::moveTo(int recNo) {
    // recNo counts from 1: moveTo(1) selects the first row, and out-of-range numbers are ignored.
    if (!active() || recNo < 1 || recNo > rowCount()) return;
    post();
    m_cursor = recNo - 1;
    m_eof = false;
}

QVariant Dataset::value(const QString& f) const {
    const int i = fieldIndex(f);
    if (i < 0) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(f));
    const QVector<QVariant>* row = currentRow();
    return row && i < row->size() ? (*row)[i] : QVariant();
}

QString Dataset::text(const QString& f) const { return textOf(value(f)); }
int Dataset::integer(const QString& f) const { return integerOf(value(f)); }
Decimal Dataset::decimal(const QString& f) const {
    const QVariant v = convertValue(value(f), FieldType::Decimal);
    return v.isValid() ? v.value<Decimal>() : Decimal();
}
QDate Dataset::date(const QString& f) const { return convertValue(value(f), FieldType::Date).toDate(); }
bool Dataset::isNull(const QString& f) const {
    const QVariant v = value(f);
    return !v.isValid() || v.isNull();
}

bool Dataset::locate(const QString& fields, const QVariantList& values) {
    if (!active()) return false;
    post();
    const QVector<int> idx = fieldIndexes(fields);
    for (int r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (int k = 0; k < idx.size() && match; ++k)
            match = valuesEqual(m_rows[r][idx[k]], k < values.size() ? values[k] : QVariant());
        if (match) {
            m_cursor = r;
            m_eof = false;
            return true;
        }
    }
    return false;
}

void Dataset::append() {
    if (!active()) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: dane nie zostały jeszcze odczytane."));
    post();
    // The new row starts with every field null and is not among the rows until posted.
    m_buffer = QVector<QVariant>(m_fields.size());
    m_editRow = -1;
    m_state = State::Insert;
}

void Dataset::edit() {
    if (!active()) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: dane nie zostały jeszcze odczytane."));
    if (m_state == State::Edit || m_state == State::Insert) return;
    if (m_cursor < 0 || m_cursor >= rowCount()) {
        // Editing an empty data set starts a new row.
        append();  // editing an empty data set starts a new row
        return;
    }
    m_buffer = m_rows[m_cursor];
    // Keeps the row as it was, so that store() gets both versions.
    m_original = m_rows[m_cursor];
    m_editRow = m_cursor;
    m_state = State::Edit;
}

void Dataset::setValue(const QString& f, const QVariant& v) {
    const int i = fieldIndex(f);
    if (i < 0) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(f));
    if (m_state != State::Edit && m_state != State::Insert)
        throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: wiersz nie jest edytowany."));
    const FieldDef& def = m_fields[i];
    QVariant c = convertValue(v, def.type);
    // Text fields are cut to their size: with size 5, "Kraków" is stored as "Krakó"; memo fields
    // are never cut.
    if ((def.type == FieldType::Text) && def.size > 0 && c.typeId() == QMetaType::QString &&
        c.toString().size() > def.size)
        c = c.toString().left(def.size);
    m_buffer[i] = c;
}

void Dataset::store(const QVector<QVariant>&, const QVector<QVariant>*) {}

void Dataset::post() {
    if (m_state != State::Edit && m_state != State::Insert) return;
    // A required field left null throws and keeps the row in edit, buffer intact.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].required && (m_buffer[i].isNull() || !m_buffer[i].isValid()))
            throw DatabaseError(QStringLiteral("Pole '%1' musi mieć wartość").arg(m_fields[i].name));
    // store() receives the new row and, for an edit, the original row; here it does nothing.
    store(m_buffer, m_state == State::Edit ? &m_original : nullptr);
    if (m_state == State::Insert) {
        // An inserted row goes to the end and the cursor moves onto it.
        m_cursor = int(m_rows.size());
        m_rows.push_back(m_buffer);
    } else {
        m_cursor = m_editRow;
        m_rows[m_editRow] = m_buffer;
    }
    m_state = State::Browse;
    m_editRow = -1;
    m_eof = false;
}

QVector<QVariant> Dataset::rowValuesAt(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return m_rows[row];
}

QVariant Dataset::valueAt(int row, int fi) const {
    // Reads posted rows only; the edit buffer is not consulted.
    if (row < 0 || row >= rowCount() || fi < 0 || fi >= m_fields.size()) return QVariant();
    return m_rows[row][fi];
}

}  // namespace wertal::data
