/*
 * Turns a subclass's rows, ticks and texts into a Qt table model. data() and setData() both ask
 * ticked() first, so a row it does not know is empty and cannot be edited. A tick written through
 * setData also makes its row current, and the vertical header marks the current row.
 */
#include "app/wizard/TickedRowsModel.h"

namespace wertal::app {

void TickedRowsModel::moveToRow(int row) {
    // Moving to the row that is already current, or to a row outside the range, does nothing and
    // emits nothing.
    if (row == m_current || row < 0 || row >= rows()) return;
    const int old = m_current;
    m_current = row;
    // The old and new rows' headers are both repainted so the marker moves. The old row is skipped
    // when it no longer exists, as after the list shrank.
    if (old >= 0 && old < rows()) emit headerDataChanged(Qt::Vertical, old, old);
    emit headerDataChanged(Qt::Vertical, row, row);
    emit currentRowChanged(row);
}

int TickedRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows(); }

int TickedRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant TickedRowsModel::data(const QModelIndex& index, int role) const {
    const std::optional<bool> on = index.isValid() ? ticked(index.row()) : std::nullopt;
    if (!on) return {};
    const bool tick = index.column() == kTick;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The tick column has a check state but no text. The other columns have text but no
            // check state.
            return tick ? QVariant() : QVariant(displayText(index.row(), index.column()));
        case Qt::CheckStateRole:
            return tick ? QVariant(*on ? Qt::Checked : Qt::Unchecked) : QVariant();
        case Qt::ToolTipRole: {
            // A name cut by its column reads whole under the pointer.
            const std::optional<ColumnShape> shape = columnShape(index.column());
            return shape && shape->type == data::FieldType::Text ? QVariant(displayText(index.row(), index.column()))
                                                                 : QVariant();
        }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

bool TickedRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only a check-state write to the tick column of an existing row is accepted. Text columns are
    // never written here.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != kTick || !ticked(index.row()))
        return false;
    writeTick(index.row(), value.toInt() == Qt::Checked);
    moveToRow(index.row());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant TickedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // The vertical header shows a marker on the current row only. The horizontal header puts a
    // blank title over the tick column and takes the other titles from the subclass.
    if (orientation == Qt::Vertical) return section == m_current ? QStringLiteral("\u25B6") : QString();
    return section == kTick ? QStringLiteral(" ") : headerText(section);
}

Qt::ItemFlags TickedRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the tick column is user-checkable. No cell gets ItemIsEditable, so the texts stay
    // read-only.
    if (index.column() == kTick) fl |= Qt::ItemIsUserCheckable;
    return fl;
}

}  // namespace wertal::app
