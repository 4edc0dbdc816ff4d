/*
 * Adapts a Dataset to Qt's item model: it registers a listener on the data set, resolves the
 * requested or visible field names to field indexes, and answers view queries from a per-row value
 * cache. Data-set events decide how much is refreshed. Open, close, refresh, or a post that
 * changes the row count, reset the whole model. Any other post repaints every cell, and scrolling
 * only moves the row marker in the vertical header. Roles are derived from each field's type. A
 * tick on an editable boolean field is written back through edit, setValue and post; on failure
 * the edit is cancelled and the error handler is told.
 */
#include "data/DatasetModel.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace wertal::data {

namespace {
// Numeric fields align right in the grid; every other type aligns left.
bool isNumeric(FieldType t) { return t == FieldType::Integer || t == FieldType::Float || t == FieldType::Decimal; }
}  // namespace

// Goes through setDataset, so construction resets, attaches and resolves columns the same way a
// later switch does; with a null argument the equality check returns at once and the model stays
// empty.
DatasetModel::DatasetModel(Dataset* dataset, QObject* parent) : GridModel(parent) { setDataset(dataset); }

// Removes the listener, so the data set's callback list no longer holds this model's lambda.
DatasetModel::~DatasetModel() { detach(); }

void DatasetModel::setDataset(Dataset* dataset) {
    // Setting the same data set again does nothing: no reset and no currentRowChanged.
    if (dataset == m_dataset) return;
    beginResetModel();
    // The old listener must be removed before m_dataset is replaced, since detach works on
    // m_dataset. The cache is cleared because its rows belong to the old data set.
    detach();
    m_cache.clear();
    m_dataset = dataset;
    attach();
    resolveColumns();
    // m_rows is the count the views are now told; a Posted event compares the live count with it
    // to detect added or removed rows.
    m_rows = m_dataset ? m_dataset->visibleCount() : 0;
    m_current = currentRow();
    endResetModel();
    // Emitted after the reset so watchers of the current row see the new position, -1 for a null,
    // closed or empty data set.
    emit currentRowChanged(m_current);
}

void DatasetModel::attach() {
    if (!m_dataset) return;
    // The lambda captures this, so detach has to run before the model is destroyed; the returned
    // handle is what removeListener takes.
    m_listener = m_dataset->addListener([this](Dataset&, Dataset::Event e) { onEvent(e); });
}

void DatasetModel::detach() {
    // A zero handle means nothing is registered, so a second detach does nothing.
    if (m_dataset && m_listener) m_dataset->removeListener(m_listener);
    m_listener = 0;
}

// The column layout changes, so the model resets; the cache is kept because it holds whole rows by
// row number, not by column.
void DatasetModel::setColumns(const QStringList& fields) {
    beginResetModel();
    m_requested = fields;
    resolveColumns();
    endResetModel();
}

QStringList DatasetModel::columns() const { return m_columns; }

// Keys are upper-cased here and looked up with the upper-cased field name in displayText, so the
// limit applies whatever case either side uses; a later call for the same field replaces the
// limit.
void DatasetModel::setMaxChars(const QString& field, int chars) { m_maxChars.insert(field.toUpper(), chars); }

void DatasetModel::resolveColumns() {
    m_columns.clear();
    m_fieldIndexes.clear();
    // Without a requested list, the columns follow the data set's visible fields. With one, every
    // name is kept even if the data set lacks it, and such a name resolves to -1 below.
    if (m_requested.isEmpty()) {
        if (m_dataset)
            for (const FieldDef& f : m_dataset->fields())
                if (f.visible) m_columns << f.name;
    } else {
        m_columns = m_requested;
    }
    // Indexes are resolved once here, not per cell; reload and the Opened, Closed and Refreshed
    // events call this again when fields may differ.
    for (const QString& name : m_columns) m_fieldIndexes << (m_dataset ? m_dataset->fieldIndex(name) : -1);
}

int DatasetModel::fieldIndexOf(int column) const {
    // An out-of-range column gives -1, which every caller here treats as no field.
    return column >= 0 && column < m_fieldIndexes.size() ? m_fieldIndexes[column] : -1;
}

int DatasetModel::columnOf(const QString& field) const {
    // Case-insensitive linear search; if a name is requested twice, the first column wins.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

const FieldDef* DatasetModel::fieldOf(int column) const {
    const int fi = fieldIndexOf(column);
    // Also guards an index resolved before the data set's field list shrank.
    if (!m_dataset || fi < 0 || fi >= m_dataset->fields().size()) return nullptr;
    return &m_dataset->fields()[fi];
}

std::optional<GridModel::ColumnShape> DatasetModel::columnShape(int column) const {
    const FieldDef* f = fieldOf(column);
    if (!f) return std::nullopt;
    return ColumnShape{f->type, f->size};
}

void DatasetModel::moveToRow(int row) {
    // Model rows are 0-based and moveTo is 1-based: model row 0 moves to record 1. Picking the row
    // already current does not call moveTo.
    if (m_dataset && row != currentRow()) m_dataset->moveTo(row + 1);
}

int DatasetModel::currentRow() const {
    // Record 3 (recNo) is model row 2.
    if (!m_dataset || !m_dataset->active() || m_dataset->visibleCount() == 0) return -1;
    return m_dataset->recNo() - 1;
}

// Keeps the data set and its listener. Columns are re-resolved because an open or refresh may
// bring different fields, and the row count the views are told is read again.
void DatasetModel::reload() {
    beginResetModel();
    m_cache.clear();
    resolveColumns();
    m_rows = m_dataset ? m_dataset->visibleCount() : 0;
    endResetModel();
    m_current = currentRow();
    emit currentRowChanged(m_current);
}

void DatasetModel::onEvent(Dataset::Event e) {
    // Only a pure scroll keeps the cached rows; every other event may have changed values.
    if (e != Dataset::Event::Scrolled) m_cache.clear();
    switch (e) {
        case Dataset::Event::Opened:
        case Dataset::Event::Closed:
        case Dataset::Event::Refreshed:
            // reload emits currentRowChanged itself, so these cases skip the marker logic below.
            reload();
            return;
        case Dataset::Event::Posted: {
            // A post that added or removed a row, or a model with no columns, needs a full reset;
            // otherwise only cell contents change.
            const int rows = m_dataset->visibleCount();
            if (rows != m_rows || m_columns.isEmpty()) {
                reload();
                return;
            }
            // An indexed table may have moved the posted row: every row may have changed.
            if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, int(m_columns.size()) - 1));
            break;
        }
        case Dataset::Event::Scrolled:
            break;
    }
    // The marker moves only on a change of current row. The old section is repainted only if it is
    // still below m_rows, and then the new one.
    const int old = m_current;
    m_current = currentRow();
    if (old != m_current) {
        if (old >= 0 && old < m_rows) emit headerDataChanged(Qt::Vertical, old, old);
        if (m_current >= 0) emit headerDataChanged(Qt::Vertical, m_current, m_current);
        emit currentRowChanged(m_current);
    }
}

const QVector<QVariant>& DatasetModel::rowValues(int row) const {
    auto it = m_cache.find(row);
    // The cache is mutable so const data() can fill it. A returned reference points into the hash
    // and is valid only until the next insert or clear.
    if (it == m_cache.end()) it = m_cache.insert(row, m_dataset->rowValuesAt(row));
    return *it;
}

// A column without a field gives null, and so does a row shorter than the field index, instead of
// reading out of range.
QVariant DatasetModel::cellValue(int row, int column) const {
    const int fi = fieldIndexOf(column);
    if (!m_dataset || fi < 0) return {};
    const QVector<QVariant>& values = rowValues(row);
    return fi < values.size() ? values[fi] : QVariant();
}

// Reads the live count, unlike m_rows, which holds what the views were last told.
int DatasetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_dataset) return 0;
    return m_dataset->visibleCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

// Example: a text field of size 40 is 40 wide, and a memo of size 0 is 20. A decimal with the
// format "### ##0.00" takes the format's length, 10. Missing fields and other types are 10 wide.
int DatasetModel::displayWidth(int column) const {
    const FieldDef* f = fieldOf(column);
    if (!f) return 10;
    if (f->displayWidth > 0) return f->displayWidth;
    switch (f->type) {
        case FieldType::Text:
        case FieldType::Memo:
            return f->size > 0 ? f->size : 20;
        case FieldType::Boolean:
            return 5;
        case FieldType::Decimal:
        case FieldType::Float:
            return f->displayFormat.isEmpty() ? 10 : int(f->displayFormat.size());
        default:
            return 10;
    }
}

QString DatasetModel::displayText(int row, int column) const {
    const FieldDef* f = fieldOf(column);
    if (!f) return {};
    const QVariant v = cellValue(row, column);
    // A null or invalid value shows as empty text for every type.
    if (!v.isValid() || v.isNull()) return {};
    QString text;
    switch (f->type) {
        case FieldType::Boolean:
            return {};  // shown as a tick
        case FieldType::Decimal:
        case FieldType::Float: {
            // Floats and decimals both become a Decimal first. Without a display format, the plain
            // text takes the locale's decimal point, so 1234.5 shows as 1234,5 under a comma
            // locale. With any format, toDisplay's fixed grouped form is used, for example 1
            // 234,50.
            const Decimal d = convertValue(v, FieldType::Decimal).value<Decimal>();
            text = f->displayFormat.isEmpty() ? d.toString().replace(QLatin1Char('.'), QLocale().decimalPoint())
                                              : d.toDisplay();
            break;
        }
        case FieldType::Date:
            text = QLocale().toString(convertValue(v, FieldType::Date).toDate(), QLocale::ShortFormat);
            break;
        case FieldType::DateTime:
            text = QLocale().toString(convertValue(v, FieldType::DateTime).toDateTime(), QLocale::ShortFormat);
            break;
        default:
            // A Decimal held in a field of another type still shows its plain text.
            text = v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString() : v.toString();
            break;
    }
    // The limit counts characters of the finished text, so formatted numbers and dates are cut
    // too.
    const int max = m_maxChars.value(f->name.toUpper(), 0);
    if (max > 0 && text.size() > max) text.truncate(max);
    return text;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_dataset || index.row() >= m_dataset->visibleCount()) return {};
    const FieldDef* f = fieldOf(index.column());
    if (!f) return {};
    // A lookup reading a closed source can fail; a cell that cannot be read stays empty.
    try {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                // Booleans show no text; their value travels in the check-state role.
                if (f->type == FieldType::Boolean) return {};
                return displayText(index.row(), index.column());
            case Qt::CheckStateRole:
                if (f->type != FieldType::Boolean) return {};
                return cellValue(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
            case Qt::ToolTipRole:
                // A name cut by its column reads whole under the pointer.
                if (f->type != FieldType::Text && f->type != FieldType::Memo) return {};
                return displayText(index.row(), index.column());
            case Qt::TextAlignmentRole:
                return int((isNumeric(f->type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            case Qt::BackgroundRole:
            case Qt::ForegroundRole: {
                if (!m_colour) return {};
                // The callback receives the field index, not the column, so column order does not
                // matter to it.
                const auto c = m_colour(*m_dataset, index.row(), fieldIndexOf(index.column()));
                if (!c) return {};
                // Legend colours are light: dark text stays readable on them whatever the theme.
                return role == Qt::BackgroundRole ? QBrush(*c) : QBrush(Qt::black);
            }
            case Qt::UserRole:
                // UserRole gives the raw value, untouched by formatting or the character limit.
                return cellValue(index.row(), index.column());
            default:
                return {};
        }
    } catch (const std::exception&) {
        return {};
    }
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only a check-state change on a cell that flags() marks user-checkable is written, so only
    // editable data booleans reach the data set.
    if (role != Qt::CheckStateRole || !index.isValid() || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
    const FieldDef* f = fieldOf(index.column());
    const QString name = f->name;
    try {
        // The data set is moved to the ticked row first, so the tick writes that row rather than
        // the current one. The stored value is true only for Qt::Checked.
        m_dataset->moveTo(index.row() + 1);
        m_dataset->edit();
        m_dataset->setValue(name, value.toInt() == Qt::Checked);
        m_dataset->post();
    } catch (const std::exception& e) {
        // An edit left open by a failed setValue or post is cancelled, so no change stays pending,
        // before the error is reported and false returned.
        if (m_dataset->state() == Dataset::State::Edit || m_dataset->state() == Dataset::State::Insert)
            m_dataset->cancel();
        if (m_onError) m_onError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        const FieldDef* f = fieldOf(section);
        if (role == Qt::DisplayRole)
            return f ? f->displayLabel() : (section < m_columns.size() ? m_columns[section] : QString());
        return {};
    }
    // The row indicator: a marker at the data set's current row.
    if (role == Qt::DisplayRole) return section == m_current ? QStringLiteral("\u25B6") : QString();
    return {};
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const FieldDef* f = fieldOf(index.column());
    // A tick is offered only for boolean fields of data kind that setEditableFields named, matched
    // without case.
    if (f && f->type == FieldType::Boolean && f->kind == FieldKind::Data &&
        m_editable.contains(f->name, Qt::CaseInsensitive))
        fl |= Qt::ItemIsUserCheckable;
    return fl;
}

}  // namespace wertal::data
