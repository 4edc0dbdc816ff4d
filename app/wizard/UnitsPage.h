#pragma once
#include "app/wizard/WizardPage.h"

class QLineEdit;

namespace wertal::data {
class Dataset;
class DatasetModel;
}  // namespace wertal::data

namespace wertal::app {

class DatasetGrid;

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
    DatasetGrid* unitGrid = nullptr;

private:
    void showMappingRow();

    data::DatasetModel* m_model = nullptr;
    data::Dataset* m_listened = nullptr;
    int m_listener = -1;
};

}  // namespace wertal::app
