// The units page's grid over the unit mapping's typed rows, offscreen on the demo installation:
// what it lists, ticks written through to the mapping by mouse and keyboard, and the grid
// following the mapping's changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "app/RowGrid.h"
#include "app/wizard/UnitsPage.h"
#include "session/CheckSession.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TestSupport.h"

using namespace wertal;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_unit_grid", true);

class UnitGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        test::writeDemo(dir->path());
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        CheckSession::Startup started{};
        session = test::startSession(dir->path() + QStringLiteral("/windows"), ui, &started);
        ASSERT_EQ(started, CheckSession::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
        session->chooseYear(QStringLiteral("10"));
        session->choosePeriod(QStringLiteral("1001"));
        session->chooseMethod(CheckMethod::ByUnits);
        model = std::make_unique<app::MappedUnitsModel>();
        model->setMapping(&mapping());
        model->showFromFirst();
        grid = std::make_unique<app::RowGrid>(model.get());
        grid->resize(600, 300);
        grid->show();
    }
    void TearDown() override {
        grid.reset();
        model.reset();
        session.reset();
    }

    UnitMapping& mapping() { return session->dataModule().mapping(); }
    QStringList planNames() const {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r) out << model->displayText(r, 1);
        return out;
    }
    QVector<bool> ticks() const {
        QVector<bool> out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << (model->data(model->index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked);
        return out;
    }

    static QTemporaryDir* dir;
    test::RecordingUserInterface ui;
    std::unique_ptr<CheckSession> session;
    std::unique_ptr<app::MappedUnitsModel> model;
    std::unique_ptr<app::RowGrid> grid;
};
QTemporaryDir* UnitGrid::dir = nullptr;

TEST_F(UnitGrid, ListsTheMappedUnitsTickedWithBothNames) {
    // The columns keep the names the user's widths have always been stored under.
    EXPECT_EQ(model->columns(), (QStringList{"WybraneJB", "NAZWAPlan", "NAZWAJst"}));
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c) titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{" ", "Nazwa jednostki Orvel", "Nazwa Jednostki Olmara"}));
    EXPECT_EQ(model->columnShape(0)->type, data::FieldType::Boolean);
    EXPECT_EQ(model->columnShape(1)->size, 200);

    ASSERT_EQ(model->rowCount(), 6) << "the withdrawn unit and the never mapped ones are hidden";
    EXPECT_EQ(ticks(), QVector<bool>(6, true));
    EXPECT_EQ(model->unit(0)->planId, 1);
    EXPECT_EQ(model->displayText(2, 1), QStringLiteral("Szkoła Podstawowa nr 2 im. Jana Pawła II"));
    EXPECT_EQ(model->displayText(2, 2), QStringLiteral("SP nr 2 im. Jana Pawła II w Źródłowie"));
    EXPECT_EQ(model->data(model->index(2, 2), Qt::ToolTipRole).toString(), model->displayText(2, 2));
    EXPECT_FALSE(model->data(model->index(2, 0), Qt::DisplayRole).isValid()) << "a tick, not a text";
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model->currentRow(), 0);
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_EQ(model->headerData(1, Qt::Vertical).toString(), QString());
}

// Space flips the tick of the current row wherever the cursor stands in it; a click on the
// tick box flips it too; a tick moves the current row there; the mapping holds the tick.
TEST_F(UnitGrid, TicksWriteThroughToTheMappingByKeyboardAndMouse) {
    enum class Action { Space, SetTick, SetText };
    const struct {
        const char* what;
        Action action;
        int row, column;
        QVector<bool> ticks;
    } cases[] = {
        {"Space on the plan name of row 2", Action::Space, 2, 1, {true, true, false, true, true, true}},
        {"Space on the reporting name of row 2 again", Action::Space, 2, 2, {true, true, true, true, true, true}},
        {"Space on the tick of row 0", Action::Space, 0, 0, {false, true, true, true, true, true}},
        {"the tick box of row 5 clicked", Action::SetTick, 5, 0, {false, true, true, true, true, false}},
        {"a name is no tick box", Action::SetText, 4, 1, {false, true, true, true, true, false}},
    };
    grid->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.action) {
            case Action::Space:
                grid->setCurrentIndex(model->index(c.row, c.column));
                QTest::keyClick(grid.get(), Qt::Key_Space);
                break;
            case Action::SetTick: {
                const QModelIndex i = model->index(c.row, c.column);
                const bool on = model->data(i, Qt::CheckStateRole).toInt() == Qt::Checked;
                EXPECT_TRUE(model->setData(i, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
                break;
            }
            case Action::SetText:
                EXPECT_FALSE(model->setData(model->index(c.row, c.column), Qt::Unchecked, Qt::CheckStateRole));
                break;
        }
        EXPECT_EQ(ticks(), c.ticks);
        QVector<bool> held;
        const ShownMappingRows shown = mapping().shown();
        for (int i = 0; i < shown.size(); ++i) held << shown[i].ticked;
        EXPECT_EQ(held, c.ticks) << "the mapping holds what the grid shows";
        if (c.action != Action::SetText) {
            EXPECT_EQ(model->currentRow(), c.row);
            EXPECT_EQ(grid->currentIndex().row(), c.row);
        }
    }
    // The per-unit report list takes only the ticked units.
    session->listUnitReports();
    QSet<int> units;
    for (const ReportChoice& r : session->reports(CheckMethod::ByUnits)) units.insert(r.unitId);
    EXPECT_FALSE(units.contains(201)) << "unit 1 (reporting unit 201) unticked";
    EXPECT_TRUE(units.contains(202));
}

TEST_F(UnitGrid, FollowsTheMappingsChanges) {
    QSignalSpy moved(model.get(), &data::GridModel::currentRowChanged);
    model->moveToRow(5);
    EXPECT_EQ(grid->currentIndex().row(), 5) << "the grid follows the model's current row";

    // Plan unit 5 mapped, as the mapping dialog would: it appears in its ID_JBPlan place.
    mapping().assignUnit(mapping().rowOfPlanUnit(5), 205, QStringLiteral("S"), QStringLiteral("Gimnazjum nr 1"));
    ASSERT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->unit(4)->planId, 5);
    EXPECT_EQ(model->displayText(4, 2), QStringLiteral("Gimnazjum nr 1"));
    EXPECT_TRUE(model->unit(4)->ticked);

    // Withdrawn again, it goes; the current row stays within the rows.
    mapping().unassignUnit(mapping().rowOfPlanUnit(5));
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->currentRow(), 5);

    // Every plan unit, as the mapping dialog lists them; a tick on an unmapped one means nothing.
    mapping().setMappedOnly(false);
    ASSERT_EQ(model->rowCount(), 16);
    const int unmapped = mapping().rowOfPlanUnit(5);
    model->setData(model->index(unmapped, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_FALSE(mapping().rows()[unmapped].ticked);
    EXPECT_EQ(model->data(model->index(unmapped, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);

    model->setMapping(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->currentRow(), -1);
    mapping().setMappedOnly(true);  // a mapping let go of no longer reaches the grid
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_GE(moved.count(), 3);
}

}  // namespace
