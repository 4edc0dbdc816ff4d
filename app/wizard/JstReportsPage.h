#pragma once
#include "app/wizard/WizardPage.h"

namespace wertal::data {
class DatasetModel;
}

namespace wertal::app {

class DatasetGrid;

// By JST: the JST's reports to compare, each with its tick.
class JstReportsPage : public WizardPage {
    Q_OBJECT
public:
    JstReportsPage(PageHost& host, QWidget* parent);
    void bind(CheckSession& session) override;
    void release() override;
    // Coming to the page: the reports listed afresh.
    void enter();
    // Going back from the page: every unit of the mapping listed again.
    void leaveBackwards();

    DatasetGrid* jstReportGrid = nullptr;

private:
    data::DatasetModel* m_model = nullptr;
};

}  // namespace wertal::app
