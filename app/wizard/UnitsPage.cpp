/*
 * Lists the unit mapping's shown rows, each with a tick, and shows the current row's two names
 * above the list. MappedUnitsModel takes the mapping's shown rows on each reload and listens for
 * the mapping's changes so it can reload again. It skips the change that its own tick write
 * causes. Ticks reach the mapping through the row's index in the mapping. UnitsPage connects the
 * model's currentRowChanged to a refresh of the two read-only name fields, so every move of the
 * current row, reloads included, updates them.
 */
#include "app/wizard/UnitsPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/RowGrid.h"
#include "data/FieldNames.h"
#include "session/CheckData.h"
#include "session/CheckSession.h"

namespace wertal::app {

MappedUnitsModel::MappedUnitsModel(QObject* parent) : TickedRowsModel(parent) {}

// Detaching here removes the listener that setMapping added before the model goes away.
MappedUnitsModel::~MappedUnitsModel() { setMapping(nullptr); }

void MappedUnitsModel::setMapping(UnitMapping* mapping) {
    // Setting the same mapping again is a no-op: no listener is swapped and nothing reloads.
    if (mapping == m_mapping) return;
    // The old listener is removed before the pointer changes, since its id belongs to the old
    // mapping. The id is then zeroed so a later null mapping has nothing to remove.
    if (m_mapping && m_listener) m_mapping->removeChangeListener(m_listener);
    m_listener = 0;
    m_mapping = mapping;
    // The rows follow the mapping however it changes (the dialog, a load, the command line);
    // a tick written here is told through the model's own signal.
    if (m_mapping)
        m_listener = m_mapping->addChangeListener([this] {
            // m_writing is true only inside writeTick. The notice caused by this model's own tick
            // is skipped, so the tick doesn't reset the whole model.
            if (!m_writing) reload();
        });
    reload();
}

void MappedUnitsModel::reload() {
    beginResetModel();
    // The shown rows are kept in m_shown until the next reload. Between reloads, the grid reads
    // them rather than the mapping.
    m_shown = m_mapping ? m_mapping->shown() : ShownMappingRows();
    endResetModel();
    const int rows = rowCount();
    // The current row is kept but clamped into range. With 5 rows and current 7 it becomes 4. With
    // current -1 and rows present it becomes 0. With no rows it is -1.
    m_current = rows == 0 ? -1 : std::clamp(m_current, 0, rows - 1);
    emit currentRowChanged(m_current);
}

void MappedUnitsModel::showFromFirst() {
    // Setting 0 before the reload means the clamp lands on the first row, or -1 when the list is
    // empty, and reload emits the change.
    m_current = 0;
    reload();
}

const MappingRow* MappedUnitsModel::unit(int row) const {
    // Row numbers count the shown rows, not the mapping's own list. The result is nullptr without
    // a mapping or out of range.
    return m_mapping && row >= 0 && row < m_shown.size() ? &m_shown[row] : nullptr;
}

QStringList MappedUnitsModel::columns() const {
    // The field names the grid's kept widths have always been stored under.
    return {field::WybraneJB, field::NAZWAPlan, field::NAZWAJst};
}

QString MappedUnitsModel::displayText(int row, int column) const {
    const MappingRow* u = unit(row);
    if (!u) return {};
    switch (column) {
        case PlanName:
            return u->planName;
        case ReportingName:
            return u->reportingName;
        default:
            return {};
    }
}

std::optional<data::GridModel::ColumnShape> MappedUnitsModel::columnShape(int column) const {
    switch (column) {
        case Tick:
            return ColumnShape{data::FieldType::Boolean, 0};
        case PlanName:
        case ReportingName:
            // Both name columns take the mapping row's name width. Other columns have no shape.
            return ColumnShape{data::FieldType::Text, MappingRow::kNameChars};
        default:
            return std::nullopt;
    }
}

std::optional<bool> MappedUnitsModel::ticked(int row) const {
    const MappingRow* u = unit(row);
    return u ? std::optional<bool>(u->ticked) : std::nullopt;
}

void MappedUnitsModel::writeTick(int row, bool on) {
    // The mapping's change notice is not needed here: the base tells the grid of the tick.
    m_writing = true;
    // The grid's row number counts the shown rows, so it is turned into the mapping's own index
    // before the tick is written.
    m_mapping->setTicked(m_shown.rowIndex(row), on);
    m_writing = false;
}

QString MappedUnitsModel::headerText(int section) const {
    switch (section) {
        case PlanName:
            return QStringLiteral("Nazwa jednostki Orvel");
        case ReportingName:
            return QStringLiteral("Nazwa Jednostki Olmara");
        default:
            return {};
    }
}

UnitsPage::UnitsPage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("UnitsPage"));
    setTitle(QStringLiteral("Wybór Jednostki Budżetowej"));
    setSubTitle(QStringLiteral("WybierzJednostkę budżetową oraz sprawozdanie do porównania"));
    // The two names side by side over the list of units, which takes the rest of the page.
    auto* l = new QGridLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(pageLabel(QStringLiteral("Nazwa jednostki Orvel"), this, "lblNazwJedP"), 0, 0);
    l->addWidget(pageLabel(QStringLiteral("Nazwa jednostki Olmara"), this, "reportingUnitLabel"), 0, 1);
    l->addWidget(planUnitNameField = readOnlyEdit(this, "planUnitNameField"), 1, 0);
    l->addWidget(reportingUnitNameField = readOnlyEdit(this, "reportingUnitNameField"), 1, 1);
    QLabel* choose = pageLabel(QStringLiteral("Wybierz jednostkę:"), this, "chooseUnitLabel");
    l->addWidget(choose, 2, 0, 1, 2);
    // The label row is the text's height plus 12 pixels, and the label sits at the bottom of that
    // row, so the gap falls above it.
    l->setRowMinimumHeight(2, choose->sizeHint().height() + 12);
    l->setAlignment(choose, Qt::AlignLeft | Qt::AlignBottom);
    m_model = new MappedUnitsModel(this);
    unitGrid = new RowGrid(m_model, this);
    unitGrid->setObjectName(QStringLiteral("unitGrid"));
    unitGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    unitGrid->setSettingsKey(QStringLiteral("jednostki"));
    unitGrid->setEvenFrom(1);
    l->addWidget(unitGrid, 3, 0, 1, 2);
    l->setRowStretch(3, 1);
    // The names follow the current row, wherever it moves.
    connect(m_model, &data::GridModel::currentRowChanged, this, [this](int) { showMappingRow(); });
}

void UnitsPage::bind(CheckSession& session) {
    WizardPage::bind(session);
    // The model gets the session's mapping, which makes it reload and start listening. release
    // passes nullptr, which removes the listener and empties the grid.
    m_model->setMapping(&session.dataModule().mapping());
}

void UnitsPage::release() { m_model->setMapping(nullptr); }

void UnitsPage::showUnits() {
    m_model->showFromFirst();
    unitGrid->fitDisplayWidths();
    showMappingRow();
}

void UnitsPage::showMappingRow() {
    // On an empty list currentRow is -1, unit() returns nullptr, and both fields clear.
    const MappingRow* u = m_model->unit(m_model->currentRow());
    planUnitNameField->setText(u ? u->planName : QString());
    reportingUnitNameField->setText(u ? u->reportingName : QString());
    // setText leaves the cursor at the end. Moving it to the start makes a long name show from its
    // beginning.
    planUnitNameField->setCursorPosition(0);
    reportingUnitNameField->setCursorPosition(0);
}

}  // namespace wertal::app
