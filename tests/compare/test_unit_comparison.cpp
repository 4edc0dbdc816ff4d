// The per-unit comparison that reads the plan of every unit in one statement, against the
// unit-by-unit build with a plan statement per unit (kept here over plain rows), on a table of
// installations; and comparisons cancelled half-way through the progress interface, which must leave
// everything as it was.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <functional>

#include "compare/Classification.h"
#include "compare/ComparisonRows.h"
#include "domain/BudgetTerms.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;

namespace {

// Every row of both per-unit tables in table order, every field, and the check page.
struct Built {
    QStringList incomes, expenses, summary;
    bool nextEnabled = false;
};

QStringList rowsOf(const ComparisonTable& t) {
    QStringList out;
    for (const ComparisonRow& r : t.shown().toVector())
        out << QStringList{QString::number(r.unitId.value_or(-1)),
                           r.unitName,
                           r.key.dzial,
                           r.key.rozdzial,
                           r.key.par,
                           r.key.par4,
                           r.plan ? r.plan->toString() : QStringLiteral("-"),
                           r.value ? r.value->toString() : QStringLiteral("-"),
                           r.difference.toString(),
                           classCaption(r.cls)}
                   .join(QLatin1Char('|'));
    return out;
}

Built captured(CheckData& dm) {
    Built b;
    b.incomes = rowsOf(dm.comparison().table(true, Flow::Income));
    b.expenses = rowsOf(dm.comparison().table(true, Flow::Expense));
    b.nextEnabled = dm.comparison().buildCheckSummary(b.summary);
    return b;
}

// The per-unit comparison built the way it was before the plan of all units came in one
// pass, over plain rows: for each ticked mapping row in order, the plan unit's positions with a
// statement of its own and, at its reporting unit's first row, the rows of that unit's ticked
// reports. A plan row of a reporting unit seen before adds to its key's row; a report row's
// R1 goes to its key's row or becomes a row of its own when it has a section.
struct Reference {
    QStringList incomes, expenses, reportLines;
};

struct ReferenceRow {
    int unit;
    QString name;
    QStringList key;  // DZIAL, ROZDZIAL, PAR, PAR4
    std::optional<Decimal> plan, value;
    bool isPlan = false, isJst = false;
};

std::optional<Decimal> amountOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return convertValue(v, FieldType::Decimal).value<Decimal>();
}

int columnOf(const ResultSet& rs, const char* name) {
    for (int c = 0; c < rs.columns.size(); ++c)
        if (rs.columns[c].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return c;
    throw std::runtime_error(std::string("no column ") + name);
}

QStringList keyOf(const ResultSet& rs, const QVector<QVariant>& row) {
    QStringList key;
    for (const char* f : {"DZIAL", "ROZDZIAL", "PAR", "PAR4"}) key << row[columnOf(rs, f)].toString();
    return key;
}

QStringList referenceRowsText(const QVector<ReferenceRow>& rows) {
    QStringList out;
    for (const ReferenceRow& r : rows) {
        const Decimal difference = r.value.value_or(Decimal()) - r.plan.value_or(Decimal());
        out << (QStringList{QString::number(r.unit), r.name}
                << r.key
                << QStringList{r.plan ? r.plan->toString() : QStringLiteral("-"),
                               r.value ? r.value->toString() : QStringLiteral("-"), difference.toString(),
                               classCaption(classify(r.isPlan, r.isJst, difference))})
                   .join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

Reference unitByUnit(CheckData& dm, const QString& fullYear, const QDate& periodEnd) {
    const QString plan = QStringLiteral(
        "SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB,poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ "
        "FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY "
        "WHERE ((poz.IDSPRAW = bj.IDSPRAW)and (bj.ID_JB=?)) "
        "AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=? AND bj.STATUS=9) "
        "OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=?) AND (bj.ID_UCHWALY<>?)AND (u.DATA_U <=?))) "
        "GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB, poz.PRZEPLYW");
    const QVector<BudgetResolution>& resolutions = dm.plan().resolutions();
    const int resolution = resolutions.isEmpty() ? 0 : resolutions.first().id;

    struct Report {
        int id;
        QString name, unitName;
        bool uninitialised;
    };
    QHash<int, QVector<Report>> reportsOf;
    Reference out;
    QSet<int> done;
    QVector<ReferenceRow> sides[2];  // incomes, expenses
    for (const ReportChoice& r : dm.reportChoice(CheckMethod::ByUnits))
        if (r.ticked) reportsOf[r.unitId] << Report{r.id, r.name, r.unitName, r.notInitialised()};
    for (const MappingRow& m : dm.mapping().rows()) {
        if (!m.ticked) continue;
        const int unit = m.reportingId.value_or(0);
        const QString name = m.reportingName;
        const bool alreadyDone = done.contains(unit);
        done.insert(unit);
        QString flows[2] = {QStringLiteral("0"), QStringLiteral("0")};
        QStringList ids[2];
        for (const Report& r : reportsOf.value(unit)) {
            if (r.name == kIncomesReport) flows[0] = QStringLiteral("D");
            if (r.name == kExpensesReport) flows[1] = QStringLiteral("W");
            ids[0] << QString::number(r.id);
            ids[1] << QString::number(r.id);
            // The check page lists each reporting unit's reports once.
            if (!alreadyDone)
                out.reportLines << r.unitName + QStringLiteral("  ") + r.name +
                                       (r.uninitialised ? QStringLiteral("-brak zainicjalizowanego sprawozdania.")
                                                        : QString());
        }
        const ResultSet planRows =
            dm.planDatabase()->query(plan, {m.planId, resolution, fullYear, resolution, periodEnd});
        for (int side = 0; side < 2; ++side) {
            QVector<ReferenceRow>& rows = sides[side];
            const auto find = [&](const QStringList& key) {
                for (int i = 0; i < rows.size(); ++i)
                    if (rows[i].unit == unit && rows[i].key == key) return i;
                return -1;
            };
            for (const QVector<QVariant>& p : planRows.rows) {
                if (p[columnOf(planRows, "PRZEPLYW")].toString() != flows[side]) continue;
                const QStringList key = keyOf(planRows, p);
                const std::optional<Decimal> amount = amountOf(p[columnOf(planRows, "PLANPOZ")]);
                const int at = alreadyDone ? find(key) : -1;
                if (at >= 0) {
                    rows[at].plan = rows[at].plan.value_or(Decimal()) + amount.value_or(Decimal());
                    rows[at].isPlan = true;
                } else {
                    rows << ReferenceRow{unit, name, key, amount, std::nullopt, true, false};
                }
            }
            if (alreadyDone || ids[side].isEmpty()) continue;
            const ResultSet report = dm.reporting()->query(
                QStringLiteral("select * from %1 where IDSPRAW in (%2)")
                    .arg(side == 0 ? QStringLiteral("JBD2") : QStringLiteral("JBW2"), ids[side].join(',')),
                {});
            for (const QVector<QVariant>& r : report.rows) {
                const QStringList key = keyOf(report, r);
                const std::optional<Decimal> r1 = amountOf(r[columnOf(report, "R1")]);
                const int at = find(key);
                if (at >= 0) {
                    rows[at].value = r1;
                    rows[at].isJst = true;
                } else if (!key[0].isEmpty()) {
                    rows << ReferenceRow{unit, name, key, std::nullopt, r1, false, true};
                }
            }
        }
    }
    out.incomes = referenceRowsText(sides[0]);
    out.expenses = referenceRowsText(sides[1]);
    return out;
}

// Changes made to the demo before the welcome page's Next, so that the stored mapping read
// then is the case's own.
struct Installation {
    const char* name;
    QStringList planSql;       // on the plan database
    QStringList reportingSql;  // on the reporting database
    // Rows that must be in the result, as "unit|name|DZIAL|ROZDZIAL|PAR|PAR4|plan|value|difference|class".
    QStringList expectedExpenses;
};

const QString kMap = QStringLiteral(
    "INSERT INTO WERTALMAP (ID_JST, ROK, OKRES, OKRES2, ID_JBplan, NAZWAplan, KOD_JBPlan, TYP_JBPlan, ID_JBjb, "
    "TYP_JBjb, NAZWA_jb, REGON) "
    "VALUES (1, '10', 'A', 0, %1, 'Jednostka planu %1', 'S%1', 'S', %2, 'S', '%3', '')");

const Installation kInstallations[] = {
    {"demo as written",
     {},
     {},
     {QStringLiteral(
         "202|Szkoła Podstawowa nr 1 im. Marii Konopnickiej|801|80101|401|0|1012345.67|1012445.67|100|Niezgodne")}},
    {"several plan units onto one reporting unit",
     {},
     {QStringLiteral("UPDATE WERTALMAP SET ID_JBjb=202 WHERE ROK='10' AND OKRES='A' AND ID_JBplan IN (3, 4)"),
      kMap.arg(8).arg(202).arg(QStringLiteral("Szkoła nr 1 pod inną nazwą"))},
     // The schools' plans of units 2 (with the January correction), 3 and 4 added up; the
     // kindergarten's keys are new to unit 202 and come under its own mapping row's name.
     {QStringLiteral(
          "202|Szkoła Podstawowa nr 1 im. Marii Konopnickiej|801|80101|401|0|3162345.67|1012445.67|-2149900|Niezgodne"),
      QStringLiteral("202|Szkoła nr 1 pod inną nazwą|801|80104|401|0|560000|-|-560000|Brak pozycji Olmara")}},
    {"a unit with no plan",
     {QStringLiteral("INSERT INTO PB_S_JB VALUES (17, 'S017', 'S', 'Bez planu', 'Szkoła bez planu', '670229999', "
                     "'14','12','01','1')")},
     {kMap.arg(17).arg(208).arg(QStringLiteral("Miejski Ośrodek Kultury"))},
     {QStringLiteral("208|Miejski Ośrodek Kultury|921|92109|248|0|-|730000|730000|Brak pozycji Orvel"),
      QStringLiteral("208|Miejski Ośrodek Kultury|750|75095|430|0|-|1500|1500|Brak pozycji Orvel")}},
    {"a unit with a plan under a correction only",
     {QStringLiteral("INSERT INTO PB_S_JB VALUES (18, 'S018', 'S', 'Zmiany', 'Szkoła z planem ze zmiany', "
                     "'670229998', '14','12','01','1')"),
      QStringLiteral("INSERT INTO PB_BUDZET_J VALUES (918002, 18, 2, 9, '2010')"),
      QStringLiteral("INSERT INTO PB_BUDZET_J_POZ VALUES (990001, 918002, '921', '92109', '248', '0', 'W', 5000.00)")},
     {kMap.arg(18).arg(208).arg(QStringLiteral("Miejski Ośrodek Kultury"))},
     {QStringLiteral("208|Miejski Ośrodek Kultury|921|92109|248|0|5000|730000|725000|Niezgodne")}},
    {"the base resolution of the next year beside this one",
     {QStringLiteral("INSERT INTO PB_UCHWALY VALUES (9001, '2011', 9, 'PB', 8, '2010-12-01', '2010-12-30', "
                     "'2010-12-30', 'Budżet 2011')"),
      QStringLiteral("INSERT INTO PB_BUDZET_J VALUES (919001, 2, 9001, 9, '2011')"),
      QStringLiteral("INSERT INTO PB_BUDZET_J_POZ VALUES (990002, 919001, '801', '80101', '401', '0', 'W', 999.00)")},
     {},
     {QStringLiteral(
         "202|Szkoła Podstawowa nr 1 im. Marii Konopnickiej|801|80101|401|0|1012345.67|1012445.67|100|Niezgodne")}},
};

// How the one pass reads: units whose reports share a statement, and ranges of units whose
// plans are read side by side, each on a connection of its own.
struct Reading {
    int unitsPerStatement, planReaders;
};
const Reading kReadings[] = {{250, 1}, {2, 1}, {250, 3}};

// A fresh demo's session on the way to the per-unit comparison, `prepare` having changed its
// databases first: every mapped unit ticked, every report of theirs listed and ticked.
std::unique_ptr<CheckSession> perUnitSession(const QString& dir, demo::ReportingKind kind,
                                             test::RecordingUserInterface& ui,
                                             const std::function<void(CheckData&)>& prepare = {}) {
    test::writeDemo(dir, kind);
    auto session = test::startSession(dir + QStringLiteral("/windows"), ui);
    CheckData& dm = session->dataModule();
    if (prepare) prepare(dm);
    session->chooseYear(QStringLiteral("10"));
    session->choosePeriod(QStringLiteral("1001"));
    session->chooseMethod(CheckSession::Method::ByUnits);
    for (int r = 0; r < dm.mapping().rows().size(); ++r) dm.mapping().setTicked(r, true);
    session->listUnitReports();
    return session;
}

// Compares, and expects the one-pass tables to hold the unit-by-unit build's rows (the tables
// keep theirs in key order, so both are sorted) and its report lines.
Built comparedAsUnitByUnit(CheckSession& session) {
    session.compare();
    CheckData& dm = session.dataModule();
    const Built onePass = captured(dm);
    const Reference reference = unitByUnit(dm, QStringLiteral("2010"), QDate(2010, 1, 31));
    QStringList incomes = onePass.incomes, expenses = onePass.expenses;
    incomes.sort();
    expenses.sort();
    EXPECT_EQ(incomes, reference.incomes);
    EXPECT_EQ(expenses, reference.expenses);
    EXPECT_EQ(dm.comparison().comparedReportLines(), reference.reportLines);
    return onePass;
}

class OnePassUnitComparison : public ::testing::TestWithParam<std::tuple<demo::ReportingKind, int, int>> {};

TEST_P(OnePassUnitComparison, AgreesRowForRowWithTheUnitByUnitBuild) {
    const auto [kind, caseIndex, readingIndex] = GetParam();
    const Reading& reading = kReadings[readingIndex];
    const Installation& c = kInstallations[caseIndex];
    QTemporaryDir dir;
    test::RecordingUserInterface ui;
    auto session = perUnitSession(dir.path(), kind, ui, [&c](CheckData& dm) {
        for (const QString& sql : c.planSql) dm.planDatabase()->execute(sql, {});
        for (const QString& sql : c.reportingSql) dm.reporting()->execute(sql, {});
    });
    CheckData* dm = &session->dataModule();
    dm->comparison().setUnitsPerStatement(reading.unitsPerStatement);
    dm->plan().setUnitPlanReaders(reading.planReaders);
    const Built onePass = comparedAsUnitByUnit(*session);
    EXPECT_TRUE(onePass.nextEnabled);
    for (const QString& row : c.expectedExpenses)
        EXPECT_TRUE(onePass.expenses.contains(row)) << row.toStdString() << "\n"
                                                    << onePass.expenses.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(onePass.incomes.isEmpty());
}

// Reports left unticked between ticked ones, so that the reports read together are asked for by
// the range of their ids: the rows of the unticked ones stay out, as in the unit-by-unit build.
class UntickedReports : public ::testing::TestWithParam<demo::ReportingKind> {};

TEST_P(UntickedReports, AmongTickedOnesStayOut) {
    QTemporaryDir dir;
    test::RecordingUserInterface ui;
    auto session = perUnitSession(dir.path(), GetParam(), ui);
    CheckData* dm = &session->dataModule();
    const ReportChoiceList& listed = dm->reportChoice(CheckMethod::ByUnits);
    ASSERT_GE(listed.size(), 4);
    for (int r = 1; r < listed.size(); r += 2) session->tickReport(r, false);
    QStringList ticked;
    for (const ReportChoice& r : listed)
        if (r.ticked) ticked << r.unitName + QStringLiteral("  ") + r.name;

    comparedAsUnitByUnit(*session);
    for (const QString& line : dm->comparison().comparedReportLines())
        EXPECT_TRUE(ticked.contains(line)) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothReportingDatabases, UntickedReports,
                         ::testing::Values(demo::ReportingKind::Firebird, demo::ReportingKind::Paradox),
                         [](const auto& info) {
                             return info.param == demo::ReportingKind::Paradox ? "Paradox" : "Firebird";
                         });

INSTANTIATE_TEST_SUITE_P(
    Installations, OnePassUnitComparison,
    // All units in one statement, statements of two units, so that the units of one reporting
    // unit fall into different statements, and the plans read in three ranges of units.
    ::testing::Combine(::testing::Values(demo::ReportingKind::Firebird, demo::ReportingKind::Paradox),
                       ::testing::Range(0, int(std::size(kInstallations))),
                       ::testing::Range(0, int(std::size(kReadings)))),
    [](const auto& info) {
        std::string n = kInstallations[std::get<1>(info.param)].name;
        std::replace(n.begin(), n.end(), ' ', '_');
        const Reading& reading = kReadings[std::get<2>(info.param)];
        return (std::get<0>(info.param) == demo::ReportingKind::Paradox ? "Paradox_" : "Firebird_") + n + "_by_" +
               std::to_string(reading.unitsPerStatement) + "_plans_in_" + std::to_string(reading.planReaders);
    });

}  // namespace

namespace {

// Asks to cancel once it has been given more than `allowed` values.
class CancellingSink : public ProgressSink {
public:
    explicit CancellingSink(int allowed) : m_allowed(allowed) {}
    void setLabel(const QString& text) override { labels << text; }
    void setRange(int maximum) override { ranges << maximum; }
    void setValue(int) override { ++values; }
    bool cancelRequested() const override { return values > m_allowed; }
    QStringList labels;
    QList<int> ranges;
    int values = 0;

private:
    int m_allowed;
};

// Everything a comparison may change, as the wizard and the report see it.
struct State {
    QStringList tables, lines, summary;
    bool reportsCompared = false, showingUnit = false;
    bool operator==(const State& o) const {
        return tables == o.tables && lines == o.lines && summary == o.summary && reportsCompared == o.reportsCompared &&
               showingUnit == o.showingUnit;
    }
};

State stateOf(CheckData& dm) {
    State s;
    for (const ComparisonTable* t :
         {&dm.comparison().table(false, Flow::Income), &dm.comparison().table(false, Flow::Expense),
          &dm.comparison().table(true, Flow::Income), &dm.comparison().table(true, Flow::Expense)}) {
        s.tables << QStringLiteral("%1 %2 filtered=%3 rows=%4")
                        .arg(t->perUnit() ? "unit" : "jst", t->flow() == Flow::Income ? "incomes" : "expenses")
                        .arg(t->filtered())
                        .arg(t->rows().size());
        s.tables << rowsOf(*t);
    }
    s.tables << QStringLiteral("jstPlan rows=%1").arg(dm.plan().jstPlan().size());
    s.lines = dm.comparison().comparedReportLines();
    s.reportsCompared = dm.comparison().reportsCompared();
    s.showingUnit = dm.comparison().showingUnitComparison();
    dm.comparison().buildCheckSummary(s.summary);
    return s;
}

void untickFirst(CheckSession& session) { session.tickReport(0, false); }

struct CancelCase {
    const char* name;
    bool byJst;
    int allowed;     // values the sink takes before it asks to cancel
    bool cancelled;  // whether the attempt is expected to end cancelled
};

const CancelCase kCancelCases[] = {
    {"JST, once the tables are emptied", true, 0, true},  {"JST, never cancelled", true, 1000000, false},
    {"per unit, before the first unit", false, 0, true},  {"per unit, after two units", false, 3, true},
    {"per unit, never cancelled", false, 1000000, false},
};

class CancelledComparison : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        test::writeDemo(dir->path(), demo::ReportingKind::Firebird);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QTemporaryDir* dir;
};
QTemporaryDir* CancelledComparison::dir = nullptr;

TEST_P(CancelledComparison, LeavesTablesAndCheckPageAsTheyWere) {
    const CancelCase& c = kCancelCases[GetParam()];
    test::RecordingUserInterface ui;
    auto session = test::startSession(dir->path() + QStringLiteral("/windows"), ui);
    CheckData* dm = &session->dataModule();
    session->chooseYear(QStringLiteral("10"));
    session->choosePeriod(QStringLiteral("1001"));
    for (int row = 0; row < dm->plan().unitTypes().rowCount(); ++row) session->toggleUnitTypeAt(row);
    session->chooseMethod(c.byJst ? CheckSession::Method::ByJst : CheckSession::Method::ByUnits);
    if (c.byJst) {
        session->listReports();
    } else {
        // Every mapped unit ticked; a tick means nothing on the others.
        for (int r = 0; r < dm->mapping().rows().size(); ++r) dm->mapping().setTicked(r, true);
        session->listUnitReports();
    }
    // A finished comparison on the comparison page, one class hidden.
    session->compare();
    ClassFilter shown = session->shownClasses();
    shown.equal = false;
    session->setShownClasses(shown);
    session->applyClassFilter();
    const State before = stateOf(*dm);
    ASSERT_TRUE(before.reportsCompared);

    // Back, one report unticked, and the check page again, with a sink that cancels.
    untickFirst(*session);
    CancellingSink sink(c.allowed);
    session->setProgressSink(&sink);
    bool cancelled = false;
    try {
        session->compare();
    } catch (const OperationCancelled&) {
        cancelled = true;
    }
    session->setProgressSink(nullptr);
    EXPECT_EQ(cancelled, c.cancelled);
    ASSERT_FALSE(sink.labels.isEmpty());
    EXPECT_TRUE(sink.labels.first().startsWith(QStringLiteral("Porównywanie planu")))
        << sink.labels.first().toStdString();
    if (!c.byJst && c.allowed > 0) {
        EXPECT_TRUE(sink.ranges.contains(12)) << "two steps per ticked unit: its reports read, its rows made";
    }
    if (cancelled) {
        EXPECT_TRUE(stateOf(*dm) == before);
        // The next attempt, not cancelled, builds from the new selection.
        session->compare();
    }
    session->applyClassFilter();
    EXPECT_FALSE(stateOf(*dm) == before) << "the unticked report is no longer compared";
    EXPECT_NE(stateOf(*dm).lines, before.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelledComparison, ::testing::Range(0, int(std::size(kCancelCases))),
                         [](const auto& info) {
                             std::string n = kCancelCases[info.param].name;
                             for (char& ch : n) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return n;
                         });

}  // namespace

namespace {

// A plan read that fails on its own thread: the failure reaches the caller as the database's
// error, the comparison's tables stay as they were, and the next attempt reads afresh.
class FailedUnitPlanRead : public ::testing::TestWithParam<int> {};

TEST_P(FailedUnitPlanRead, ReachesTheCallerAndLeavesTheTables) {
    QTemporaryDir dir;
    test::RecordingUserInterface ui;
    auto session = perUnitSession(dir.path(), demo::ReportingKind::Paradox, ui);
    CheckData* dm = &session->dataModule();
    dm->plan().setUnitPlanReaders(GetParam());
    // The plan's amounts under another name: every range's statement fails as it is prepared.
    dm->planDatabase()->execute(QStringLiteral("ALTER TABLE PB_BUDZET_J_POZ ALTER COLUMN WARTOSC TO KWOTA"), {});

    try {
        session->compare();
        FAIL() << "the comparison went on without the plan";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("WARTOSC"))) << e.text().toStdString();
    }
    EXPECT_TRUE(dm->comparison().table(true, Flow::Income).rows().empty());
    EXPECT_TRUE(dm->comparison().table(true, Flow::Expense).rows().empty());
    EXPECT_FALSE(dm->comparison().reportsCompared());

    dm->planDatabase()->execute(QStringLiteral("ALTER TABLE PB_BUDZET_J_POZ ALTER COLUMN KWOTA TO WARTOSC"), {});
    session->compare();
    EXPECT_FALSE(dm->comparison().table(true, Flow::Expense).rows().empty());
    EXPECT_TRUE(dm->comparison().reportsCompared());
}

INSTANTIATE_TEST_SUITE_P(Readers, FailedUnitPlanRead, ::testing::Values(1, 3),
                         [](const auto& info) { return "plans_in_" + std::to_string(info.param); });

}  // namespace
