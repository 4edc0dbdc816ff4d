#pragma once
#include <QObject>

class QTableView;

namespace wertal::data {
class GridModel;
}

namespace wertal::mapping {

// Keeps a grid's selected row and its model's current row together: a click moves the model's
// current row, a move of the model's current row selects the row, unless following is off.
class GridCursorLink : public QObject {
    Q_OBJECT
public:
    GridCursorLink(QTableView* view, data::GridModel* model);
    void setFollowing(bool on);
    bool following() const { return m_following; }
    void selectCurrent();

private:
    QTableView* m_view;
    data::GridModel* m_model;
    bool m_following = true;
    bool m_moving = false;
};

// The dialogs' record grids: read-only, one whole row selected at a time, grid lines and row
// headers shown, columns resized by hand.
void setUpRecordGrid(QTableView* grid);

}  // namespace wertal::mapping
