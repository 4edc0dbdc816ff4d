#pragma once
#include "data/GridModel.h"

namespace wertal::app {

// A list page's rows as a grid shows them: a tick in the first column, texts in the others
// (each shown whole under the pointer), and a current row the grid's row indicator marks.
// A subclass gives the rows, their texts and ticks, and writes a tick where it belongs.
class TickedRowsModel : public data::GridModel {
    Q_OBJECT
public:
    using data::GridModel::GridModel;

    int currentRow() const override { return m_current; }
    void moveToRow(int row) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    static constexpr int kTick = 0;

    virtual int rows() const = 0;
    // Whether row is ticked; nullopt when there is no such row.
    virtual std::optional<bool> ticked(int row) const = 0;
    virtual void writeTick(int row, bool on) = 0;
    virtual QString headerText(int column) const = 0;

    int m_current = -1;
};

}  // namespace wertal::app
