#include "app/WizardWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "app/RowGrid.h"
#include "app/Localisation.h"
#include "app/ProgressDialog.h"
#include "app/ProgramEntry.h"
#include "app/WizardStart.h"
#include "app/wizard/CheckPage.h"
#include "app/wizard/ComparisonPage.h"
#include "app/wizard/ReportListPage.h"
#include "app/wizard/UnitsPage.h"
#include "app/wizard/WelcomePage.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "session/CheckData.h"
#include "session/CheckSession.h"
#include "export/ExportHistoryDialog.h"
#include "export/ExportRecords.h"
#include "mapping/MappingDialogs.h"

namespace wertal::app {
namespace {

class MessageBoxUserInterface : public UserInterface {
public:
    explicit MessageBoxUserInterface(QWidget* parent) : m_parent(parent) {}
    void showMessage(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Wertal"), text, QMessageBox::Ok, m_parent);
        box.exec();
    }
    void showError(const QString& text) override { QMessageBox::critical(m_parent, QStringLiteral("Wertal"), text); }
    void showInfo(const QString& text) override {
        QMessageBox::information(m_parent, QStringLiteral("Informacja"), text);
    }

private:
    QWidget* m_parent;
};

}  // namespace

// ---- WizardWindow ----

WizardWindow::WizardWindow(QWidget* parent, UserInterface* ui) : QWizard(parent) {
    if (!ui) {
        m_ownUi = std::make_unique<MessageBoxUserInterface>(this);
        ui = m_ownUi.get();
    }
    m_ui = ui;
    setObjectName(QStringLiteral("wizardWindow"));
    setWindowTitle(QStringLiteral("Wertal"));
    setWizardStyle(QWizard::ModernStyle);
    // Back, Next and Cancel on every page; the last page trades Cancel for Finish and keeps a
    // disabled Next.
    setOptions(QWizard::HaveNextButtonOnLastPage | QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Cofnij"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Dalej >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Zakończ"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Anuluj"));

    // Each page is built inside the window, in the window's font and palette.
    PageHost& host = *this;
    m_pages[WelcomeId] = m_welcome = new WelcomePage(host, this);
    m_pages[JstReportsId] = m_jstReports = new ReportListPage(ReportListPage::Route::ByJst, host, this);
    m_pages[UnitsId] = m_units = new UnitsPage(host, this);
    m_pages[UnitReportsId] = m_unitReports = new ReportListPage(ReportListPage::Route::ByUnits, host, this);
    m_pages[CheckId] = m_check = new CheckPage(host, this);
    m_pages[ComparisonId] = m_comparison = new ComparisonPage(host, this);
    for (int i = 0; i < int(m_pages.size()); ++i) setPage(i, m_pages[i]);
    // Buttons on the pages are clicked, never made the default that Enter presses.
    for (WizardPage* p : m_pages)
        for (QPushButton* b : p->findChildren<QPushButton*>()) b->setAutoDefault(false);
    connect(m_welcome->unitTypesButton, &QPushButton::clicked, this, [this] { openUnitTypes(); });
    connect(m_welcome->unitMappingButton, &QPushButton::clicked, this, [this] { openUnitMapping(); });
    connect(m_welcome->historyButton, &QPushButton::clicked, this, [this] { openExportHistory(); });

    connect(this, &QWizard::currentIdChanged, this, &WizardWindow::onCurrentIdChanged);
    // Finish and Cancel close the window, which ends the program.
    connect(this, &QWizard::finished, this, [this] { close(); });
    resize(kOpeningWidth, kOpeningHeight);
    styleHeader();
    fitMinimumSize();
}

void WizardWindow::fitMinimumSize() {
    // Never smaller than every page needs, so that nothing overlaps (the welcome page's watermark
    // and controls, the period list as wide as its longest name).
    QSize pages;
    for (WizardPage* p : m_pages) pages = pages.expandedTo(p->minimumSizeHint());
    QSize need = minimumSizeHint().expandedTo(QSize(560, 420));
    // What the window takes around a page (header, watermark, buttons), once a page is shown.
    if (const QWizardPage* shown = currentPage(); shown && shown->isVisible())
        need = need.expandedTo(pages + (size() - shown->size()));
    setMinimumSize(need);
}

WizardWindow::~WizardWindow() {
    for (WizardPage* p : m_pages) p->release();
}

void WizardWindow::styleHeader() {
    // Titles bold Tahoma of 16 pixels, subtitles Tahoma of 11: the wizard's own header labels
    // are found by the texts they show.
    QSet<QString> titles, subTitles;
    for (WizardPage* p : m_pages) {
        titles.insert(p->title());
        subTitles.insert(p->subTitle());
    }
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(16);
    title.setBold(true);
    QFont sub(QStringLiteral("Tahoma"));
    sub.setPixelSize(11);
    for (QLabel* l : findChildren<QLabel*>()) {
        bool inPage = false;
        for (WizardPage* p : m_pages) inPage = inPage || p->isAncestorOf(l);
        if (inPage) continue;
        if (titles.contains(l->text()))
            l->setFont(title);
        else if (subTitles.contains(l->text()))
            l->setFont(sub);
    }
}

int WizardWindow::nextId() const {
    // Next goes to the next enabled page; the comparison page is the last.
    for (int id = currentId() + 1; id <= ComparisonId; ++id)
        if (m_enabled[id]) return id;
    return -1;
}

bool WizardWindow::validateCurrentPage() {
    if (currentId() != WelcomeId) return true;
    if (!m_dm) return false;
    // Cancelled while the plan loads: the wizard stays on the welcome page.
    bool done = false;
    const bool ok = guarded([&] {
        done = withProgress(QStringLiteral("Wczytywanie planu..."), [this] {
            leaveWelcomePage();
            // "Anuluj" pressed as the last statement ended: the wizard stays on the page all
            // the same, and Next loads the plan again.
            m_dm->checkCancelled();
        });
    });
    return ok && done;
}

bool WizardWindow::withProgress(const QString& label, const std::function<void()>& work) {
    // The window stays live while work runs, so a queued event may ask for more long work:
    // it does not start inside the running one.
    if (ProgressDialogSink::workRunning()) return false;
    bool done = true;
    {
        ProgressDialogSink sink(this, label, true);
        ProgressScope scope(*m_dm, &sink);
        try {
            work();
        } catch (const OperationCancelled&) {
            done = false;
        }
    }
    // Closed while the work ran: the work stopped first, now the window goes.
    if (m_closeAfterWork) QTimer::singleShot(0, this, &QWidget::close);
    return done;
}

bool WizardWindow::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    }
    return false;
}

void WizardWindow::showErrorBox(const QString& text) { QMessageBox::critical(this, QStringLiteral("Wertal"), text); }

void WizardWindow::showEvent(QShowEvent* e) {
    QWizard::showEvent(e);
    styleHeader();
    if (m_shown) return;
    m_shown = true;
    // Start-up runs once the window is on screen, so its messages have a parent to sit on.
    QTimer::singleShot(0, this, [this] { prepareToShow(); });
}

void WizardWindow::prepareToShow() {
    m_session = std::make_unique<CheckSession>(*m_ui, Settings::load());
    m_dm = &m_session->dataModule();
    const auto result = m_session->open();
    if (m_session->methodFixedOnUnits()) m_welcome->fixMethodOnUnits();
    if (result == CheckSession::Startup::Closing) {
        close();
        return;
    }
    for (WizardPage* p : m_pages) p->bind(*m_session);
    if (result == CheckSession::Startup::Ready)
        guarded([this] {
            // What a run that ended early left in the export history is settled at start.
            const QStringList settled = exporting::settleHistory(*m_dm);
            if (!settled.isEmpty()) m_ui->showInfo(settled.join(QLatin1Char('\n')));
        });
    guarded([this] { m_welcome->showContext(); });
    fitMinimumSize();
    fitToContents();
    m_welcome->yearList->setFocus();
}

void WizardWindow::fitToContents() {
    // The window opens wide enough for every column of the comparison grids: what the
    // window takes around a page, plus what the comparison page needs.
    const int around = width() - currentPage()->width();
    QSize want(std::max(kOpeningWidth, m_comparison->widthNeeded() + around), std::max(kOpeningHeight, height()));
    if (RowGrid::rememberingLayout()) {
        const QSize saved = QSettings().value(QStringLiteral("Okno/rozmiar")).toSize();
        if (saved.isValid()) want = saved;
    }
    if (const QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size() - QSize(16, 48));
    if (want != size()) {
        resize(want);
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - frameGeometry().center() + pos());
    }
}

void WizardWindow::keyPressEvent(QKeyEvent* e) {
    // Enter goes on as "Dalej" does, wherever the focus is on the page; the page's own buttons
    // never take it as a default.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QAbstractButton* next = button(QWizard::NextButton);
        if (next->isVisible() && next->isEnabled()) next->click();
        e->accept();
        return;
    }
    QWizard::keyPressEvent(e);
}

void WizardWindow::closeEvent(QCloseEvent* e) {
    // Closed (title bar, a signal) while long work runs: the work is asked to stop, and the
    // window closes once it has unwound.
    if (ProgressDialogSink::workRunning()) {
        m_closeAfterWork = true;
        for (auto* d : findChildren<QProgressDialog*>())
            if (d->isVisible()) d->cancel();
        e->ignore();
        return;
    }
    rememberSize();
    QWizard::closeEvent(e);
}

void WizardWindow::hideEvent(QHideEvent* e) {
    // Finish, Cancel, the title bar and a signal all end here: the size is kept whichever closed it.
    rememberSize();
    QWizard::hideEvent(e);
}

void WizardWindow::rememberSize() {
    if (RowGrid::rememberingLayout() && m_shown && !isMinimized())
        QSettings().setValue(QStringLiteral("Okno/rozmiar"), isMaximized() ? normalGeometry().size() : size());
}

// ---- Event handlers ----

void WizardWindow::onCurrentIdChanged(int id) {
    const int from = m_lastId;
    m_lastId = id;
    styleHeader();
    if (!m_dm) return;
    // Going back from the JST's reports: every unit of the mapping listed again.
    if (from == JstReportsId && id < from) guarded([this] { m_session->showAllUnits(); });
    if (id == WelcomeId) m_welcome->yearList->setFocus();
    // Back on the page a cancelled comparison came from: its lists stay as the user left them.
    const bool returning = m_returningAfterCancel;
    m_returningAfterCancel = false;
    if (returning && (id == JstReportsId || id == UnitReportsId)) return;
    switch (id) {
        case JstReportsId:
        case UnitReportsId:
            guarded([this, id, from] {
                ReportListPage* page = id == JstReportsId ? m_jstReports : m_unitReports;
                if (!withProgress(QStringLiteral("Wczytywanie sprawozdań..."), [page] { page->enter(); }))
                    returnAfterCancelledList(id, from);
            });
            break;
        case CheckId:
            guarded([this, from] {
                if (!m_check->enter()) returnAfterCancel(from);
            });
            break;
        case ComparisonId:
            guarded([this] { m_comparison->enter(); });
            break;
        default:
            break;
    }
}

void WizardWindow::openUnitTypes() {
    if (m_dm) guarded([this] { mapping::showUnitTypesDialog(this, m_dm->plan(), m_dm->ui()); });
}

void WizardWindow::openUnitMapping() {
    if (!m_dm || ProgressDialogSink::workRunning()) return;
    guarded([this] {
        mapping::showMappingDialog(this, m_dm->mapping(), m_dm->ui(),
                                   [](QWidget* over, const QString& label, bool cancellable) {
                                       return std::make_unique<ProgressDialogSink>(over, label, cancellable);
                                   });
    });
}

void WizardWindow::openExportHistory() {
    if (!m_dm) return;
    guarded([this] {
        exporting::showExportHistory(this, *m_dm, m_exportFlow,
                                     [](QWidget* over, const QString& label, bool cancellable) {
                                         return std::make_unique<ProgressDialogSink>(over, label, cancellable);
                                     });
    });
}

void WizardWindow::leaveWelcomePage() {
    const CheckSession::Method method = m_welcome->method();
    // Another route, year or period: the status line's last export belongs to the old one.
    const CheckContext& c = m_session->checkContext();
    const QString route = QStringLiteral("%1|%2|%3").arg(int(method)).arg(c.year().code(), c.period().key);
    if (!m_route.isEmpty() && route != m_route) m_comparison->forgetExportStatus();
    m_route = route;
    const bool byJst = method == CheckSession::Method::ByJst;
    m_enabled[JstReportsId] = byJst;
    m_enabled[UnitsId] = !byJst;
    m_enabled[UnitReportsId] = !byJst;
    m_session->chooseMethod(method);
    m_units->showUnits();
}

void WizardWindow::returnAfterCancelledList(int list, int from) {
    // The list stayed as it was: come from an earlier page, the wizard goes back there; come
    // back from a later one, it shows the list it had.
    if (from < 0 || from > list) return;
    QTimer::singleShot(0, this, [this, list] {
        if (currentId() == list) back();
    });
}

void WizardWindow::returnAfterCancel(int from) {
    // The comparison put everything back; so does the wizard: to the page it came from.
    QTimer::singleShot(0, this, [this, from] {
        if (currentId() != CheckId) return;
        m_returningAfterCancel = true;
        if (from > CheckId && from < int(m_enabled.size()))
            next();
        else
            back();
    });
}

int runWizard(int& argc, char** argv) {
    QApplication app(argc, argv);
    closeWindowsOnTerminationSignals();  // SIGTERM and SIGINT act as Anuluj
    QApplication::setApplicationName(QStringLiteral("Wertal"));
    QApplication::setOrganizationName(QStringLiteral("Wertal"));
    // Qt's own dialogs and buttons speak Polish, dates and numbers too; sizes and column
    // widths the user sets are kept for the next run.
    installPolish(app);
    RowGrid::setRememberingLayout(true);
    RowGrid::carryOverOldSettings();
    setCommandLineWindowsDir(windirFromArguments(QApplication::arguments()));

    WizardWindow form;
    QObject::connect(&form, &QWizard::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    if (const QScreen* s = form.screen())
        form.move(s->availableGeometry().center() - form.frameGeometry().center() + form.pos());
    return app.exec();
}

}  // namespace wertal::app
