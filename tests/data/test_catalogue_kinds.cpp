// The catalogue gives the same answers on a Paradox directory and on an InterBase-style database.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "compare/ComparisonRows.h"
#include "tests/support/TestSupport.h"

using namespace wertal;

namespace {

// Everything a run shows: year and period lists, report lists, check page and comparison rows.
QStringList walk(const QString& windir, bool byJst, const QString& opZam) {
    test::RecordingUserInterface ui;
    TdtmWertalMain::Startup result;
    auto dm = test::startDataModule(windir, ui, &result);
    EXPECT_EQ(result, TdtmWertalMain::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
    if (result != TdtmWertalMain::Startup::Ready) return {};
    QStringList out;
    for (int i = 0; i < dm->qrRok.visibleCount(); ++i)
        out << QStringLiteral("rok ") +
                   dm->qrRok.valueAt(i, dm->qrRok.fieldIndex(QStringLiteral("RokFull"))).toString();
    dm->ChoosePeriod(opZam);
    for (int i = 0; i < dm->qrOkresD.visibleCount(); ++i)
        out << QStringLiteral("okres ") +
                   dm->qrOkresD.valueAt(i, dm->qrOkresD.fieldIndex(QStringLiteral("OpZam"))).toString() +
                   QLatin1Char(' ') +
                   dm->qrOkresD.valueAt(i, dm->qrOkresD.fieldIndex(QStringLiteral("OkresTekst"))).toString();
    for (int row = 0; row < dm->qryS_JB_TYPY.visibleCount(); ++row) dm->ToggleUnitType(row);
    dm->JvWizardWelcomePage1NextButtonClick(byJst);
    data::Dataset& list = byJst ? static_cast<data::Dataset&>(dm->memSelectSpraw) : dm->memSelectSprawJB;
    if (byJst)
        dm->FillReportSelection();
    else
        dm->BuildUnitReportSelection();
    for (list.first(); !list.eof(); list.next())
        out << QStringLiteral("sprawozdanie %1 %2 %3 %4 %5")
                   .arg(list.text(QStringLiteral("IDSPRAW")), list.text(QStringLiteral("SprawNazwa")),
                        list.text(QStringLiteral("WersjaSlownie")), list.text(QStringLiteral("Status")),
                        list.text(QStringLiteral("Data")));
    dm->JvWizardInteriorPage4EnterPage();
    QStringList summary;
    out << QStringLiteral("dalej %1").arg(dm->BuildCheckSummary(summary));
    out << summary;
    dm->SetComparisonFilters(true);
    const bool perUnit = dm->ShowingUnitComparison;
    for (const auto* section : {"DOCHODY", "WYDATKI"}) {
        auto& table = perUnit ? (section[0] == 'D' ? dm->kbmPorownanieD_JB : dm->kbmPorownanieW_JB)
                              : (section[0] == 'D' ? dm->kbmPorownanieD : dm->kbmPorownanieW);
        for (const ComparisonRow& r : shownRows(table, QString::fromLatin1(section), perUnit))
            out << QStringList{r.section,
                               r.unitName,
                               r.dzial,
                               r.rozdzial,
                               r.par,
                               r.par4,
                               r.plan ? r.plan->toString() : QString(),
                               r.value ? r.value->toString() : QString(),
                               r.difference.toString(),
                               classCaption(r.cls)}
                       .join(QLatin1Char(';'));
    }
    return out;
}

class BothKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        paradox = new QTemporaryDir;
        firebird = new QTemporaryDir;
        test::writeDemo(paradox->path(), demo::ReportingKind::Paradox);
        test::writeDemo(firebird->path(), demo::ReportingKind::Firebird);
    }
    static void TearDownTestSuite() {
        delete paradox;
        delete firebird;
    }
    static QTemporaryDir* paradox;
    static QTemporaryDir* firebird;
};
QTemporaryDir* BothKinds::paradox = nullptr;
QTemporaryDir* BothKinds::firebird = nullptr;

TEST_F(BothKinds, SameListsReportsAndComparisons) {
    struct Case {
        bool byJst;
        const char* opZam;
        int minimumRows;
    };
    for (const Case& c :
         {Case{true, "1001", 40}, Case{false, "1001", 40}, Case{true, "1002", 20}, Case{true, "1003", 20}}) {
        const QStringList p = walk(paradox->path() + QStringLiteral("/windows"), c.byJst, QString::fromLatin1(c.opZam));
        const QStringList f =
            walk(firebird->path() + QStringLiteral("/windows"), c.byJst, QString::fromLatin1(c.opZam));
        EXPECT_EQ(p, f) << (c.byJst ? "by JST " : "by unit ") << c.opZam;
        EXPECT_GE(p.size(), c.minimumRows) << p.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
