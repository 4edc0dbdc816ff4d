#include "data/Dataset.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

namespace wertal::data {

int integerOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return int(v.value<Decimal>().toScaled(0));
    return v.toInt();
}

QString textOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toString();
    return v.toString();
}

QVariant convertValue(const QVariant& v, FieldType type) {
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (type) {
        case FieldType::Integer:
            if (v.userType() == qMetaTypeId<Decimal>()) return int(v.value<Decimal>().toScaled(0));
            if (v.typeId() == QMetaType::QString) {
                bool ok = false;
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
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn) {
        // An empty text and a null compare equal, as a text field reads both as "".
        const auto emptyText = [](const QVariant& v) {
            return v.typeId() == QMetaType::QString && v.toString().isEmpty();
        };
        return (an && bn) || (an && emptyText(b)) || (bn && emptyText(a));
    }
    if (isNumber(a) && isNumber(b)) return asDecimal(a) == asDecimal(b);
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) return a.toDate() == b.toDate();
    return a.toString() == b.toString();
}

Dataset::Dataset(QString name) : m_name(std::move(name)) {}
Dataset::~Dataset() = default;

FieldDef& Dataset::addField(const FieldDef& def) {
    m_declared.push_back(def);
    if (!active()) m_fields = m_declared;
    return m_declared.back();
}

FieldDef& Dataset::addField(const QString& name, FieldType type, int size, FieldKind kind) {
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.kind = kind;
    return addField(d);
}

int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

FieldDef& Dataset::field(const QString& name) {
    for (FieldDef& f : m_declared)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return f;
    throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie jest zadeklarowane.").arg(name));
}

QVector<int> Dataset::fieldIndexes(const QString& fields) const {
    QVector<int> out;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int i = fieldIndex(f.trimmed());
        if (i < 0)
            throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(f.trimmed()));
        out << i;
    }
    return out;
}

void Dataset::open() {
    if (active()) return;
    QVector<ColumnInfo> columns;
    QVector<QVector<QVariant>> rows;
    fetch(columns, rows);

    // Result columns take the declared definition of the same name; undeclared ones follow
    // the declared data fields; calculated and lookup fields come last.
    QVector<FieldDef> data, extra;
    QVector<int> sourceOf;  // for each data field: its result column, or -1
    for (const FieldDef& f : m_declared)
        if (f.kind == FieldKind::Data)
            data << f;
        else
            extra << f;
    QVector<bool> used(columns.size(), false);
    for (FieldDef& f : data) {
        int src = -1;
        for (int c = 0; c < columns.size(); ++c)
            if (!used[c] && columns[c].name.compare(f.name, Qt::CaseInsensitive) == 0) {
                src = c;
                break;
            }
        if (src >= 0) {
            used[src] = true;
            if (f.type == FieldType::Unknown) f.type = columns[src].type;
            if (f.size == 0) f.size = columns[src].size;
        } else if (!columns.isEmpty()) {
            throw DatabaseError(QStringLiteral("W danych odczytanych z bazy brakuje pola '%1'.").arg(f.name));
        }
        sourceOf << src;
    }
    for (int c = 0; c < columns.size(); ++c) {
        if (used[c]) continue;
        FieldDef f;
        f.name = columns[c].name;
        f.type = columns[c].type;
        f.size = columns[c].size;
        data << f;
        sourceOf << c;
    }
    m_fields = data + extra;

    m_rows.clear();
    m_rows.reserve(rows.size());
    const int nData = int(data.size());
    for (auto& r : rows) {
        QVector<QVariant> row(m_fields.size());
        for (int i = 0; i < nData; ++i) {
            const int src = sourceOf[i];
            if (src >= 0 && src < r.size()) {
                const FieldDef& f = m_fields[i];
                row[i] = (f.type == columns[src].type || f.type == FieldType::Unknown) ? r[src]
                                                                                       : convertValue(r[src], f.type);
            }
        }
        m_rows.push_back(std::move(row));
    }
    m_state = State::Browse;
    ++m_openGeneration;
    rebuildVisible();
    m_cursor = visibleCount() > 0 ? 0 : -1;
    m_eof = visibleCount() == 0;
    refreshContext();
    notify(Event::Opened);
}

void Dataset::close() {
    if (!active()) return;
    m_state = State::Inactive;
    m_rows.clear();
    m_visible.clear();
    m_cursor = -1;
    m_eof = true;
    m_ctx = nullptr;
    m_writable = nullptr;
    m_fields = m_declared;
    notify(Event::Closed);
}

void Dataset::refresh() {
    if (!active()) return;
    rebuildVisible();
    if (m_cursor >= visibleCount()) m_cursor = visibleCount() - 1;
    if (m_cursor < 0 && visibleCount() > 0) m_cursor = 0;
    m_eof = visibleCount() == 0;
    refreshContext();
    notify(Event::Refreshed);
}

int Dataset::visibleCount() const {
    if (!active()) return 0;
    return m_filtered && filterRow ? int(m_visible.size()) : int(m_rows.size());
}

int Dataset::rowIndexOfCursor() const {
    if (m_cursor < 0 || m_cursor >= visibleCount()) return -1;
    return m_filtered && filterRow ? m_visible[m_cursor] : m_cursor;
}

void Dataset::computeRow(int rowIndex) {
    const bool hasCalc =
        std::any_of(m_fields.begin(), m_fields.end(), [](const FieldDef& f) { return f.kind != FieldKind::Data; });
    if (!hasCalc) return;
    auto* savedCtx = m_ctx;
    auto* savedWritable = m_writable;
    const State savedState = m_state;
    QVector<QVariant>& row = m_rows[rowIndex];
    m_ctx = &row;
    m_writable = &row;
    m_state = State::CalcFields;
    for (int i = 0; i < m_fields.size(); ++i) {
        const FieldDef& f = m_fields[i];
        if (f.kind == FieldKind::Data) continue;
        row[i] = QVariant();
        if (f.kind == FieldKind::Lookup && f.lookupDataset) {
            // A lookup source is opened on first use, as a design-time active data set would be.
            if (!f.lookupDataset->active()) f.lookupDataset->open();
            QVariantList keys;
            for (int k : fieldIndexes(f.keyFields)) keys << row[k];
            QVariant v = convertValue(f.lookupDataset->lookup(f.lookupKeyFields, keys, f.lookupResultField), f.type);
            if (f.size > 0 && v.typeId() == QMetaType::QString && v.toString().size() > f.size)
                v = v.toString().left(f.size);
            row[i] = v;
        }
    }
    try {
        if (calculateFields) calculateFields(*this);
    } catch (...) {
        m_ctx = savedCtx;
        m_writable = savedWritable;
        m_state = savedState;
        throw;
    }
    m_ctx = savedCtx;
    m_writable = savedWritable;
    m_state = savedState;
}

void Dataset::rebuildVisible() {
    ++m_version;
    m_visible.clear();
    if (!(m_filtered && filterRow) || !active()) return;
    auto* savedCtx = m_ctx;
    const State savedState = m_state;
    for (int r = 0; r < m_rows.size(); ++r) {
        computeRow(r);
        m_ctx = &m_rows[r];
        m_state = State::Filter;
        bool accepted = false;
        try {
            accepted = filterRow(*this);
        } catch (...) {
            m_ctx = savedCtx;
            m_state = savedState;
            throw;
        }
        m_state = savedState;
        if (accepted) m_visible << r;
    }
    m_ctx = savedCtx;
}

void Dataset::refreshContext() {
    const int r = rowIndexOfCursor();
    if (r < 0) {
        m_ctx = nullptr;
        m_writable = nullptr;
        return;
    }
    computeRow(r);
    m_ctx = &m_rows[r];
    m_writable = nullptr;
}

void Dataset::setFiltered(bool on) {
    if (m_filtered == on) return;
    const int row = rowIndexOfCursor();
    m_filtered = on;
    if (!active()) return;
    rebuildVisible();
    placeCursorOnRow(row);
    notify(Event::Refreshed);
}

void Dataset::placeCursorOnRow(int rowIndex) {
    const int n = visibleCount();
    int pos = -1;
    if (rowIndex >= 0) {
        if (m_filtered && filterRow) {
            auto it = std::lower_bound(m_visible.begin(), m_visible.end(), rowIndex);
            pos = int(it - m_visible.begin());
            if (pos >= n) pos = n - 1;
        } else {
            pos = std::min(rowIndex, n - 1);
        }
    } else if (n > 0) {
        pos = 0;
    }
    m_cursor = pos;
    m_eof = n == 0;
    refreshContext();
}

void Dataset::first() {
    if (!active()) return;
    if (m_state == State::Edit || m_state == State::Insert) post();
    m_cursor = visibleCount() > 0 ? 0 : -1;
    m_eof = visibleCount() == 0;
    refreshContext();
    notify(Event::Scrolled);
}

void Dataset::next() {
    if (!active()) return;
    if (m_state == State::Edit || m_state == State::Insert) post();
    if (m_cursor + 1 < visibleCount()) {
        ++m_cursor;
        refreshContext();
        notify(Event::Scrolled);
    } else {
        m_eof = true;
    }
}

void Dataset::last() {
    if (!active()) return;
    if (m_state == State::Edit || m_state == State::Insert) post();
    m_cursor = visibleCount() - 1;
    m_eof = true;
    refreshContext();
    notify(Event::Scrolled);
}

void Dataset::moveTo(int recNo) {
    if (!active() || recNo < 1 || recNo > visibleCount()) return;
    m_cursor = recNo - 1;
    m_eof = visibleCount() == 0;
    refreshContext();
    notify(Event::Scrolled);
}

QVariant Dataset::readContext(int fi) const {
    if (fi < 0 || fi >= m_fields.size()) return QVariant();
    if (!m_ctx || fi >= m_ctx->size()) return QVariant();
    return (*m_ctx)[fi];
}

QVariant Dataset::value(int fi) const { return readContext(fi); }

QVariant Dataset::value(const QString& f) const {
    const int i = fieldIndex(f);
    if (i < 0) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(f));
    return readContext(i);
}

QString Dataset::text(const QString& f) const {
    const QVariant v = value(f);
    if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toString();
    return v.toString();
}
int Dataset::integer(const QString& f) const {
    const QVariant v = value(f);
    if (v.userType() == qMetaTypeId<Decimal>()) return int(v.value<Decimal>().toScaled(0));
    return v.toInt();
}
Decimal Dataset::decimal(const QString& f) const {
    const QVariant v = convertValue(value(f), FieldType::Decimal);
    return v.isValid() ? v.value<Decimal>() : Decimal();
}
double Dataset::number(const QString& f) const { return convertValue(value(f), FieldType::Float).toDouble(); }
QDate Dataset::date(const QString& f) const { return convertValue(value(f), FieldType::Date).toDate(); }
bool Dataset::boolean(const QString& f) const { return value(f).toBool(); }
bool Dataset::isNull(const QString& f) const {
    const QVariant v = value(f);
    return !v.isValid() || v.isNull();
}

bool Dataset::locate(const QString& fields, const QVariantList& values) {
    if (!active()) return false;
    if (m_state == State::Edit || m_state == State::Insert) post();
    const QVector<int> idx = fieldIndexes(fields);
    const int n = visibleCount();
    for (int pos = 0; pos < n; ++pos) {
        const int r = (m_filtered && filterRow) ? m_visible[pos] : pos;
        // Calculated fields take part only when they are asked for, so compute lazily.
        bool match = true;
        bool computed = false;
        for (int k = 0; k < idx.size() && match; ++k) {
            if (m_fields[idx[k]].kind != FieldKind::Data && !computed) {
                computeRow(r);
                computed = true;
            }
            match = valuesEqual(m_rows[r][idx[k]], k < values.size() ? values[k] : QVariant());
        }
        if (match) {
            m_cursor = pos;
            m_eof = false;
            refreshContext();
            notify(Event::Scrolled);
            return true;
        }
    }
    return false;
}

namespace {
// One text per key so that keys equal as valuesEqual sees them meet in a hash.
QString lookupKey(const QVector<QVariant>& row, const QVector<int>& idx) {
    QString key;
    for (int i : idx) {
        const QVariant& v = row[i];
        if (!v.isValid() || v.isNull())
            key += QStringLiteral("\x1f");
        else if (isNumber(v))
            key += asDecimal(v).toString() + QChar(0x1f);
        else if (v.typeId() == QMetaType::QDate)
            key += v.toDate().toString(Qt::ISODate) + QChar(0x1f);
        else
            key += v.toString() + QChar(0x1f);
    }
    return key;
}
}  // namespace

QVariant Dataset::lookup(const QString& fields, const QVariantList& values, const QString& resultField) {
    if (!active()) return QVariant();
    const QVector<int> idx = fieldIndexes(fields);
    const int res = fieldIndex(resultField);
    if (res < 0) return QVariant();
    const bool onData = std::all_of(idx.begin(), idx.end(), [&](int i) { return m_fields[i].kind == FieldKind::Data; });
    if (onData) {
        // Lookups over stored fields go through a hash of the rows shown, built once per change.
        LookupIndex& index = m_lookupIndexes[fields.toUpper()];
        if (index.version != m_version) {
            index.rows.clear();
            const int n = visibleCount();
            for (int pos = n - 1; pos >= 0; --pos) {
                const int r = (m_filtered && filterRow) ? m_visible[pos] : pos;
                index.rows.insert(lookupKey(m_rows[r], idx), r);  // the first row of a key wins
            }
            index.version = m_version;
        }
        QVector<QVariant> probe(m_fields.size());
        for (int k = 0; k < idx.size(); ++k) probe[idx[k]] = values.value(k);
        const int r = index.rows.value(lookupKey(probe, idx), -1);
        if (r < 0) return QVariant();
        if (m_fields[res].kind != FieldKind::Data) computeRow(r);
        return m_rows[r][res];
    }
    const int n = visibleCount();
    for (int pos = 0; pos < n; ++pos) {
        const int r = (m_filtered && filterRow) ? m_visible[pos] : pos;
        bool match = true;
        for (int k = 0; k < idx.size() && match; ++k) {
            if (m_fields[idx[k]].kind != FieldKind::Data) computeRow(r);
            match = valuesEqual(m_rows[r][idx[k]], k < values.size() ? values[k] : QVariant());
        }
        if (match) {
            if (m_fields[res].kind != FieldKind::Data) computeRow(r);
            return m_rows[r][res];
        }
    }
    return QVariant();
}

void Dataset::append() {
    if (!active()) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: dane nie zostały jeszcze odczytane."));
    if (m_state == State::Edit || m_state == State::Insert) post();
    m_buffer = QVector<QVariant>(m_fields.size());
    m_editRow = -1;
    m_state = State::Insert;
    m_ctx = &m_buffer;
    m_writable = &m_buffer;
}

void Dataset::edit() {
    if (!active()) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: dane nie zostały jeszcze odczytane."));
    if (m_state == State::Edit || m_state == State::Insert) return;
    const int r = rowIndexOfCursor();
    if (r < 0) {
        append();  // editing an empty data set starts a new row, as the desktop engine does
        return;
    }
    m_buffer = m_rows[r];
    m_original = m_rows[r];
    m_editRow = r;
    m_state = State::Edit;
    m_ctx = &m_buffer;
    m_writable = &m_buffer;
}

void Dataset::setValue(const QString& f, const QVariant& v) {
    const int i = fieldIndex(f);
    if (i < 0) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: pole '%1' nie istnieje.").arg(f));
    if (!m_writable) throw DatabaseError(QStringLiteral("Błąd wewnętrzny programu: wiersz nie jest edytowany."));
    const FieldDef& def = m_fields[i];
    if (m_state != State::CalcFields && def.kind != FieldKind::Data) return;
    QVariant c = convertValue(v, def.type);
    if ((def.type == FieldType::Text) && def.size > 0 && c.typeId() == QMetaType::QString &&
        c.toString().size() > def.size)
        c = c.toString().left(def.size);
    (*m_writable)[i] = c;
}

void Dataset::store(const QVector<QVariant>&, const QVector<QVariant>*) {}

void Dataset::post() {
    if (m_state != State::Edit && m_state != State::Insert) return;
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].required && (m_buffer[i].isNull() || !m_buffer[i].isValid()))
            throw DatabaseError(QStringLiteral("Pole '%1' musi mieć wartość").arg(m_fields[i].name));
    store(m_buffer, m_state == State::Edit ? &m_original : nullptr);
    int row;
    if (m_state == State::Insert) {
        row = int(m_rows.size());
        m_rows.push_back(m_buffer);
    } else {
        row = m_editRow;
        m_rows[row] = m_buffer;
    }
    m_state = State::Browse;
    m_editRow = -1;
    rebuildVisible();
    placeCursorOnRow(row);
    notify(Event::Posted);
}

void Dataset::cancel() {
    if (m_state != State::Edit && m_state != State::Insert) return;
    m_state = State::Browse;
    m_editRow = -1;
    refreshContext();
    notify(Event::Scrolled);
}

int Dataset::addListener(Listener l) {
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(l));
    return id;
}

void Dataset::removeListener(int id) { m_listeners.erase(id); }

void Dataset::disableControls() { ++m_disableCount; }

void Dataset::enableControls() {
    if (m_disableCount > 0 && --m_disableCount == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        notify(Event::Refreshed);
    }
}

void Dataset::notify(Event e) {
    if (m_disableCount > 0) {
        m_changedWhileDisabled = true;
        return;
    }
    // A listener may add or remove listeners; walk a copy of the ids.
    std::vector<int> ids;
    for (auto& [id, l] : m_listeners) ids.push_back(id);
    for (int id : ids) {
        auto it = m_listeners.find(id);
        if (it != m_listeners.end()) it->second(*this, e);
    }
}

QVector<QVariant> Dataset::rowValuesAt(int visibleRow) {
    if (visibleRow < 0 || visibleRow >= visibleCount()) return {};
    const int r = (m_filtered && filterRow) ? m_visible[visibleRow] : visibleRow;
    computeRow(r);
    return m_rows[r];
}

QVariant Dataset::valueAt(int visibleRow, int fi) {
    if (visibleRow < 0 || visibleRow >= visibleCount() || fi < 0 || fi >= m_fields.size()) return QVariant();
    const int r = (m_filtered && filterRow) ? m_visible[visibleRow] : visibleRow;
    if (m_fields[fi].kind != FieldKind::Data) computeRow(r);
    return m_rows[r][fi];
}

}  // namespace wertal::data
