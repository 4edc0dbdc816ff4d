#pragma once
#include <QRect>
#include <QVector>
#include <QWizard>
#include <QWizardPage>
#include <array>
#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace wertal {
class CheckSession;
class CheckData;
class UserInterface;
namespace data {
class Dataset;
class DatasetModel;
}  // namespace data
}  // namespace wertal

namespace wertal::app {

class DatasetGrid;

// A wizard page whose Next can be withheld, and whose controls sit at fixed places of the
// window's client area (shifted only as far as the wizard's own header and margins demand).
class WizardPage : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardPage(QWidget* parent = nullptr) : QWizardPage(parent) {}
    bool isComplete() const override { return m_complete; }
    void setComplete(bool on);
    // Puts a control at x, y, width, height of the window's client area.
    void place(QWidget* w, const QRect& r);
    void applyPlaces();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_complete = true;
    QVector<std::pair<QWidget*, QRect>> m_places;
};

// The main window: the wizard that leads from the context to the comparison.
class WizardWindow : public QWizard {
    Q_OBJECT
public:
    // The pages in wizard order.
    enum PageId {
        WelcomePage = 0,      // context and method
        JstReportsPage = 1,   // JST reports
        UnitsPage = 2,        // unit selection
        UnitReportsPage = 3,  // unit reports
        CheckPage = 4,        // check summary
        ComparisonPage = 5,   // comparison
    };

    // ui: where the data module's messages go; message boxes when none is given.
    explicit WizardWindow(QWidget* parent = nullptr, UserInterface* ui = nullptr);
    ~WizardWindow() override;

    // The session the pages drive, and its data module; nullptr until start-up has run.
    CheckSession* session() const { return m_session.get(); }
    CheckData* dataModule() const { return m_dm; }
    bool isPageEnabled(int id) const { return id >= 0 && id < int(m_enabled.size()) && m_enabled[id]; }
    int nextId() const override;
    bool validateCurrentPage() override;

    // Controls the pages are made of, by their names.
    QComboBox* yearList = nullptr;
    QComboBox* periodList = nullptr;
    QGroupBox* methodGroup = nullptr;
    QRadioButton* methodJst = nullptr;
    QRadioButton* methodUnits = nullptr;
    QLineEdit* jstNameField = nullptr;
    QLineEdit* wkField = nullptr;
    QLineEdit* pkField = nullptr;
    QLineEdit* gkField = nullptr;
    QLineEdit* gtField = nullptr;
    QLineEdit* ptField = nullptr;
    QLineEdit* jstTypeField = nullptr;
    QLineEdit* regonField = nullptr;
    QPushButton* unitTypesButton = nullptr;
    QPushButton* unitMappingButton = nullptr;
    QPushButton* historyButton = nullptr;
    DatasetGrid* jstReportGrid = nullptr;
    DatasetGrid* unitGrid = nullptr;
    QLineEdit* planUnitNameField = nullptr;
    QLineEdit* reportingUnitNameField = nullptr;
    DatasetGrid* unitReportGrid = nullptr;
    QPlainTextEdit* checkSummaryText = nullptr;
    QTabWidget* comparisonTabs = nullptr;
    DatasetGrid* incomeGrid = nullptr;   // "DOCHODY"
    DatasetGrid* expenseGrid = nullptr;  // "WYDATKI"
    QCheckBox* showEqualBox = nullptr;
    QCheckBox* showDifferentBox = nullptr;
    QCheckBox* showNoPlanBox = nullptr;
    QCheckBox* showNoReportBox = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* reportButton = nullptr;
    // What the last export wrote; hidden until one has run.
    QLabel* statusLabel = nullptr;

    // The client area the window opens with unless the comparison's columns need more.
    static constexpr int kOpeningWidth = 689;
    static constexpr int kOpeningHeight = 522;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildWelcomePage();
    void buildJstReportsPage();
    void buildUnitPage();
    void buildUnitReportsPage();
    void buildCheckPage();
    void buildComparisonPage();
    void styleHeader();
    void bindModels();
    int comparisonWidthNeeded();
    // Runs long work of the data module under a progress dialog; false when the user cancelled.
    bool withProgress(const QString& label, const std::function<void()>& work);
    void fitToContents();

    // Runs an event handler: an error shows the standard error box with its own text and the
    // rest of the handler is skipped. False when it failed.
    bool guarded(const std::function<void()>& handler);
    void showErrorBox(const QString& text);

    // Event handlers.
    void prepareToShow();
    void onCurrentIdChanged(int id);
    void yearChosen(int index);
    void periodChosen(int index);
    void openUnitTypes();
    void openUnitMapping();
    void openExportHistory();
    void leaveWelcomePage();
    void enterJstReportsPage();
    void backFromJstReportsPage();
    void enterUnitReportsPage();
    void enterCheckPage(int from);
    void enterComparisonPage();
    void classFilterChanged();
    void openExport();
    void openReport();
    void showContext();
    void showMappingRow();
    void showComparisonTables();

    std::unique_ptr<UserInterface> m_ownUi;
    UserInterface* m_ui;
    std::unique_ptr<CheckSession> m_session;
    CheckData* m_dm = nullptr;  // the session's, for the grids and dialogs bound to its tables
    bool m_shown = false;
    bool m_comparisonShown = false;
    bool m_returningAfterCancel = false;
    int m_lastId = -1;
    std::array<bool, 6> m_enabled{{true, true, true, true, true, true}};
    std::array<WizardPage*, 6> m_pages{};
    data::DatasetModel* m_jstReportModel = nullptr;
    data::DatasetModel* m_unitReportModel = nullptr;
    data::DatasetModel* m_mappingModel = nullptr;
    data::DatasetModel* m_incomeModel = nullptr;
    data::DatasetModel* m_expenseModel = nullptr;
    QVector<std::pair<data::Dataset*, int>> m_listeners;
};

}  // namespace wertal::app
