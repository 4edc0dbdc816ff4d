#pragma once
#include <QTableView>
#include <QVector>

#include "data/GridModel.h"

namespace wertal::app {

// A data-aware grid: a table view over a grid model (a data set's, or typed rows') that follows
// its current row and moves it when the user picks a row, with a row indicator, column titles,
// resizable columns and grid lines.
class RowGrid : public QTableView {
    Q_OBJECT
public:
    explicit RowGrid(data::GridModel* model, QWidget* parent = nullptr);

    data::GridModel* gridModel() const { return m_model; }
    // Column widths in pixels, one per shown column.
    void setColumnWidths(const QVector<int>& pixels);
    // Column widths from the font: each column as wide as its title and the widest text it
    // holds (amounts up to billions, codes' digits, the values of the first rows), a name no
    // wider than kNameChars characters; the last column takes the rest of the grid's width.
    void fitDisplayWidths();
    // Width the fitted columns need, with the row indicator, the scroll bar and the frame.
    int fittedWidth(int lastColumnChars = 0) const;
    static constexpr int kNameChars = 46;
    // Columns from `first` on share the width the columns before them leave, evenly, as the
    // grid is resized (two names side by side).
    void setEvenFrom(int first) { m_evenFrom = first; }

    // Widths the user sets (dragging a column's edge) are kept under this name, with the shown
    // fields, between runs, while remembering is on (the program turns it on; tests leave it
    // off). A kept width too narrow to read its column is not used again.
    void setSettingsKey(const QString& key) { m_settingsKey = key; }
    static void setRememberingLayout(bool on);
    static bool rememberingLayout();
    // The kept widths of an earlier version, stored under the names of its controls, moved once
    // under the names of the lists they belong to.
    static void carryOverOldSettings();
    // The narrowest width at which column c still reads: its title whole, a tick box whole,
    // a text whole up to twenty characters.
    int readableWidth(int column) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Space ticks or unticks the current row, wherever the cursor stands in it.
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void spreadEvenly();
    void followCursor(int row);
    QString settingsPath() const;
    void saveWidths();
    bool restoreWidths();

    data::GridModel* m_model;
    QVector<int> m_widths;
    QString m_settingsKey;
    bool m_syncing = false;
    bool m_applying = false;
    bool m_userResizing = false;
    int m_evenFrom = -1;
};

}  // namespace wertal::app
