#pragma once
#include "app/wizard/WizardPage.h"
#include "compare/ComparisonModel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace wertal::app {

class RowGrid;

// The last page: the compared income and expenses, the classes shown, the export of the plan
// and the printed report.
class ComparisonPage : public WizardPage {
    Q_OBJECT
public:
    ComparisonPage(PageHost& host, QWidget* parent);
    void bind(CheckSession& session) override;
    void release() override;
    // Coming to the page: the comparison's tables with the chosen classes.
    void enter();
    // The status line forgets the last export: another route or context, or a restore since.
    void forgetExportStatus();
    // The width the page needs for every column of the widest comparison.
    int widthNeeded();

    QTabWidget* comparisonTabs = nullptr;
    RowGrid* incomeGrid = nullptr;   // "DOCHODY"
    RowGrid* expenseGrid = nullptr;  // "WYDATKI"
    QCheckBox* showEqualBox = nullptr;
    QCheckBox* showDifferentBox = nullptr;
    QCheckBox* showNoPlanBox = nullptr;
    QCheckBox* showNoReportBox = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* reportButton = nullptr;
    // What the last export wrote, and that the comparison was not rebuilt after it; hidden
    // until there is something to say.
    QLabel* statusLabel = nullptr;
    // The comparison rebuilt after the export dialog did not finish: the grids show the
    // comparison from before it, until the next check.
    bool comparisonOutdated() const { return m_comparisonOutdated; }

private:
    void classFilterChanged();
    void openExport();
    void openReport();
    void showComparisonTables();
    void showStatus();

    ComparisonModel* m_incomeModel = nullptr;
    ComparisonModel* m_expenseModel = nullptr;
    bool m_shownOnce = false;
    bool m_comparisonOutdated = false;
    bool m_showingPerUnit = false;  // the method whose columns the grids have
    int m_listener = 0;             // listening to the comparison's changes
};

}  // namespace wertal::app
