#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <functional>

#include "data/Dataset.h"

class QTableView;

namespace wertal::mapping {

// The rows a data set shows (current order and filter) as a read-only table for a grid,
// with a fixed list of columns. A column without a field is an empty separator.
class DatasetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;  // empty: a separator column with no content
        QString title;
    };

    DatasetGridModel(QVector<Column> columns, QObject* parent = nullptr);
    ~DatasetGridModel() override;

    // Follows the data set's changes from now on; nullptr lets go of it (the grid empties).
    void attach(data::Dataset* dataset);
    data::Dataset* dataset() const { return m_dataset; }

    // Background of a cell, or an invalid colour for the grid's own.
    std::function<QColor(int row, int column)> background;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The data set's current row (0-based among the rows shown; -1 when there is none) after
    // a move or a change, for the grid to follow.
    void currentRowChanged(int row);

private:
    void datasetChanged(data::Dataset::Event e);

    QVector<Column> m_columns;
    QVector<int> m_fieldIndexes;
    data::Dataset* m_dataset = nullptr;
    int m_listener = 0;
    int m_rows = 0;
};

// Keeps a grid's selected row and its data set's current row together: a click moves the
// data set, a move of the data set selects the row, unless following is switched off.
class GridCursorLink : public QObject {
    Q_OBJECT
public:
    GridCursorLink(QTableView* view, DatasetGridModel* model);
    void setFollowing(bool on);
    bool following() const { return m_following; }
    void selectCurrent();

private:
    QTableView* m_view;
    DatasetGridModel* m_model;
    bool m_following = true;
    bool m_moving = false;
};

// The dialogs' record grids: read-only, one whole row selected at a time, grid lines and row
// headers shown, columns resized by hand.
void setUpRecordGrid(QTableView* grid);

}  // namespace wertal::mapping
