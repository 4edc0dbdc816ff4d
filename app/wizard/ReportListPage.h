#pragma once
#include <QAbstractTableModel>

#include "app/RowGrid.h"
#include "app/wizard/TickedRowsModel.h"
#include "app/wizard/WizardPage.h"
#include "domain/CheckContext.h"
#include "domain/ReportChoice.h"

namespace wertal::app {

// A report list of the session (the JST's or the units') as a grid's rows: the tick, the
// report's name, version, status and date and, by units, the unit's name.
class ReportChoiceModel : public TickedRowsModel {
    Q_OBJECT
public:
    ReportChoiceModel(CheckMethod list, QObject* parent = nullptr);
    // The session whose list is shown; nullptr empties the grid.
    void setSession(CheckSession* session);
    // The list was made anew.
    void reload();

    QStringList columns() const override;
    QString displayText(int row, int column) const override;
    std::optional<ColumnShape> columnShape(int column) const override;

protected:
    int rows() const override { return m_rows; }
    std::optional<bool> ticked(int row) const override;
    void writeTick(int row, bool on) override;
    QString headerText(int column) const override;

private:
    enum Column { Tick = kTick, Name, Version, Status, Date, Unit };
    const ReportChoice* row(int r) const;
    data::FieldType columnType(int column) const;
    int columnSize(int column) const;

    CheckMethod m_list;
    CheckSession* m_session = nullptr;
    int m_rows = 0;
};

// The reports to compare, each with its tick: the JST's reports (by JST) or the reports of the
// ticked units, one block per reporting unit (by budgetary units).
class ReportListPage : public WizardPage {
    Q_OBJECT
public:
    enum class Route { ByJst, ByUnits };
    ReportListPage(Route route, PageHost& host, QWidget* parent);
    void bind(CheckSession& session) override;
    void release() override;
    // Coming to the page: the reports listed afresh.
    void enter();

    RowGrid* reportGrid = nullptr;
    ReportChoiceModel* reportModel() const { return m_model; }

private:
    Route m_route;
    ReportChoiceModel* m_model = nullptr;
};

}  // namespace wertal::app
