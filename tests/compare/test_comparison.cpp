// Plan in force, the JST and per-unit comparisons, classes and the check summary, on a demo
// installation extended with a year 2011 whose rows each test case controls.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>

#include "compare/ComparisonRows.h"
#include "data/FirebirdConnection.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;

namespace {

// Wraps a decimal literal as a QVariant holding a Decimal, for binding as a query parameter. The
// literal must parse, because the result of Decimal::parse is dereferenced without a check.
QVariant amount(const char* s) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(s))); }

// Year 2011 in both databases: a base resolution, corrections around the end of January,
// test units of type "T", JST reports and unit reports of period "A".
void addYear2011(const QString& dir) {
    // Opens the plan database file directly and runs a single script on it.
    FirebirdSettings ps;
    ps.database = dir + QStringLiteral("/orvel/ORVEL.FDB");
    FirebirdConnection plan(ps);
    // Worked January sum for key 010/01010/201/0 D: the base plans give 1.10 + 2.20 + 3.30 = 6.60.
    // Correction 101 (31 January, adopted) adds 0.01 + 0.02, which gives 6.63. Unit 302's plan
    // under 101 has status 1, so its 4000.00 is left out. Correction 102 (1 February) adds 1000.00
    // only when the period ends in March or later.
    plan.executeScript(QStringLiteral(
        "INSERT INTO PB_S_JB_TYPY VALUES ('T', 'Jednostki testowe');\n"
        "INSERT INTO PB_S_JB VALUES (301, 'T301', 'T', 'Test 1', 'Jednostka testowa 1', '111111111', "
        "'14','12','01','1');\n"
        "INSERT INTO PB_S_JB VALUES (302, 'T302', 'T', 'Test 2', 'Jednostka testowa 2', '222222222', "
        "'14','12','01','1');\n"
        "INSERT INTO PB_S_JB VALUES (303, 'T303', 'T', 'Test 3', 'Jednostka testowa 3', '333333333', "
        "'14','12','01','1');\n"
        // base, a correction on the last day of January, one a day later, one not adopted, one of another year
        "INSERT INTO PB_UCHWALY VALUES (100, '2011', 9, 'PB', 8, '2010-12-01', '2010-12-20', '2010-12-20', 'Budżet "
        "2011');\n"
        "INSERT INTO PB_UCHWALY VALUES (101, '2011', 9, 'KP', 2, '2011-01-20', '2011-01-31', '2011-01-31', 'Zmiana "
        "1');\n"
        "INSERT INTO PB_UCHWALY VALUES (102, '2011', 9, 'KP', 3, '2011-01-25', '2011-02-01', '2011-02-01', 'Zmiana "
        "2');\n"
        "INSERT INTO PB_UCHWALY VALUES (103, '2011', 1, 'KP', 3, '2011-01-05', NULL, '2011-01-15', 'Projekt zmiany');\n"
        "INSERT INTO PB_UCHWALY VALUES (104, '2011', 9, 'KP', 2, '2011-01-05', '2011-01-10', '2011-01-10', 'Zmiana "
        "planu 2010');\n"
        // plans: IDSPRAW = unit*1000 + resolution; one plan of 101 is not adopted, one of 104 is of 2010
        "INSERT INTO PB_BUDZET_J VALUES (301100, 301, 100, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (302100, 302, 100, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (303100, 303, 100, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (301101, 301, 101, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (302101, 302, 101, 1, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (303101, 303, 101, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (301102, 301, 102, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (301103, 301, 103, 1, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (301104, 301, 104, 9, '2010');\n"
        // key 010/01010/201/0 D in three units and two corrections: 1.10 + 2.20 + 3.30 + 0.01 + 0.02
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900001, 301100, '010', '01010', '201', '0', 'D', 1.10);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900002, 302100, '010', '01010', '201', '0', 'D', 2.20);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900003, 303100, '010', '01010', '201', '0', 'D', 3.30);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900004, 301101, '010', '01010', '201', '0', 'D', 0.01);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900005, 303101, '010', '01010', '201', '0', 'D', 0.02);\n"
        // the same key as an expense
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900006, 301100, '010', '01010', '201', '0', 'W', 50.00);\n"
        // excluded: dated a day late, not adopted resolution, plan not adopted, plan of another year
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900007, 301102, '010', '01010', '201', '0', 'D', 1000.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900008, 301103, '010', '01010', '201', '0', 'D', 2000.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900009, 302101, '010', '01010', '201', '0', 'D', 4000.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900010, 301104, '010', '01010', '201', '0', 'D', 8000.00);\n"
        // a plan-only income and an expense that the reports have too
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900011, 302100, '020', '02001', '083', '0', 'D', 500.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (900012, 303100, '030', '03001', '401', '0', 'W', 700.00);\n"
        // per-unit plans of the demo's units 3, 5 and 7 in 2011
        "INSERT INTO PB_BUDZET_J VALUES (3100, 3, 100, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (5100, 5, 100, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (7100, 7, 100, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (910001, 3100, '801', '80101', '401', '0', 'W', 100.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (910002, 7100, '801', '80101', '401', '0', 'W', 30.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (910003, 7100, '801', '80104', '444', '0', 'W', 7.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (910004, 3100, '801', '80101', '083', '0', 'D', 9.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (910005, 5100, '801', '80101', '401', '0', 'W', 55.00);\n"
        // a unit type with no units; a unit of type "C" with plans under corrections only; the base
        // resolution of 2012 with plans of units 301 and 304
        "INSERT INTO PB_S_JB_TYPY VALUES ('X', 'Typ bez jednostek');\n"
        "INSERT INTO PB_S_JB_TYPY VALUES ('C', 'Jednostki tylko ze zmianami');\n"
        "INSERT INTO PB_S_JB VALUES (304, 'C304', 'C', 'Zmiany', 'Jednostka ze zmianami planu', '444444444', "
        "'14','12','01','1');\n"
        "INSERT INTO PB_UCHWALY VALUES (105, '2012', 9, 'PB', 8, '2011-01-03', '2011-01-04', '2011-01-04', 'Budżet "
        "2012');\n"
        "INSERT INTO PB_BUDZET_J VALUES (304101, 304, 101, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (304102, 304, 102, 9, '2011');\n"
        "INSERT INTO PB_BUDZET_J VALUES (301105, 301, 105, 9, '2012');\n"
        "INSERT INTO PB_BUDZET_J VALUES (304105, 304, 105, 9, '2012');\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (920001, 304101, '010', '01010', '201', '0', 'D', 0.40);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (920002, 304102, '600', '60016', '430', '0', 'W', 12.50);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (920003, 301105, '010', '01010', '201', '0', 'D', 90000.00);\n"
        "INSERT INTO PB_BUDZET_J_POZ VALUES (920004, 304105, '600', '60016', '430', '0', 'W', 80000.00);\n"));
}

// Writes into the reporting database: the two periods of 2011, JST report headers, their position
// rows, two reporting units, their reports and rows, and the map from plan units to reporting
// units.
void addReports2011(Connection& db) {
    // The statements' results are not needed, so the wrapper discards them.
    const auto exec = [&](const QString& sql, const QVector<QVariant>& p) { db.execute(sql, p); };
    const QDate start(2011, 1, 1), end(2011, 1, 31);
    // Period code '1101' ends on 31 January and '1104' ends on 31 March. These are the opZam codes
    // that start() chooses, and their ends are the cut-off dates for plan corrections.
    exec(QStringLiteral("INSERT INTO OKRESD (ROK, OKRES, OKRES2, OPZAM, OPOTW, DPOCZ, DKON) VALUES ('11', '1', -200, "
                        "'1101', '1101', ?, ?)"),
         {start, end});
    exec(QStringLiteral("INSERT INTO OKRESD (ROK, OKRES, OKRES2, OPZAM, OPOTW, DPOCZ, DKON) VALUES ('11', '1', 0, "
                        "'1104', '1104', ?, ?)"),
         {start, QDate(2011, 3, 31)});
    const QString sprawakt = QStringLiteral(
        "INSERT INTO SPRAWAKT (IDSPRAW, ID_JST, ROK, OKRES, OKRES2, TYPSPR, PODTYP, WERSJA, DAT_SKW, PRZEKAZ, OBOW, "
        "PRZEKPUSTE) "
        "VALUES (?, 1, '11', 'A', 0, ?, 0, 0, ?, 'N', 'T', 'N')");
    // Report 30004 is a second income report (type D), so it can collide with 30001 on the same
    // key.
    for (const auto& [id, typ] :
         std::initializer_list<std::pair<int, const char*>>{{30001, "D"}, {30002, "W"}, {30003, "Z"}, {30004, "D"}})
        exec(sprawakt, {id, QString::fromLatin1(typ), QDate(2011, 2, 10)});
    for (int id : {30001, 30002, 30003})  // 30004 has no header: never initialised
        exec(QStringLiteral(
                 "INSERT INTO SPRAWOZD (IDSPRAW, ROK, ID_JST, OKRES, OKRES2, WERSJA) VALUES (?, '11', 1, 'A', 0, 0)"),
             {id});
    // %1 is replaced by the row table's name (D2 or W2); all other values are bound parameters.
    const QString d2 = QStringLiteral(
        "INSERT INTO %1 (IDSPRAW, ID_JST, REGON, WK, PK, GK, GT, PT, ROK, KWARTAL, DAT_SKW, DZIAL, ROZDZIAL, STATUS, "
        "PAR, PAR4, R1) "
        "VALUES (?, 1, '670223451', '14', '12', '01', '1', '1', '11', 'A', ?, ?, ?, '0', ?, ?, ?)");
    struct Row {
        const char* table;
        int id;
        const char *dzial, *rozdzial, *par, *par4, *r1;
    };
    // 6.63 equals the January plan sum worked out in addYear2011, so that key compares equal.
    const Row rows[] = {
        {"D2", 30001, "010", "01010", "201", "0", "6.63"},    // equal to the plan's sum
        {"D2", 30001, "040", "04001", "097", "0", "12.00"},   // report only
        {"D2", 30001, "", "", "", "", "5.00"},                // no section: dropped
        {"D2", 30001, "050", "05001", "0970", "0", "1.00"},   // four-character PAR
        {"D2", 30004, "040", "04001", "097", "0", "13.00"},   // same key in the second report: read last, wins
        {"D2", 30003, "060", "06001", "201", "0", "9.00"},    // a report of another type: read, but enables no flow
        {"W2", 30002, "030", "03001", "401", "0", "650.00"},  // different
    };
    for (const Row& r : rows)
        exec(d2.arg(QLatin1String(r.table)),
             {r.id, QDate(2011, 2, 10), QString::fromLatin1(r.dzial), QString::fromLatin1(r.rozdzial),
              QString::fromLatin1(r.par), QString::fromLatin1(r.par4), amount(r.r1)});

    // Reporting units 12 and 1; plan units 3 and 7 map to 12, plan unit 5 to 1.
    for (const auto& [id, name] :
         std::initializer_list<std::pair<int, const char*>>{{12, "Jednostka Dwanaście"}, {1, "Jednostka Jeden"}})
        exec(QStringLiteral(
                 "INSERT INTO JBOBS (ROK, OKRES, ID_JB, TYP_JB, NAZWA, WK, PK, GK, GT, REGON, ID_JST, IDWYK, PT) "
                 "VALUES ('11', 'A', ?, 'S', ?, '14', '12', '01', '1', '', 1, '01', '1')"),
             {id, QString::fromUtf8(name)});
    // Each of the four unit reports gets both a JBSPRAWAKT row and a JBSPRAWOZD header, so all of
    // them count as initialised.
    const QString jbakt = QStringLiteral(
        "INSERT INTO JBSPRAWAKT (IDSPRAW, ID_JST, ID_JB, ROK, OKRES, OKRES2, TYPSPR, PODTYP, WERSJA, DAT_SKW, PRZEKAZ, "
        "OBOW, PRZEKPUSTE) "
        "VALUES (?, 1, ?, '11', 'A', 0, ?, 0, 0, ?, 'N', 'T', 'N')");
    // Reports 40001 and 40002 are the income and expense reports of unit 12; 40011 and 40012 are
    // those of unit 1. Unit 1's income report has no rows.
    for (const auto& [id, unit, typ] : std::initializer_list<std::tuple<int, int, const char*>>{
             {40001, 12, "D"}, {40002, 12, "W"}, {40011, 1, "D"}, {40012, 1, "W"}}) {
        exec(jbakt, {id, unit, QString::fromLatin1(typ), QDate(2011, 2, 11)});
        exec(QStringLiteral("INSERT INTO JBSPRAWOZD (IDSPRAW, ROK, ID_JST, ID_JB, OKRES, OKRES2, WERSJA) VALUES (?, "
                            "'11', 1, ?, 'A', 0, 0)"),
             {id, unit});
    }
    // PAR4 is fixed to '0' and REGON is left empty for every unit row.
    const QString jb = QStringLiteral(
        "INSERT INTO %1 (IDSPRAW, ID_JST, ID_JB, REGON, WK, PK, GK, GT, PT, ROK, KWARTAL, DAT_SKW, DZIAL, ROZDZIAL, "
        "STATUS, PAR, PAR4, R1) "
        "VALUES (?, 1, ?, '', '14', '12', '01', '1', '1', '11', 'A', ?, ?, ?, '0', ?, '0', ?)");
    struct UnitRow {
        const char* table;
        int id, unit;
        const char *dzial, *rozdzial, *par, *r1;
    };
    // The 130.00 equals plan unit 3's 100.00 plus unit 7's 30.00. So the row compares equal when
    // both units are ticked and not equal (30 against 130) when only unit 7 is.
    const UnitRow unitRows[] = {
        {"JBW2", 40002, 12, "801", "80101", "401", "130.00"},  // plan units 3 and 7 together
        {"JBW2", 40002, 12, "801", "80104", "444", "7.00"},   {"JBD2", 40001, 12, "801", "80101", "083", "9.00"},
        {"JBW2", 40012, 1, "801", "80101", "401", "55.00"},  // the same key under unit 1
        {"JBW2", 40012, 1, "750", "75023", "401", "3.00"},   // report only
    };
    for (const UnitRow& r : unitRows)
        exec(jb.arg(QLatin1String(r.table)),
             {r.id, r.unit, QDate(2011, 2, 11), QString::fromLatin1(r.dzial), QString::fromLatin1(r.rozdzial),
              QString::fromLatin1(r.par), amount(r.r1)});
    // Each map row links a plan unit (ID_JBplan) to a reporting unit (ID_JBjb) for year '11',
    // period 'A'.
    const QString map = QStringLiteral(
        "INSERT INTO WERTALMAP (ID_JST, ROK, OKRES, OKRES2, ID_JBplan, NAZWAplan, KOD_JBPlan, TYP_JBPlan, ID_JBjb, "
        "TYP_JBjb, NAZWA_jb, REGON) "
        "VALUES (1, '11', 'A', 0, ?, ?, '', 'S', ?, 'S', ?, '')");
    exec(map, {3, QStringLiteral("SP 2"), 12, QStringLiteral("Jednostka Dwanaście")});
    exec(map, {5, QStringLiteral("Gimnazjum"), 1, QStringLiteral("Jednostka Jeden")});
    exec(map, {7, QStringLiteral("Przedszkole 1"), 12, QStringLiteral("Jednostka Dwanaście")});
}

// A report's name as its report type gives it (S_TYPSPR.NazwaS), for a report the list does
// not offer.
QString reportTypeName(CheckData& dm, int idSpraw) {
    // Two lookups: first the report's TYPSPR, then that type's NazwaS. Either lookup finding no
    // row gives an empty string, and the name is trimmed of surrounding whitespace.
    const auto type = dm.reporting()->query(QStringLiteral("select TYPSPR from SPRAWAKT where IDSPRAW=?"), {idSpraw});
    if (type.rows.isEmpty()) return {};
    const auto name = dm.reporting()->query(QStringLiteral("select NazwaS from S_TYPSPR where TYPSPR=?"),
                                            {type.rows.first().first()});
    return name.rows.isEmpty() ? QString() : name.rows.first().first().toString().trimmed();
}

// Runs each comparison test once per reporting kind (Paradox or Firebird tables). Each kind has
// its own installation, built once for the suite.
class Comparison : public ::testing::TestWithParam<demo::ReportingKind> {
protected:
    static void SetUpTestSuite() {
        // The order matters. The demo is written first, then the plan rows are added to its files.
        // A data module is then started over the installation only to reach the reporting
        // connection that addReports2011 writes through; it is destroyed at the end of each
        // iteration.
        for (auto kind : {demo::ReportingKind::Paradox, demo::ReportingKind::Firebird}) {
            auto* dir = new QTemporaryDir;
            test::writeDemo(dir->path(), kind);
            addYear2011(dir->path());
            test::RecordingUserInterface ui;
            auto dm = test::startDataModule(dir->path() + QStringLiteral("/windows"), ui);
            addReports2011(*dm->reporting());
            // dirs holds two entries indexed by int(kind), so the two kinds must convert to 0 and
            // 1.
            dirs[int(kind)] = dir;
        }
    }
    static void TearDownTestSuite() {
        // The comma operator deletes each directory and then nulls its pointer.
        for (auto*& d : dirs) delete d, d = nullptr;
    }

    // A session on year 2011, period "A" (or another code), unit types of the test units.
    std::unique_ptr<CheckSession> start(const char* opZam = "1101", bool markTestUnits = true) {
        // Each call starts a fresh session on the installation of the current parameter's kind,
        // recording messages in the fixture's ui.
        auto session = test::startSession(dirs[int(GetParam())]->path() + QStringLiteral("/windows"), ui);
        CheckData* dm = &session->dataModule();
        // The year is not chosen here: the session opens on the latest year, and the added 2011
        // data makes that "11".
        EXPECT_EQ(dm->context().year().code(), QStringLiteral("11")) << "the latest year";
        session->choosePeriod(QString::fromLatin1(opZam));
        data::Query& types = dm->plan().unitTypes();
        // Scans the unit-types query row by row and toggles each row whose TYP_JB is "T".
        if (markTestUnits)
            for (int row = 0; row < types.rowCount(); ++row)
                if (types.valueAt(row, types.fieldIndex(QStringLiteral("TYP_JB"))).toString() == QLatin1String("T"))
                    session->toggleUnitTypeAt(row);
        return session;
    }

    // One line per position of the JST plan in force: flow letter, dział, rozdział, PAR and
    // amount. A missing amount prints as a default Decimal. Decimal::toString drops trailing
    // zeros, as in "6.6" and "500".
    static QStringList planRows(CheckData& dm) {
        QStringList out;
        for (const PlanPosition& p : dm.plan().jstPlan())
            out << QStringList{p.flow == Flow::Income ? QStringLiteral("D") : QStringLiteral("W"), p.key.dzial,
                               p.key.rozdzial, p.key.par, p.amount.value_or(Decimal()).toString()}
                       .join(QLatin1Char(' '));
        return out;
    }

    // Rows of a comparison table, all of them (filters off), as "key plan value isPlan isJST".
    static QStringList tableRows(const ComparisonTable& t, bool perUnit) {
        // In per-unit tables each line starts with "id:name", using -1 when a row has no unit id.
        // A missing plan or value prints "-". trimmed() removes the leading space that the empty
        // first field leaves in JST lines.
        QStringList out;
        for (const ComparisonRow& r : t.shown().toVector())
            out << QStringList{perUnit ? QString::number(r.unitId.value_or(-1)) + QLatin1Char(':') + r.unitName
                                       : QString(),
                               r.key.dzial,
                               r.key.rozdzial,
                               r.key.par,
                               r.plan ? r.plan->toString() : QStringLiteral("-"),
                               r.value ? r.value->toString() : QStringLiteral("-"),
                               classCaption(r.cls)}
                       .join(QLatin1Char(' '))
                       .trimmed();
        return out;
    }

    // Ticks exactly the given reports; one the list does not offer (another type) is added ticked.
    static void tickReports(CheckData& dm, std::initializer_list<int> ids) {
        // A temporary session on dm fills the JST report list; that list is then ticked by
        // membership in ids.
        CheckSession(dm).listReports();
        ReportChoiceList list = dm.reportChoice(CheckMethod::ByJst);
        QList<int> listed;
        for (ReportChoice& r : list) {
            listed << r.id;
            r.ticked = std::find(ids.begin(), ids.end(), r.id) != ids.end();
        }
        // An id the list does not offer is appended, named by its report type.
        for (int id : ids) {
            if (listed.contains(id)) continue;
            ReportChoice added;
            added.id = id;
            added.name = reportTypeName(dm, id);
            list << added;
        }
        // Writes the edited list back; nothing takes effect until this call.
        dm.setReportChoice(CheckMethod::ByJst, list);
    }

    // Each test instance has its own ui, while the installations are static and shared.
    test::RecordingUserInterface ui;
    static QTemporaryDir* dirs[2];
};
QTemporaryDir* Comparison::dirs[2] = {nullptr, nullptr};

// In January the 1000.00 of correction 102, dated 1 February, is past the cut-off, so the sum is
// 6.63. Plans of status 1, of a resolution not adopted or of year 2010 never count.
TEST_P(Comparison, PlanInForceSumsBaseAndAdoptedCorrectionsUpToThePeriodEnd) {
    auto session = start();
    CheckData* dm = &session->dataModule();
    session->chooseMethod(CheckSession::Method::ByJst);
    EXPECT_EQ(planRows(*dm), (QStringList{"D 010 01010 201 6.63", "D 020 02001 083 500", "W 010 01010 201 50",
                                          "W 030 03001 401 700"}));
    EXPECT_TRUE(dm->plan().resolutionFound());
    // Correction 104 counts as in force even though its only plan is of 2010, so it adds nothing
    // to the sums.
    EXPECT_EQ(dm->plan().resolutionsInForce().size(), 3)
        << "base, the correction of 10 January and the one of 31 January";

    // The first quarter ends on 31 March: the correction of 1 February counts too.
    auto q = start("1104");
    // For the quarter the sum is 6.63 + 1000.00 = 1006.63.
    q->chooseMethod(CheckSession::Method::ByJst);
    EXPECT_EQ(planRows(q->dataModule()).first(), QStringLiteral("D 010 01010 201 1006.63"));
}

// The plan in force as the statement that lists every chosen unit's id gives it: the reference
// for the statement that chooses the units by their types itself.
QStringList planRowsThroughUnitList(Connection& plan, const QStringList& types, const QString& fullYear,
                                    const QDate& periodEnd) {
    // The base resolution is the earliest PB resolution with PODTYP 8 of that year, ordered by
    // DATA_U. Id 0 is used when there is none.
    const ResultSet base = plan.query(
        QStringLiteral("select ID_UCHWALY from PB_UCHWALY where ROKB=? and TYPSPR='PB' and PODTYP=8 order by DATA_U"),
        {fullYear});
    const QVariant baseId = base.rows.isEmpty() ? QVariant(0) : base.rows.first().first();
    // Unit ids are quoted as text inside the IN list.
    QStringList ids;
    for (const QString& type : types)
        for (const auto& row : plan.query(QStringLiteral("select ID_JB from PB_S_JB where TYP_JB=?"), {type}).rows)
            ids << QLatin1Char('\'') + row.first().toString() + QLatin1Char('\'');
    // Takes plans of status 9 under the base resolution, plus plans of status 9 of the year under
    // KP resolutions other than the base that are dated on or before the period end. Sums are
    // grouped per key and flow and ordered by flow first, so D lines come before W lines. An empty
    // id list becomes '-1', which keeps IN() valid and matches no unit.
    const QString sql =
        QStringLiteral(
            "SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ "
            "FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY "
            "WHERE ((poz.IDSPRAW = bj.IDSPRAW)and (bj.ID_JB in(%1) )) "
            "AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=? AND bj.STATUS=9) "
            "OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=?) AND (bj.ID_UCHWALY<>?)AND (u.DATA_U <=?))) "
            "GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW "
            "ORDER BY poz.PRZEPLYW, poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4")
            .arg(ids.isEmpty() ? QStringLiteral("'-1'") : ids.join(QLatin1Char(',')));
    QStringList out;
    // The parameters follow the order of the four ? marks: base id, year, base id again, period
    // end.
    for (const auto& r : plan.query(sql, {baseId, fullYear, baseId, periodEnd}).rows)
        out << QStringList{r[4].toString(), r[0].toString(), r[1].toString(), r[2].toString(),
                           r[5].value<Decimal>().toString()}
                   .join(QLatin1Char(' '));
    return out;
}

// For each set of types, the session's plan must equal the reference statement's result.
TEST_P(Comparison, PlanInForceReadByUnitTypeEqualsTheUnitListStatement) {
    struct Case {
        const char* name;
        const char* opZam;
        QDate periodEnd;
        QStringList types;
    };
    const Case cases[] = {
        {"test units, January", "1101", QDate(2011, 1, 31), {"T"}},
        {"test units, first quarter", "1104", QDate(2011, 3, 31), {"T"}},
        {"a type with no units beside them", "1101", QDate(2011, 1, 31), {"T", "X"}},
        {"a type with no units alone", "1101", QDate(2011, 1, 31), {"X"}},
        {"a unit with corrections only", "1104", QDate(2011, 3, 31), {"C"}},
        {"every type", "1104", QDate(2011, 3, 31), {"U", "S", "P", "O", "K", "Z", "T", "X", "C"}},
        {"no type", "1101", QDate(2011, 1, 31), {}},
    };
    for (const Case& c : cases) {
        auto session = start(c.opZam, false);
        for (const QString& type : c.types) {
            // toggleUnitType returns false for a type the session does not know, and ASSERT then
            // stops the test.
            ASSERT_TRUE(session->toggleUnitType(type)) << c.name << " " << qPrintable(type);
        }
        session->chooseMethod(CheckSession::Method::ByJst);
        CheckData& dm = session->dataModule();
        const QStringList expected =
            planRowsThroughUnitList(*dm.planDatabase(), c.types, QStringLiteral("2011"), c.periodEnd);
        EXPECT_EQ(planRows(dm), expected) << c.name;
        // Unit 304 of type C has 0.40 under correction 101 (31 January) and 12.50 under correction
        // 102 (1 February); both fall before 31 March. Its 80000.00 under the 2012 base resolution
        // is left out.
        if (c.types == QStringList{"C"}) {
            EXPECT_EQ(expected, (QStringList{"D 010 01010 201 0.4", "W 600 60016 430 12.5"}))
                << "the correction of 1 February counts by the end of March; the 2012 budget never";
        }
    }
}

// Finding the resolution does not depend on the units: it is found even when no plan row is read.
TEST_P(Comparison, NoUnitTypeTickedGivesNoPlanRow) {
    auto session = start("1101", false);
    CheckData* dm = &session->dataModule();
    session->chooseMethod(CheckSession::Method::ByJst);
    EXPECT_TRUE(planRows(*dm).isEmpty());
    EXPECT_TRUE(dm->context().markedUnitTypes().isEmpty());
    EXPECT_TRUE(dm->plan().resolutionFound());
}

// The period code "X" with number 0 keeps the current period's key. The test expects the
// resolution not to be found and no correction to count, so only base plans remain: 1.10 + 2.20 +
// 3.30 = 6.60, printed as "6.6".
TEST_P(Comparison, ImpossiblePeriodTakesTheZeroDateAsCutOff) {
    auto session = start();
    CheckData* dm = &session->dataModule();
    CheckContext impossible = dm->context();
    impossible.setPeriod({QStringLiteral("X"), 0, dm->context().period().key});
    dm->setContext(impossible);
    session->chooseMethod(CheckSession::Method::ByJst);
    EXPECT_FALSE(dm->plan().resolutionFound());
    EXPECT_EQ(planRows(*dm),
              (QStringList{"D 010 01010 201 6.6", "D 020 02001 083 500", "W 010 01010 201 50", "W 030 03001 401 700"}))
        << "only the base resolution's plans";
}

TEST_P(Comparison, JstComparisonCases) {
    struct Case {
        const char* name;
        std::initializer_list<int> ticked;
        QStringList incomes, expenses, lines;
    };
    // Appended to the report line of a ticked report that has no SPRAWOZD header, as 30004 does.
    const QString missing = QStringLiteral("-brak zainicjalizowanego sprawozdania.");
    // The cases cover: both reports (the row with an empty section is absent); expenses only (the
    // income table stays empty); a type-Z report (its row shows with no plan beside it); and 30001
    // with 30004 (30004's 13 replaces 30001's 12 on key 040/04001/097).
    const Case cases[] = {
        {"both reports",
         {30001, 30002},
         {"010 01010 201 6.63 6.63 Zgodne", "020 02001 083 500 - Brak pozycji Olmara",
          "040 04001 097 - 12 Brak pozycji Orvel", "050 05001 0970 - 1 Brak pozycji Orvel"},
         {"010 01010 201 50 - Brak pozycji Olmara", "030 03001 401 700 650 Niezgodne"},
         {"dochody budżetowe", "wydatki budżetowe"}},
        {"only the expenses report: no income plan, report rows still read",
         {30002},
         {},
         {"010 01010 201 50 - Brak pozycji Olmara", "030 03001 401 700 650 Niezgodne"},
         {"wydatki budżetowe"}},
        {"a report of another name enables no flow",
         {30003},
         {"060 06001 201 - 9 Brak pozycji Orvel"},
         {},
         {"zobowiązania według tytułów dłużnych"}},
        {"the same key in two reports: the last read wins",
         {30001, 30004},
         {"010 01010 201 6.63 6.63 Zgodne", "020 02001 083 500 - Brak pozycji Olmara",
          "040 04001 097 - 13 Brak pozycji Orvel", "050 05001 0970 - 1 Brak pozycji Orvel"},
         {},
         {"dochody budżetowe", QStringLiteral("dochody budżetowe") + missing}},
    };
    for (const Case& c : cases) {
        auto session = start();
        CheckData* dm = &session->dataModule();
        session->chooseMethod(CheckSession::Method::ByJst);
        tickReports(*dm, c.ticked);
        session->compare();
        EXPECT_EQ(tableRows(dm->comparison().table(false, Flow::Income), false), c.incomes) << c.name;
        EXPECT_EQ(tableRows(dm->comparison().table(false, Flow::Expense), false), c.expenses) << c.name;
        EXPECT_EQ(dm->comparison().comparedReportLines(), c.lines) << c.name;
        // Every case ticks at least one report, so each comparison reports that it compared
        // something.
        EXPECT_TRUE(dm->comparison().reportsCompared()) << c.name;
    }
}

// Worked numbers for unit 12's expense key 801/80101/401: plan units 3 and 7 give 100 + 30 = 130,
// which matches the report's 130. With only unit 7 ticked it is 30 against 130, and the income row
// 083 loses unit 3's 9.00 plan.
TEST_P(Comparison, PerUnitComparisonCases) {
    struct Case {
        const char* name;
        std::initializer_list<int> tickedPlanUnits;
        std::initializer_list<int> untickedReports;
        QStringList incomes, expenses, lines;
    };
    const Case cases[] = {
        {"units 3 and 7 share reporting unit 12; unit 5 maps to 1",
         {3, 5, 7},
         {},
         {"1:Jednostka Jeden 801 80101 401 - - ", "12:Jednostka Dwanaście 801 80101 083 9 9 Zgodne"},
         {"1:Jednostka Jeden 750 75023 401 - 3 Brak pozycji Orvel", "1:Jednostka Jeden 801 80101 401 55 55 Zgodne",
          "12:Jednostka Dwanaście 801 80101 401 130 130 Zgodne", "12:Jednostka Dwanaście 801 80104 444 7 7 Zgodne"},
         {"Jednostka Dwanaście  dochody budżetowe", "Jednostka Dwanaście  wydatki budżetowe",
          "Jednostka Jeden  dochody budżetowe", "Jednostka Jeden  wydatki budżetowe"}},
        {"unit 3 unticked: only unit 7's plan",
         {7},
         {},
         {"12:Jednostka Dwanaście 801 80101 083 - 9 Brak pozycji Orvel"},
         {"12:Jednostka Dwanaście 801 80101 401 30 130 Niezgodne", "12:Jednostka Dwanaście 801 80104 444 7 7 Zgodne"},
         {"Jednostka Dwanaście  dochody budżetowe", "Jednostka Dwanaście  wydatki budżetowe"}},
        {"only the incomes report of unit 12 ticked",
         {3, 7},
         {40002},
         {"12:Jednostka Dwanaście 801 80101 083 9 9 Zgodne"},
         {},
         {"Jednostka Dwanaście  dochody budżetowe"}},
    };
    for (const Case& c : cases) {
        auto session = start();
        CheckData* dm = &session->dataModule();
        session->chooseMethod(CheckSession::Method::ByUnits);
        const ShownMappingRows units = dm->mapping().shown();
        // Ticks go through rowIndex(i), which maps the i-th shown row to its row in the mapping.
        for (int i = 0; i < units.size(); ++i)
            dm->mapping().setTicked(units.rowIndex(i), std::find(c.tickedPlanUnits.begin(), c.tickedPlanUnits.end(),
                                                                 units[i].planId) != c.tickedPlanUnits.end());
        // Fills the ByUnits report list from the ticked units; then every report is ticked except
        // those listed in untickedReports.
        session->listUnitReports();
        for (int row = 0; row < dm->reportChoice(CheckMethod::ByUnits).size(); ++row) {
            const int id = dm->reportChoice(CheckMethod::ByUnits)[row].id;
            dm->tickReport(
                CheckMethod::ByUnits, row,
                std::find(c.untickedReports.begin(), c.untickedReports.end(), id) == c.untickedReports.end());
        }
        session->compare();
        // Unit 1 has no income plan and no income report row: an empty incomes row is never built.
        QStringList incomes = tableRows(dm->comparison().table(true, Flow::Income), true);
        QStringList expected = c.incomes;
        // Case lines ending in "- - " stand for rows that must not exist, so they are removed from
        // the expectation.
        expected.removeIf([](const QString& s) { return s.endsWith(QLatin1String("- - ")); });
        EXPECT_EQ(incomes, expected) << c.name;
        EXPECT_EQ(tableRows(dm->comparison().table(true, Flow::Expense), true), c.expenses) << c.name;
        EXPECT_EQ(dm->comparison().comparedReportLines(), c.lines) << c.name;

        // Running again with every report unticked: the check page says nothing was ticked.
        for (int row = 0; row < dm->reportChoice(CheckMethod::ByUnits).size(); ++row)
            dm->tickReport(CheckMethod::ByUnits, row, false);
        session->compare();
        EXPECT_FALSE(dm->comparison().reportsCompared()) << c.name;
        EXPECT_TRUE(tableRows(dm->comparison().table(true, Flow::Income), true).isEmpty() &&
                    tableRows(dm->comparison().table(true, Flow::Expense), true).isEmpty())
            << c.name;
    }
}

TEST_P(Comparison, CheckSummaryLines) {
    // The resolution date is formatted in the default locale's short format, the same way the
    // summary is expected to format it.
    const QString date = QLocale().toString(QDate(2010, 12, 20), QLocale::ShortFormat);
    {
        auto session = start();
        CheckData* dm = &session->dataModule();
        session->chooseMethod(CheckSession::Method::ByJst);
        tickReports(*dm, {30001, 30004});
        session->compare();
        QStringList lines;
        // summary() returns true when the comparison had ticked reports and found a resolution.
        EXPECT_TRUE(session->summary(lines));
        EXPECT_EQ(lines.mid(0, 8), (QStringList{"PORÓWNYWANE DANE:", "Rok budżetowy: 2011", "Okres: Styczeń",
                                                "Sprawozdania w programie Olmara:", "dochody budżetowe",
                                                "dochody budżetowe-brak zainicjalizowanego sprawozdania.", " ",
                                                "Dane w programie Orvel:"}));
        EXPECT_EQ(lines.value(8), QStringLiteral("Uchwala: Plan - projekt  Data uchwaly  ") + date);
        // Eleven lines in all: the eight compared above, the resolution line and two more.
        EXPECT_EQ(lines.size(), 11);
    }
    {
        auto session = start();
        CheckData* dm = &session->dataModule();
        session->chooseMethod(CheckSession::Method::ByJst);
        tickReports(*dm, {});
        session->compare();
        QStringList lines;
        // With no report ticked, summary() returns false and the report block holds only the
        // warning between blank lines.
        EXPECT_FALSE(session->summary(lines));
        EXPECT_EQ(lines.mid(3, 4), (QStringList{"Sprawozdania w programie Olmara:", " ",
                                                " !!!BRAK ZAZNACZONYCH SPRAWOZDAŃ DO PORÓWNANIA.", " "}));
    }
    {
        auto session = start("1101");
        CheckData* dm = &session->dataModule();
        session->chooseYear(QStringLiteral(
            "09"));  // 2009 has no report rows ticked here, and period A of 2009 ends before any resolution? no:
        CheckContext noResolutions = dm->context();
        // Year "08" has no resolutions. The context is replaced directly rather than through the
        // session.
        noResolutions.setYear(BudgetYear(QStringLiteral("08")));  // a year without resolutions
        dm->setContext(noResolutions);
        session->chooseMethod(CheckSession::Method::ByJst);
        ReportChoice only;
        only.id = 30001;
        only.name = reportTypeName(*dm, only.id);
        // The choice list is set directly to report 30001, so a report is ticked and only the
        // missing resolution is left to report.
        dm->setReportChoice(CheckMethod::ByJst, {only});
        session->compare();
        QStringList lines;
        EXPECT_FALSE(session->summary(lines));
        EXPECT_EQ(lines.last(), QStringLiteral("!!!BRAK UCHWALY BUDŻETOWEJ DLA DANEGO OKRESU"));
        // The two-digit year code "08" is printed as 2008.
        EXPECT_EQ(lines[1], QStringLiteral("Rok budżetowy: 2008"));
    }
    {
        auto session = start("1104");
        session->chooseMethod(CheckSession::Method::ByUnits);
        session->listUnitReports();
        session->compare();
        QStringList lines;
        session->summary(lines);
        // Period 1104 is printed as the first quarter.
        EXPECT_EQ(lines[2], QStringLiteral("Okres: kwart. 1"));
    }
}

// The name generator gives each instance a readable suffix, Paradox or Firebird.
INSTANTIATE_TEST_SUITE_P(ReportingKinds, Comparison,
                         ::testing::Values(demo::ReportingKind::Paradox, demo::ReportingKind::Firebird),
                         [](const auto& info) {
                             return info.param == demo::ReportingKind::Paradox ? "Paradox" : "Firebird";
                         });

// The boundaries the table fixes: differences of 0.30, 0.50 and −0.50 are equal, while 1.50 and
// −0.51 are not. Any nonzero difference colours the value cell, even in an equal row. The empty
// cell is coloured only for rows that lack the plan or the report.
TEST(Classes, BoundaryValuesAndColours) {
    struct Case {
        const char* plan;
        const char* report;
        ComparisonClass cls;
        std::optional<QColor> valueCell;
        std::optional<QColor> emptyCell;
    };
    const std::optional<QColor> normal;
    const Case cases[] = {
        {"100.00", "100.00", ComparisonClass::Equal, normal, normal},
        {"100.00", "100.30", ComparisonClass::Equal, kDifferentColour, normal},
        {"100.00", "100.50", ComparisonClass::Equal, kDifferentColour, normal},
        {"100.00", "101.50", ComparisonClass::Different, kDifferentColour, normal},
        {"100.00", "99.49", ComparisonClass::Different, kDifferentColour, normal},
        {"100.00", "99.50", ComparisonClass::Equal, kDifferentColour, normal},
        {nullptr, "0", ComparisonClass::NoPlan, kNoPlanColour, kNoPlanColour},
        {"250.00", nullptr, ComparisonClass::NoReport, kNoReportColour, kNoReportColour},
    };
    for (const Case& c : cases) {
        const bool isPlan = c.plan != nullptr, isJst = c.report != nullptr;
        // The difference is report minus plan, with a missing side taken as zero; plan 250.00 with
        // no report gives −250.00.
        const Decimal diff = (isJst ? *Decimal::parse(QString::fromLatin1(c.report)) : Decimal()) -
                             (isPlan ? *Decimal::parse(QString::fromLatin1(c.plan)) : Decimal());
        EXPECT_EQ(classify(isPlan, isJst, diff), c.cls) << c.plan << " " << c.report;
        EXPECT_EQ(comparisonCellColour(false, isPlan, isJst, diff, false), c.valueCell) << c.plan << " " << c.report;
        EXPECT_EQ(comparisonCellColour(false, isPlan, isJst, diff, true), c.emptyCell) << c.plan << " " << c.report;
        // The first argument marks the cell as selected, and then no colour is expected whatever
        // the class.
        EXPECT_EQ(comparisonCellColour(true, isPlan, isJst, diff, false), normal)
            << "a selected cell keeps the selection colour";
    }
    // Ties round to the even neighbour: −0.5 gives 0, 1.5 gives 2 and −2.5 gives −2.
    EXPECT_EQ(Decimal::parse(QStringLiteral("-0.5"))->roundHalfEven(), 0);
    EXPECT_EQ(Decimal::parse(QStringLiteral("1.5"))->roundHalfEven(), 2);
    EXPECT_EQ(Decimal::parse(QStringLiteral("-2.5"))->roundHalfEven(), -2);
}

// Builds the income table in memory, with no database, from a CheckData on default Settings.
TEST(Classes, FilterHidesLongParagraphsAndFollowsTheBoxes) {
    test::RecordingUserInterface ui;
    CheckData dm(ui, Settings());
    CheckSession session(dm);
    auto& t = dm.comparison().table(false, Flow::Income);
    // inPlan and inReport follow only from whether plan or value is given, so "0" is still a
    // present report value.
    const auto row = [&](const char* par, const char* plan, const char* value) {
        ComparisonRow r;
        r.key.dzial = QStringLiteral("010");
        r.key.par = QString::fromLatin1(par);
        r.inPlan = plan != nullptr;
        r.inReport = value != nullptr;
        if (plan) r.plan = Decimal::parse(QString::fromLatin1(plan));
        if (value) r.value = Decimal::parse(QString::fromLatin1(value));
        t.insert(r);
    };
    row("201", "1", "1");       // equal
    row("202", "1", "5");       // different
    row("203", nullptr, "0");   // no plan
    row("204", "2", nullptr);   // no report
    row("2050", nullptr, "7");  // never shown
    // The default filter shows 4 of the 5 rows: the row with the four-character PAR "2050" stays
    // hidden.
    session.applyClassFilter();
    EXPECT_EQ(t.shownCount(), 4);
    // With all four boxes cleared, no row is shown.
    session.setShownClasses(ClassFilter{false, false, false, false});
    session.applyClassFilter();
    EXPECT_EQ(t.shownCount(), 0);
    // Only the third box set leaves only row 203, the one with a report and no plan, so the third
    // box is the no-plan class.
    session.setShownClasses(ClassFilter{false, false, true, false});
    session.applyClassFilter();
    ASSERT_EQ(t.shownCount(), 1);
    EXPECT_EQ(t.shown()[0].key.par, QStringLiteral("203"));
    // applyClassFilter(false) shows all five rows, including the four-character PAR.
    session.applyClassFilter(false);
    EXPECT_EQ(t.shownCount(), 5);
}

}  // namespace
