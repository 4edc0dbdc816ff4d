/*
 * Shows a grid model in a table view and keeps the two in step: a row picked in the view moves the
 * model's current row, and a row the model moves to is highlighted in the view. Column widths come
 * from fitDisplayWidths, which measures titles, typical values and sampled rows. Widths the user
 * drags are written to QSettings under the grid's settings key. On the next fit they are read
 * back, but a kept width too narrow to read gives way to the fitted one. Columns from m_evenFrom
 * on share the leftover width whenever the grid is resized. The remembering switch is one static
 * flag shared by every grid.
 */
#include "app/RowGrid.h"

#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <optional>

namespace wertal::app {

namespace {
// Off until setRememberingLayout(true); while off, saveWidths and restoreWidths do nothing.
bool g_remember = false;
// Rows read to size a column by its values: the report and unit lists whole, a sample of a
// long comparison.
constexpr int kSampledRows = 2000;
}  // namespace

void RowGrid::setRememberingLayout(bool on) { g_remember = on; }
bool RowGrid::rememberingLayout() { return g_remember; }

RowGrid::RowGrid(data::GridModel* model, QWidget* parent) : QTableView(parent), m_model(model) {
    setModel(model);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // only tick boxes change data
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    // Tab leaves the grid for the next control; arrows move inside it.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(8);  // tick columns are narrower than the default minimum
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are fixed at the font height plus 6 pixels, so every row has the same height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // The user picking a row moves the data set there, as the edits bound to it expect.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        // m_syncing is set while followCursor moves the selection, so a move the model started is
        // not sent back to it as a new one.
        if (m_syncing || !cur.isValid()) return;
        if (cur.row() != m_model->currentRow()) m_model->moveToRow(cur.row());
    });
    connect(model, &data::GridModel::currentRowChanged, this, &RowGrid::followCursor);
    // A reset (new rows, another data set) keeps the widths given.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // m_widths holds the last widths set or dragged; they are applied again because the reset
        // leaves the columns at their default widths.
        if (!m_widths.isEmpty()) setColumnWidths(m_widths);
        followCursor(m_model->currentRow());
    });
    // Only what the user sets is kept: a reset of the header or a fit by the program
    // resizes sections too, and keeping those made every later run keep the defaults.
    horizontalHeader()->viewport()->installEventFilter(this);
}

bool RowGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            // A press on the header may start a drag; the widths are compared only when that press
            // is released.
            m_userResizing = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_userResizing) {
            m_userResizing = false;
            QVector<int> now;
            // Every column's width is read, so a drag that changed nothing (a plain click) saves
            // nothing.
            for (int c = 0; c < m_model->columnCount(); ++c) now << columnWidth(c);
            if (now != m_widths) {
                m_widths = now;
                saveWidths();
            }
        }
    }
    // The mouse events still go on to the header; the filter only watches them.
    return QTableView::eventFilter(watched, event);
}

void RowGrid::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        const int row = currentIndex().row();
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const QModelIndex i = m_model->index(row, c);
            // The first checkable column in the row is toggled and the key is consumed; a row with
            // no tick box lets Space do its usual work.
            if (!(m_model->flags(i) & Qt::ItemIsUserCheckable)) continue;
            const bool on = m_model->data(i, Qt::CheckStateRole).toInt() == Qt::Checked;
            m_model->setData(i, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void RowGrid::followCursor(int row) {
    // Rows out of range (for example -1 on an empty model) leave the selection as it is.
    if (row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex cur = currentIndex();
    // The highlight goes with the data set's row, also when a tick elsewhere moved it there.
    if (cur.isValid() && cur.row() == row && selectionModel()->isRowSelected(row, QModelIndex())) return;
    m_syncing = true;
    // The cursor keeps the column it stood in, or column 0 when there was none.
    selectionModel()->setCurrentIndex(m_model->index(row, cur.isValid() ? cur.column() : 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void RowGrid::setColumnWidths(const QVector<int>& pixels) {
    m_widths = pixels;
    m_applying = true;
    // Entries beyond the column count are kept in m_widths but not applied.
    for (int c = 0; c < pixels.size() && c < m_model->columnCount(); ++c) setColumnWidth(c, pixels[c]);
    m_applying = false;
}

void RowGrid::fitDisplayWidths() {
    const QFontMetrics fm(font());
    const QFontMetrics header(horizontalHeader()->font());
    // pad covers the focus frame on both sides, one average character and 6 pixels.
    const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + fm.averageCharWidth() + 6;
    const int rows = std::min(m_model->rowCount(), kSampledRows);
    QVector<int> w;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const std::optional<data::GridModel::ColumnShape> f = m_model->columnShape(c);
        // The title plus 12 pixels is the floor. A column with no shape keeps just this width and
        // its rows are not measured.
        int width = header.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 12;
        int cap = 0;
        if (f) {
            switch (f->type) {
                case data::FieldType::Boolean:
                    width = std::max(width, style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 12);
                    break;
                case data::FieldType::Decimal:
                case data::FieldType::Float:
                    // An amount of billions with its sign, in the grids' number format.
                    width = std::max(width, fm.horizontalAdvance(QStringLiteral("-9 999 999 999") +
                                                                 QLocale().decimalPoint() + QStringLiteral("99")) +
                                                pad);
                    break;
                case data::FieldType::Date:
                case data::FieldType::DateTime:
                    width = std::max(
                        width,
                        fm.horizontalAdvance(QLocale().toString(QDate(2010, 12, 31), QLocale::ShortFormat)) + pad);
                    break;
                case data::FieldType::Text:
                case data::FieldType::Memo:
                    // Codes are digits; a name is cut at kNameChars characters (the whole shows as a tip).
                    if (f->size > 0 && f->size <= 8)
                        width = std::max(width, fm.horizontalAdvance(QString(f->size, QLatin1Char('0'))) + pad);
                    else
                        cap = fm.averageCharWidth() * kNameChars + pad;
                    break;
                default:
                    width = std::max(width, fm.horizontalAdvance(QStringLiteral("0000000")) + pad);
                    break;
            }
            // Tick columns are not measured by their text. For the others, the widest sampled text
            // can only widen the column; for a long name the text is capped. With an average
            // character of 7 and a pad of 17, the cap is 7*46+17 = 339, so a 500-pixel name gives
            // 339.
            if (f->type != data::FieldType::Boolean) {
                int widest = 0;
                for (int r = 0; r < rows; ++r)
                    widest = std::max(widest, fm.horizontalAdvance(m_model->displayText(r, c)));
                const int content = widest + pad;
                width = std::max(width, cap > 0 ? std::min(content, cap) : content);
            }
        }
        w << width;
    }
    setColumnWidths(w);
    // Kept widths win when there are as many as columns; otherwise the even columns are spread at
    // once.
    if (!restoreWidths()) spreadEvenly();
}

void RowGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // Each resize shares the new width out again; the widths are not saved, since only a header
    // drag saves.
    spreadEvenly();
}

void RowGrid::spreadEvenly() {
    const int n = m_model->columnCount();
    // With no even columns set, or a start beyond the last column, widths stay as they are.
    if (m_evenFrom < 0 || m_evenFrom >= n) return;
    int used = 0;
    for (int c = 0; c < m_evenFrom; ++c) used += columnWidth(c);
    // For example, an 800-pixel viewport with 300 taken before two even columns gives each 250.
    // When too little is left, each column still gets 40.
    const int each = std::max(40, (viewport()->width() - used) / (n - m_evenFrom));
    m_applying = true;
    for (int c = m_evenFrom; c < n; ++c) setColumnWidth(c, each);
    m_applying = false;
}

int RowGrid::fittedWidth(int lastColumnChars) const {
    int width = 2 * frameWidth() + verticalHeader()->sizeHint().width() + verticalScrollBar()->sizeHint().width();
    const int n = m_model->columnCount();
    // The widths last set or dragged are preferred to the current ones, so the even spreading does
    // not shrink the result.
    for (int c = 0; c < n; ++c) width += c < m_widths.size() ? m_widths[c] : columnWidth(c);
    if (lastColumnChars > 0 && n > 0) {
        const int last = n - 1 < m_widths.size() ? m_widths[n - 1] : columnWidth(n - 1);
        // The last column is widened only when it is narrower than lastColumnChars average
        // characters plus 12. At 7 pixels and 30 characters that is 222, so a 150-pixel column
        // adds 72.
        width += std::max(0, fontMetrics().averageCharWidth() * lastColumnChars + 12 - last);
    }
    return width;
}

QString RowGrid::settingsPath() const {
    // The shown columns are part of the path, so another choice of fields is kept apart: key "k"
    // with columns a and b gives "Listy/k/a-b".
    return QStringLiteral("Listy/%1/%2").arg(m_settingsKey, m_model->columns().join(QLatin1Char('-')));
}

void RowGrid::saveWidths() {
    // Nothing is written while remembering is off, without a key, or with no columns.
    if (!g_remember || m_settingsKey.isEmpty() || m_model->columnCount() == 0) return;
    QStringList widths;
    for (int c = 0; c < m_model->columnCount(); ++c) widths << QString::number(columnWidth(c));
    QSettings().setValue(settingsPath(), widths);
}

int RowGrid::readableWidth(int column) const {
    const QFontMetrics fm(font());
    const QFontMetrics header(horizontalHeader()->font());
    int need = header.horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString()) + 6;
    // Only the first row is checked for a tick box, and only when there are rows.
    if (m_model->rowCount() > 0 && (m_model->flags(m_model->index(0, column)) & Qt::ItemIsUserCheckable))
        need = std::max(need, style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 4);
    const int rows = std::min(m_model->rowCount(), kSampledRows);
    int widest = 0;
    for (int r = 0; r < rows; ++r) widest = std::max(widest, fm.horizontalAdvance(m_model->displayText(r, column)));
    // Sampled text counts up to twenty average characters, plus 6 pixels; a longer text does not
    // raise the minimum.
    return std::max(need, std::min(widest, fm.averageCharWidth() * 20) + 6);
}

bool RowGrid::restoreWidths() {
    if (!g_remember || m_settingsKey.isEmpty()) return false;
    const QStringList saved = QSettings().value(settingsPath()).toStringList();
    // A different count means the entry belongs to other columns. The caller then keeps the fitted
    // widths and spreads evenly.
    if (saved.size() != m_model->columnCount()) return false;
    // A kept width that would hide a column's title or texts gives way to the fitted one.
    QVector<int> w = m_widths;
    const int last = int(saved.size()) - 1;
    for (int c = 0; c < saved.size(); ++c) {
        const int kept = saved[c].toInt();
        // The last column takes its kept width whatever it is, but at least 8. It stretches to
        // fill the grid anyway.
        if (c < w.size() && (c == last || kept >= readableWidth(c))) w[c] = c == last ? std::max(kept, 8) : kept;
    }
    setColumnWidths(w);
    return true;
}

void RowGrid::carryOverOldSettings() {
    // The lists' old names were those of the controls that showed them.
    static const std::pair<const char*, const char*> renamed[] = {
        {"Siatki/OvcDbTable1", "Listy/sprawozdaniaJst"},  {"Siatki/OvcDbTable2", "Listy/sprawozdaniaJednostek"},
        {"Siatki/OvcDbTable3", "Listy/jednostki"},        {"Siatki/RxDBGrid1", "Listy/porownanieDochodow"},
        {"Siatki/RxDBGrid2", "Listy/porownanieWydatkow"},
    };
    QSettings settings;
    for (const auto& [oldKey, newKey] : renamed) {
        settings.beginGroup(QString::fromLatin1(oldKey));
        // allKeys lists the keys at every depth of the old group; they are copied under the new
        // name with the same sub-paths.
        const QStringList keys = settings.allKeys();
        QList<QPair<QString, QVariant>> values;
        // Values are read before endGroup, while the keys are still relative to the old group.
        for (const QString& k : keys) values.append({k, settings.value(k)});
        settings.endGroup();
        if (keys.isEmpty()) continue;
        for (const auto& [k, v] : values) {
            const QString target = QString::fromLatin1(newKey) + QLatin1Char('/') + k;
            // A value already stored under the new name is not overwritten.
            if (!settings.contains(target)) settings.setValue(target, v);
        }
        // The old group is removed, so a later call finds it empty and skips it.
        settings.remove(QString::fromLatin1(oldKey));
    }
}

}  // namespace wertal::app
