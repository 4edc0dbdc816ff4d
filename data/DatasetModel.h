#pragma once
#include <QColor>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/Dataset.h"
#include "data/GridModel.h"

namespace wertal::data {

// A data set seen through Qt's model/view: one row per row the data set shows (its order and
// filter), one column per shown field. Texts follow the fields' display formats, titles their
// labels; boolean fields are tick boxes, and ticking an editable one writes through to the data
// set (edit, set, post) as a data-aware grid does.
class DatasetModel : public GridModel {
    Q_OBJECT
public:
    // Background of a cell; nullopt keeps the view's own colour. Gets the data set, the row shown
    // and the field index of the cell.
    using CellColour = std::function<std::optional<QColor>(Dataset&, int row, int fieldIndex)>;
    // Told the text of an error raised while a tick was written.
    using ErrorHandler = std::function<void(const QString&)>;

    explicit DatasetModel(Dataset* dataset = nullptr, QObject* parent = nullptr);
    ~DatasetModel() override;

    // The comparison grids move between the per-JST and the per-unit tables.
    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }

    // Fields shown as columns, in order; empty (the default) means every visible field in field order.
    void setColumns(const QStringList& fields);
    QStringList columns() const override;
    // Field index behind a column; -1 when the field is missing from the data set.
    int fieldIndexOf(int column) const;
    // Column showing the field; -1 when it is not shown.
    int columnOf(const QString& field) const override;

    // Boolean fields whose tick the user may flip.
    void setEditableFields(const QStringList& fields) { m_editable = fields; }
    // A text longer than this many characters is shown cut (0: no limit).
    void setMaxChars(const QString& field, int chars);

    void setCellColour(CellColour f) { m_colour = std::move(f); }
    void setErrorHandler(ErrorHandler f) { m_onError = std::move(f); }

    // Width of a column in characters: the field's display width, or a width fitting its type.
    int displayWidth(int column) const;
    // The text a cell shows.
    QString displayText(int row, int column) const override;
    std::optional<ColumnShape> columnShape(int column) const override;
    // The data set's current row (0-based among the rows shown), -1 when there is none.
    int currentRow() const override;
    // The user picked a row: the data set moves there.
    void moveToRow(int row) override;

    // Re-reads everything; for changes made without notifying (rows added directly).
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void attach();
    void detach();
    void resolveColumns();
    void onEvent(Dataset::Event e);
    const FieldDef* fieldOf(int column) const;
    // The row's values; lookups can be costly (a lookup source may re-read its database), so a
    // row is computed once per change of the data set, not once per cell painted.
    const QVector<QVariant>& rowValues(int row) const;
    QVariant cellValue(int row, int column) const;

    Dataset* m_dataset = nullptr;
    int m_listener = 0;
    QStringList m_requested;
    QStringList m_columns;        // names as shown
    QVector<int> m_fieldIndexes;  // resolved against the data set's current fields
    QStringList m_editable;
    QHash<QString, int> m_maxChars;  // keys upper-case
    CellColour m_colour;
    ErrorHandler m_onError;
    int m_rows = 0;  // row count the views were last told
    int m_current = -1;
    mutable QHash<int, QVector<QVariant>> m_cache;
};

}  // namespace wertal::data
