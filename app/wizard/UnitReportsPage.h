#pragma once
#include "app/wizard/WizardPage.h"

namespace wertal::data {
class DatasetModel;
}

namespace wertal::app {

class DatasetGrid;

// By budgetary units: the reports of the ticked units, each with its tick.
class UnitReportsPage : public WizardPage {
    Q_OBJECT
public:
    UnitReportsPage(PageHost& host, QWidget* parent);
    void bind(CheckSession& session) override;
    void release() override;
    // Coming to the page: the units' reports listed afresh.
    void enter();

    DatasetGrid* unitReportGrid = nullptr;

private:
    data::DatasetModel* m_model = nullptr;
};

}  // namespace wertal::app
