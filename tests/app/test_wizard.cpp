// The wizard on a demo installation, offscreen: routes in both directions, the context lists,
// the report and unit lists, the check page's Next, the comparison grids' colours, errors
// inside handlers, and every page drawn.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBrush>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

#include "tests/support/QtTestApplication.h"
#include "app/RowGrid.h"
#include "app/ProgressDialog.h"
#include "app/WizardWindow.h"
#include "app/wizard/CheckPage.h"
#include "app/wizard/ComparisonPage.h"
#include "app/wizard/ReportListPage.h"
#include "app/wizard/UnitsPage.h"
#include "app/wizard/WelcomePage.h"
#include "compare/ComparisonModel.h"

#include "config/WindowsPaths.h"
#include "data/FirebirdConnection.h"
#include "domain/BudgetTerms.h"
#include "export/ExportDialog.h"
#include "export/ExportFlow.h"
#include "mapping/UnitMappingDialog.h"
#include "report/ReportPreview.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using app::WizardWindow;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_wizard", true);

// Answers every message box that opens, keeping its text, so that a modal box cannot stall a test.
class MessageBoxes {
public:
    MessageBoxes() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                icons << box->icon();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    QStringList texts;
    QVector<QMessageBox::Icon> icons;

private:
    QTimer m_timer;
};

// One run of the program's window on an installation.
class WizardRun {
public:
    explicit WizardRun(const QString& windir) {
        setCommandLineWindowsDir(windir);
        form = std::make_unique<WizardWindow>(nullptr, &ui);
        QObject::connect(form.get(), &QWizard::currentIdChanged, [this](int id) { visited << id; });
        form->show();
        started = QTest::qWaitFor([this] { return form->dataModule() != nullptr; }, 60000);
    }
    CheckData& dm() { return *form->dataModule(); }
    void next() {
        form->button(QWizard::NextButton)->click();
        QCoreApplication::processEvents();
    }
    void back() {
        form->button(QWizard::BackButton)->click();
        QCoreApplication::processEvents();
    }
    int page() const { return form->currentId(); }
    // What the unit-type dialog does when every type is marked.
    void markAllUnitTypes() {
        for (int i = 0; i < dm().plan().unitTypes().rowCount(); ++i) form->session()->toggleUnitTypeAt(i);
    }
    bool buttonShown(QWizard::WizardButton b) const { return form->button(b)->isVisible(); }
    bool buttonEnabled(QWizard::WizardButton b) const {
        return form->button(b)->isVisible() && form->button(b)->isEnabled();
    }

    test::RecordingUserInterface ui;
    QVector<int> visited;
    MessageBoxes boxes;
    std::unique_ptr<WizardWindow> form;
    bool started = false;
};

// The units page's grid, over the unit mapping's typed rows.
app::MappedUnitsModel* modelOf(app::UnitsPage* page) { return page->unitModel(); }
// A report list's grid, over the session's typed rows.
app::ReportChoiceModel* modelOf(app::ReportListPage* page) { return page->reportModel(); }

ComparisonModel* comparisonModelOf(app::RowGrid* g) { return dynamic_cast<ComparisonModel*>(g->gridModel()); }

// The grid's model shows the rows the table shows, those rows themselves.
bool showsTable(ComparisonModel* m, const ComparisonTable& t) {
    return m && m->rowCount() == t.shownCount() && (t.shownCount() == 0 || &m->view()[0] == &t.shown()[0]);
}

QString cell(data::GridModel* m, int row, const char* field) {
    return m->data(m->index(row, m->columnOf(QString::fromLatin1(field)))).toString();
}

QStringList column(data::GridModel* m, const char* field) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << cell(m, r, field);
    return out;
}

QVector<bool> ticks(data::GridModel* m, const char* field) {
    QVector<bool> out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << (m->data(m->index(r, m->columnOf(QString::fromLatin1(field))), Qt::CheckStateRole).toInt() ==
                Qt::Checked);
    return out;
}

template <class Model>
void setTick(Model* m, int row, const char* field, bool on) {
    ASSERT_TRUE(m->setData(m->index(row, m->columnOf(QString::fromLatin1(field))), on ? Qt::Checked : Qt::Unchecked,
                           Qt::CheckStateRole));
}

// Row of a comparison grid with the given classification key, -1 when not shown.
int keyRow(data::GridModel* m, const char* dzial, const char* rozdzial, const char* par) {
    for (int r = 0; r < m->rowCount(); ++r)
        if (cell(m, r, "DZIAL") == QLatin1String(dzial) && cell(m, r, "ROZDZIAL") == QLatin1String(rozdzial) &&
            cell(m, r, "PAR") == QLatin1String(par))
            return r;
    return -1;
}

std::optional<QColor> background(data::GridModel* m, int row, const char* field) {
    const QVariant v = m->data(m->index(row, m->columnOf(QString::fromLatin1(field))), Qt::BackgroundRole);
    if (!v.isValid()) return std::nullopt;
    return v.value<QBrush>().color();
}

// Columns whose titles or texts do not fit; the last column must fill the grid to its edge.
QStringList unfitColumns(app::RowGrid* g) {
    QStringList out;
    data::GridModel* m = g->gridModel();
    const int last = m->columnCount() - 1;
    for (int c = 0; c < last; ++c) {
        const int width = g->columnWidth(c);
        if (g->horizontalHeader()->fontMetrics().horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()) + 6 >
            width)
            out << QStringLiteral("title of %1").arg(c);
        for (int r = 0; r < m->rowCount(); ++r)
            if (g->fontMetrics().horizontalAdvance(m->data(m->index(r, c)).toString()) + 6 > width)
                out << QStringLiteral("row %1 of %2").arg(r).arg(c);
    }
    QHeaderView* h = g->horizontalHeader();
    if (last >= 0 && h->sectionViewportPosition(last) + h->sectionSize(last) != g->viewport()->width())
        out << QStringLiteral("last column");
    return out;
}

int distinctColours(const QImage& img) {
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) seen.insert(img.pixel(x, y));
    return int(seen.size());
}

class Wizard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_demo = new QTemporaryDir;
        test::writeDemo(s_demo->path());
    }
    static void TearDownTestSuite() {
        delete s_demo;
        s_demo = nullptr;
    }
    static QString windir() { return s_demo->path() + QStringLiteral("/windows"); }
    static QTemporaryDir* s_demo;
};
QTemporaryDir* Wizard::s_demo = nullptr;

constexpr int kWelcome = WizardWindow::WelcomeId;
constexpr int kJstReports = WizardWindow::JstReportsId;
constexpr int kUnits = WizardWindow::UnitsId;
constexpr int kUnitReports = WizardWindow::UnitReportsId;
constexpr int kCheck = WizardWindow::CheckId;
constexpr int kComparison = WizardWindow::ComparisonId;

// Walks a started wizard, every unit type marked, to the report list of its route; the list's
// model, or nullptr when the walk never reached it.
app::ReportChoiceModel* walkToReportList(WizardRun& w, bool byUnit) {
    w.markAllUnitTypes();
    if (byUnit) w.form->welcomePage()->methodUnits->setChecked(true);
    const int list = byUnit ? kUnitReports : kJstReports;
    while (w.page() != list && w.page() >= 0) w.next();
    if (w.page() != list) return nullptr;
    return modelOf(byUnit ? w.form->unitReportsPage() : w.form->jstReportsPage());
}

TEST_F(Wizard, PagesCarryTheirTitlesSubtitlesAndButtonCaptions) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    EXPECT_TRUE(w.ui.messages.isEmpty()) << w.ui.messages.join(QLatin1Char('\n')).toStdString();
    struct Page {
        int id;
        const char* name;
        const char* title;
        const char* subTitle;
        QWizardPage* typed;  // what the window gives for that page's own class
    };
    const Page pages[] = {
        {kWelcome, "WelcomePage", "Wertal",
         "Wybierz odpowiednie dane i zaznacz odpowiednie opcje w celu kontroli Planu Budżetowego",
         w.form->welcomePage()},
        {kJstReports, "JstReportsPage", "Wskaż sprawozdania z porgramu Olmara do porównania",
         "Oznacz w polu wyboru sprawozdania z programu Olmara które chcesz porównać z Planem Budżetowym",
         w.form->jstReportsPage()},
        {kUnits, "UnitsPage", "Wybór Jednostki Budżetowej",
         "WybierzJednostkę budżetową oraz sprawozdanie do porównania", w.form->unitsPage()},
        {kUnitReports, "UnitReportsPage", "Wskaż sprawozdania z porgramu Pezlin do porównania",
         "Oznacz w polu wyboru sprawozdania z programu Pezlin  które chcesz porównać z Planem Budżetowym",
         w.form->unitReportsPage()},
        {kCheck, "CheckPage", "Wertal", "Sprawdź poprawność porównywanch danych", w.form->checkPage()},
        {kComparison, "ComparisonPage", "Zestawienie porównawcze",
         "Porównanie wybranych przez użytkownika sprawozdań z Planem Budżetowym", w.form->comparisonPage()},
    };
    EXPECT_EQ(w.form->pageIds(), (QList<int>{0, 1, 2, 3, 4, 5}));
    for (const Page& p : pages) {
        QWizardPage* page = w.form->page(p.id);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page, p.typed) << p.name;
        EXPECT_EQ(page->objectName(), QString::fromLatin1(p.name));
        EXPECT_EQ(page->title(), QString::fromUtf8(p.title)) << p.name;
        EXPECT_EQ(page->subTitle(), QString::fromUtf8(p.subTitle)) << p.name;
    }
    EXPECT_FALSE(w.form->page(kWelcome)->pixmap(QWizard::WatermarkPixmap).isNull());
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Wertal"));
    // At least the designed client area; wider when the comparison's columns need it.
    EXPECT_GE(w.form->width(), 689);
    EXPECT_GE(w.form->height(), 522);
    EXPECT_EQ(w.form->button(QWizard::BackButton)->text(), QStringLiteral("< &Cofnij"));
    EXPECT_EQ(w.form->button(QWizard::NextButton)->text(), QStringLiteral("&Dalej >"));
    EXPECT_EQ(w.form->button(QWizard::FinishButton)->text(), QStringLiteral("&Zakończ"));
    EXPECT_EQ(w.form->button(QWizard::CancelButton)->text(), QStringLiteral("Anuluj"));

    // The welcome page's controls.
    EXPECT_EQ(w.form->welcomePage()->unitTypesButton->text(), QStringLiteral("Typy jednostek"));
    EXPECT_GE(w.form->welcomePage()->unitTypesButton->width(), 101);
    EXPECT_GE(w.form->welcomePage()->unitTypesButton->height(), 26);
    EXPECT_EQ(w.form->welcomePage()->unitMappingButton->text(), QStringLiteral("Przypisania jednostek"));
    EXPECT_GE(w.form->welcomePage()->unitMappingButton->width(), 134);
    EXPECT_GE(w.form->welcomePage()->unitMappingButton->height(), 26);
    EXPECT_GT(w.form->welcomePage()->unitMappingButton->x(),
              w.form->welcomePage()->unitTypesButton->geometry().right());
    EXPECT_EQ(w.form->welcomePage()->unitTypesButton->y(), w.form->welcomePage()->unitMappingButton->y());
    EXPECT_EQ(w.form->welcomePage()->methodGroup->title(), QStringLiteral("Wybierz metodę porównywania"));
    EXPECT_EQ(w.form->welcomePage()->methodJst->text(), QStringLiteral("Porównywanie według JST"));
    EXPECT_EQ(w.form->welcomePage()->methodUnits->text(), QStringLiteral("Porównywanie według Jednostek Budżetowych"));
    EXPECT_TRUE(w.form->welcomePage()->methodJst->isChecked());
    EXPECT_TRUE(w.form->welcomePage()->methodGroup->isEnabled());
    for (QLineEdit* e :
         {w.form->welcomePage()->jstNameField, w.form->welcomePage()->wkField, w.form->welcomePage()->pkField,
          w.form->welcomePage()->gkField, w.form->welcomePage()->gtField, w.form->welcomePage()->ptField,
          w.form->welcomePage()->jstTypeField, w.form->welcomePage()->regonField})
        EXPECT_TRUE(e->isReadOnly());
    EXPECT_EQ(w.form->welcomePage()->jstNameField->text(), QStringLiteral("Gmina Miejska Źródłowo"));
    EXPECT_EQ((QStringList{w.form->welcomePage()->wkField->text(), w.form->welcomePage()->pkField->text(),
                           w.form->welcomePage()->gkField->text(), w.form->welcomePage()->gtField->text(),
                           w.form->welcomePage()->ptField->text()}),
              (QStringList{"14", "12", "01", "1", "1"}));
    EXPECT_EQ(w.form->welcomePage()->jstTypeField->text(), QStringLiteral("GM"));
    EXPECT_EQ(w.form->welcomePage()->regonField->text(), QStringLiteral("670223451"));
    EXPECT_EQ(w.form->welcomePage()->yearList->currentText(), QStringLiteral("2010"));
    EXPECT_EQ(w.form->welcomePage()->periodList->currentData().toString(), w.dm().context().period().key);

    // The comparison page's controls.
    EXPECT_EQ(w.form->comparisonPage()->comparisonTabs->tabText(0), QStringLiteral("DOCHODY"));
    EXPECT_EQ(w.form->comparisonPage()->comparisonTabs->tabText(1), QStringLiteral("WYDATKI"));
    EXPECT_EQ((QStringList{
                  w.form->comparisonPage()->showEqualBox->text(), w.form->comparisonPage()->showDifferentBox->text(),
                  w.form->comparisonPage()->showNoPlanBox->text(), w.form->comparisonPage()->showNoReportBox->text()}),
              (QStringList{"Zgodne", "Niezgodne", "Brak pozycji Orvel", "Brak pozycji Olmara"}));
    EXPECT_EQ(w.form->comparisonPage()->showDifferentBox->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_EQ(w.form->comparisonPage()->showNoPlanBox->palette().color(QPalette::Window), QColor(0, 255, 255));
    EXPECT_EQ(w.form->comparisonPage()->showNoReportBox->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(w.form->comparisonPage()->exportButton->text(), QStringLiteral("Eksport planu"));
    EXPECT_EQ(w.form->comparisonPage()->reportButton->text(), QStringLiteral("Pokaż raport"));
    EXPECT_TRUE(w.form->checkPage()->checkSummaryText->isReadOnly());
    EXPECT_TRUE(w.form->checkPage()->checkSummaryText->font().bold());
}

TEST_F(Wizard, ByJstRouteForwardAndBackNeverShowsTheUnitPages) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    EXPECT_EQ(w.page(), kWelcome);
    EXPECT_FALSE(w.buttonEnabled(QWizard::BackButton));
    EXPECT_TRUE(w.buttonEnabled(QWizard::NextButton));
    EXPECT_TRUE(w.buttonEnabled(QWizard::CancelButton));
    EXPECT_FALSE(w.buttonShown(QWizard::FinishButton));

    w.next();
    EXPECT_EQ(w.page(), kJstReports);
    EXPECT_TRUE(w.dm().context().byJst());
    EXPECT_TRUE(w.form->isPageEnabled(kJstReports));
    EXPECT_FALSE(w.form->isPageEnabled(kUnits));
    EXPECT_FALSE(w.form->isPageEnabled(kUnitReports));
    EXPECT_TRUE(w.buttonEnabled(QWizard::BackButton));
    EXPECT_TRUE(w.buttonEnabled(QWizard::CancelButton));
    w.next();
    EXPECT_EQ(w.page(), kCheck);
    EXPECT_TRUE(w.buttonEnabled(QWizard::NextButton)) << "reports ticked and a resolution in force";
    w.next();
    EXPECT_EQ(w.page(), kComparison);
    EXPECT_TRUE(w.buttonShown(QWizard::NextButton));
    EXPECT_FALSE(w.buttonEnabled(QWizard::NextButton)) << "the comparison page has no Next";
    EXPECT_TRUE(w.buttonEnabled(QWizard::FinishButton));
    EXPECT_FALSE(w.buttonShown(QWizard::CancelButton));
    EXPECT_TRUE(w.buttonEnabled(QWizard::BackButton));

    w.back();
    EXPECT_EQ(w.page(), kCheck);
    w.back();
    EXPECT_EQ(w.page(), kJstReports);
    w.back();
    EXPECT_EQ(w.page(), kWelcome);
    EXPECT_EQ(w.visited, (QVector<int>{kWelcome, kJstReports, kCheck, kComparison, kCheck, kJstReports, kWelcome}));
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Wizard, ByUnitRouteForwardAndBack) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.form->welcomePage()->methodUnits->setChecked(true);
    w.next();
    EXPECT_EQ(w.page(), kUnits);
    EXPECT_FALSE(w.dm().context().byJst());
    EXPECT_FALSE(w.form->isPageEnabled(kJstReports));
    EXPECT_TRUE(w.dm().mapping().mappedOnly()) << "the unit page lists only mapped units";
    w.next();
    EXPECT_EQ(w.page(), kUnitReports);
    w.next();
    EXPECT_EQ(w.page(), kCheck);
    EXPECT_TRUE(w.buttonEnabled(QWizard::NextButton));
    w.next();
    EXPECT_EQ(w.page(), kComparison);
    EXPECT_TRUE(showsTable(comparisonModelOf(w.form->comparisonPage()->expenseGrid),
                           w.dm().comparison().table(true, Flow::Expense)))
        << "the grids show the per-unit tables";
    EXPECT_TRUE(showsTable(comparisonModelOf(w.form->comparisonPage()->incomeGrid),
                           w.dm().comparison().table(true, Flow::Income)));
    EXPECT_GE(comparisonModelOf(w.form->comparisonPage()->expenseGrid)->columnOf(QStringLiteral("NAZWAJst")), 0);
    for (int i = 0; i < 4; ++i) w.back();
    EXPECT_EQ(w.page(), kWelcome);
    EXPECT_EQ(w.visited, (QVector<int>{kWelcome, kUnits, kUnitReports, kCheck, kComparison, kCheck, kUnitReports,
                                       kUnits, kWelcome}));
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Wizard, SwitchingTheMethodAfterGoingBackTakesTheOtherRoute) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.next();
    ASSERT_EQ(w.page(), kJstReports);
    EXPECT_TRUE(w.dm().mapping().mappedOnly());
    w.back();
    EXPECT_FALSE(w.dm().mapping().mappedOnly()) << "Back from the JST reports shows every plan unit again";
    EXPECT_EQ(w.dm().mapping().shown().size(), 16);

    w.form->welcomePage()->methodUnits->setChecked(true);
    w.next();
    EXPECT_EQ(w.page(), kUnits);
    EXPECT_FALSE(w.dm().context().byJst());
    EXPECT_TRUE(w.dm().mapping().mappedOnly());
    w.back();
    w.form->welcomePage()->methodJst->setChecked(true);
    w.next();
    EXPECT_EQ(w.page(), kJstReports);
    EXPECT_TRUE(w.dm().context().byJst());
    w.next();
    EXPECT_EQ(w.page(), kCheck);
    EXPECT_EQ(w.visited, (QVector<int>{kWelcome, kJstReports, kWelcome, kUnits, kWelcome, kJstReports, kCheck}));
}

TEST(WizardUnitLevel, MethodIsFixedOnUnits) {
    QTemporaryDir dir;
    test::writeDemo(dir.path());
    const QString windows = dir.path() + QStringLiteral("/windows");
    // A unit-level installation names its reporting program under MERKAS.
    QFile ini(windows + QStringLiteral("/WIN.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(
        QStringLiteral("[windows]\r\nload=\r\n\r\n[MIRTANO]\r\nMERKAS=%1\r\nOrvel=%2\r\n")
            .arg(dir.path() + QStringLiteral("/olmara/OLMARA.INI"), dir.path() + QStringLiteral("/orvel/Orvel.ini"))
            .toUtf8());
    ini.close();

    WizardRun w(windows);
    ASSERT_TRUE(w.started);
    EXPECT_TRUE(w.dm().methodFixedOnUnits());
    EXPECT_TRUE(w.form->welcomePage()->methodUnits->isChecked());
    EXPECT_FALSE(w.form->welcomePage()->methodGroup->isEnabled());
    w.next();
    EXPECT_EQ(w.page(), kUnits);
    w.next();
    EXPECT_EQ(w.page(), kUnitReports);
    w.back();
    w.back();
    EXPECT_EQ(w.page(), kWelcome);
    w.next();
    EXPECT_EQ(w.page(), kUnits);
    EXPECT_EQ(w.visited, (QVector<int>{kWelcome, kUnits, kUnitReports, kUnits, kWelcome, kUnits}));
}

TEST_F(Wizard, ChoosingAYearThenAPeriodSetsTheContext) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    const CheckContext& m = w.dm().context();
    const auto jstFields = [&m] {
        const JstIdentity& j = m.jst();
        return QVariantList{j.id, j.name, j.type, j.wk, j.pk, j.gk, j.gt, j.pt, j.regon};
    };
    const QVariantList jst = jstFields();

    QStringList years;
    for (int i = 0; i < w.form->welcomePage()->yearList->count(); ++i)
        years << w.form->welcomePage()->yearList->itemText(i);
    EXPECT_EQ(years, (QStringList{"2009", "2010"}));
    const int y2009 = w.form->welcomePage()->yearList->findText(QStringLiteral("2009"));
    w.form->welcomePage()->yearList->setCurrentIndex(y2009);
    emit w.form->welcomePage()->yearList->activated(y2009);

    const QVector<CheckSession::Period> periods = w.form->session()->periods();
    const auto periodOf = [&](int row) { return periods.value(row).code; };
    EXPECT_EQ(m.year().code(), QStringLiteral("09"));
    EXPECT_EQ(m.year().full(), QStringLiteral("2009"));
    EXPECT_EQ(m.period().code, periodOf(0)) << "the first period of the chosen year";
    EXPECT_EQ(m.period().subNumber, 0);
    ASSERT_EQ(w.form->welcomePage()->periodList->count(), periods.size());
    EXPECT_EQ(w.form->welcomePage()->periodList->currentIndex(), 0);
    EXPECT_EQ(w.form->welcomePage()->periodList->currentData().toString(), m.period().key);
    EXPECT_TRUE(w.form->welcomePage()->periodList->currentData().toString().startsWith(QStringLiteral("09")));

    struct Choice {
        const char* code;
    };
    for (const char* code : {"2", "E"}) {  // the second quarter, then May
        int row = -1;
        for (int i = 0; i < periods.size() && row < 0; ++i)
            if (periodOf(i) == QLatin1String(code)) row = i;
        ASSERT_GE(row, 0) << code;
        w.form->welcomePage()->periodList->setCurrentIndex(row);
        emit w.form->welcomePage()->periodList->activated(row);
        EXPECT_EQ(m.period().code, QString::fromLatin1(code));
        EXPECT_EQ(m.period().subNumber, 0);
        EXPECT_EQ(m.period().key, periods.value(row).key);
        EXPECT_EQ(m.year().code(), QStringLiteral("09"));
        EXPECT_EQ(w.form->welcomePage()->periodList->currentIndex(), row);
        EXPECT_EQ(w.form->welcomePage()->yearList->currentText(), QStringLiteral("2009"));
    }
    EXPECT_EQ(w.form->welcomePage()->periodList->currentText(), QStringLiteral("maj"));

    EXPECT_EQ(jstFields(), jst) << "the JST is read once";
    EXPECT_EQ(w.form->welcomePage()->jstNameField->text(), QStringLiteral("Gmina Miejska Źródłowo"));
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Wizard, JstReportListOffersIncomesThenExpensesAllTickedOnEveryEntry) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.next();
    ASSERT_EQ(w.page(), kJstReports);
    app::ReportChoiceModel* list = modelOf(w.form->jstReportsPage());
    EXPECT_EQ(list->columns(), (QStringList{"SELEKCJA", "SprawNazwa", "WersjaSlownie", "Status", "Data"}));
    QStringList titles;
    for (int c = 0; c < list->columnCount(); ++c) titles << list->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{" ", "Nazwa sprawozdania", "Wersja dok.", "Status", "Data"}));
    // Widths from the font: every text whole, the last column to the grid's edge.
    EXPECT_EQ(unfitColumns(w.form->jstReportsPage()->reportGrid), QStringList());

    // The period has reports D, W and Z; only D and W are offered, incomes first.
    EXPECT_EQ(column(list, "SprawNazwa"), (QStringList{"dochody budżetowe", "wydatki budżetowe"}));
    EXPECT_EQ(ticks(list, "SELEKCJA"), (QVector<bool>{true, true}));
    for (const QString& t : column(list, "WersjaSlownie")) EXPECT_LE(t.size(), 12);

    // Unticking the expenses report leaves it out of the comparison...
    setTick(list, 1, "SELEKCJA", false);
    EXPECT_FALSE(w.form->session()->reports(CheckMethod::ByJst)[1].ticked);
    w.next();
    ASSERT_EQ(w.page(), kCheck);
    const QString summary = w.form->checkPage()->checkSummaryText->toPlainText();
    EXPECT_TRUE(summary.contains(QStringLiteral("dochody budżetowe")));
    EXPECT_FALSE(summary.contains(QStringLiteral("wydatki budżetowe"))) << summary.toStdString();
    // ...and coming back ticks it again.
    w.back();
    EXPECT_EQ(ticks(list, "SELEKCJA"), (QVector<bool>{true, true}));

    // Nothing ticked: the check page warns and will not go on; ticking again lets it.
    setTick(list, 0, "SELEKCJA", false);
    setTick(list, 1, "SELEKCJA", false);
    w.next();
    ASSERT_EQ(w.page(), kCheck);
    EXPECT_TRUE(w.form->checkPage()
                    ->checkSummaryText->toPlainText()
                    .split(QLatin1Char('\n'))
                    .contains(QStringLiteral(" !!!BRAK ZAZNACZONYCH SPRAWOZDAŃ DO PORÓWNANIA.")));
    EXPECT_FALSE(w.buttonEnabled(QWizard::NextButton));
    w.next();
    EXPECT_EQ(w.page(), kCheck);
    w.back();
    w.next();
    EXPECT_TRUE(w.buttonEnabled(QWizard::NextButton));
    EXPECT_EQ(w.form->checkPage()->checkSummaryText->toPlainText().split(QLatin1Char('\n')).mid(0, 3),
              (QStringList{"PORÓWNYWANE DANE:", "Rok budżetowy: 2010", "Okres: Styczeń"}));
}

TEST_F(Wizard, UnitReportListHasOneBlockPerReportingUnitInFirstTickedOrder) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.form->welcomePage()->methodUnits->setChecked(true);
    w.next();
    ASSERT_EQ(w.page(), kUnits);
    app::MappedUnitsModel* units = modelOf(w.form->unitsPage());
    UnitMapping& map = w.dm().mapping();
    EXPECT_EQ(units->rowCount(), 6) << "six mapped plan units, the withdrawn one hidden";
    EXPECT_EQ(ticks(units, "WybraneJB"), QVector<bool>(6, true));
    // The two names share the grid evenly.
    EXPECT_LE(std::abs(w.form->unitsPage()->unitGrid->columnWidth(1) - w.form->unitsPage()->unitGrid->columnWidth(2)),
              1);
    EXPECT_LT(w.form->unitsPage()->unitGrid->columnWidth(0), w.form->unitsPage()->unitGrid->columnWidth(1) / 4);
    EXPECT_EQ(unfitColumns(w.form->unitsPage()->unitGrid), QStringList());

    // The edits follow the row picked in the grid.
    w.form->unitsPage()->unitGrid->setCurrentIndex(units->index(2, 1));
    EXPECT_EQ(w.form->unitsPage()->planUnitNameField->text(), cell(units, 2, "NAZWAPlan"));
    EXPECT_EQ(w.form->unitsPage()->reportingUnitNameField->text(), cell(units, 2, "NAZWAJst"));
    EXPECT_FALSE(w.form->unitsPage()->planUnitNameField->text().isEmpty());

    // Plan unit 5 is mapped (as the mapping dialog would) to reporting unit 202, which plan
    // unit 2 already stands for; plan unit 2 is then unticked.
    ASSERT_GE(map.rowOfPlanUnit(5), 0);
    map.assignUnit(map.rowOfPlanUnit(5), 202, QStringLiteral("J"), QStringLiteral("Szkoła nr 1 drugi raz"));
    ASSERT_EQ(units->rowCount(), 7) << "the grid follows the mapping";
    int row2 = -1;
    for (int r = 0; r < units->rowCount(); ++r)
        if (units->unit(r)->planId == 2) row2 = r;
    ASSERT_GE(row2, 0);
    setTick(units, row2, "WybraneJB", false);

    w.next();
    ASSERT_EQ(w.page(), kUnitReports);
    app::ReportChoiceModel* list = modelOf(w.form->unitReportsPage());
    EXPECT_EQ(list->columns(), (QStringList{"SELEKCJA", "SprawNazwa", "WersjaSlownie", "Status", "Data", "NAZWAJst"}));
    EXPECT_EQ(unfitColumns(w.form->unitReportsPage()->reportGrid), QStringList());
    QVector<int> unitOrder;
    for (const ReportChoice& r : w.form->session()->reports(CheckMethod::ByUnits)) unitOrder << r.unitId;
    EXPECT_EQ(unitOrder, (QVector<int>{201, 201, 203, 203, 204, 204, 202, 202, 206, 206, 207, 207}));
    QStringList kinds = column(list, "SprawNazwa");
    for (int r = 0; r + 1 < kinds.size(); r += 2) {
        EXPECT_EQ(kinds[r], QStringLiteral("dochody budżetowe")) << r;
        EXPECT_EQ(kinds[r + 1], QStringLiteral("wydatki budżetowe")) << r;
    }
    EXPECT_EQ(cell(list, 6, "NAZWAJst"), QStringLiteral("Szkoła nr 1 drugi raz")) << "the name of the first ticked row";
    EXPECT_EQ(ticks(list, "SELEKCJA"), QVector<bool>(12, true));

    // Unticking a report, leaving and coming back: the list is rebuilt, all ticked.
    setTick(list, 0, "SELEKCJA", false);
    w.back();
    w.next();
    EXPECT_EQ(ticks(list, "SELEKCJA"), QVector<bool>(12, true));
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Wizard, ComparisonGridsColourDifferingPlanOnlyAndReportOnlyRows) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    w.next();
    w.next();
    w.next();
    ASSERT_EQ(w.page(), kComparison);
    EXPECT_EQ(w.form->comparisonPage()->comparisonTabs->currentIndex(), 1) << "WYDATKI in front when first shown";
    ComparisonModel* inc = comparisonModelOf(w.form->comparisonPage()->incomeGrid);
    ComparisonModel* exp = comparisonModelOf(w.form->comparisonPage()->expenseGrid);
    ASSERT_TRUE(inc && exp);
    EXPECT_TRUE(showsTable(exp, w.dm().comparison().table(false, Flow::Expense)));
    QStringList titles;
    for (int c = 0; c < inc->columnCount(); ++c) titles << inc->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"DZIAŁ", "ROZDZIAŁ", "PAR", "PAR4", "Wartośc planu Orvel", "Plan Olmara",
                                   "Różnica Planów"}));

    const QColor yellow(255, 255, 0), aqua(0, 255, 255), lime(0, 255, 0);
    const int differing = keyRow(exp, "750", "75023", "411");
    const int planOnly = keyRow(exp, "750", "75023", "430");
    const int reportOnly = keyRow(exp, "757", "75702", "811");
    const int equal = keyRow(exp, "600", "60016", "605");
    ASSERT_GE(differing, 0);
    ASSERT_GE(planOnly, 0);
    ASSERT_GE(reportOnly, 0);
    ASSERT_GE(equal, 0);
    for (const char* f : {"DZIAL", "PLANPOZ", "WARTOSC", "POROWNANIE"}) {
        EXPECT_EQ(background(exp, differing, f), yellow) << f;
        EXPECT_EQ(background(exp, planOnly, f), lime) << f;
        EXPECT_EQ(background(exp, reportOnly, f), aqua) << f;
        EXPECT_EQ(background(exp, equal, f), std::nullopt) << f;
    }
    EXPECT_EQ(cell(exp, differing, "PLANPOZ"), QStringLiteral("380 000,00"));
    EXPECT_EQ(cell(exp, differing, "WARTOSC"), QStringLiteral("381 500,00"));
    EXPECT_EQ(cell(exp, differing, "POROWNANIE"), QStringLiteral("1 500,00"));
    EXPECT_EQ(cell(exp, planOnly, "POROWNANIE"), QStringLiteral("-150 000,00"));
    EXPECT_EQ(cell(exp, reportOnly, "PLANPOZ"), QString());
    // Within half a unit: listed as equal, still drawn yellow.
    const int nearly = keyRow(inc, "756", "75621", "001");
    ASSERT_GE(nearly, 0);
    EXPECT_EQ(background(inc, nearly, "WARTOSC"), yellow);
    EXPECT_EQ(keyRow(inc, "756", "75615", "0910"), -1) << "a four-character PAR is never shown";

    // The class boxes filter both grids at once.
    const int shown = exp->rowCount();
    w.form->comparisonPage()->showEqualBox->click();
    EXPECT_EQ(keyRow(exp, "600", "60016", "605"), -1);
    EXPECT_EQ(keyRow(inc, "756", "75621", "001"), -1);
    EXPECT_LT(exp->rowCount(), shown);
    EXPECT_EQ(exp->rowCount(), w.dm().comparison().table(false, Flow::Expense).shownCount());
    w.form->comparisonPage()->showEqualBox->click();
    EXPECT_EQ(exp->rowCount(), shown);

    // The tab the user picked stays in front when the page is entered again.
    w.form->comparisonPage()->comparisonTabs->setCurrentIndex(0);
    w.back();
    w.next();
    EXPECT_EQ(w.page(), kComparison);
    EXPECT_EQ(w.form->comparisonPage()->comparisonTabs->currentIndex(), 0);
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

TEST(WizardErrors, ErrorInsideAHandlerShowsItsTextAndTheWizardStaysUsable) {
    // The report list's table goes missing from the Paradox directory while the wizard runs.
    QTemporaryDir dir;
    test::writeDemo(dir.path(), demo::ReportingKind::Paradox);
    const QString table = dir.path() + QStringLiteral("/olmara/dane/SPRAWAKT.DB"),
                  away = dir.path() + QStringLiteral("/olmara/SPRAWAKT.DB");
    WizardRun w(dir.path() + QStringLiteral("/windows"));
    ASSERT_TRUE(w.started);
    ASSERT_TRUE(QFile::rename(table, away));
    w.next();
    ASSERT_EQ(w.boxes.texts.size(), 1);
    EXPECT_EQ(w.boxes.icons[0], QMessageBox::Critical);
    EXPECT_TRUE(w.boxes.texts[0].contains(QStringLiteral("SPRAWAKT"))) << w.boxes.texts[0].toStdString();
    EXPECT_EQ(w.page(), kJstReports);
    EXPECT_EQ(modelOf(w.form->jstReportsPage())->rowCount(), 0) << "the rest of the handler was skipped";

    ASSERT_TRUE(QFile::rename(away, table));
    w.back();
    w.next();
    EXPECT_EQ(w.page(), kJstReports);
    EXPECT_EQ(modelOf(w.form->jstReportsPage())->rowCount(), 2);
    EXPECT_EQ(w.boxes.texts.size(), 1);
}

TEST_F(Wizard, CancelAndFinishCloseTheWindow) {
    {
        WizardRun w(windir());
        ASSERT_TRUE(w.started);
        w.form->button(QWizard::CancelButton)->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.form->result(), QDialog::Rejected);
    }
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.next();
    w.next();
    w.next();
    ASSERT_EQ(w.page(), kComparison);
    w.form->button(QWizard::FinishButton)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(w.form->result(), QDialog::Accepted);
}

// The long work of the check page under its progress dialog: every turn of the event loop
// is slowed, so the dialog shows; "Anuluj" in it brings the wizard back to the page it came
// from, with the page's ticks, the comparison tables and the check text as they were.
using wertal::test::SlowEventLoop;

class CancelWhenShown {
public:
    CancelWhenShown() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible() || d->wasCanceled()) continue;
                label = d->labelText();
                windowModal = d->windowModality() == Qt::WindowModal;
                for (QPushButton* b : d->findChildren<QPushButton*>()) cancelText = b->text();
                d->cancel();
            }
        });
        m_timer.start(0);
    }
    QString label, cancelText;
    bool windowModal = false;

private:
    QTimer m_timer;
};

TEST_F(Wizard, ACancelledComparisonGoesBackWithPageAndDataAsTheyWere) {
    for (const bool byUnit : {false, true}) {
        SCOPED_TRACE(byUnit ? "by unit" : "by JST");
        WizardRun w(windir());
        ASSERT_TRUE(w.started);
        if (byUnit) w.form->welcomePage()->methodUnits->setChecked(true);
        while (w.page() != kComparison && w.page() >= 0) w.next();
        ASSERT_EQ(w.page(), kComparison);
        CheckData& dm = w.dm();
        const ComparisonTable& d = dm.comparison().table(byUnit, Flow::Income);
        const ComparisonTable& wy = dm.comparison().table(byUnit, Flow::Expense);
        const QStringList incomes = test::shownRowTexts(d), expenses = test::shownRowTexts(wy);
        ASSERT_FALSE(incomes.isEmpty());
        const QString summary = w.form->checkPage()->checkSummaryText->toPlainText();

        // Back to the report list, the first report unticked, and Next under a slow loop.
        const int reports = byUnit ? kUnitReports : kJstReports;
        w.back();
        w.back();
        ASSERT_EQ(w.page(), reports);
        app::ReportChoiceModel* list = modelOf(byUnit ? w.form->unitReportsPage() : w.form->jstReportsPage());
        setTick(list, 0, "SELEKCJA", false);
        const QVector<bool> ticked = ticks(list, "SELEKCJA");
        {
            // Only this run is cancelled: on a loaded machine the next one shows its dialog too.
            CancelWhenShown cancel;
            {
                SlowEventLoop slow(500);
                w.next();
            }
            QCoreApplication::processEvents();
            EXPECT_FALSE(cancel.label.isEmpty()) << "the progress dialog showed";
            EXPECT_TRUE(cancel.label.endsWith(QStringLiteral("...")))
                << "what is being done: " << cancel.label.toStdString();
            EXPECT_EQ(cancel.cancelText, QStringLiteral("Anuluj"));
            EXPECT_TRUE(cancel.windowModal);
        }
        EXPECT_EQ(w.page(), reports);
        EXPECT_EQ(ticks(list, "SELEKCJA"), ticked) << "the ticks stay as the user left them";
        w.form->session()->applyClassFilter();
        EXPECT_EQ(test::shownRowTexts(d), incomes);
        EXPECT_EQ(test::shownRowTexts(wy), expenses);
        EXPECT_EQ(w.form->checkPage()->checkSummaryText->toPlainText(), summary);

        // Next again, not cancelled: the check page compares the new selection.
        w.next();
        EXPECT_EQ(w.page(), kCheck);
        EXPECT_NE(w.form->checkPage()->checkSummaryText->toPlainText(), summary);
        EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
    }
}

// Watches long work from the event loop it keeps turning: how often a timer got through while
// a progress dialog was up, which labels showed, whether one stayed visible afterwards.
class ProgressWatch {
public:
    // cancelling: only the dialog with this label, when one is given.
    explicit ProgressWatch(bool cancelWhenShown = false, const QString& cancelling = {}) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, cancelWhenShown, cancelling] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible()) continue;
                ++turnsWhileShown;
                if (!labels.contains(d->labelText())) labels << d->labelText();
                if (cancelWhenShown && !d->wasCanceled() && (cancelling.isEmpty() || d->labelText() == cancelling))
                    d->cancel();
            }
        });
        m_timer.start(0);
    }
    static bool anyVisible() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) return true;
        return false;
    }
    int turnsWhileShown = 0;
    QStringList labels;

private:
    QTimer m_timer;
};

// Runs step with every turn of the event loop slowed (so that a progress dialog would show),
// waits for what it started to settle, and tells whether a progress dialog ever stood over a
// message box meanwhile.
bool progressShownOverAnError(const std::function<void()>& step) {
    bool over = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) && ProgressWatch::anyVisible()) over = true;
    });
    watch.start(0);
    {
        SlowEventLoop slow(150);
        step();
    }
    QTest::qWait(600);
    return over;
}

// Each long step of the wizard under a slowed loop: its Polish progress dialog shows, the
// window's events go on being processed while it runs, and no dialog is left once it is done.
TEST_F(Wizard, LongWorkShowsItsProgressKeepsTheWindowLiveAndLeavesNoDialog) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    struct Step {
        const char* what;
        int pageAfter;
        const char* label;
    };
    const Step steps[] = {
        {"the plan loaded after the welcome page", kJstReports, "Wczytywanie planu..."},
        {"the reports compared for the check page", kCheck, "Porównywanie"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ProgressWatch watch;
        {
            SlowEventLoop slow(150);
            w.next();
        }
        EXPECT_EQ(w.page(), step.pageAfter);
        EXPECT_GT(watch.turnsWhileShown, 0) << "the loop turned while the dialog was up";
        ASSERT_FALSE(watch.labels.isEmpty());
        EXPECT_TRUE(watch.labels.join(QLatin1Char('|')).contains(QString::fromUtf8(step.label)))
            << watch.labels.join(QLatin1Char('|')).toStdString();
        QTest::qWait(600);  // longer than any dialog's own timer would wait to show itself
        EXPECT_FALSE(ProgressWatch::anyVisible()) << "no progress dialog outlives its work";
    }
    w.next();
    ASSERT_EQ(w.page(), kComparison);

    // The report: its dialog goes before the preview opens, and no dialog is over the preview.
    bool previewShown = false, dialogOverPreview = true;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* preview = qobject_cast<report::ReportPreview*>(QApplication::activeModalWidget())) {
            previewShown = true;
            dialogOverPreview = ProgressWatch::anyVisible();
            preview->close();
        }
    });
    closer.start(20);
    {
        ProgressWatch watch;
        SlowEventLoop slow(150);
        w.form->comparisonPage()->reportButton->click();
        EXPECT_TRUE(watch.labels.contains(QStringLiteral("Przygotowywanie raportu...")))
            << watch.labels.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(previewShown);
    EXPECT_FALSE(dialogOverPreview);
    QTest::qWait(600);
    EXPECT_FALSE(ProgressWatch::anyVisible());
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

// A report list is listed under its own progress dialog; "Anuluj" leaves the list as it was:
// come from the page before it, the wizard goes back there; come back from the check page, it
// stays on the list, its ticks as the user left them. No dialog is left either way.
TEST_F(Wizard, AReportListIsListedUnderItsDialogAndAnulujLeavesItAsItWas) {
    struct Case {
        const char* what;
        bool byUnit;
        bool cancel;
        bool fromCheckPage;  // else from the page before the list
    };
    const Case cases[] = {
        {"by JST, listed", false, false, false},
        {"by JST, cancelled on the way forward", false, true, false},
        {"by JST, cancelled on the way back", false, true, true},
        {"by unit, listed", true, false, false},
        {"by unit, cancelled on the way forward", true, true, false},
        {"by unit, cancelled on the way back", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRun w(windir());
        ASSERT_TRUE(w.started);
        app::ReportChoiceModel* model = walkToReportList(w, c.byUnit);
        ASSERT_NE(model, nullptr);
        const int list = c.byUnit ? kUnitReports : kJstReports;
        ASSERT_GT(model->rowCount(), 1);
        setTick(model, 0, "SELEKCJA", false);
        const QVector<bool> ticked = ticks(model, "SELEKCJA");
        const QStringList names = column(model, c.byUnit ? "NAZWAJst" : "SprawNazwa");
        int arrivedFrom = -1;
        if (c.fromCheckPage) {
            w.next();
            ASSERT_EQ(w.page(), kCheck);
            arrivedFrom = kCheck;
        } else {
            w.back();
            arrivedFrom = w.page();
        }
        // On the way forward by JST the plan loads first, under a dialog of its own.
        ProgressWatch watch(c.cancel, QStringLiteral("Wczytywanie sprawozdań..."));
        {
            SlowEventLoop slow(150);
            c.fromCheckPage ? w.back() : w.next();
        }
        QTest::qWait(50);  // the way back after a cancel is taken once the handler has returned
        EXPECT_TRUE(watch.labels.contains(QStringLiteral("Wczytywanie sprawozdań...")))
            << watch.labels.join(QLatin1Char('|')).toStdString();
        EXPECT_GT(watch.turnsWhileShown, 0) << "the loop turned while the dialog was up";
        if (!c.cancel) {
            EXPECT_EQ(w.page(), list);
            EXPECT_TRUE(ticks(model, "SELEKCJA")[0]) << "listed afresh, every report ticked";
        } else {
            EXPECT_EQ(w.page(), c.fromCheckPage ? list : arrivedFrom);
            EXPECT_EQ(ticks(model, "SELEKCJA"), ticked) << "the list as it was";
            EXPECT_EQ(column(model, c.byUnit ? "NAZWAJst" : "SprawNazwa"), names);
            const ReportChoiceList& kept =
                w.form->session()->reports(c.byUnit ? CheckMethod::ByUnits : CheckMethod::ByJst);
            ASSERT_EQ(kept.size(), ticked.size());
            EXPECT_FALSE(kept[0].ticked);
        }
        QTest::qWait(600);
        EXPECT_FALSE(ProgressWatch::anyVisible()) << "no progress dialog outlives its work";
        EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
        if (c.cancel && !c.fromCheckPage) {
            // Next again, not cancelled: the list comes, listed afresh.
            w.next();
            EXPECT_EQ(w.page(), list);
            EXPECT_TRUE(ticks(model, "SELEKCJA")[0]);
        }
    }
}

// The plan database lost before Next: the error shows at once, in front, with no progress
// dialog over it or left after it, and the wizard stays on the welcome page.
TEST_F(Wizard, AFailedPlanLoadShowsItsErrorInFrontWithNoDialogLeft) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    // The plan database gone from under the running program (as when another program holds it).
    data::FirebirdConnection& plan = *w.dm().planDatabase();
    const QString file = plan.settings().database;
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    plan.disconnect();
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".gone")));
    const bool progressOverTheError = progressShownOverAnError([&] { w.next(); });
    EXPECT_EQ(w.page(), kWelcome);
    ASSERT_EQ(w.boxes.texts.size(), 1);
    EXPECT_FALSE(w.boxes.texts[0].isEmpty());
    EXPECT_FALSE(progressOverTheError);
    EXPECT_FALSE(ProgressWatch::anyVisible());
    QFile::rename(file + QStringLiteral(".gone"), file);
}

// The reporting database lost before a report list is listed: the error shows at once, in
// front, with no progress dialog over it or left, and the list stays as it was, whichever way
// the wizard came to it.
TEST_F(Wizard, AFailedListingShowsItsErrorInFrontAndKeepsTheList) {
    struct Case {
        const char* what;
        bool byUnit;
        bool fromCheckPage;
    };
    // By JST the page before the list is the welcome page, whose Next reads the reporting
    // database before the list does.
    const Case cases[] = {
        {"by JST, on the way back", false, true},
        {"by unit, on the way back", true, true},
        {"by unit, on the way forward", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WizardRun w(windir());
        ASSERT_TRUE(w.started);
        app::ReportChoiceModel* model = walkToReportList(w, c.byUnit);
        ASSERT_NE(model, nullptr);
        const int list = c.byUnit ? kUnitReports : kJstReports;
        setTick(model, 0, "SELEKCJA", false);
        const QVector<bool> ticked = ticks(model, "SELEKCJA");
        c.fromCheckPage ? w.next() : w.back();
        auto* reporting = dynamic_cast<data::FirebirdConnection*>(w.dm().reporting());
        ASSERT_NE(reporting, nullptr) << "the demo's reporting database is a Firebird one";
        // Gone from under the running program (as when another program holds it).
        const QString file = reporting->settings().database;
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        reporting->disconnect();
        ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".gone")));
        const auto putBack = qScopeGuard([&] { QFile::rename(file + QStringLiteral(".gone"), file); });
        const bool progressOverTheError = progressShownOverAnError([&] { c.fromCheckPage ? w.back() : w.next(); });
        EXPECT_EQ(w.page(), list);
        ASSERT_EQ(w.boxes.texts.size(), 1);
        EXPECT_FALSE(w.boxes.texts[0].isEmpty());
        EXPECT_FALSE(progressOverTheError);
        EXPECT_FALSE(ProgressWatch::anyVisible());
        EXPECT_EQ(ticks(model, "SELEKCJA"), ticked) << "the list as it was";
    }
}

// A plan database that cannot be opened (as when another Wertal holds it): start-up says so,
// and Next then shows its error at once, in front, with no progress dialog over it or left.
TEST(WizardStartupFailed, NextShowsTheErrorInFrontWithNoDialogLeft) {
    QTemporaryDir demo;
    test::writeDemo(demo.path());
    const QString plan = demo.path() + QStringLiteral("/orvel/ORVEL.FDB");
    ASSERT_TRUE(QFile::exists(plan));
    {
        QFile f(plan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    WizardRun w(demo.path() + QStringLiteral("/windows"));
    ASSERT_TRUE(w.started);
    QTest::qWait(100);
    ASSERT_EQ(w.ui.messages.size(), 1);
    EXPECT_TRUE(w.ui.messages[0].startsWith(QStringLiteral("error: "))) << "start-up tells what went wrong";
    const bool progressOverTheError = progressShownOverAnError([&] { w.next(); });
    EXPECT_EQ(w.page(), kWelcome);
    EXPECT_FALSE(progressOverTheError);
    EXPECT_FALSE(ProgressWatch::anyVisible());
    ASSERT_EQ(w.boxes.texts.size(), 1);
    EXPECT_EQ(w.boxes.texts[0], QStringLiteral("Brak połączenia z bazą danych."));
}

// The comparison rebuilt after the export's dialog closes runs under the window's progress
// dialog, which is gone once the grids show the rebuilt comparison.
TEST_F(Wizard, TheComparisonRebuiltAfterTheExportDialogShowsItsProgress) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    while (w.page() != kComparison && w.page() >= 0) w.next();
    ASSERT_EQ(w.page(), kComparison);
    // A user admitted earlier in the run: the export goes straight to its dialog.
    QString password = QStringLiteral("Tajne123");
    ASSERT_TRUE(w.form->exportSession().login(w.dm(), QStringLiteral("KOWALSKI"), password).isEmpty());
    bool exportDialogShown = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<exporting::ExportDialog*>(QApplication::activeModalWidget())) {
            exportDialogShown = true;
            d->cancelButton->click();
        }
    });
    closer.start(10);
    ProgressWatch watch;
    {
        SlowEventLoop slow(150);
        w.form->comparisonPage()->exportButton->click();
    }
    closer.stop();
    EXPECT_TRUE(exportDialogShown);
    EXPECT_GT(watch.turnsWhileShown, 0);
    EXPECT_TRUE(watch.labels.join(QLatin1Char('|')).contains(QStringLiteral("Porównywanie")))
        << watch.labels.join(QLatin1Char('|')).toStdString();
    QTest::qWait(600);
    EXPECT_FALSE(ProgressWatch::anyVisible());
    EXPECT_GT(comparisonModelOf(w.form->comparisonPage()->expenseGrid)->rowCount(), 0);
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

// "Przypisania jednostek" reads the stored mappings under a progress dialog over the window,
// which keeps turning its event loop and is gone before the mapping dialog shows; the dialog
// then shows the same rows as an opening with nothing slowed.
TEST_F(Wizard, TheMappingDialogOpensUnderItsProgressWithNoDialogLeftOverIt) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    const auto rowsOf = [&w] {
        QStringList rows;
        for (const MappingRow& r : w.dm().mapping().rows())
            rows << QStringLiteral("%1>%2 %3").arg(r.planId).arg(r.reportingId.value_or(-1)).arg(r.ticked);
        return rows;
    };
    const auto open = [&w](bool slowed, bool* progressOverDialog) {
        bool shown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<mapping::UnitMappingDialog*>(QApplication::activeModalWidget())) {
                shown = true;
                if (progressOverDialog) *progressOverDialog = ProgressWatch::anyVisible();
                d->close();
            }
        });
        closer.start(20);
        std::optional<SlowEventLoop> slow;
        if (slowed) slow.emplace(150);
        w.form->welcomePage()->unitMappingButton->click();
        return shown;
    };
    ASSERT_TRUE(open(false, nullptr));
    const QStringList plain = rowsOf();
    ASSERT_FALSE(plain.isEmpty());

    ProgressWatch watch;
    bool progressOverDialog = true;
    QStringList buttons;
    QTimer buttonWatch;
    QObject::connect(&buttonWatch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(top); d && d->isVisible())
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->isVisible()) buttons << b->text();
    });
    buttonWatch.start(0);
    ASSERT_TRUE(open(true, &progressOverDialog));
    buttonWatch.stop();
    EXPECT_GT(watch.turnsWhileShown, 0) << "the loop turned while the dialog was up";
    EXPECT_TRUE(watch.labels.contains(QStringLiteral("Wczytywanie przypisań jednostek...")))
        << watch.labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(buttons.isEmpty()) << "the opening offers no Anuluj: " << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(progressOverDialog);
    QTest::qWait(600);
    EXPECT_FALSE(ProgressWatch::anyVisible()) << "no progress dialog outlives its work";
    EXPECT_EQ(rowsOf(), plain);
    EXPECT_TRUE(w.boxes.texts.isEmpty()) << w.boxes.texts.join(QLatin1Char('\n')).toStdString();
}

// "Anuluj" while the plan loads: the wizard stays on the welcome page with nothing changed,
// and the next Next loads it.
TEST_F(Wizard, CancellingThePlanLoadStaysOnTheWelcomePage) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    {
        ProgressWatch cancel(true);
        SlowEventLoop slow(500);
        w.next();
        EXPECT_GT(cancel.turnsWhileShown, 0);
    }
    EXPECT_EQ(w.page(), kWelcome);
    EXPECT_FALSE(ProgressWatch::anyVisible());
    w.next();
    EXPECT_EQ(w.page(), kJstReports);
    EXPECT_GT(modelOf(w.form->jstReportsPage())->rowCount(), 0);
}

// A progress dialog never outlives its work: gone at once when the work fails, never shown
// again by a timer of its own, so the error that follows is in front.
TEST(ProgressDialogSink, GoesWithItsWorkAlsoWhenItFails) {
    QWidget window;
    window.show();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "done");
        try {
            app::ProgressDialogSink sink(&window, QStringLiteral("Wczytywanie planu..."), true);
            SlowEventLoop slow(100);
            for (int i = 0; i < 100 && !sink.dialog()->isVisible(); ++i) sink.setValue(i);
            EXPECT_TRUE(sink.dialog()->isVisible());
            if (fails) throw std::runtime_error("Brak połączenia z bazą danych.");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(ProgressWatch::anyVisible());
        QTest::qWait(600);
        EXPECT_FALSE(ProgressWatch::anyVisible()) << "not brought back by a timer";
        EXPECT_TRUE(window.findChildren<QProgressDialog*>().isEmpty());
    }

    // Work past its first write: "Anuluj" goes off, the dialog says why, and a cancel asked for
    // before is no longer reported.
    app::ProgressDialogSink sink(&window, QStringLiteral("Przywracanie sprawozdań..."), true);
    sink.showNow();
    sink.forbidCancel(QStringLiteral("Przywracania nie można przerwać."));
    sink.dialog()->cancel();
    EXPECT_FALSE(sink.cancelRequested());
    EXPECT_TRUE(sink.dialog()->labelText().contains(QStringLiteral("nie można przerwać")));
    for (QPushButton* b : sink.dialog()->findChildren<QPushButton*>()) EXPECT_FALSE(b->isEnabled());
}

// The comparison page's line about the last export tells how things stand now: after a change of
// route it is gone.
TEST_F(Wizard, TheStatusLineForgetsTheExportOnAnotherRoute) {
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    while (w.page() != kComparison && w.page() >= 0) w.next();
    ASSERT_EQ(w.page(), kComparison);
    const QString written = QStringLiteral("Eksport do programu Olmara wykonany 1.02.2025 10:00: dopisano 1");
    w.form->exportSession().lastExportSummary = written;
    w.back();
    w.next();
    QLabel* status = w.form->comparisonPage()->statusLabel;
    EXPECT_EQ(status->text(), written) << "the same route: the export still holds";
    EXPECT_FALSE(status->isHidden());
    while (w.page() != kWelcome) w.back();
    w.form->welcomePage()->methodUnits->setChecked(true);
    while (w.page() != kComparison && w.page() >= 0) w.next();
    ASSERT_EQ(w.page(), kComparison);
    EXPECT_TRUE(status->text().isEmpty());
    EXPECT_TRUE(status->isHidden());
}

TEST_F(Wizard, EveryPageRenders) {
    QTemporaryDir shots;
    // WERTAL_KEEP_GRABS keeps the pictures for a look.
    if (qEnvironmentVariableIsSet("WERTAL_KEEP_GRABS")) {
        shots.setAutoRemove(false);
        std::cout << "grabs in " << shots.path().toStdString() << std::endl;
    }
    WizardRun w(windir());
    ASSERT_TRUE(w.started);
    w.markAllUnitTypes();
    const auto grab = [&](const char* name) {
        QCoreApplication::processEvents();
        const QImage img = w.form->grab().toImage();
        const QString file = shots.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        ASSERT_TRUE(img.save(file));
        const QImage back(file);
        EXPECT_EQ(back.size(), img.size());
        EXPECT_GT(distinctColours(back), 8) << name << " looks blank";
        const QImage page = w.form->currentPage()->grab().toImage();
        EXPECT_GT(distinctColours(page), 4) << name << " page looks blank";
    };
    grab("1-welcome");
    w.next();
    grab("2-jst-reports");
    w.next();
    grab("5-check-jst");
    w.next();
    grab("6-comparison-jst");
    for (int i = 0; i < 3; ++i) w.back();
    w.form->welcomePage()->methodUnits->setChecked(true);
    w.next();
    grab("3-units");
    w.next();
    grab("4-unit-reports");
    w.next();
    grab("5-check-units");
    w.next();
    grab("6-comparison-units");
    EXPECT_EQ(w.page(), kComparison);
}

}  // namespace
