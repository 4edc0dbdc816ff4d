// The catalogue gives the same answers on a Paradox directory and on an InterBase-style database.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include "compare/ComparisonRows.h"
#include "tests/support/TestSupport.h"

using namespace wertal;

namespace {

// Everything a run shows: year and period lists, report lists, check page and comparison rows.
QStringList walk(const QString& windir, bool byJst, const QString& opZam) {
    // Each run starts a fresh session on the given directory, so the Paradox and the Firebird
    // walks share no state.
    test::RecordingUserInterface ui;
    CheckSession::Startup result;
    auto session = test::startSession(windir, ui, &result);
    EXPECT_EQ(result, CheckSession::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
    // EXPECT_EQ has already recorded the failure; the empty list then also fails the caller's
    // row-count check, so two failed startups cannot pass as equal.
    if (result != CheckSession::Startup::Ready) return {};
    CheckData* dm = &session->dataModule();
    QStringList out;
    for (const CheckSession::Year& y : session->years()) out << QStringLiteral("rok ") + y.full;
    // The period list is read after choosePeriod, so it reflects the chosen opZam value.
    session->choosePeriod(opZam);
    for (const CheckSession::Period& p : session->periods())
        out << QStringLiteral("okres ") + p.key + QLatin1Char(' ') + p.text;
    // Toggles every unit type row once before the method is chosen; the unit report list is built
    // after this.
    for (int row = 0; row < session->unitTypes().size(); ++row) session->toggleUnitTypeAt(row);
    session->chooseMethod(byJst ? CheckSession::Method::ByJst : CheckSession::Method::ByUnits);
    // The report list depends on the method chosen just above.
    if (byJst)
        session->listReports();
    else
        session->listUnitReports();
    // The unit list has always held the date as the text the user reads; the JST's as a date.
    for (const ReportChoice& r : session->reports())
        out << QStringLiteral("sprawozdanie %1 %2 %3 %4 %5")
                   .arg(QString::number(r.id), r.name, r.versionText, r.statusText,
                        byJst ? r.date.toString(Qt::ISODate) : QLocale().toString(r.date, QLocale::ShortFormat));
    QStringList summary;
    // checkSummary fills summary and returns a value; both go into the output, so the check page
    // must match too.
    out << QStringLiteral("dalej %1").arg(session->checkSummary(summary));
    out << summary;
    // The class filter is applied before the shown rows are read below.
    session->applyClassFilter();
    const bool perUnit = session->showingUnitComparison();
    // The first letter tells the two sections apart: 'D' picks the income table, 'W' the expense
    // table.
    for (const auto* section : {"DOCHODY", "WYDATKI"}) {
        // The first argument of table() is whether the per-unit comparison is being shown.
        auto& table = perUnit ? (section[0] == 'D' ? dm->comparison().table(true, Flow::Income)
                                                   : dm->comparison().table(true, Flow::Expense))
                              : (section[0] == 'D' ? dm->comparison().table(false, Flow::Income)
                                                   : dm->comparison().table(false, Flow::Expense));
        // Each shown row becomes one ';'-joined line, and an absent plan or value becomes an empty
        // field, so rows compare field by field as plain strings.
        for (const ComparisonRow& r : table.shown().toVector())
            out << QStringList{r.section(),
                               r.unitName,
                               r.key.dzial,
                               r.key.rozdzial,
                               r.key.par,
                               r.key.par4,
                               r.plan ? r.plan->toString() : QString(),
                               r.value ? r.value->toString() : QString(),
                               r.difference.toString(),
                               classCaption(r.cls)}
                       .join(QLatin1Char(';'));
    }
    return out;
}

// Both demo data sets are written once per suite into temporary directories that are deleted in
// TearDownTestSuite.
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
    // minimumRows guards against both walks returning the same short or empty list, which would
    // pass the equality check alone.
    for (const Case& c :
         {Case{true, "1001", 40}, Case{false, "1001", 40}, Case{true, "1002", 20}, Case{true, "1003", 20}}) {
        // The session is started on the "windows" subdirectory of each demo.
        const QStringList p = walk(paradox->path() + QStringLiteral("/windows"), c.byJst, QString::fromLatin1(c.opZam));
        const QStringList f =
            walk(firebird->path() + QStringLiteral("/windows"), c.byJst, QString::fromLatin1(c.opZam));
        EXPECT_EQ(p, f) << (c.byJst ? "by JST " : "by unit ") << c.opZam;
        EXPECT_GE(p.size(), c.minimumRows) << p.join(QLatin1Char('\n')).toStdString();
    }
}

}  // namespace
