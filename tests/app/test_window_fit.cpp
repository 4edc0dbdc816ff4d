// The wizard and its dialogs at an accountant's desk, offscreen, with the Linux default font
// and with a Windows-like one (Liberation Sans 8 pt): at the opening size no caption or label
// is cut, every grid shows its last column inside its viewport without scrolling and no
// amount, code or status is cut; the keyboard starts on the year and Tab reaches only what
// can be changed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "tests/support/QtTestApplication.h"
#include "app/RowGrid.h"
#include "app/WizardWindow.h"
#include "app/wizard/ComparisonPage.h"
#include "session/CheckData.h"
#include "app/wizard/WelcomePage.h"

#include "config/WindowsPaths.h"
#include "export/ExportDialog.h"
#include "export/LoginDialog.h"
#include "mapping/MappingDialogs.h"
#include "mapping/UnitMappingDialog.h"
#include "mapping/UnitTypesDialog.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using app::WizardWindow;

namespace {

// The offscreen screen is a 1366 x 768 desktop, the smallest the program is made for.
[[maybe_unused]] const bool kDesk = [] {
    // Runs at static initialization and writes a JSON screen description for the offscreen
    // platform plugin: one 1366 x 768 screen at 96 dpi with a device pixel ratio of 1. If
    // QT_QPA_PLATFORM already names another platform, it leaves the environment alone and returns
    // false. kDesk is declared before kApp in this translation unit, so this runs before kApp's
    // initializer.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return false;
    // Static, so the directory and the file in it last for the whole process rather than being
    // removed when the lambda returns.
    static QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("screen.json")));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(
        R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96, "dpr": 1}]})");
    f.close();
    // The offscreen plugin takes options after a colon; configfile points it at the screen file
    // just written.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(f.fileName()));
    return true;
}();

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_window_fit", true);

// Labels failure messages: the object name when there is one, else the class name, so an unnamed
// widget still shows up in a message.
QString describe(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
    return name;
}

// Texts on screen that do not fit their widgets, as "name: text" lines.
QStringList cutTexts(QWidget* top) {
    // Only visible widgets whose window is top are checked. This skips children that are separate
    // windows, such as popups or dialogs parented to top.
    QStringList out;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != top) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().trimmed().isEmpty()) continue;
            // A word-wrapped label can always rewrap, so its width is never flagged (needW is 0).
            // Its height is what it needs at its current width. For example, a wrapped label 200
            // wide whose text takes three lines, 48 high at that width, is reported if it has only
            // 32.
            const int needH = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            const int needW = l->wordWrap() ? 0 : l->sizeHint().width();
            if (needW > l->width() || needH > l->height())
                out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                           .arg(describe(l), l->text())
                           .arg(needW)
                           .arg(needH)
                           .arg(l->width())
                           .arg(l->height());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().trimmed().isEmpty()) continue;
            QSize need;
            // This caption wraps, so only the height of its size hint counts.
            if (w->inherits("wertal::mapping::WrappedCaptionButton")) {
                need = QSize(0, b->sizeHint().height());
            } else if (qobject_cast<QPushButton*>(b)) {
                // The caption and the style's margins; a style's minimum button width is no cut.
                QString text = b->text();
                // An ampersand marks a keyboard mnemonic and is not drawn, so it is removed before
                // measuring.
                text.remove(QLatin1Char('&'));
                // As the style sizes a push button: its margin and its frame on both sides.
                const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                   2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
                // The height is just the font's line height. The width is the drawn caption plus
                // the margin and frames, not the size hint, which may be widened to the style's
                // minimum button width.
                need = QSize(b->fontMetrics().horizontalAdvance(text) + margin, b->fontMetrics().height());
            } else {
                // Check boxes, radio buttons and other buttons use their size hint, which includes
                // the indicator.
                need = b->sizeHint();
            }
            if (need.width() > b->width() || need.height() > b->height())
                out << QStringLiteral("%1: \"%2\" needs %3x%4, has %5x%6")
                           .arg(describe(b), b->text())
                           .arg(need.width())
                           .arg(need.height())
                           .arg(b->width())
                           .arg(b->height());
        }
    }
    return out;
}

// Grids whose columns do not all fit, or whose cells (all but a last, stretching name column)
// cut their text.
QStringList gridFaults(QWidget* top, bool namesMayBeCut = true) {
    // For each visible table with a model and at least one column, two checks are made. The first
    // is that the last visible column ends inside the viewport with no horizontal scroll range.
    // The second compares each column title, and the display text of up to 300 rows, with the
    // column's width.
    QStringList out;
    for (QTableView* t : top->findChildren<QTableView*>()) {
        if (!t->isVisible() || !t->model() || t->model()->columnCount() == 0) continue;
        QHeaderView* h = t->horizontalHeader();
        // Hidden trailing columns are skipped. If every column from 1 up is hidden, last stops at
        // 0.
        int last = t->model()->columnCount() - 1;
        while (last > 0 && t->isColumnHidden(last)) --last;
        // sectionViewportPosition is relative to the viewport, so a scrolled header would also
        // show up as a fault here.
        const int right = h->sectionViewportPosition(last) + h->sectionSize(last);
        if (right > t->viewport()->width() || t->horizontalScrollBar()->maximum() > 0) {
            QStringList widths;
            // All visible column widths are listed in the message, so a failure shows which column
            // took the room.
            for (int c = 0; c <= last; ++c) widths << QString::number(t->columnWidth(c));
            out << QStringLiteral("%1: last column ends at %2 of %3 (%4)")
                       .arg(describe(t))
                       .arg(right)
                       .arg(t->viewport()->width())
                       .arg(widths.join(QLatin1Char(',')));
        }
        // Room for the focus frame's margin plus one pixel on each side. If the style gives a
        // margin of 2, this is 6, so a text 94 px wide needs a column of at least 100.
        const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
        // At most 300 rows are measured per column to bound the time taken on long lists.
        const int rows = std::min(t->model()->rowCount(), 300);
        for (int c = 0; c <= last; ++c) {
            // With namesMayBeCut, the last visible column is the stretching name column and is not
            // measured.
            if (namesMayBeCut && c == last) continue;
            const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
            if (h->fontMetrics().horizontalAdvance(title) + margin > h->sectionSize(c))
                out << QStringLiteral("%1: title \"%2\" cut").arg(describe(t), title);
            for (int r = 0; r < rows; ++r) {
                const QString text = t->model()->index(r, c).data().toString();
                // The text is measured with the table's own font and no per-cell font. Only the
                // first cut cell of a column is reported, thanks to the break.
                if (t->fontMetrics().horizontalAdvance(text) + margin > t->columnWidth(c)) {
                    out << QStringLiteral("%1: \"%2\" cut in column \"%3\"").arg(describe(t), text, title);
                    break;
                }
            }
        }
    }
    return out;
}

// Runs script on the first visible dialog of type D while show() holds its modal loop; what
// is left open is closed through its title bar.
template <class D>
bool whileShown(const std::function<void()>& show, const std::function<void(D&)>& script) {
    // The timer must be started before show(), because show() blocks in the dialog's modal loop
    // and the timer then fires inside that loop every 10 ms. The result is true only if a visible
    // D became the active modal widget and the script ran.
    bool shown = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        // Stopped first, so the script runs once even if it spins the event loop itself.
        timer.stop();
        shown = true;
        script(*d);
        // Closing ends the modal loop, so show() returns and the test goes on.
        if (d->isVisible()) d->close();
    });
    timer.start();
    show();
    return shown;
}

// One font configuration. name becomes the gtest parameter's name, and pointSize is only used when
// family is set.
struct FontCase {
    const char* name;
    QString family;  // empty: the platform's default font
    int pointSize;
};

class WindowFit : public ::testing::TestWithParam<FontCase> {
protected:
    // The demo data is written once for the whole suite. The application font is saved before any
    // case changes it, so each case can start from it and the suite restores it at the end.
    static void SetUpTestSuite() {
        s_demo = new QTemporaryDir;
        test::writeDemo(s_demo->path());
        s_defaultFont = new QFont(QApplication::font());
    }
    static void TearDownTestSuite() {
        QApplication::setFont(*s_defaultFont);
        delete s_defaultFont;
        delete s_demo;
    }
    // The font is set before the window is built, so its layout and opening size follow that font.
    // The data module is polled for up to a minute. The size after the pending events is kept as
    // opening, the reference for every page check.
    void SetUp() override {
        QFont f = *s_defaultFont;
        if (!GetParam().family.isEmpty()) {
            f = QFont(GetParam().family);
            f.setPointSize(GetParam().pointSize);
        }
        QApplication::setFont(f);
        // The windows directory is pointed into the demo tree.
        setCommandLineWindowsDir(s_demo->path() + QStringLiteral("/windows"));
        form = std::make_unique<WizardWindow>(nullptr, &ui);
        form->show();
        // On failure this returns from SetUp and the case stops, with opening left unset.
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->dataModule() != nullptr; }, 60000));
        QCoreApplication::processEvents();
        opening = form->size();
    }
    // Each case builds its own window in SetUp, and this destroys it.
    void TearDown() override { form.reset(); }

    void next() {
        // Clicking the wizard's own button takes the same path as the user, including any page
        // validation.
        form->button(QWizard::NextButton)->click();
        QCoreApplication::processEvents();
    }
    void back() {
        form->button(QWizard::BackButton)->click();
        QCoreApplication::processEvents();
    }
    // Changing pages must not resize the window. Then, at that size, no caption may be cut and no
    // grid may be cut or scroll.
    void expectPageFits(const char* page, bool namesMayBeCut = true) {
        QCoreApplication::processEvents();
        EXPECT_EQ(form->size(), opening) << page;
        EXPECT_EQ(cutTexts(form.get()), QStringList()) << page;
        EXPECT_EQ(gridFaults(form.get(), namesMayBeCut), QStringList()) << page;
    }

    static QTemporaryDir* s_demo;
    static QFont* s_defaultFont;
    // Records what the window would have shown to the user in messages, so a case can require that
    // nothing was shown.
    test::RecordingUserInterface ui;
    std::unique_ptr<WizardWindow> form;
    QSize opening;
};
QTemporaryDir* WindowFit::s_demo = nullptr;
QFont* WindowFit::s_defaultFont = nullptr;

TEST_P(WindowFit, EveryPageReadsWholeAtTheOpeningSize) {
    // The window fits a 1366 x 768 desktop and is at least as large as designed.
    EXPECT_GE(opening.width(), WizardWindow::kOpeningWidth);
    EXPECT_GE(opening.height(), WizardWindow::kOpeningHeight);
    EXPECT_LE(opening.width(), 1366);
    EXPECT_LE(opening.height(), 768 - 60);
    // Each unit type is toggled once, as the dialogs case does before exporting, so the plan is
    // not empty on the pages that follow.
    for (int i = 0; i < form->dataModule()->plan().unitTypes().rowCount(); ++i)
        form->session()->toggleUnitTypeAt(i);
    expectPageFits("welcome");
    next();
    // A failure here stops the case, since every later check would be made on the wrong page.
    ASSERT_EQ(form->currentId(), WizardWindow::JstReportsId);
    expectPageFits("JST reports");
    next();
    expectPageFits("check, by JST");
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::ComparisonId);
    // Both tabs of the comparison page are laid out and checked at the same window size.
    for (int tab : {0, 1}) {
        form->comparisonPage()->comparisonTabs->setCurrentIndex(tab);
        expectPageFits(tab == 0 ? "comparison by JST, DOCHODY" : "comparison by JST, WYDATKI");
    }
    // Three Backs lead from the comparison page through the check and JST report pages to the
    // welcome page.
    for (int i = 0; i < 3; ++i) back();
    // Choosing the unit method sends Next through the units pages instead of the JST ones.
    form->welcomePage()->methodUnits->setChecked(true);
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::UnitsId);
    expectPageFits("units");
    next();
    expectPageFits("unit reports");
    next();
    expectPageFits("check, by unit");
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::ComparisonId);
    for (int tab : {0, 1}) {
        form->comparisonPage()->comparisonTabs->setCurrentIndex(tab);
        // The demo's unit names are short enough to read whole at the opening size.
        expectPageFits(tab == 0 ? "comparison by unit, DOCHODY" : "comparison by unit, WYDATKI", false);
    }
    // Nothing was reported to the user on the whole walk.
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_P(WindowFit, EveryDialogReadsWhole) {
    CheckData& dm = *form->dataModule();
    EXPECT_TRUE(
        whileShown<mapping::UnitMappingDialog>([&] { mapping::showMappingDialog(form.get(), dm.mapping(), dm.ui()); },
                                               [](mapping::UnitMappingDialog& d) {
                                                   EXPECT_EQ(cutTexts(&d), QStringList()) << "mapping";
                                                   EXPECT_EQ(gridFaults(&d), QStringList()) << "mapping";
                                                   // The mapping dialog opens at least 678 x 435.
                                                   EXPECT_GE(d.width(), 678);
                                                   EXPECT_GE(d.height(), 435);
                                               }));
    EXPECT_TRUE(
        whileShown<mapping::UnitTypesDialog>([&] { mapping::showUnitTypesDialog(form.get(), dm.plan(), dm.ui()); },
                                             [](mapping::UnitTypesDialog& d) {
                                                 EXPECT_EQ(cutTexts(&d), QStringList()) << "unit types";
                                                 EXPECT_EQ(gridFaults(&d), QStringList()) << "unit types";
                                             }));
    {
        // Shown without a modal loop, checked, and destroyed at the end of the block.
        exporting::LoginDialog login(dm, form.get());
        login.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(cutTexts(&login), QStringList()) << "login";
    }
    // The export refuses an empty plan, so the types are marked as an accountant would first.
    for (int i = 0; i < dm.plan().unitTypes().rowCount(); ++i) form->session()->toggleUnitTypeAt(i);
    // From the welcome page, three Nexts go through the JST reports and check pages to the
    // comparison page.
    next();
    next();
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::ComparisonId);
    exporting::ExportDialog dialog(dm, form.get());
    dialog.show();
    // The preview is filled before the checks, and the case goes on only when previewReady() says
    // it is done. Its grid is checked in every column, the last included.
    dialog.fillPreview();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog.previewReady());
    EXPECT_EQ(cutTexts(&dialog), QStringList()) << "export";
    EXPECT_EQ(gridFaults(&dialog, false), QStringList()) << "export";
}

TEST_P(WindowFit, KeyboardStartsOnTheYearAndTabSkipsWhatCannotBeChanged) {
    // Focus only moves to the window's widgets when it is the active window, which the offscreen
    // platform does not arrange by itself.
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->welcomePage()->yearList);
    // Tab from the year: the period, the method, the wizard's buttons, the three dialogs'
    // buttons and the year again; never a read-only field.
    QStringList visited;
    // At most twelve Tabs. The loop stops as soon as focus is back on the year list, which is not
    // added to visited.
    for (int i = 0; i < 12 && visited.size() < 12; ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == form->welcomePage()->yearList) break;
        // Each stop is named by its object name, else a button's caption, else its class name.
        visited << (now->objectName().isEmpty() ? qobject_cast<QAbstractButton*>(now)
                                                      ? qobject_cast<QAbstractButton*>(now)->text()
                                                      : describe(now)
                                                : now->objectName());
        // A read-only line edit reached by Tab fails here.
        if (auto* e = qobject_cast<QLineEdit*>(now)) {
            EXPECT_FALSE(e->isReadOnly()) << describe(e).toStdString();
        }
    }
    // After the year come the period list and the first method button, which is named by its
    // caption.
    const QStringList expected = {QStringLiteral("periodList"), QStringLiteral("Porównywanie według JST")};
    ASSERT_GE(visited.size(), 2);
    EXPECT_EQ(visited.mid(0, 2), expected);
    // The three dialog buttons must be reached one after another, and the history button last. The
    // next Tab then returns to the year.
    const int typy = int(visited.indexOf(QStringLiteral("unitTypesButton"))),
              przypisania = int(visited.indexOf(QStringLiteral("unitMappingButton"))),
              historia = int(visited.indexOf(QStringLiteral("historyButton")));
    EXPECT_GE(typy, 0);
    EXPECT_EQ(przypisania, typy + 1) << visited.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(historia, przypisania + 1) << visited.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(historia, int(visited.size()) - 1) << "the year comes right after the dialogs' buttons";
}

// Settings of this test alone, in a directory of its own, with remembering on as in the program.
class RememberedLayout {
public:
    // Native user-scope settings are redirected into a temporary directory. An organization name
    // is set so that a default QSettings resolves there. RowGrid is told to remember column
    // widths.
    RememberedLayout() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("WertalTest"));
        app::RowGrid::setRememberingLayout(true);
    }
    // Remembering is switched off again and the organization name cleared for the cases that
    // follow. m_dir and its files are removed after this body.
    ~RememberedLayout() {
        app::RowGrid::setRememberingLayout(false);
        QCoreApplication::setOrganizationName(QString());
    }

private:
    QTemporaryDir m_dir;
};

// Old widths must be carried over to the new keys once. A kept width too narrow to read is
// ignored, a readable one is used, and the widths the program fits by itself are never saved.
TEST_P(WindowFit, FirstRunListsShowWholeTitlesAndNamesAndKeepOnlyWhatTheUserSets) {
    RememberedLayout remembered;
    const QString jstColumns = QStringLiteral("SELEKCJA-SprawNazwa-WersjaSlownie-Status-Data");
    {
        // Kept by an earlier version under its controls' names: a tick column too narrow to
        // show its box, a name column the user widened.
        QSettings old;
        // Five widths for the five named columns: 3 for the tick column, too narrow to show its
        // box, and 333 for the name.
        old.setValue(QStringLiteral("Siatki/OvcDbTable1/") + jstColumns,
                     QStringList{QStringLiteral("3"), QStringLiteral("333"), QStringLiteral("90"), QStringLiteral("90"),
                                 QStringLiteral("90")});
    }
    // After this, only the new "Listy" key holds the widths, as the next two checks require.
    app::RowGrid::carryOverOldSettings();
    {
        QSettings now;
        EXPECT_FALSE(now.contains(QStringLiteral("Siatki/OvcDbTable1/") + jstColumns)) << "read once";
        EXPECT_TRUE(now.contains(QStringLiteral("Listy/sprawozdaniaJst/") + jstColumns)) << "carried over";
    }
    for (int i = 0; i < form->dataModule()->plan().unitTypes().rowCount(); ++i)
        form->session()->toggleUnitTypeAt(i);
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::JstReportsId);
    QCoreApplication::processEvents();
    auto* jst = form->findChild<app::RowGrid*>(QStringLiteral("jstReportGrid"));
    ASSERT_NE(jst, nullptr);
    // The kept 3 is below the tick column's readable width, so the grid uses at least the readable
    // width instead.
    EXPECT_GE(jst->columnWidth(0), jst->readableWidth(0)) << "the unreadable kept width is not used";
    EXPECT_EQ(jst->columnWidth(1), 333) << "a readable kept width is";

    // The other lists on their first run: whole titles and names, and nothing kept for them.
    for (int i = 0; i < 1; ++i) back();
    form->welcomePage()->methodUnits->setChecked(true);
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::UnitsId);
    expectPageFits("units, first run");
    next();
    ASSERT_EQ(form->currentId(), WizardWindow::UnitReportsId);
    // false here: every column of the unit reports must read whole, the last included.
    expectPageFits("unit reports, first run", false);
    auto* unitReports = form->findChild<app::RowGrid*>(QStringLiteral("unitReportGrid"));
    ASSERT_NE(unitReports, nullptr);
    const int last = unitReports->model()->columnCount() - 1;
    // Every column but the last is at least as wide as it needs to read.
    for (int c = 0; c < last; ++c)
        EXPECT_GE(unitReports->columnWidth(c), unitReports->readableWidth(c)) << "column " << c;
    EXPECT_LT(unitReports->columnWidth(0), unitReports->columnWidth(1)) << "the tick column is not as wide as a name";
    QSettings now;
    // Only the carried-over key exists under "Listy/". Grids whose widths were only fitted wrote
    // nothing.
    EXPECT_EQ(now.allKeys().filter(QStringLiteral("Listy/")),
              QStringList{QStringLiteral("Listy/sprawozdaniaJst/") + jstColumns})
        << "widths the program fits are not kept";
}

// Enter goes on from any control of a page; Space ticks the current row from any of its cells;
// in a dialog Enter is OK.
TEST_P(WindowFit, EnterGoesOnAndSpaceTicksTheCurrentRow) {
    for (int i = 0; i < form->dataModule()->plan().unitTypes().rowCount(); ++i)
        form->session()->toggleUnitTypeAt(i);
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
    // Focus is set again before the key, so the key goes to w even if an earlier step moved focus.
    const auto focusedEnter = [&](QWidget* w) {
        w->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(w, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    // A row counts as ticked when column 0 holds Qt::Checked in its check-state role.
    const auto tickOf = [](app::RowGrid* g, int row) {
        return g->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    struct Case {
        const char* what;
        int page;                         // the page the key is pressed on
        std::function<QWidget*()> focus;  // where the cursor is
        Qt::Key key;
        int pageAfter;  // -1: the same page
    };
    app::WelcomePage* welcome = form->welcomePage();
    const auto grid = [this](const char* name) { return form->findChild<app::RowGrid*>(QLatin1String(name)); };
    // Enter must go on from the year list, from a button that would otherwise open a dialog, and
    // from a radio button; the keypad Enter is tested there. It must also go on from a report
    // grid.
    const Case cases[] = {
        {"Enter on the year list", WizardWindow::WelcomeId, [&] { return welcome->yearList; }, Qt::Key_Return,
         WizardWindow::JstReportsId},
        {"Enter on the unit types' button", WizardWindow::WelcomeId, [&] { return welcome->unitTypesButton; },
         Qt::Key_Return, WizardWindow::JstReportsId},
        {"Enter on the method", WizardWindow::WelcomeId, [&] { return welcome->methodJst; }, Qt::Key_Enter,
         WizardWindow::JstReportsId},
        {"Enter in the report list", WizardWindow::JstReportsId, [&] { return grid("jstReportGrid"); }, Qt::Key_Return,
         WizardWindow::CheckId},
    };
    // Backs until the case's page is current. A case whose page lies after the current one fails
    // on the assert.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (form->currentId() > c.page) back();
        ASSERT_EQ(form->currentId(), c.page);
        QWidget* w = c.focus();
        ASSERT_NE(w, nullptr);
        w->setFocus();
        QCoreApplication::processEvents();
        // No dialog may be open before Enter, so the check after it shows that Enter did not open
        // one.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        focusedEnter(w);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog opened";
        EXPECT_EQ(form->currentId(), c.pageAfter);
    }

    // Space in any column of the current row ticks and unticks it.
    while (form->currentId() > WizardWindow::JstReportsId) back();
    ASSERT_EQ(form->currentId(), WizardWindow::JstReportsId);
    app::RowGrid* list = grid("jstReportGrid");
    // Row 1 is made current in each column in turn. Two Spaces must flip its tick and restore it,
    // while row 0 stays ticked.
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        SCOPED_TRACE(column);
        list->setFocus();
        list->setCurrentIndex(list->model()->index(1, column));
        const bool before = tickOf(list, 1);
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_NE(tickOf(list, 1), before);
        EXPECT_EQ(tickOf(list, 0), true) << "only the current row";
        QTest::keyClick(list, Qt::Key_Space);
        EXPECT_EQ(tickOf(list, 1), before);
    }

    // "Typy jednostek": Space marks, Enter closes.
    while (form->currentId() > WizardWindow::WelcomeId) back();
    CheckData& dm = *form->dataModule();
    // The marks are saved so the check after Space can see that they changed.
    const QStringList marksBefore = dm.plan().unitTypeMarks();
    bool closedByEnter = false;
    EXPECT_TRUE(
        whileShown<mapping::UnitTypesDialog>([&] { mapping::showUnitTypesDialog(form.get(), dm.plan(), dm.ui()); },
                                             [&](mapping::UnitTypesDialog& d) {
                                                 d.typeGrid->setFocus();
                                                 // The cursor is put in column 1, away from the tick
                                                 // column, so Space works on the row from any cell.
                                                 d.typeGrid->setCurrentIndex(d.typeGrid->model()->index(0, 1));
                                                 QTest::keyClick(d.typeGrid, Qt::Key_Space);
                                                 EXPECT_NE(dm.plan().unitTypeMarks(), marksBefore) << "Space marks";
                                                 QTest::keyClick(d.typeGrid, Qt::Key_Return);
                                                 // Enter counts as closing only if the dialog is
                                                 // hidden right after the key.
                                                 closedByEnter = !d.isVisible();
                                             }));
    EXPECT_TRUE(closedByEnter);

    // "Przypisania jednostek": Enter is "Zamknij".
    closedByEnter = false;
    EXPECT_TRUE(
        whileShown<mapping::UnitMappingDialog>([&] { mapping::showMappingDialog(form.get(), dm.mapping(), dm.ui()); },
                                               [&](mapping::UnitMappingDialog& d) {
                                                   // Enter goes to the grid, not to a button, and must
                                                   // still close the dialog.
                                                   d.mappingGrid->setFocus();
                                                   QTest::keyClick(d.mappingGrid, Qt::Key_Return);
                                                   closedByEnter = !d.isVisible();
                                               }));
    EXPECT_TRUE(closedByEnter);
}

// At its smallest the window shows every control of a page apart from the others.
TEST_P(WindowFit, AtTheMinimumSizeNothingOverlaps) {
    // The window is shrunk to its minimum before the layout runs.
    form->resize(form->minimumSize());
    QCoreApplication::processEvents();
    // Collects the current page's visible labels, buttons, line edits, combo boxes and tables that
    // belong to the main window.
    const auto leaves = [this] {
        QVector<QWidget*> out;
        QWidget* page = form->currentPage();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->window() != form.get()) continue;
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QTableView*>(w))
                out << w;
        }
        return out;
    };
    // Step 0 checks the welcome page, then marks the unit types and goes on. Step 1 checks the JST
    // report page; the Next after it is not checked.
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step == 0 ? "welcome" : "JST reports");
        QCoreApplication::processEvents();
        QWidget* page = form->currentPage();
        const QVector<QWidget*> ws = leaves();
        ASSERT_FALSE(ws.isEmpty());
        for (int i = 0; i < ws.size(); ++i) {
            // Rectangles are in the window's coordinates, so widgets in different layouts can be
            // compared.
            const QRect a(ws[i]->mapTo(form.get(), QPoint(0, 0)), ws[i]->size());
            EXPECT_TRUE(QRect(page->mapTo(form.get(), QPoint(0, 0)), page->size()).contains(a))
                << describe(ws[i]).toStdString() << " lies outside its page";
            for (int j = i + 1; j < ws.size(); ++j) {
                // A widget drawn inside another, such as a combo box's line edit, is not an
                // overlap.
                if (ws[i]->isAncestorOf(ws[j]) || ws[j]->isAncestorOf(ws[i])) continue;
                const QRect b(ws[j]->mapTo(form.get(), QPoint(0, 0)), ws[j]->size());
                EXPECT_FALSE(a.intersects(b))
                    << describe(ws[i]).toStdString() << " overlaps " << describe(ws[j]).toStdString();
            }
        }
        EXPECT_EQ(cutTexts(form.get()), QStringList());
        // The unit types are only marked in the first step, before leaving the welcome page.
        for (int i = 0; i < form->dataModule()->plan().unitTypes().rowCount() && step == 0; ++i)
            form->session()->toggleUnitTypeAt(i);
        next();
    }
}

// The window's size is kept whichever way it closes.
TEST_P(WindowFit, TheSizeIsKeptHoweverTheWindowCloses) {
    RememberedLayout remembered;
    // Two ways out: the Cancel button, and close() for any other value of how.
    for (QWizard::WizardButton how : {QWizard::CancelButton, QWizard::BackButton}) {
        // A new window for each way. Assigning form destroys the one the fixture made.
        SetUp();
        // A size 37 x 23 above the minimum, so it cannot match a default size.
        const QSize chosen = form->minimumSize() + QSize(37, 23);
        form->resize(chosen);
        QCoreApplication::processEvents();
        if (how == QWizard::CancelButton)
            form->button(QWizard::CancelButton)->click();
        else
            form->close();  // the title bar, or SIGTERM
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->isVisible());
        // The size is read back from the redirected settings.
        EXPECT_EQ(QSettings().value(QStringLiteral("Okno/rozmiar")).toSize(), chosen);
        // Removed, so the next way cannot pass on this value.
        QSettings().remove(QStringLiteral("Okno/rozmiar"));
        TearDown();
    }
}

// Each case runs once with the platform's default font and once with Liberation Sans 8 pt. The
// test name suffix comes from FontCase::name.
INSTANTIATE_TEST_SUITE_P(Fonts, WindowFit,
                         ::testing::Values(FontCase{"LinuxDefault", QString(), 0},
                                           FontCase{"LiberationSans8", QStringLiteral("Liberation Sans"), 8}),
                         [](const ::testing::TestParamInfo<FontCase>& i) { return std::string(i.param.name); });

}  // namespace
