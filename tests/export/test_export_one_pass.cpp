// What the export reads once instead of once per report: the approved-report check against the
// headers as stored, and the export dialog's figures, which report to a progress sink and stop
// when it asks, leaving everything as it was.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include "compare/Classification.h"
#include "data/Connection.h"
#include "export/ExportEngine.h"
#include "export/ExportRecords.h"
#include "tests/export/ExportTestSupport.h"

using namespace wertal;
using namespace wertal::exporting;
using demo::ReportingKind;
using test::Demo;
using test::RecordingUserInterface;

namespace {

const int kIncomesA = 10101;
const int kExpensesB = 10202;  // approved in the demo
const int kUnit201IncomesA = 101402;
const int kUnit201ExpensesA = 101403;

// The check as it was made before it read the headers in one statement: one statement per
// report, its first row counting.
bool approvedReportByReport(data::Connection& db, bool unitReports, const QString& rok, const QVector<int>& ids) {
    const QString headers = db.tableReference(unitReports ? QStringLiteral("JBSPRAWOZD") : QStringLiteral("SPRAWOZD"));
    for (int id : ids) {
        const data::ResultSet rs = db.query(
            QStringLiteral("SELECT WERSJA, DATAZAK FROM %1 WHERE IDSPRAW=? AND ROK=?").arg(headers), {id, rok});
        const bool found = !rs.rows.isEmpty();
        if (reportTexts(found, found ? rs.rows[0][0] : QVariant(), found ? rs.rows[0][1] : QVariant()).statusSpraw ==
            QLatin1String("Zatwierdzone"))
            return true;
    }
    return false;
}

class OnePass : public ::testing::TestWithParam<ReportingKind> {};

TEST_P(OnePass, ApprovedReportsFoundInOneReadAsReportByReport) {
    auto d = test::makeDemo(GetParam());
    // Unit 201's incomes report approved; its expenses report's header with a negative version
    // (never initialised: no status even with a closing date).
    test::exec(*d, QStringLiteral("UPDATE JBSPRAWOZD SET DATAZAK=? WHERE IDSPRAW=?"),
               {QDate(2010, 2, 20), kUnit201IncomesA});
    test::exec(*d, QStringLiteral("UPDATE JBSPRAWOZD SET DATAZAK=?, WERSJA=-1 WHERE IDSPRAW=?"),
               {QDate(2010, 2, 20), kUnit201ExpensesA});
    auto db = test::reportingConnection(*d);
    QVector<int> everyUnitReport;
    // Every unit report of the year that is not approved, as the reference finds them one by one.
    for (const auto& row : db->query(QStringLiteral("SELECT IDSPRAW FROM JBSPRAWOZD WHERE ROK='10'"), {}).rows)
        if (!approvedReportByReport(*db, true, QStringLiteral("10"), {row[0].toInt()}))
            everyUnitReport << row[0].toInt();
    struct Case {
        const char* what;
        bool units;
        QString rok;
        QVector<int> ids;
        bool approved;
    };
    const Case cases[] = {
        {"no report", false, QStringLiteral("10"), {}, false},
        {"JST, period A's two reports", false, QStringLiteral("10"), {kIncomesA, kIncomesA + 1}, false},
        {"JST, the approved report of period B among others",
         false,
         QStringLiteral("10"),
         {kIncomesA, kExpensesB, kIncomesA + 1},
         true},
        {"JST, the approved report in another year", false, QStringLiteral("09"), {kExpensesB}, false},
        {"JST, reports without a header", false, QStringLiteral("10"), {999001, 999002}, false},
        {"units, the approved report alone", true, QStringLiteral("10"), {kUnit201IncomesA}, true},
        {"units, a closed header whose version is below 0", true, QStringLiteral("10"), {kUnit201ExpensesA}, false},
        {"units, every other report of the year", true, QStringLiteral("10"), everyUnitReport, false},
        {"units, every report, the approved one last", true, QStringLiteral("10"),
         everyUnitReport + QVector<int>{kUnit201IncomesA}, true},
        {"units, a JST report's id among unit headers", true, QStringLiteral("10"), {kExpensesB}, false},
    };
    ASSERT_GT(everyUnitReport.size(), 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(approvedReportByReport(*db, c.units, c.rok, c.ids), c.approved) << "the reference itself";
        EXPECT_EQ(approvedAsStored(*db, c.units, c.rok, c.ids), c.approved);
    }
}

// A sink that asks to stop once the run has told it `after` positions.
class StoppingSink : public ProgressSink {
public:
    explicit StoppingSink(int after) : m_after(after) {}
    void setLabel(const QString& text) override { label = text; }
    void setRange(int maximum) override { ranges << maximum; }
    void setValue(int value) override {
        values << value;
        if (int(values.size()) >= m_after) stop = true;
    }
    bool cancelRequested() const override { return stop; }
    QString label;
    QVector<int> ranges, values;
    bool stop = false;

private:
    int m_after;
};

// The reports' tables and headers, the history's log and every copy folder: a stopped run may
// leave the log file and the copies' folder it made sure it could write, but not a line or a copy.
QStringList everything(const Demo& d, CheckData& dm) {
    QStringList out;
    const QDir records(exportRecordsDir(dm));
    QFile log(records.filePath(QStringLiteral("WERTAL_EKSPORT.LOG")));
    if (log.open(QIODevice::ReadOnly)) out << QString::fromUtf8(log.readAll());
    QDirIterator it(records.filePath(QStringLiteral("WERTAL_KOPIE")), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    for (const QString& table : {QStringLiteral("D2"), QStringLiteral("W2"), QStringLiteral("JBD2"),
                                 QStringLiteral("JBW2"), QStringLiteral("JBSPRAWOZD"), QStringLiteral("JBSPRAWAKT"),
                                 QStringLiteral("SPRAWOZD"), QStringLiteral("SPRAWAKT")})
        out << test::tableRows(d, table);
    out.removeAll(QString());
    out.sort();
    return out;
}

QStringList figures(const QVector<ReportSummary>& reports) { return summaryLines(reports); }

TEST_P(OnePass, StoppedFiguresAndRunsLeaveEverythingAsItWas) {
    auto d = test::makeDemo(GetParam());
    // A report reading "Brak", so that a version reset is among what a run would write.
    test::exec(*d, QStringLiteral("UPDATE JBSPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kUnit201IncomesA});
    for (const QString& method : {QStringLiteral("jst"), QStringLiteral("units")}) {
        SCOPED_TRACE(method.toStdString());
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d, method));
        const int shownRows = method == QLatin1String("jst")
                                  ? dm->comparison().table(false, Flow::Income).shownCount() +
                                        dm->comparison().table(false, Flow::Expense).shownCount()
                                  : dm->comparison().table(true, Flow::Income).shownCount() +
                                        dm->comparison().table(true, Flow::Expense).shownCount();
        ASSERT_GT(shownRows, 0);
        // The figures of a run that nobody stops.
        ExportEngine whole(*dm);
        whole.dryRun = true;
        StoppingSink watcher(1 << 30);
        whole.setProgressSink(&watcher, QStringLiteral("Obliczanie pozycji do zapisania…"));
        whole.run();
        const QStringList wholeFigures = figures(whole.reports());
        ASSERT_FALSE(wholeFigures.isEmpty());
        EXPECT_EQ(watcher.label, QStringLiteral("Obliczanie pozycji do zapisania…"));
        EXPECT_EQ(watcher.ranges, QVector<int>{shownRows}) << "one range, the shown rows";
        ASSERT_FALSE(watcher.values.isEmpty());
        EXPECT_TRUE(std::is_sorted(watcher.values.begin(), watcher.values.end()));
        EXPECT_EQ(watcher.values.last(), shownRows);

        const QStringList before = everything(*d, *dm);
        // Stopped at once, after the first report, and in the middle: a dry run (the figures)
        // and a real run alike.
        for (const bool dry : {true, false})
            for (const int after : {0, 1, 2, 3}) {
                SCOPED_TRACE((dry ? "dry run, stop after " : "real run, stop after ") + std::to_string(after));
                ExportEngine engine(*dm);
                engine.dryRun = dry;
                engine.userName = QStringLiteral("KOWALSKI");
                StoppingSink sink(after);
                sink.stop = after == 0;
                engine.setProgressSink(&sink);
                EXPECT_THROW(engine.run(), OperationCancelled);
                EXPECT_TRUE(engine.rows().isEmpty());
                EXPECT_TRUE(engine.reports().isEmpty());
                EXPECT_TRUE(engine.backupDir().isEmpty() || !QFileInfo::exists(engine.backupDir()));
                EXPECT_FALSE(dm->reporting()->inTransaction());
                EXPECT_EQ(everything(*d, *dm), before) << "tables, history and copies as they were";
            }
        // The comparison is untouched: the figures come out the same once more.
        ExportEngine again(*dm);
        again.dryRun = true;
        again.run();
        EXPECT_EQ(figures(again.reports()), wholeFigures);
        EXPECT_EQ(everything(*d, *dm), before);
    }
}

// The comparison rebuilt after an export that changed nothing shows what it showed, under the
// class filter as it was (built with the filter off and the filter put back once).
TEST_P(OnePass, RebuildAfterExportKeepsTheShownRowsAndTheFilter) {
    auto d = test::makeDemo(GetParam());
    for (const QString& method : {QStringLiteral("jst"), QStringLiteral("units")}) {
        SCOPED_TRACE(method.toStdString());
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d, method));
        ComparisonBuilder& c = dm->comparison();
        // "Zgodne" cleared: the filter hides rows, so that showing them all would be seen.
        ClassFilter classes = c.shownClasses();
        classes.equal = false;
        c.setShownClasses(classes);
        c.setComparisonFilters(true);
        const ComparisonTable* tables[] = {&c.table(false, Flow::Income), &c.table(false, Flow::Expense),
                                           &c.table(true, Flow::Income), &c.table(true, Flow::Expense)};
        QVector<QStringList> before;
        QVector<bool> filtered;
        for (const ComparisonTable* t : tables) {
            before << test::shownRowTexts(*t);
            filtered << t->filtered();
        }
        const ComparisonTable& rows =
            method == QLatin1String("jst") ? c.table(false, Flow::Income) : c.table(true, Flow::Income);
        ASSERT_TRUE(rows.filtered());
        ASSERT_FALSE(before[method == QLatin1String("jst") ? 0 : 2].isEmpty());
        c.setComparisonFilters(false);
        const int all = rows.shownCount();
        c.setComparisonFilters(true);
        ASSERT_LT(rows.shownCount(), all) << "the filter hides some rows";

        dm->rebuildAfterExport(true);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tables[i]->filtered(), filtered[i]) << i;
            EXPECT_EQ(test::shownRowTexts(*tables[i]), before[i]) << i;
        }
    }
}

// The copy of the rows a run over more reports than Firebird takes values in one IN list
// (1500) will change: every row of those reports, none of another.
TEST(OnePassOnFirebird, CopyOfMoreReportsThanOneInListTakes) {
    auto d = test::makeDemo(ReportingKind::Firebird);
    auto db = test::reportingConnection(*d);
    QVector<QVariant> keys;
    QSet<int> real;
    for (const auto& row : db->query(QStringLiteral("SELECT DISTINCT IDSPRAW FROM JBD2"), {}).rows) {
        keys << row[0];
        real.insert(row[0].toInt());
    }
    ASSERT_GE(real.size(), 2);
    // Reports without rows fill the list past the limit; one real report comes last.
    const QVariant last = keys.takeLast();
    for (int id = 900000; keys.size() < 3100; ++id) keys << id;
    keys << last;
    int expected = 0;
    for (const auto& row : db->query(QStringLiteral("SELECT IDSPRAW FROM JBD2"), {}).rows)
        if (real.contains(row[0].toInt())) ++expected;
    QTemporaryDir copy;
    ASSERT_NO_THROW(db->copyTables(copy.path(), {QStringLiteral("JBD2")}, QStringLiteral("IDSPRAW"), keys));
    QFile f(copy.filePath(QStringLiteral("JBD2.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("IDSPRAW;"))) << lines[0].toStdString();
    EXPECT_EQ(lines.size() - 1, expected);
    QSet<int> copied;
    for (int i = 1; i < lines.size(); ++i) copied.insert(lines[i].section(QLatin1Char(';'), 0, 0).toInt());
    EXPECT_EQ(copied, real);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, OnePass, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const auto& info) { return std::string(test::kindName(info.param)); });

}  // namespace
