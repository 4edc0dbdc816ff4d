/*
 * Sets up a read-only grid over a DatasetModel and keeps the view's current row and the data set's
 * cursor in step both ways. A row picked in the view moves the data set, and a cursor change
 * reported by the model moves the view's current index. The m_syncing flag marks moves the grid
 * makes itself, so the selection handler does not send them back to the data set. Column widths,
 * once given, are kept and applied again after each model reset.
 */
#include "app/DatasetGrid.h"

#include <QHeaderView>

namespace wertal::app {

DatasetGrid::DatasetGrid(data::DatasetModel* model, QWidget* parent) : QTableView(parent), m_model(model) {
    setModel(model);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // only tick boxes change data
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(8);  // tick columns are narrower than the default minimum
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // The user picking a row moves the data set there, as the edits bound to it expect.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // Ignored while the grid moves its own index, for an invalid index, or when the model has
        // no data set.
        if (m_syncing || !cur.isValid() || !m_model->dataset()) return;
        // Data set positions here are one more than view rows: view row 0 moves to position 1.
        if (cur.row() != m_model->currentRow()) m_model->dataset()->moveTo(cur.row() + 1);
    });
    connect(model, &data::DatasetModel::currentRowChanged, this, &DatasetGrid::followCursor);
    // A reset (new rows, another data set) keeps the widths given.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (!m_widths.isEmpty()) setColumnWidths(m_widths);
        followCursor(m_model->currentRow());
    });
}

// Rows outside the model, such as a negative one, are ignored. The current column is kept, and
// column 0 is used when there is none.
void DatasetGrid::followCursor(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == row) return;
    m_syncing = true;
    // NoUpdate changes the current index without touching the selection. The flag set around it
    // makes the selection handler return early.
    selectionModel()->setCurrentIndex(m_model->index(row, cur.isValid() ? cur.column() : 0), QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void DatasetGrid::setColumnWidths(const QVector<int>& pixels) {
    m_widths = pixels;
    // Widths beyond the current column count are skipped here but kept, so a reset that adds
    // columns can apply them.
    for (int c = 0; c < pixels.size() && c < m_model->columnCount(); ++c) setColumnWidth(c, pixels[c]);
}

void DatasetGrid::fitDisplayWidths() {
    QVector<int> w;
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics header(horizontalHeader()->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int title = header.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString());
        // The larger of the display width in characters times the advance of '0' and the title's
        // width, plus 10. For example, 8 characters at 7 px give 56, so a 70 px title gives 80.
        w << std::max(m_model->displayWidth(c) * digit, title) + 10;
    }
    setColumnWidths(w);
}

}  // namespace wertal::app
