#pragma once
#include <QTableView>
#include <QVector>

#include "data/DatasetModel.h"

namespace wertal::app {

// A data-aware grid: a table view over a DatasetModel that follows the data set's cursor and
// moves it when the user picks a row, with a row indicator, column titles, resizable columns
// and grid lines.
class DatasetGrid : public QTableView {
    Q_OBJECT
public:
    explicit DatasetGrid(data::DatasetModel* model, QWidget* parent = nullptr);

    data::DatasetModel* datasetModel() const { return m_model; }
    // Column widths in pixels, one per shown column.
    void setColumnWidths(const QVector<int>& pixels);
    // Column widths from the fields' display widths (characters), as a data-aware grid sizes them.
    void fitDisplayWidths();

private:
    void followCursor(int row);
    data::DatasetModel* m_model;
    QVector<int> m_widths;
    bool m_syncing = false;
};

}  // namespace wertal::app
