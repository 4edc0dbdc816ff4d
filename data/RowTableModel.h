#pragma once
#include <QBrush>
#include <algorithm>
#include <QColor>
#include <QVector>
#include <functional>
#include <optional>
#include <utility>

#include "data/GridModel.h"

namespace wertal::data {

// A read-only table over typed rows, described by its columns: each has a name, a header, the
// shape a grid sizes it by, an alignment and a function from a row to the text it shows. The
// rows come from a source giving a view (anything with size() and operator[](int) giving a
// const Row&), taken again at each reload; cell colours come from a function of the row and
// the column.
template <class Row, class View>
class RowTableModel : public GridModel {
public:
    struct Column {
        QString name;
        QString header;
        ColumnShape shape;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        std::function<QString(const Row&)> display;
    };
    // Background of a cell; nullopt keeps the view's own colour.
    using CellColour = std::function<std::optional<QColor>(const Row&, int column)>;
    using Source = std::function<View()>;

    explicit RowTableModel(QObject* parent = nullptr) : GridModel(parent) {}

    void setColumns(QVector<Column> columns) {
        beginResetModel();
        m_columns = std::move(columns);
        endResetModel();
    }
    void setCellColour(CellColour colour) { m_colour = std::move(colour); }
    // The rows from now on; an empty source shows none.
    void setSource(Source source) {
        m_source = std::move(source);
        reload();
    }
    // Takes the view again: after every change of the rows behind it.
    void reload() {
        beginResetModel();
        m_view = m_source ? m_source() : View();
        endResetModel();
        const int rows = rowCount();
        const int current = rows == 0 ? -1 : std::clamp(m_current, 0, rows - 1);
        m_current = current;
        emit currentRowChanged(m_current);
    }
    const View& view() const { return m_view; }

    QStringList columns() const override {
        QStringList names;
        for (const Column& c : m_columns) names << c.name;
        return names;
    }
    QString displayText(int row, int column) const override {
        if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size()) return {};
        const Column& c = m_columns[column];
        return c.display ? c.display(m_view[row]) : QString();
    }
    std::optional<ColumnShape> columnShape(int column) const override {
        if (column < 0 || column >= m_columns.size()) return std::nullopt;
        return m_columns[column].shape;
    }
    int currentRow() const override { return m_current; }
    void moveToRow(int row) override {
        if (row < 0 || row >= rowCount() || row == m_current) return;
        const int before = m_current;
        m_current = row;
        if (before >= 0) emit headerDataChanged(Qt::Vertical, before, before);
        emit headerDataChanged(Qt::Vertical, row, row);
        emit currentRowChanged(row);
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_view.size()); }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size()) return {};
        const Column& c = m_columns[index.column()];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole:
                return displayText(index.row(), index.column());
            case Qt::ToolTipRole:
                // A name cut by its column reads whole under the pointer.
                if (c.shape.type != FieldType::Text && c.shape.type != FieldType::Memo) return {};
                return displayText(index.row(), index.column());
            case Qt::TextAlignmentRole:
                return int(c.alignment);
            case Qt::BackgroundRole:
            case Qt::ForegroundRole: {
                if (!m_colour) return {};
                const auto colour = m_colour(m_view[index.row()], index.column());
                if (!colour) return {};
                // Legend colours are light: dark text stays readable on them whatever the theme.
                return role == Qt::BackgroundRole ? QBrush(*colour) : QBrush(Qt::black);
            }
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override {
        if (role != Qt::DisplayRole) return {};
        if (orientation == Qt::Horizontal) return section < m_columns.size() ? m_columns[section].header : QString();
        // The row indicator: a marker at the current row.
        return section == m_current ? QStringLiteral("\u25B6") : QString();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    QVector<Column> m_columns;
    CellColour m_colour;
    Source m_source;
    View m_view;
    int m_current = -1;
};

}  // namespace wertal::data
