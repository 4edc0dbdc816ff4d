/*
 * Keeps a table view's selected row and a GridModel's current row in step, and gives record grids
 * their common look. GridCursorLink listens to both currentRowChanged signals. m_moving marks a
 * change it makes itself, so that change is not sent back. m_following switches off only the
 * model-to-view direction, and setFollowing(true) catches up at once.
 */
#include "mapping/RecordGrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include "data/GridModel.h"

namespace wertal::mapping {

GridCursorLink::GridCursorLink(QTableView* view, data::GridModel* model) : QObject(view), m_view(view), m_model(model) {
    connect(m_model, &data::GridModel::currentRowChanged, this, [this](int) {
        if (m_following) selectCurrent();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Skips its own selection changes, a move it is already making, an invalid index
                // from a cleared selection and a row the model already has current, so the two
                // signals do not feed each other.
                if (m_moving || !current.isValid() || m_model->currentRow() == current.row()) return;
                m_moving = true;
                m_model->moveToRow(current.row());
                m_moving = false;
            });
}

void GridCursorLink::setFollowing(bool on) {
    m_following = on;
    if (on) selectCurrent();
}

void GridCursorLink::selectCurrent() {
    const int row = m_model->rowCount() > 0 ? m_model->currentRow() : -1;
    m_moving = true;
    if (row >= 0 && row < m_model->rowCount()) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(m_model->index(row, 0));
    } else {
        // An empty model or a current row out of range leaves nothing selected.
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
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

}  // namespace wertal::mapping
