#pragma once
#include <QWizard>
#include <array>
#include <functional>
#include <memory>

#include "app/wizard/WizardPage.h"
#include "export/ExportFlow.h"

namespace wertal {
class CheckSession;
class CheckData;
class UserInterface;
}  // namespace wertal

namespace wertal::app {

class WelcomePage;
class ReportListPage;
class UnitsPage;
class CheckPage;
class ComparisonPage;

// The main window: the wizard that leads from the context to the comparison.
class WizardWindow : public QWizard, private PageHost {
    Q_OBJECT
public:
    // The pages in wizard order.
    enum PageId {
        WelcomeId = 0,      // context and method
        JstReportsId = 1,   // JST reports
        UnitsId = 2,        // unit selection
        UnitReportsId = 3,  // unit reports
        CheckId = 4,        // check summary
        ComparisonId = 5,   // comparison
    };

    // ui: where the data module's messages go; message boxes when none is given.
    explicit WizardWindow(QWidget* parent = nullptr, UserInterface* ui = nullptr);
    ~WizardWindow() override;

    // The session the pages drive, and its data module; nullptr until start-up has run.
    CheckSession* session() const { return m_session.get(); }
    CheckData* dataModule() const { return m_dm; }
    // The run's export: its admitted user and what it last wrote.
    exporting::ExportSession& exportSession() { return m_exportFlow.session(); }
    bool isPageEnabled(int id) const { return id >= 0 && id < int(m_enabled.size()) && m_enabled[id]; }
    int nextId() const override;
    bool validateCurrentPage() override;

    // The pages, each with its controls.
    WelcomePage* welcomePage() const { return m_welcome; }
    ReportListPage* jstReportsPage() const { return m_jstReports; }
    UnitsPage* unitsPage() const { return m_units; }
    ReportListPage* unitReportsPage() const { return m_unitReports; }
    CheckPage* checkPage() const { return m_check; }
    ComparisonPage* comparisonPage() const { return m_comparison; }

    // The client area the window opens with unless the comparison's columns need more.
    static constexpr int kOpeningWidth = 689;
    static constexpr int kOpeningHeight = 522;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void styleHeader();
    bool withProgress(const QString& label, const std::function<void()>& work) override;
    bool guarded(const std::function<void()>& handler) override;
    void showErrorBox(const QString& text) override;
    exporting::ExportFlow& exportFlow() override { return m_exportFlow; }
    void fitToContents();
    void rememberSize();
    void fitMinimumSize();

    // Event handlers.
    void prepareToShow();
    void onCurrentIdChanged(int id);
    void openUnitTypes();
    void openUnitMapping();
    void openExportHistory();
    void leaveWelcomePage();
    // The comparison was cancelled on the way to the check page: back to the page it came from.
    void returnAfterCancel(int from);
    // A report list's listing was cancelled on the way to it.
    void returnAfterCancelledList(int list, int from);

    std::unique_ptr<UserInterface> m_ownUi;
    UserInterface* m_ui;
    std::unique_ptr<CheckSession> m_session;
    CheckData* m_dm = nullptr;  // the session's, for the dialogs over its tables
    exporting::ExportFlow m_exportFlow;
    bool m_shown = false;
    bool m_returningAfterCancel = false;
    bool m_closeAfterWork = false;
    QString m_route;  // method, year and period the comparison was last built for
    int m_lastId = -1;
    std::array<bool, 6> m_enabled{{true, true, true, true, true, true}};
    std::array<WizardPage*, 6> m_pages{};
    WelcomePage* m_welcome = nullptr;
    ReportListPage* m_jstReports = nullptr;
    UnitsPage* m_units = nullptr;
    ReportListPage* m_unitReports = nullptr;
    CheckPage* m_check = nullptr;
    ComparisonPage* m_comparison = nullptr;
};

}  // namespace wertal::app
