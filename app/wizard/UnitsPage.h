#pragma once
#include "app/wizard/WizardPage.h"
#include "app/wizard/TickedRowsModel.h"
#include "mapping/UnitMapping.h"

class QLineEdit;

namespace wertal::app {

class RowGrid;

// The mapped units of the session as a grid's rows: the tick (the unit is compared), the plan
// unit's name and the reporting unit's name. Ticking writes through to the unit mapping.
class MappedUnitsModel : public TickedRowsModel {
    Q_OBJECT
public:
    explicit MappedUnitsModel(QObject* parent = nullptr);
    ~MappedUnitsModel() override;
    // The mapping whose shown rows are listed; nullptr empties the grid.
    void setMapping(UnitMapping* mapping);
    // Takes the rows again, the current row on the first.
    void showFromFirst();
    // The shown row's unit.
    const MappingRow* unit(int row) const;

    QStringList columns() const override;
    QString displayText(int row, int column) const override;
    std::optional<ColumnShape> columnShape(int column) const override;

protected:
    int rows() const override { return m_shown.size(); }
    std::optional<bool> ticked(int row) const override;
    void writeTick(int row, bool on) override;
    QString headerText(int column) const override;

private:
    enum Column { Tick = kTick, PlanName, ReportingName };
    void reload();

    UnitMapping* m_mapping = nullptr;
    int m_listener = 0;
    ShownMappingRows m_shown;
    bool m_writing = false;
};

// By budgetary units: the mapped units to compare, each with its tick, and the names of the
// current one in both programs.
class UnitsPage : public WizardPage {
    Q_OBJECT
public:
    UnitsPage(PageHost& host, QWidget* parent);
    void bind(CheckSession& session) override;
    void release() override;
    // The method is chosen: the units listed afresh.
    void showUnits();

    QLineEdit* planUnitNameField = nullptr;
    QLineEdit* reportingUnitNameField = nullptr;
    RowGrid* unitGrid = nullptr;
    MappedUnitsModel* unitModel() const { return m_model; }

private:
    void showMappingRow();

    MappedUnitsModel* m_model = nullptr;
};

}  // namespace wertal::app
