// Each statement's result as the typed rows the check holds, on the demo installation over both
// reporting databases: the report lists (SPRAWAKT, JBSPRAWAKT with their headers), the unit
// mapping, the plan in force and the reports' rows.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "compare/BudgetRows.h"
#include "mapping/MappingRows.h"
#include "session/CheckSession.h"
#include "tests/support/TestSupport.h"

using namespace wertal;

namespace {

// A missing amount prints "null", so an absent value is told apart from zero.
QString text(const std::optional<Decimal>& d) { return d ? d->toString() : QStringLiteral("null"); }

// Empty parts still leave their separators. A blank key gives three spaces, so reportLine writes
// "10101", a space, three spaces, a space and "77", which is "10101     77".
QString keyText(const ClassificationKey& k) { return QStringList{k.dzial, k.rozdzial, k.par, k.par4}.join(' '); }

// Each arg call fills the lowest markers still left. id fills %1, the four strings fill %2 to %5,
// unitId fills %6 and the last pair fills %7 and %8. A JST report with unit 0 and no unit name
// gives "| 0  | " before the date.
QString choiceLine(const ReportChoice& r) {
    return QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 %7 | %8")
        .arg(r.id)
        .arg(r.name, r.versionText, r.statusText, r.ticked ? QStringLiteral("ticked") : QStringLiteral("unticked"))
        .arg(r.unitId)
        .arg(r.unitName, r.date.toString(Qt::ISODate));
}

QString unitLine(const CheckSession::Unit& u) {
    return QStringLiteral("%1 %2 | %3 | %4")
        .arg(u.planId)
        .arg(u.planName, u.reportingName, u.ticked ? QStringLiteral("ticked") : QStringLiteral("unticked"));
}

// An unmapped row with no reporting id and empty type and name gives "none   | unmapped"; a ticked
// row gets " ticked" appended to its status.
QString mappingLine(const MappingRow& m) {
    return QStringLiteral("%1 %2 %3 %4 %5 | %6 %7 %8 | %9")
        .arg(m.planId)
        .arg(m.planCode, m.planType, m.planName, m.regon,
             m.reportingId ? QString::number(*m.reportingId) : QStringLiteral("none"), m.reportingType, m.reportingName,
             QStringLiteral("%1%2").arg(m.mapped ? QStringLiteral("mapped") : QStringLiteral("unmapped"),
                                        m.ticked ? QStringLiteral(" ticked") : QString()));
}

// The unit prefix appears only when a unit is set; the flow is D for income and W otherwise.
QString planLine(const PlanPosition& p) {
    return QStringLiteral("%1%2 %3 %4")
        .arg(p.unit ? QString::number(*p.unit) + QLatin1Char(' ') : QString(),
             p.flow == Flow::Income ? QStringLiteral("D") : QStringLiteral("W"), keyText(p.key), text(p.amount));
}

// Only the r1 amount is shown; any other amounts in the row are not compared.
QString reportLine(const ReportRow& r) {
    return QStringLiteral("%1 %2 %3").arg(r.reportId).arg(keyText(r.key), text(r.r1));
}

// What a case reads from the session after choosing its period and method.
using Read = std::function<QStringList(CheckSession&)>;

// Each case starts its own session, chooses its period key and method, keeps c.units ticked when
// going by units, and compares what read returns with expected.
struct Case {
    const char* what;
    const char* periodKey;  // OpZam of 2010
    CheckMethod method;
    QSet<int> units;  // plan units kept ticked by units; empty: all
    Read read;
    QStringList expected;
};

QStringList reportChoice(CheckSession& s) {
    QStringList out;
    for (const ReportChoice& r : s.reports()) out << choiceLine(r);
    return out;
}

QStringList mappedUnits(CheckSession& s) {
    QStringList out;
    for (const CheckSession::Unit& u : s.units()) out << unitLine(u);
    return out;
}

// Every plan unit as the mapping holds it, mapped or not.
QStringList mappingRows(CheckSession& s) {
    QStringList out;
    for (const MappingRow& m : s.dataModule().mapping().rows()) out << mappingLine(m);
    return out;
}

QStringList reportingUnits(CheckSession& s) {
    // The reporting units are loaded explicitly before the list is read.
    s.dataModule().mapping().loadReportingUnits();
    QStringList out;
    for (const ReportingUnit& u : s.dataModule().mapping().reportingUnitList())
        out << QStringLiteral("%1 %2 %3 %4").arg(u.id).arg(u.type, u.name, u.regon);
    return out;
}

QStringList storedMapping(CheckSession& s) {
    // This is the mapping's own query, so closing and reopening it re-runs it for the session as
    // well as for this read.
    data::Query& stored = s.dataModule().mapping().storedMapping();
    stored.close();
    stored.open();
    QStringList out;
    for (const StoredMapping& m : storedMappingsOf(stored))
        out << QStringLiteral("%1 -> %2 %3 %4 %5")
                   .arg(m.planId)
                   .arg(m.reportingId)
                   .arg(m.reportingType, m.reportingName, m.regon);
    return out;
}

QStringList mappedPeriods(CheckSession& s) {
    // Closed before the parameters are set, so the new values take effect when the rows are read.
    data::Query& periods = s.dataModule().mapping().mappedPeriods();
    periods.close();
    periods.setParam(QStringLiteral("ID_JST"), s.checkContext().jst().id);
    periods.setParam(QStringLiteral("ROK"), s.checkContext().year().code());
    periods.setParam(QStringLiteral("OKRES2"), 0);
    QStringList out;
    for (int position : mappedPeriodsOf(periods)) out << QString::number(position);
    return out;
}

QStringList jstPlan(CheckSession& s) {
    QStringList out;
    for (const PlanPosition& p : s.dataModule().plan().jstPlan()) out << planLine(p);
    return out;
}

QStringList unitPlans(CheckSession& s) {
    // Loads only plan unit 2; value returns an empty vector if that unit has no plan, and the case
    // then fails on the expected list.
    const QHash<int, QVector<PlanPosition>> plans = s.dataModule().plan().loadUnitPlans({2});
    QStringList out;
    for (const PlanPosition& p : plans.value(2)) out << planLine(p);
    return out;
}

// The rows of the ticked reports' table as the comparison's reader maps them.
Read reportRows(const char* table) {
    // The table name is spliced into the SQL text, while each report id is bound as a parameter;
    // only ticked reports are read, ordered by the four key columns.
    return [table](CheckSession& s) {
        QStringList out;
        data::Connection& db = *s.dataModule().reporting();
        for (const ReportChoice& c : s.reports()) {
            if (!c.ticked) continue;
            const data::ResultSet rows =
                db.query(QStringLiteral("select * from %1 where IDSPRAW=? order by DZIAL, ROZDZIAL, PAR, PAR4")
                             .arg(QString::fromLatin1(table)),
                         {c.id});
            // Built once per result from its column list, then applied to every row of that
            // result.
            const ReportRowReader reader(rows.columns);
            for (const QVector<QVariant>& row : rows.rows) out << reportLine(reader(row));
        }
        return out;
    };
}

// The parameter selects the reporting database kind. dirs is indexed by int(kind), so the two
// kinds must convert to 0 and 1.
class TypedRows : public ::testing::TestWithParam<demo::ReportingKind> {
protected:
    static void SetUpTestSuite() {
        // Both demo trees are written once per suite, even though each parameter reads only one of
        // them.
        for (demo::ReportingKind kind : {demo::ReportingKind::Paradox, demo::ReportingKind::Firebird}) {
            dirs[int(kind)] = new QTemporaryDir;
            test::writeDemo(dirs[int(kind)]->path(), kind);
        }
    }
    static void TearDownTestSuite() {
        for (QTemporaryDir*& d : dirs) {
            delete d;
            d = nullptr;
        }
    }
    // Picks the tree of the kind the current parameter names.
    static QString windir() { return dirs[int(GetParam())]->path() + QStringLiteral("/windows"); }
    static QTemporaryDir* dirs[2];
};
QTemporaryDir* TypedRows::dirs[2] = {nullptr, nullptr};

TEST_P(TypedRows, EachStatementGivesTheRowsItsTablesHold) {
    const Case cases[] = {
        {"the JST's reports of January: incomes and expenses, the report of another type left out",
         "1001",
         CheckMethod::ByJst,
         {},
         reportChoice,
         {"10101 dochody budżetowe | Pierwotne | Otwarte | ticked | 0  | 2010-02-10",
          "10102 wydatki budżetowe | Pierwotne | Otwarte | ticked | 0  | 2010-02-10"}},
        {"February: the approved expenses report, corrected once",
         "1002",
         CheckMethod::ByJst,
         {},
         reportChoice,
         {"10201 dochody budżetowe | Pierwotne | Otwarte | ticked | 0  | 2010-03-10",
          "10202 wydatki budżetowe | Korekta 1 | Zatwierdzone | ticked | 0  | 2010-03-10"}},
        {"March: an incomes report without a header",
         "1003",
         CheckMethod::ByJst,
         {},
         reportChoice,
         {"10301 dochody budżetowe | Brak |  | ticked | 0  | 2010-04-10",
          "10302 wydatki budżetowe | Pierwotne | Otwarte | ticked | 0  | 2010-04-10"}},
        {"the units' reports of January, one block per ticked unit",
         "1001",
         CheckMethod::ByUnits,
         {1, 2},
         reportChoice,
         {"101402 dochody budżetowe | Pierwotne | Otwarte | ticked | 201 Urząd Miejski w Źródłowie | 2010-02-10",
          "101403 wydatki budżetowe | Pierwotne | Otwarte | ticked | 201 Urząd Miejski w Źródłowie | 2010-02-10",
          "101404 dochody budżetowe | Pierwotne | Otwarte | ticked | 202 Szkoła Podstawowa nr 1 im. Marii "
          "Konopnickiej | 2010-02-10",
          "101405 wydatki budżetowe | Pierwotne | Otwarte | ticked | 202 Szkoła Podstawowa nr 1 im. Marii "
          "Konopnickiej | 2010-02-10"}},
        {"February: no unit is mapped for the period, so no unit's report is listed",
         "1002",
         CheckMethod::ByUnits,
         {1, 2},
         reportChoice,
         {}},
        {"the unit mapping of January: the mapped plan units with their reporting units, two kept ticked",
         "1001",
         CheckMethod::ByUnits,
         {1, 2},
         mappedUnits,
         {"1 Urząd Miejski w Źródłowie | Urząd Miejski w Źródłowie | ticked",
          "2 Szkoła Podstawowa nr 1 im. Marii Konopnickiej | Szkoła Podstawowa nr 1 im. Marii Konopnickiej | ticked",
          "3 Szkoła Podstawowa nr 2 im. Jana Pawła II | SP nr 2 im. Jana Pawła II w Źródłowie | unticked",
          "4 Szkoła Podstawowa nr 3 | Szkoła Podstawowa nr 3 | unticked",
          "7 Przedszkole Miejskie nr 1 „Słoneczko” | Przedszkole Miejskie nr 1 „Słoneczko” | unticked",
          "10 Miejski Ośrodek Pomocy Społecznej | Miejski Ośrodek Pomocy Społecznej | unticked"}},
        {"the mapping of January: every plan unit in ID_JBPlan order, the stored ones mapped, two kept ticked",
         "1001",
         CheckMethod::ByUnits,
         {1, 2},
         mappingRows,
         {"1 U001 U Urząd Miejski w Źródłowie 670223468 | 201 U Urząd Miejski w Źródłowie | mapped ticked",
          "2 S002 S Szkoła Podstawowa nr 1 im. Marii Konopnickiej 670224011 | 202 S Szkoła Podstawowa nr 1 im. "
          "Marii Konopnickiej | mapped ticked",
          "3 S003 S Szkoła Podstawowa nr 2 im. Jana Pawła II 670224028 | 203 S SP nr 2 im. Jana Pawła II w "
          "Źródłowie | mapped",
          "4 S004 S Szkoła Podstawowa nr 3 670224034 | 204 S Szkoła Podstawowa nr 3 | mapped",
          "5 S005 S Gimnazjum Publiczne im. Tadeusza Kościuszki 670224040 | none   | unmapped",
          "6 S006 S Zespół Szkół Ogólnokształcących 670224057 | none   | unmapped",
          "7 P007 P Przedszkole Miejskie nr 1 „Słoneczko” 670225010 | 206 P Przedszkole Miejskie nr 1 „Słoneczko” | "
          "mapped",
          "8 P008 P Przedszkole Miejskie nr 2 670225027 | none   | unmapped",
          "9 P009 P Przedszkole Miejskie nr 3 z Oddziałami Integracyjnymi 670225033 | none   | unmapped",
          "10 O010 O Miejski Ośrodek Pomocy Społecznej 670226012 | 207 O Miejski Ośrodek Pomocy Społecznej | mapped",
          "11 O011 O Dom Pomocy Społecznej „Złota Jesień” 670226029 | none   | unmapped",
          "12 O012 O Środowiskowy Dom Samopomocy 670226035 | none   | unmapped",
          "13 K013 K Miejski Ośrodek Kultury 670227013 | none   | unmapped",
          "14 K014 K Biblioteka Publiczna Gminy Źródłowo 670227020 | none   | unmapped",
          "15 K015 K Muzeum Regionalne im. Józefa Łęgowskiego 670227036 | none   | unmapped",
          "16 U016 U Straż Miejska w Źródłowie 670223475 | none   | unmapped"}},
        {"the reporting units of January (JBOBS), in the statement's order",
         "1001",
         CheckMethod::ByUnits,
         {},
         reportingUnits,
         {"201 U Urząd Miejski w Źródłowie 670223468", "202 S Szkoła Podstawowa nr 1 im. Marii Konopnickiej 670224011",
          "203 S SP nr 2 im. Jana Pawła II w Źródłowie 670224028", "204 S Szkoła Podstawowa nr 3 670299999",
          "205 S Gimnazjum nr 1 670288888", "206 P Przedszkole Miejskie nr 1 „Słoneczko” 670225010",
          "207 O Miejski Ośrodek Pomocy Społecznej 670226012", "208 K Miejski Ośrodek Kultury 670227013",
          "209 K Biblioteka Publiczna Gminy Źródłowo 670227020"}},
        {"the stored mapping of January (WERTALMAP), the withdrawn row with 0",
         "1001",
         CheckMethod::ByUnits,
         {},
         storedMapping,
         {"1 -> 201 U Urząd Miejski w Źródłowie 670223468",
          "2 -> 202 S Szkoła Podstawowa nr 1 im. Marii Konopnickiej 670224011",
          "3 -> 203 S SP nr 2 im. Jana Pawła II w Źródłowie 670224028", "4 -> 204 S Szkoła Podstawowa nr 3 670224034",
          "7 -> 206 P Przedszkole Miejskie nr 1 „Słoneczko” 670225010",
          "10 -> 207 O Miejski Ośrodek Pomocy Społecznej 670226012", "16 -> 0   670223475"}},
        {"the periods of 2010 with a stored mapping, as positions in calendar order",
         "1001",
         CheckMethod::ByUnits,
         {},
         mappedPeriods,
         {"1"}},
        {"the JST's plan in force in January: base plan and the January correction, summed by key and flow",
         "1001",
         CheckMethod::ByJst,
         {},
         jstPlan,
         {"D 700 70005 075 0 350000",  "D 756 75615 031 0 4500000",  "D 756 75616 031 0 1200000",
          "D 756 75621 001 0 6800000", "D 758 75801 292 0 9300000",  "D 801 80101 083 0 80000",
          "D 801 80104 083 0 147000",  "D 852 85219 203 0 495000",   "W 600 60016 605 0 1750000",
          "W 750 75023 401 0 2100000", "W 750 75023 411 0 380000",   "W 750 75023 430 0 150000",
          "W 754 75416 401 0 310000",  "W 754 75416 430 0 12500",    "W 801 80101 401 0 5512345.67",
          "W 801 80101 411 0 910005",  "W 801 80101 426 0 330000",   "W 801 80104 401 0 1680000",
          "W 801 80104 444 0 29400",   "W 852 85214 311 0 783016.5", "W 852 85219 401 0 1830000",
          "W 900 90015 426 0 420000",  "W 921 92109 248 0 2220000"}},
        {"a plan unit's plan in force in January, with its unit",
         "1001",
         CheckMethod::ByUnits,
         {2},
         unitPlans,
         {"2 D 801 80101 083 0 14000", "2 W 801 80101 401 0 1012345.67", "2 W 801 80101 411 0 166000.5",
          "2 W 801 80101 426 0 63000"}},
        {"the JST's incomes report's rows, a blank key and a four-character PAR kept as stored",
         "1001",
         CheckMethod::ByJst,
         {},
         reportRows("D2"),
         {"10101     77", "10101 756 75615 031 0 4500000", "10101 756 75615 0910 0 1234.56",
          "10101 756 75616 031 0 1250000", "10101 756 75618 041 0 85000", "10101 756 75621 001 0 6800000.3",
          "10101 758 75801 292 0 9300000", "10101 801 80101 083 0 80000", "10101 801 80104 083 0 147000",
          "10101 852 85219 203 0 150000"}},
        {"a unit's expenses report's rows",
         "1001",
         CheckMethod::ByUnits,
         {2},
         reportRows("JBW2"),
         {"101405 750 75095 430 0 1500", "101405 801 80101 401 0 1012445.67", "101405 801 80101 411 0 166000.5",
          "101405 801 80101 426 0 63000"}},
    };
    // A fresh session per case, so no choice from one case carries over to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingUserInterface ui;
        CheckSession::Startup started{};
        auto session = test::startSession(windir(), ui, &started);
        ASSERT_EQ(started, CheckSession::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
        session->chooseYear(QStringLiteral("10"));
        session->choosePeriod(QString::fromLatin1(c.periodKey));
        // Toggles each type the session lists once before the method is chosen.
        for (const QString& type : session->unitTypes()) session->toggleUnitType(type);
        session->chooseMethod(c.method);
        // The same branching as in the session test: keepOnlyUnits must come before
        // listUnitReports.
        if (c.method == CheckMethod::ByJst) {
            session->listReports();
        } else {
            session->keepOnlyUnits(c.units);
            session->listUnitReports();
        }
        // The whole list is compared in order, so an extra, missing or reordered row fails the
        // case.
        EXPECT_EQ(c.read(*session), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(BothReportingDatabases, TypedRows,
                         ::testing::Values(demo::ReportingKind::Paradox, demo::ReportingKind::Firebird),
                         [](const auto& info) {
                             // Names each instantiation after its database kind, so a failure
                             // shows which reporting database produced it.
                             return info.param == demo::ReportingKind::Paradox ? std::string("Paradox")
                                                                               : std::string("Firebird");
                         });

}  // namespace
