/*
 * Presents a data set as a read-only Qt table model and keeps a grid's selection in step with the
 * data set's cursor. The model caches the visible row count and listens to the data set through a
 * registered listener. After each event it either resets (when the row count changes, or on open
 * or close), marks every cell changed, or only refreshes the row header. Every event ends with
 * currentRowChanged carrying the 0-based current row. GridCursorLink connects that signal to the
 * view's selection, and the view's current-row changes back to Dataset::moveTo; m_moving keeps the
 * two directions from feeding each other.
 */
#include "mapping/DatasetGridModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace wertal::mapping {

DatasetGridModel::DatasetGridModel(QVector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

// Detaching removes the listener, whose lambda captures this and would otherwise call into a
// destroyed model.
DatasetGridModel::~DatasetGridModel() { attach(nullptr); }

void DatasetGridModel::attach(data::Dataset* dataset) {
    // Attaching the same data set again does nothing: no reset and no signal.
    if (dataset == m_dataset) return;
    beginResetModel();
    // The listener id is 0 when none is registered, and it is cleared before the new data set is
    // taken, so a null attach leaves no stale id.
    if (m_dataset && m_listener) m_dataset->removeListener(m_listener);
    m_listener = 0;
    m_dataset = dataset;
    // The row count is cached here and refreshed only in datasetChanged; rowCount and data answer
    // from this cache.
    m_rows = m_dataset ? m_dataset->visibleCount() : 0;
    if (m_dataset)
        m_listener = m_dataset->addListener([this](data::Dataset&, data::Dataset::Event e) { datasetChanged(e); });
    endResetModel();
    // recNo is 1-based and the signal is 0-based, so recNo 3 gives row 2; the signal carries -1
    // when the model is detached or empty.
    emit currentRowChanged(m_dataset && m_rows > 0 ? m_dataset->recNo() - 1 : -1);
}

void DatasetGridModel::datasetChanged(data::Dataset::Event e) {
    const int rows = m_dataset->visibleCount();
    // A Scrolled event only moves the cursor, so it skips the content update and refreshes just
    // the header and the current row.
    if (e != data::Dataset::Event::Scrolled) {
        // A reset is needed when the row count changes, so views never see cells beyond the new
        // count. Opened and Closed reset even with an equal count, since the rows may all be
        // different.
        if (rows != m_rows || e == data::Dataset::Event::Opened || e == data::Dataset::Event::Closed) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
        } else if (m_rows > 0) {
            // With the same count, every cell from (0,0) to the last row and column is announced
            // as changed.
            emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        }
    }
    // The vertical header is refreshed on every event because its marker follows recNo (see
    // headerData).
    if (m_rows > 0) emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    emit currentRowChanged(m_rows > 0 ? m_dataset->recNo() - 1 : -1);
}

int DatasetGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int DatasetGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetGridModel::data(const QModelIndex& index, int role) const {
    // Indexes beyond the cached row count or the column list give nothing, so a view asking
    // between a data set change and its reset gets an empty value.
    if (!m_dataset || !index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return QVariant();
    // When a background callback is set, an invalid colour from it means the view's own colour.
    // Without a callback, BackgroundRole falls through to the display check and yields nothing.
    if (role == Qt::BackgroundRole && background) {
        const QColor c = background(index.row(), index.column());
        if (c.isValid()) return c;
        return QVariant();
    }
    if (role != Qt::DisplayRole) return QVariant();
    const Column& col = m_columns[index.column()];
    if (col.field.isEmpty()) return QVariant();
    // The field index is looked up by name on every call. valueAt reads by visible row, so rows
    // follow the data set's current order and filter.
    const QVariant v = m_dataset->valueAt(index.row(), m_dataset->fieldIndex(col.field));
    // Null and invalid values show as empty text rather than as no data.
    if (!v.isValid() || v.isNull()) return QString();
    return v.toString();
}

QVariant DatasetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? m_columns[section].title : QString();
    // The row indicator marks the data set's current row instead of numbering the rows.
    if (m_dataset && section == m_dataset->recNo() - 1) return QStringLiteral("\u25B6");
    return QString();
}

GridCursorLink::GridCursorLink(QTableView* view, DatasetGridModel* model)
    : QObject(view), m_view(view), m_model(model) {
    // While following is off, moves of the data set no longer change the selection, but clicks in
    // the grid still move the data set.
    connect(m_model, &DatasetGridModel::currentRowChanged, this, [this](int) {
        if (m_following) selectCurrent();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // m_moving is set while selectCurrent changes the selection, so the change it
                // causes is not sent back to the data set.
                if (m_moving || !current.isValid() || !m_model->dataset()) return;
                data::Dataset* d = m_model->dataset();
                // Choosing the row that is already current does nothing, which avoids a moveTo and
                // the events it would fire.
                if (d->recNo() - 1 == current.row()) return;
                m_moving = true;
                // moveTo takes the 1-based record number, so grid row 0 becomes record 1.
                d->moveTo(current.row() + 1);
                m_moving = false;
            });
}

void GridCursorLink::setFollowing(bool on) {
    m_following = on;
    // Turning following back on brings the selection up to date at once with moves made while it
    // was off.
    if (on) selectCurrent();
}

void GridCursorLink::selectCurrent() {
    data::Dataset* d = m_model->dataset();
    // With no data set or an empty model the row is -1. A recNo outside the shown rows also clears
    // the selection instead of selecting.
    const int row = d && m_model->rowCount() > 0 ? d->recNo() - 1 : -1;
    m_moving = true;
    if (row >= 0 && row < m_model->rowCount()) {
        // ClearAndSelect together with Rows leaves only the current row selected, across its full
        // width.
        m_view->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(m_model->index(row, 0));
    } else {
        m_view->selectionModel()->clear();
    }
    m_moving = false;
}

void setUpRecordGrid(QTableView* grid) {
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setShowGrid(true);
    grid->verticalHeader()->setVisible(true);
    // Each row is the font height plus 4 pixels tall.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

}  // namespace wertal::mapping
