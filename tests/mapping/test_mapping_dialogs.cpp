// The mapping dialog and the unit-type dialog on screen (offscreen platform), driven through
// their own buttons, lists and grid over a real demo installation.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "tests/support/QtTestApplication.h"
#include "mapping/MappingDialogs.h"
#include "mapping/fmMapowanieJ.h"
#include "mapping/fmTypyJ.h"
#include "tests/mapping/MappingTestSupport.h"

namespace wertal::test::mapping {
namespace {

using wertal::mapping::TfrmMapowanieJ;
using wertal::mapping::TfrmTypyJ;

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_mapping_dialogs");

class MappingDialogs : public ::testing::Test {
protected:
    void SetUp() override {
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
        bool shown = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            Dialog* d = mainWindow->findChild<Dialog*>();
            if (!d || !d->isVisible()) return;
            shown = true;
            script(*d);
            if (d->isVisible()) d->close();
        });
        timer.start(0);
        show();
        return shown;
    }

    bool whileMappingShown(const std::function<void(TfrmMapowanieJ&)>& script) {
        return whileShown<TfrmMapowanieJ>([&] { wertal::mapping::ShowMappingDialog(mainWindow.get(), *dm); }, script);
    }
    bool whileTypesShown(const std::function<void(TfrmTypyJ&)>& script) {
        return whileShown<TfrmTypyJ>([&] { wertal::mapping::ShowUnitTypesDialog(mainWindow.get(), *dm); }, script);
    }

    static int rowWithText(QTableView* grid, int column, const QString& text) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, column).data().toString() == text) return r;
        return -1;
    }
    static void clickRow(QTableView* grid, int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    static void pick(QComboBox* box, const QString& name) {
        const int i = box->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }

    RecordingUserInterface ui;
    std::unique_ptr<TdtmWertalMain> dm;
    std::unique_ptr<QWidget> mainWindow;
};

const QString kUrzad = QStringLiteral("Urząd Miejski w Źródłowie");
const QString kUrzadPlan = QStringLiteral("Urząd Miejski w Źródłowie");
const QString kGimnazjumPlan = QStringLiteral("Gimnazjum Publiczne im. Tadeusza Kościuszki");

TEST_F(MappingDialogs, MappingDialogShowsItsControlsAndTheLoadedMapping) {
    chooseContext(*dm, QStringLiteral("10"), QStringLiteral("A"));
    const bool shown = whileMappingShown([&](TfrmMapowanieJ& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Przypisywanie jednostek"));
        EXPECT_EQ(d.size(), QSize(678, 435));
        EXPECT_TRUE(d.isModal());
        EXPECT_TRUE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
        const struct {
            const char* name;
            QString caption;
            QRect place;
        } buttons[] = {
            {"btnUzgadAutomat", QStringLiteral("Uzgadnianie automatyczne=>"), {13, 295, 188, 35}},
            {"btnKopUzg", QStringLiteral("Przepisz Uzgodnienia z poprzedniego Okresu\\Miesiąca"), {13, 338, 188, 32}},
            {"CofnijWszystkie", QStringLiteral("<=Cofnij wszystkie uzgodnienia"), {13, 385, 188, 29}},
            {"btnPrzypisz", QStringLiteral("Przypisz pozycję -->"), {372, 314, 181, 25}},
            {"CofnijPrzypis", QStringLiteral("<-- Cofnij przypisanie"), {372, 345, 181, 25}},
            {"Button2", QStringLiteral("Zamknij"), {589, 402, 81, 25}},
        };
        for (const auto& b : buttons) {
            auto* w = d.findChild<QPushButton*>(QLatin1String(b.name));
            ASSERT_NE(w, nullptr) << b.name;
            EXPECT_EQ(w->text(), b.caption) << b.name;
            EXPECT_EQ(w->geometry(), b.place) << b.name;
        }
        EXPECT_EQ(d.Label12->text(), QStringLiteral("Pozycja do przypisania"));
        EXPECT_EQ(d.Label12->pos(), QPoint(251, 295));
        EXPECT_EQ(d.DBLookupComboBox1->geometry().topLeft(), QPoint(366, 287));
        EXPECT_EQ(d.DBLookupComboBox1->width(), 304);
        EXPECT_EQ(d.DBLookupComboBox1->maxVisibleItems(), 10);
        EXPECT_EQ(d.DBLookupComboBox1->currentIndex(), -1);
        EXPECT_EQ(d.DBLookupComboBox1->count(), 9);

        QTableView* grid = d.RxDBGrid3;
        EXPECT_EQ(grid->geometry(), QRect(8, 0, 667, 281));
        EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_TRUE(grid->verticalHeader()->isVisible());
        ASSERT_EQ(grid->model()->columnCount(), 3);
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nazwa jednostki w programie Orvel"));
        EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QString());
        EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Nazwa jednostki w programie Olmara"));
        EXPECT_EQ(grid->columnWidth(0), 330);
        EXPECT_EQ(grid->columnWidth(1), 20);
        EXPECT_EQ(grid->columnWidth(2), 280);
        EXPECT_EQ(grid->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), d.palette().color(QPalette::Button));
        EXPECT_EQ(grid->model()->rowCount(), 16);  // the filter is off: every plan unit
        const int urzad = rowWithText(grid, 0, kUrzadPlan);
        ASSERT_GE(urzad, 0);
        EXPECT_EQ(grid->model()->index(urzad, 2).data().toString(), kUrzad);
        // The grid stands on the data set's current row, which the row indicator marks.
        const int current = dm->kbmMapowanieJB.recNo() - 1;
        EXPECT_EQ(grid->currentIndex().row(), current);
        EXPECT_EQ(grid->model()->headerData(current, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
        EXPECT_EQ(grid->model()->headerData(current == 0 ? 1 : 0, Qt::Vertical).toString(), QString());
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MappingDialogs, AssignAndWithdrawThroughTheButtonsAndZamknijSaves) {
    const QString rok = QStringLiteral("10"), okres = QStringLiteral("J");
    chooseContext(*dm, rok, okres);
    const bool shown = whileMappingShown([&](TfrmMapowanieJ& d) {
        QTableView* grid = d.RxDBGrid3;
        // Opening laid January's mapping over the empty period.
        EXPECT_EQ(mappedUnits(*dm).size(), 6u);

        const int gimnazjum = rowWithText(grid, 0, kGimnazjumPlan);
        ASSERT_GE(gimnazjum, 0);
        clickRow(grid, gimnazjum);
        EXPECT_EQ(dm->kbmMapowanieJB.integer(QStringLiteral("ID_JBPlan")), 5);
        pick(d.DBLookupComboBox1, QStringLiteral("Gimnazjum nr 1"));
        EXPECT_EQ(dm->kbmLookup.integer(QStringLiteral("ID_JBPJst")), 205);
        QTest::mouseClick(d.btnPrzypisz, Qt::LeftButton);
        EXPECT_EQ(grid->model()->index(gimnazjum, 2).data().toString(), QStringLiteral("Gimnazjum nr 1"));

        const int urzad = rowWithText(grid, 0, kUrzadPlan);
        clickRow(grid, urzad);
        QTest::mouseClick(d.CofnijPrzypis, Qt::LeftButton);
        EXPECT_EQ(grid->model()->index(urzad, 2).data().toString(), QString());
        EXPECT_FALSE(workingRow(*dm, 1).mapped);

        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(shown);
    const auto stored = storedRows(*dm, rok, okres);
    std::map<int, int> ids;
    for (const auto& [plan, s] : stored) ids[plan] = s.jbId;
    // The withdrawn unit was never stored in this period, so it has no row at all.
    EXPECT_EQ(ids, (std::map<int, int>{{2, 202}, {3, 203}, {4, 204}, {5, 205}, {7, 206}, {10, 207}}));
    EXPECT_EQ(stored.at(5).nazwaJb, QStringLiteral("Gimnazjum nr 1"));
}

TEST_F(MappingDialogs, TitleBarCloseDoesNotSaveAndReopeningShowsTheStoredMapping) {
    const QString rok = QStringLiteral("09"), okres = QStringLiteral("B");
    chooseContext(*dm, rok, okres);
    storeRow(*dm, rok, okres, 1, 201, QStringLiteral("U"), kUrzad, QStringLiteral("670223468"));
    storeRow(*dm, rok, okres, 14, 209, QStringLiteral("K"), QStringLiteral("Biblioteka Publiczna Gminy Źródłowo"), QString());

    TfrmMapowanieJ* first = nullptr;
    EXPECT_TRUE(whileMappingShown([&](TfrmMapowanieJ& d) {
        first = &d;
        EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {14, 209}}));
        QTest::mouseClick(d.CofnijWszystkie, Qt::LeftButton);
        EXPECT_EQ(rowWithText(d.RxDBGrid3, 2, kUrzad), -1);
        d.close();  // the title bar's close
    }));
    EXPECT_EQ(storedRows(*dm, rok, okres).at(1).jbId, 201);

    EXPECT_TRUE(whileMappingShown([&](TfrmMapowanieJ& d) {
        EXPECT_EQ(&d, first);  // created once, reused
        EXPECT_GE(rowWithText(d.RxDBGrid3, 2, kUrzad), 0);
        EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {14, 209}}));
        // Withdrawing everything and closing with "Zamknij" stores 0 for every stored row.
        QTest::mouseClick(d.CofnijWszystkie, Qt::LeftButton);
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    }));
    const auto stored = storedRows(*dm, rok, okres);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(1).jbId, 0);
    EXPECT_EQ(stored.at(14).jbId, 0);
}

TEST_F(MappingDialogs, AutomaticMatchingButtonMapsTheDemoUnits) {
    chooseContext(*dm, QStringLiteral("09"), QStringLiteral("A"));
    EXPECT_TRUE(whileMappingShown([&](TfrmMapowanieJ& d) {
        EXPECT_TRUE(mappedUnits(*dm).empty());
        QTest::mouseClick(d.btnUzgadAutomat, Qt::LeftButton);
        EXPECT_EQ(mappedUnits(*dm).size(), 8u);
        EXPECT_EQ(d.RxDBGrid3->currentIndex().row(), 0);
        EXPECT_EQ(d.RxDBGrid3->model()->index(0, 2).data().toString(), kUrzad);
    }));
}

TEST_F(MappingDialogs, FailureToOpenIsReportedWithTheDialogsMessage) {
    dm->qryWertalMapJB.setSql({QStringLiteral("select * from WERTALMAP_BRAK"), QStringLiteral("where ID_JST=:ID_JST")});
    EXPECT_FALSE(whileMappingShown([](TfrmMapowanieJ&) {}));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("error: Niepowodzenie przy otwarciu formularza Przypisywanie jednostek!")});

    ui.messages.clear();
    dm->qryS_JB_TYPY.close();
    dm->qryS_JB_TYPY.setConnection(nullptr);
    EXPECT_FALSE(whileTypesShown([](TfrmTypyJ&) {}));
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("error: Niepowodzenie przy otwarciu formularza Typy jednostek!")});
}

TEST_F(MappingDialogs, UnitTypeMarksArePaintedLimeAndSurviveClosingAndReopening) {
    auto doubleClick = [](QTableView* grid, int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    const QColor lime(0, 255, 0);
    TfrmTypyJ* first = nullptr;
    EXPECT_TRUE(whileTypesShown([&](TfrmTypyJ& d) {
        first = &d;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Typy Jednostek"));
        EXPECT_EQ(d.size(), QSize(329, 326));
        EXPECT_EQ(d.Label1->text(), QStringLiteral("Wybierz typy jednostek"));
        EXPECT_EQ(d.Label1->pos(), QPoint(8, 8));
        EXPECT_EQ(d.Label1->font().pixelSize(), 12);
        EXPECT_EQ(d.RxDBGrid1->geometry(), QRect(8, 28, 313, 261));
        EXPECT_EQ(d.Button1->text(), QStringLiteral("Zamknij"));
        EXPECT_EQ(d.Button1->geometry(), QRect(246, 293, 75, 25));
        QAbstractItemModel* m = d.RxDBGrid1->model();
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kod"));
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Typ jednostki"));
        ASSERT_EQ(m->rowCount(), 6);
        const int u = rowWithText(d.RxDBGrid1, 0, QStringLiteral("U")), z = rowWithText(d.RxDBGrid1, 0, QStringLiteral("Z"));
        ASSERT_GE(u, 0);
        ASSERT_GE(z, 0);
        doubleClick(d.RxDBGrid1, z);
        doubleClick(d.RxDBGrid1, u);
        EXPECT_EQ(dm->SelectedUnitTypes, QStringLiteral("'U','Z'"));
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(m->index(r, c).data(Qt::BackgroundRole).value<QColor>() == lime, r == u || r == z) << r << "," << c;
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_TRUE(whileTypesShown([&](TfrmTypyJ& d) {
        EXPECT_EQ(&d, first);
        QAbstractItemModel* m = d.RxDBGrid1->model();
        const int u = rowWithText(d.RxDBGrid1, 0, QStringLiteral("U")), z = rowWithText(d.RxDBGrid1, 0, QStringLiteral("Z"));
        EXPECT_EQ(m->index(u, 0).data(Qt::BackgroundRole).value<QColor>(), lime);
        EXPECT_EQ(m->index(z, 0).data(Qt::BackgroundRole).value<QColor>(), lime);
        doubleClick(d.RxDBGrid1, u);
        EXPECT_EQ(dm->SelectedUnitTypes, QStringLiteral("'Z'"));
        EXPECT_NE(m->index(u, 0).data(Qt::BackgroundRole).value<QColor>(), lime);
    }));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace wertal::test::mapping
