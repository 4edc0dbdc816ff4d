#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <optional>

#include "data/Connection.h"

namespace wertal::data {

// What a grid asks of its table model beyond Qt's: the columns' names (the grid keeps the
// user's widths under them), a cell's text, what a column holds (for its width), and a current
// row the grid follows and the user moves.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual QStringList columns() const = 0;
    // Column of the given name (any case); -1 when it is not shown.
    virtual int columnOf(const QString& name) const;
    virtual QString displayText(int row, int column) const = 0;

    // A column's content as a grid sizes it: its type and, for a text, its size in characters.
    struct ColumnShape {
        FieldType type = FieldType::Text;
        int size = 0;
    };
    // nullopt: a column with nothing behind it.
    virtual std::optional<ColumnShape> columnShape(int column) const = 0;

    // The current row among those shown, -1 when there is none.
    virtual int currentRow() const = 0;
    // The user picked a row (0-based among those shown).
    virtual void moveToRow(int row) = 0;

signals:
    // The current row moved (row among those shown, -1 when empty).
    void currentRowChanged(int row);
};

}  // namespace wertal::data
