// The mapping dialog and the unit-type dialog on screen (offscreen platform), driven through
// their own buttons, lists and grid over a real demo installation.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "tests/support/QtTestApplication.h"
#include "mapping/MappingDialogs.h"
#include "mapping/UnitMappingDialog.h"
#include "mapping/UnitTypesDialog.h"
#include "tests/mapping/MappingTestSupport.h"

namespace wertal::test::mapping {
namespace {

using wertal::mapping::UnitMappingDialog;
using wertal::mapping::UnitTypesDialog;

// Widgets need a QApplication, so the helper is called at namespace scope and runs before any test
// in this file. The pointer it returns is never read, hence [[maybe_unused]].
[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_mapping_dialogs");

// Each test starts on the demo site with a Firebird reporting database and a shown 800x600 parent
// window. Both dialogs are created as children of that window, which is why whileShown can find
// them with findChild.
class MappingDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // If the site cannot be started, the fatal failure ends SetUp here and gtest skips the
        // test body.
        ASSERT_NO_FATAL_FAILURE(startOnDemoSite(demo::ReportingKind::Firebird, ui, dm));
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(800, 600);
        mainWindow->show();
    }
    void TearDown() override {
        // The dialogs go with the window, before the data module they borrow from.
        mainWindow.reset();
        dm.reset();
    }

    // Opens a dialog with show() and runs script while it is up; whatever the script leaves
    // open is closed through the title bar so the modal loop always ends. Gives whether the
    // dialog came up at all.
    template <class Dialog>
    bool whileShown(const std::function<void()>& show, const std::function<void(Dialog&)>& script) {
        // Set inside the timer's slot and only once a visible dialog is found. It stays false when
        // opening fails, as FailureToOpenIsReportedWithTheDialogsMessage expects.
        bool shown = false;
        QTimer timer;
        timer.setSingleShot(true);
        // The zero-interval single shot cannot fire before an event loop runs. Here that loop is
        // the dialog's modal loop started inside show(), so the script runs while the dialog is
        // up.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            Dialog* d = mainWindow->findChild<Dialog*>();
            // With no visible dialog, the script is skipped and show() is expected to have
            // returned already.
            if (!d || !d->isVisible()) return;
            shown = true;
            script(*d);
            // Closing what the script left open throws unsaved assignments away ("Nie").
            if (d->isVisible()) {
                // The answer is armed before close() because close() may open the unsaved-changes
                // box, and that box would otherwise block the loop.
                answerQuestion(QMessageBox::No);
                d->close();
            }
        });
        timer.start(0);
        // show() returns only after the modal loop ends, so any EXPECTs in the script have run by
        // the time shown is read.
        show();
        return shown;
    }

    // Opens the mapping dialog over the data module's mapping and its recording UI, under
    // mainWindow.
    bool whileMappingShown(const std::function<void(UnitMappingDialog&)>& script) {
        return whileShown<UnitMappingDialog>(
            [&] { wertal::mapping::showMappingDialog(mainWindow.get(), dm->mapping(), dm->ui()); }, script);
    }
    // Opens the unit-type dialog over the plan's data, under mainWindow.
    bool whileTypesShown(const std::function<void(UnitTypesDialog&)>& script) {
        return whileShown<UnitTypesDialog>(
            [&] { wertal::mapping::showUnitTypesDialog(mainWindow.get(), dm->plan(), dm->ui()); }, script);
    }

    // The next question box that opens is answered with the button; its text is kept.
    void answerQuestion(QMessageBox::StandardButton answer) {
        // The polling timer is parented to mainWindow, so it is destroyed with the window in
        // TearDown even if no box ever appears.
        auto* timer = new QTimer(mainWindow.get());
        // Polls every 10 ms instead of firing once, because the box opens later from inside the
        // code under test, and a single shot could come too early.
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, answer] {
            // While only the dialog is modal, the cast yields null, because the dialog is not a
            // QMessageBox, and polling goes on.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            // Stopped and deleted at once, so each call answers exactly one box.
            timer->stop();
            timer->deleteLater();
            // questions gathers every box answered since the last clear, while buttonTexts holds
            // only the buttons of the most recent box.
            questions << box->text();
            buttonTexts.clear();
            for (QAbstractButton* b : box->buttons()) buttonTexts << b->text();
            box->button(answer)->click();
        });
        timer->start();
    }
    QStringList questions, buttonTexts;

    // A linear scan over the displayed text of one column. It gives -1 when no row matches, so
    // callers assert >= 0 before using the result.
    static int rowWithText(QTableView* grid, int column, const QString& text) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, column).data().toString() == text) return r;
        return -1;
    }
    // Clicks the centre of the row's first cell through the viewport, as a user would, so the
    // view's own selection and current-row handling run.
    static void clickRow(QTableView* grid, int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction, so
    // it is emitted by hand to reach the dialog's handler.
    static void pick(QComboBox* box, const QString& name) {
        const int i = box->findText(name);
        // A failed ASSERT inside a void helper returns only from pick; the calling test continues.
        ASSERT_GE(i, 0) << name.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }

    // Collects what the code under test reports to the user; several tests expect ui.messages to
    // stay empty.
    RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
    std::unique_ptr<QWidget> mainWindow;
};

// The same text serves two roles: kUrzad is looked for in column 2 (the reporting unit's name),
// kUrzadPlan in column 0 (the plan unit's name).
const QString kUrzad = QStringLiteral("Urząd Miejski w Źródłowie");
const QString kUrzadPlan = QStringLiteral("Urząd Miejski w Źródłowie");
const QString kGimnazjumPlan = QStringLiteral("Gimnazjum Publiczne im. Tadeusza Kościuszki");

TEST_F(MappingDialogs, MappingDialogShowsItsControlsAndTheLoadedMapping) {
    // Year "10", period "A": January, which has a stored mapping, so column 2 is filled when the
    // dialog opens.
    chooseContext(*dm, QStringLiteral("10"), QStringLiteral("A"));
    const bool shown = whileMappingShown([&](UnitMappingDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Przypisywanie jednostek"));
        // Only lower bounds, since the layout may give the dialog more room than its designed
        // size.
        EXPECT_GE(d.width(), 678);
        EXPECT_GE(d.height(), 435);
        EXPECT_TRUE(d.isModal());
        EXPECT_TRUE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
        // At least the designed sizes; the matching buttons down the left, the unit to assign
        // and its buttons to their right, "Zamknij" in the bottom right corner.
        const struct {
            const char* name;
            QString caption;
            QSize designed;
        } buttons[] = {
            {"autoMatchButton", QStringLiteral("Uzgadnianie automatyczne=>"), {188, 35}},
            {"copyPreviousButton", QStringLiteral("Przepisz Uzgodnienia z poprzedniego Okresu\\Miesiąca"), {188, 32}},
            {"unassignAllButton", QStringLiteral("<=Cofnij wszystkie uzgodnienia"), {188, 29}},
            {"assignButton", QStringLiteral("Przypisz pozycję -->"), {181, 25}},
            {"unassignButton", QStringLiteral("<-- Cofnij przypisanie"), {181, 25}},
            {"closeButton", QStringLiteral("Zamknij"), {81, 25}},
        };
        // Each button must exist under its object name, show its caption, be at least its designed
        // size and lie below the grid's bottom edge.
        for (const auto& b : buttons) {
            auto* w = d.findChild<QPushButton*>(QLatin1String(b.name));
            ASSERT_NE(w, nullptr) << b.name;
            EXPECT_EQ(w->text(), b.caption) << b.name;
            EXPECT_GE(w->width(), b.designed.width()) << b.name;
            EXPECT_GE(w->height(), b.designed.height()) << b.name;
            EXPECT_GT(w->y(), d.mappingGrid->geometry().bottom()) << b.name;
        }
        // The three matching buttons are stacked top to bottom, and the assign button starts to
        // the right of them.
        EXPECT_LT(d.autoMatchButton->y(), d.copyPreviousButton->y());
        EXPECT_LT(d.copyPreviousButton->y(), d.unassignAllButton->y());
        EXPECT_GT(d.assignButton->x(), d.autoMatchButton->geometry().right());
        EXPECT_LT(d.assignButton->y(), d.unassignButton->y());
        EXPECT_GT(d.closeButton->geometry().right(), d.unassignButton->geometry().right());
        EXPECT_EQ(d.positionLabel->text(), QStringLiteral("Pozycja do przypisania"));
        EXPECT_LT(d.positionLabel->geometry().right(), d.unitChoice->x());
        EXPECT_GE(d.unitChoice->width(), 304);
        EXPECT_EQ(d.unitChoice->maxVisibleItems(), 10);
        // Nothing is picked on opening; the list holds the context's nine reporting units.
        EXPECT_EQ(d.unitChoice->currentIndex(), -1);
        EXPECT_EQ(d.unitChoice->count(), 9);

        QTableView* grid = d.mappingGrid;
        EXPECT_GE(grid->width(), 600);
        EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_TRUE(grid->verticalHeader()->isVisible());
        // Two name columns with an untitled separator column between them.
        ASSERT_EQ(grid->model()->columnCount(), 3);
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(),
                  QStringLiteral("Nazwa jednostki w programie Orvel"));
        EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QString());
        EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(),
                  QStringLiteral("Nazwa jednostki w programie Olmara"));
        // The separator keeps its 20 pixels; the two names share the rest evenly.
        EXPECT_EQ(grid->columnWidth(1), 20);
        // A tolerance of 24 pixels allows for the space taken by the vertical header and frame
        // when the remaining width is split.
        EXPECT_LE(std::abs(grid->columnWidth(0) - grid->columnWidth(2)), 24);
        // The separator cells take the palette's button colour, so they read as a divider rather
        // than data.
        EXPECT_EQ(grid->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
                  d.palette().color(QPalette::Button));
        EXPECT_EQ(grid->model()->rowCount(), 16);  // the filter is off: every plan unit
        const int urzad = rowWithText(grid, 0, kUrzadPlan);
        ASSERT_GE(urzad, 0);
        EXPECT_EQ(grid->model()->index(urzad, 2).data().toString(), kUrzad);
        // The dialog opens on its first row, which the row indicator marks.
        EXPECT_EQ(dynamic_cast<wertal::mapping::MappingGridModel*>(grid->model())->currentRow(), 0);
        EXPECT_EQ(grid->currentIndex().row(), 0);
        EXPECT_EQ(grid->verticalScrollBar()->value(), 0);
        // Only the current row's vertical header shows the indicator; row 1 shows nothing.
        EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
        EXPECT_EQ(grid->model()->headerData(1, Qt::Vertical).toString(), QString());
    });
    EXPECT_TRUE(shown);
    // The whole run, opening included, must report nothing to the user.
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MappingDialogs, AssignAndWithdrawThroughTheButtonsAndZamknijSaves) {
    // Year "10", period "J" has no rows of its own, so opening copies January's mapping into the
    // working table.
    const QString rok = QStringLiteral("10"), okres = QStringLiteral("J");
    chooseContext(*dm, rok, okres);
    const bool shown = whileMappingShown([&](UnitMappingDialog& d) {
        QTableView* grid = d.mappingGrid;
        // Opening laid January's mapping over the empty period.
        EXPECT_EQ(mappedUnits(*dm).size(), 6u);

        const int gimnazjum = rowWithText(grid, 0, kGimnazjumPlan);
        ASSERT_GE(gimnazjum, 0);
        clickRow(grid, gimnazjum);
        auto* model = dynamic_cast<wertal::mapping::MappingGridModel*>(grid->model());
        ASSERT_NE(model, nullptr);
        // The click made the Gimnazjum row current, and that row's plan id is 5.
        EXPECT_EQ(model->view()[model->currentRow()].planId, 5);
        pick(d.unitChoice, QStringLiteral("Gimnazjum nr 1"));
        // Picking in the list records the reporting unit's id, 205, in the mapping.
        EXPECT_EQ(dm->mapping().pickedUnit(), 205);
        QTest::mouseClick(d.assignButton, Qt::LeftButton);
        // Assign writes the picked unit into the current row, and the grid shows its name at once.
        EXPECT_EQ(grid->model()->index(gimnazjum, 2).data().toString(), QStringLiteral("Gimnazjum nr 1"));

        const int urzad = rowWithText(grid, 0, kUrzadPlan);
        clickRow(grid, urzad);
        QTest::mouseClick(d.unassignButton, Qt::LeftButton);
        EXPECT_EQ(grid->model()->index(urzad, 2).data().toString(), QString());
        // Plan unit 1 is the Urząd row withdrawn by the button above.
        EXPECT_FALSE(workingRow(*dm, 1).mapped);

        // "Zamknij" saves the working table and closes without asking.
        QTest::mouseClick(d.closeButton, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(shown);
    const auto stored = storedRows(*dm, rok, okres);
    // Expected: January's six mappings {1:201, 2:202, 3:203, 4:204, 7:206, 10:207}, without plan 1
    // and with plan 5 on 205.
    std::map<int, int> ids;
    for (const auto& [plan, s] : stored) ids[plan] = s.jbId;
    // The withdrawn unit was never stored in this period, so it has no row at all.
    EXPECT_EQ(ids, (std::map<int, int>{{2, 202}, {3, 203}, {4, 204}, {5, 205}, {7, 206}, {10, 207}}));
    EXPECT_EQ(stored.at(5).nazwaJb, QStringLiteral("Gimnazjum nr 1"));
}

TEST_F(MappingDialogs, TitleBarCloseDoesNotSaveAndReopeningShowsTheStoredMapping) {
    const QString rok = QStringLiteral("09"), okres = QStringLiteral("B");
    chooseContext(*dm, rok, okres);
    // Two stored rows, for plan units 1 and 14, give period "B" of year "09" a mapping of its own.
    storeRow(*dm, rok, okres, 1, 201, QStringLiteral("U"), kUrzad, QStringLiteral("670223468"));
    storeRow(*dm, rok, okres, 14, 209, QStringLiteral("K"), QStringLiteral("Biblioteka Publiczna Gminy Źródłowo"),
             QString());

    // Kept so the second opening can check that the same dialog object is reused.
    UnitMappingDialog* first = nullptr;
    EXPECT_TRUE(whileMappingShown([&](UnitMappingDialog& d) {
        first = &d;
        EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {14, 209}}));
        QTest::mouseClick(d.unassignAllButton, Qt::LeftButton);
        EXPECT_EQ(rowWithText(d.mappingGrid, 2, kUrzad), -1);
        // Armed before close(), since withdrawing left changes and close() asks about them.
        answerQuestion(QMessageBox::No);
        d.close();  // the title bar's close, the changes thrown away
        EXPECT_FALSE(d.isVisible());
    }));
    // Exactly one question was asked, and "Nie" left the stored row as it was.
    EXPECT_EQ(questions, QStringList{UnitMappingDialog::kUnsavedQuestion});
    EXPECT_EQ(storedRows(*dm, rok, okres).at(1).jbId, 201);

    EXPECT_TRUE(whileMappingShown([&](UnitMappingDialog& d) {
        EXPECT_EQ(&d, first);  // created once, reused
        EXPECT_GE(rowWithText(d.mappingGrid, 2, kUrzad), 0);
        EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {14, 209}}));
        // Withdrawing everything and closing with "Zamknij" stores 0 for every stored row.
        QTest::mouseClick(d.unassignAllButton, Qt::LeftButton);
        QTest::mouseClick(d.closeButton, Qt::LeftButton);
    }));
    const auto stored = storedRows(*dm, rok, okres);
    // Still two rows: withdrawing stores ID_JBjb 0 rather than deleting the row.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(1).jbId, 0);
    EXPECT_EQ(stored.at(14).jbId, 0);
}

// Esc or the title bar with unsaved assignments asks; "Tak" saves and closes, "Nie" closes
// without saving, "Anuluj" stays; without changes the dialog closes without asking.
TEST_F(MappingDialogs, ClosingWithUnsavedChangesAsksTakNieAnuluj) {
    const QString rok = QStringLiteral("09"), okres = QStringLiteral("C");
    chooseContext(*dm, rok, okres);
    storeRow(*dm, rok, okres, 1, 201, QStringLiteral("U"), kUrzad, QStringLiteral("670223468"));
    // Each case opens the same dialog again. Only "Tak" saves the withdrawal of plan unit 1, so
    // only that case ends with 0 stored.
    const struct {
        const char* name;
        bool change;
        QMessageBox::StandardButton answer;
        bool asked, staysOpen;
        int storedJb;  // ID_JBjb of plan unit 1 afterwards
    } cases[] = {
        {"no change, Esc", false, QMessageBox::NoButton, false, false, 201},
        {"changed, Anuluj", true, QMessageBox::Cancel, true, true, 201},
        {"changed, Nie", true, QMessageBox::No, true, false, 201},
        {"changed, Tak", true, QMessageBox::Yes, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so the check below sees only this case's questions.
        questions.clear();
        EXPECT_TRUE(whileMappingShown([&](UnitMappingDialog& d) {
            if (c.change) {
                clickRow(d.mappingGrid, rowWithText(d.mappingGrid, 0, kUrzadPlan));
                QTest::mouseClick(d.unassignButton, Qt::LeftButton);
            }
            // No answer is armed for the unchanged case, because no box is expected there.
            if (c.answer != QMessageBox::NoButton) answerQuestion(c.answer);
            QTest::keyClick(d.mappingGrid, Qt::Key_Escape);
            // Lets pending events, such as the close that follows an answer, be handled before
            // visibility is checked.
            QCoreApplication::processEvents();
            EXPECT_EQ(d.isVisible(), c.staysOpen);
            // After "Anuluj" the dialog is still up. Closing it with "Nie" throws the change away,
            // so 201 stays stored; this case then has two questions, hence questions.first()
            // below.
            if (c.staysOpen) {
                answerQuestion(QMessageBox::No);
                d.close();
            }
        }));
        EXPECT_EQ(questions.isEmpty(), !c.asked);
        if (c.asked) {
            EXPECT_EQ(questions.first(), UnitMappingDialog::kUnsavedQuestion);
            // buttonTexts comes from the last box answered; for the "Anuluj" case that is the
            // second question.
            EXPECT_EQ(buttonTexts.size(), 3);
            EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Tak")) && buttonTexts.contains(QStringLiteral("Nie")) &&
                        buttonTexts.contains(QStringLiteral("Anuluj")))
                << buttonTexts.join(QLatin1Char(',')).toStdString();
        }
        EXPECT_EQ(storedRows(*dm, rok, okres).at(1).jbId, c.storedJb);
    }
}

TEST_F(MappingDialogs, AutomaticMatchingButtonMapsTheDemoUnits) {
    // Period "A" of year "09" has no stored rows, so the working table starts with nothing mapped.
    chooseContext(*dm, QStringLiteral("09"), QStringLiteral("A"));
    EXPECT_TRUE(whileMappingShown([&](UnitMappingDialog& d) {
        EXPECT_TRUE(mappedUnits(*dm).empty());
        QTest::mouseClick(d.autoMatchButton, Qt::LeftButton);
        EXPECT_EQ(mappedUnits(*dm).size(), 8u);
        // After matching, the current row is 0, whose column 2 shows the Urząd.
        EXPECT_EQ(d.mappingGrid->currentIndex().row(), 0);
        EXPECT_EQ(d.mappingGrid->model()->index(0, 2).data().toString(), kUrzad);
    }));
}

TEST_F(MappingDialogs, FailureToOpenIsReportedWithTheDialogsMessage) {
    // Pointing the stored-mapping query at another table makes opening fail. No visible dialog is
    // found, so whileShown gives false and the dialog's error message is reported.
    dm->mapping().storedMapping().setSql(
        {QStringLiteral("select * from WERTALMAP_BRAK"), QStringLiteral("where ID_JST=:ID_JST")});
    EXPECT_FALSE(whileMappingShown([](UnitMappingDialog&) {}));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("error: Niepowodzenie przy otwarciu formularza Przypisywanie jednostek!")});

    ui.messages.clear();
    // A unit-type dataset that is closed and has no connection makes the types dialog fail to open
    // the same way.
    dm->plan().unitTypes().close();
    dm->plan().unitTypes().setConnection(nullptr);
    EXPECT_FALSE(whileTypesShown([](UnitTypesDialog&) {}));
    EXPECT_EQ(ui.messages,
              QStringList{QStringLiteral("error: Niepowodzenie przy otwarciu formularza Typy jednostek!")});
}

TEST_F(MappingDialogs, UnitTypeMarksArePaintedLimeAndSurviveClosingAndReopening) {
    // A single click first makes the row current; the double click on column 1 then toggles that
    // row's mark.
    auto doubleClick = [](QTableView* grid, int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    const QColor lime(0, 255, 0);
    UnitTypesDialog* first = nullptr;
    EXPECT_TRUE(whileTypesShown([&](UnitTypesDialog& d) {
        first = &d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Typy Jednostek"));
        EXPECT_GE(d.width(), 329);
        EXPECT_GE(d.height(), 326);
        EXPECT_EQ(d.introLabel->text(), QStringLiteral("Wybierz typy jednostek"));
        EXPECT_EQ(d.introLabel->pos(), QPoint(8, 8));
        EXPECT_EQ(d.introLabel->font().pixelSize(), 12);
        EXPECT_GT(d.typeGrid->y(), d.introLabel->geometry().bottom());
        EXPECT_EQ(d.closeButton->text(), QStringLiteral("Zamknij"));
        EXPECT_GE(d.closeButton->width(), 75);
        EXPECT_GE(d.closeButton->height(), 25);
        EXPECT_GT(d.closeButton->y(), d.typeGrid->geometry().bottom());
        EXPECT_EQ(d.closeButton->geometry().right(), d.typeGrid->geometry().right());
        QAbstractItemModel* m = d.typeGrid->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kod"));
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Typ jednostki"));
        ASSERT_EQ(m->rowCount(), 6);
        const int u = rowWithText(d.typeGrid, 0, QStringLiteral("U")),
                  z = rowWithText(d.typeGrid, 0, QStringLiteral("Z"));
        ASSERT_GE(u, 0);
        ASSERT_GE(z, 0);
        // Z is marked before U, yet the context lists U then Z: marks follow the list's order, not
        // the order of clicks.
        doubleClick(d.typeGrid, z);
        doubleClick(d.typeGrid, u);
        EXPECT_EQ(dm->context().markedUnitTypes(), (QStringList{"U", "Z"})) << "in the list's order";
        // Every cell in both columns is lime exactly when its row is one of the two marked rows.
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(m->index(r, c).data(Qt::BackgroundRole).value<QColor>() == lime, r == u || r == z)
                    << r << "," << c;
        QTest::mouseClick(d.closeButton, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    }));
    // The second opening reuses the same dialog, and the marks are still painted. Double-clicking
    // U again removes its mark and leaves only Z.
    EXPECT_TRUE(whileTypesShown([&](UnitTypesDialog& d) {
        EXPECT_EQ(&d, first);
        QAbstractItemModel* m = d.typeGrid->model();
        const int u = rowWithText(d.typeGrid, 0, QStringLiteral("U")),
                  z = rowWithText(d.typeGrid, 0, QStringLiteral("Z"));
        EXPECT_EQ(m->index(u, 0).data(Qt::BackgroundRole).value<QColor>(), lime);
        EXPECT_EQ(m->index(z, 0).data(Qt::BackgroundRole).value<QColor>(), lime);
        doubleClick(d.typeGrid, u);
        EXPECT_EQ(dm->context().markedUnitTypes(), QStringList{"Z"});
        EXPECT_NE(m->index(u, 0).data(Qt::BackgroundRole).value<QColor>(), lime);
    }));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

// Space marks and unmarks the selected type as a double click does, and Enter closes the dialog
// as its OK; a marked row stays green when it is the selected one.
TEST_F(MappingDialogs, SpaceMarksATypeEnterClosesAndTheMarkShowsOnTheSelectedRow) {
    EXPECT_TRUE(whileTypesShown([&](UnitTypesDialog& d) {
        QTableView* grid = d.typeGrid;
        const int u = rowWithText(grid, 0, QStringLiteral("U"));
        ASSERT_GE(u, 0);
        // Selecting the row and giving the grid focus makes the Space and Return key clicks below
        // reach it.
        clickRow(grid, u);
        grid->setFocus();
        // Space toggles the mark, so the list must differ from this snapshot afterwards.
        const QStringList before = dm->context().markedUnitTypes();
        QTest::keyClick(grid, Qt::Key_Space);
        EXPECT_TRUE(dm->context().markedUnitTypes().contains(QStringLiteral("U")))
            << dm->context().markedUnitTypes().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(d.isVisible()) << "Space does not close the dialog";
        // The selected marked row is painted green, not in the selection's own colour.
        QCoreApplication::processEvents();
        const QImage img = grid->viewport()->grab().toImage();
        const QRect row = grid->visualRect(grid->model()->index(u, 1));
        int green = 0, all = 0;
        for (int x = row.left() + 2; x < row.right() - 2; x += 2) {
            const QColor c = img.pixelColor(x, row.top() + 2);
            ++all;
            if (c.green() > 100 && c.red() < 80 && c.blue() < 80) ++green;
        }
        // More than half the samples must be green, so a row showing the selection colour instead
        // would fail.
        EXPECT_GT(green, all / 2) << green << " of " << all;
        // Enter is the dialog's OK: it closes with the marks as Space left them.
        const QStringList marked = dm->context().markedUnitTypes();
        EXPECT_NE(marked, before);
        // Return reaches the dialog's default action, which closes it without touching the marks.
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(dm->context().markedUnitTypes(), marked);
        EXPECT_FALSE(d.isVisible()) << "Enter closes the dialog";
    }));
}

}  // namespace
}  // namespace wertal::test::mapping
