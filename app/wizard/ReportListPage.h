#pragma once
#include "app/wizard/WizardPage.h"

namespace wertal::data {
class DatasetModel;
}

namespace wertal::app {

class DatasetGrid;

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

    DatasetGrid* reportGrid = nullptr;

private:
    Route m_route;
    data::DatasetModel* m_model = nullptr;
};

}  // namespace wertal::app
