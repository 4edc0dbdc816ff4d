/*
 * Builds a complete demo installation in a new or empty directory: a Firebird plan database, a
 * reporting data set and the INI files that point the programs at both. writeDemoInstallation
 * checks the directory, writes the plan database (a small hand-made one, or the seeded large one),
 * picks a ReportingSink (Firebird or Paradox) and fills it, then writes WIN.INI and the two
 * program INI files. The small data set is built from fixed unit and correction tables. Report
 * amounts are computed from those same tables through planValue, so chosen rows match the plan in
 * force and others differ on purpose. Every reporting table must be created through the sink
 * before any row is inserted into it, and finish is called once at the end.
 */
#include "demo/DemoInstallation.h"
#include "demo/DemoCommon.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <functional>
#include <map>
#include <stdexcept>

#include "data/Decimal.h"
#include "data/FirebirdConnection.h"
#include "domain/BudgetTerms.h"

namespace wertal::demo {
namespace {

using data::FirebirdConnection;
using data::FirebirdSettings;

// Wraps a literal amount such as "1250000.00" in a QVariant holding a Decimal, so sinks store it
// as a numeric value. The parse result is dereferenced directly.
QVariant amount(const char* text) { return QVariant::fromValue(*Decimal::parse(QString::fromUtf8(text))); }
QVariant amount(Decimal d) { return QVariant::fromValue(d); }

// Column builders by type letter: 'C' is text of the given size, 'I' integer, 'D' date, 'N'
// amount, 'M' long text. FirebirdSink maps any letter other than C, I, D or N, 'M' included, to a
// text BLOB.
Column C(const char* n, int size) { return {QString::fromLatin1(n), 'C', size}; }
Column I(const char* n) { return {QString::fromLatin1(n), 'I', 0}; }
Column D(const char* n) { return {QString::fromLatin1(n), 'D', 0}; }
Column N(const char* n) { return {QString::fromLatin1(n), 'N', 0}; }
Column M(const char* n) { return {QString::fromLatin1(n), 'M', 0}; }

// Column list of a D2/W2-style report row in its natural order: report id, JST, the unit id for
// unit tables, the classification, then the amount columns. Incomes tables get 13 amount columns
// and expenses tables 8.
QVector<Column> reportRowColumns(bool unit, bool incomes) {
    QVector<Column> c = {I("IDSPRAW"), I("ID_JST")};
    if (unit) c << I("ID_JB");
    c << C("REGON", 14) << C("WK", 2) << C("PK", 2) << C("GK", 2) << C("GT", 1) << C("PT", 1) << C("ROK", 2)
      << C("KWARTAL", 1) << D("DAT_SKW") << C("DZIAL", 3) << C("ROZDZIAL", 5) << C("STATUS", 1) << C("PAR", 4)
      << C("PAR4", 1);
    // R1 is first in both lists, and d2 relies on this: it places its one amount directly after
    // STATUS and zero-fills the rest.
    const char* amounts[] = {"R1", "R2", "R3", "R4", "R9", "R10", "R5", "R6", "R7", "R8", "R11", "R11Z", "R11R"};
    const char* wamounts[] = {"R1", "R10", "R4", "R11", "R12", "R9", "R12U", "R12B"};
    if (incomes)
        for (const char* a : amounts) c << N(a);
    else
        for (const char* a : wamounts) c << N(a);
    return c;
}

// Report rows are keyed on the report and the classification key, so the key columns lead.
TableDef reportTable(const char* name, bool unit, bool incomes) {
    // Starts with an empty column list. The key count is 5 for JST tables and 6 for unit tables,
    // and d2 tells the two kinds apart by that number.
    TableDef t{QString::fromLatin1(name),
               QString::fromLatin1(name) + QStringLiteral(".DB"),
               QString::fromLatin1(name),
               {},
               unit ? 6 : 5,
               {}};
    const QVector<Column> all = reportRowColumns(unit, incomes);
    // Key order of a report row; the columns are re-emitted in this order so the primary key forms
    // the leading columns.
    QStringList keys = {QStringLiteral("IDSPRAW"), QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"),
                        QStringLiteral("PAR"), QStringLiteral("PAR4")};
    // For unit tables ID_JB goes second, right after IDSPRAW.
    if (unit) keys.insert(1, QStringLiteral("ID_JB"));
    // The outer loop runs over the keys, so key columns follow key order rather than their natural
    // order. For D2 this moves DZIAL, ROZDZIAL, PAR and PAR4 ahead of REGON.
    for (const QString& k : keys)
        for (const Column& c : all)
            if (c.name == k) t.columns << c;
    // The non-key columns keep their natural order. D2 ends with 29 columns, W2 with 24, JBD2 with
    // 30 and JBW2 with 25.
    for (const Column& c : all)
        if (!keys.contains(c.name)) t.columns << c;
    return t;
}

}  // namespace

// Built once on first use and returned by reference. writeReporting creates the tables in this
// order. The fifth TableDef field counts the leading columns that form the primary key, and the
// sixth lists column indexes that get a secondary index.
const QVector<TableDef>& reportingTables() {
    static const QVector<TableDef> tables = [] {
        QVector<TableDef> t;
        // Period table keyed on year, period code and offset.
        t << TableDef{QStringLiteral("OKRESD"),
                      QStringLiteral("OKRESD.DB"),
                      QStringLiteral("OKRESD"),
                      {C("ROK", 2), C("OKRES", 1), I("OKRES2"), C("OPZAM", 4), C("OPOTW", 4), D("DPOCZ"), D("DKON")},
                      3,
                      {}};
        // Keyed on ID_JST and DATA_ROZ.
        t << TableDef{QStringLiteral("S_JstWyk"),
                      QStringLiteral("S_JstWyk.DB"),
                      QStringLiteral("S_JSTWYK"),
                      {I("ID_JST"), D("DATA_ROZ"), D("DATA_ZAK"), C("WK", 2), C("PK", 2), C("GK", 2), C("GT", 1),
                       C("PT", 1), C("REGON", 14), C("TYPJST", 8), C("NAZWA", 252)},
                      2,
                      {}};
        // Key count 0, so FirebirdSink emits no PRIMARY KEY clause for this table.
        t << TableDef{
            QStringLiteral("Params"), QStringLiteral("Params.DB"), QStringLiteral("PARAMS"), {I("IdJST")}, 0, {}};
        t << TableDef{QStringLiteral("S_TYPSPR"),
                      QStringLiteral("S_TYPSPR.DB"),
                      QStringLiteral("S_TYPSPR"),
                      {C("TYPSPR", 4), C("NazwaS", 40)},
                      1,
                      {}};
        t << TableDef{QStringLiteral("SPRAWAKT"),
                      QStringLiteral("SPRAWAKT.DB"),
                      QStringLiteral("SPRAWAKT"),
                      {I("IDSPRAW"), I("ID_JST"), C("ROK", 2), C("OKRES", 1), I("OKRES2"), C("TYPSPR", 4), I("PODTYP"),
                       I("WERSJA"), D("DAT_SKW"), C("PRZEKAZ", 1), C("OBOW", 1), C("PRZEKPUSTE", 1)},
                      1,
                      {}};
        t << TableDef{
            QStringLiteral("SPRAWOZD"),
            QStringLiteral("SPRAWOZD.DB"),
            QStringLiteral("SPRAWOZD"),
            {I("IDSPRAW"), C("ROK", 2), I("ID_JST"), C("OKRES", 1), I("OKRES2"), I("WERSJA"), D("DATAZAK"), M("UWAGI")},
            2,
            {}};
        // The secondary index is on column 2, ID_JB.
        t << TableDef{QStringLiteral("JBSPRAWAKT"),
                      QStringLiteral("JBSPRAWAKT.DB"),
                      QStringLiteral("JBSPRAWAKT"),
                      {I("IDSPRAW"), I("ID_JST"), I("ID_JB"), C("ROK", 2), C("OKRES", 1), I("OKRES2"), C("TYPSPR", 4),
                       I("PODTYP"), I("WERSJA"), D("DAT_SKW"), C("PRZEKAZ", 1), C("OBOW", 1), C("PRZEKPUSTE", 1)},
                      1,
                      {2}};
        t << TableDef{
            QStringLiteral("JBSPRAWOZD"),
            QStringLiteral("JBSPRAWOZD.DB"),
            QStringLiteral("JBSPRAWOZD"),
            {I("IDSPRAW"), C("ROK", 2), I("ID_JST"), I("ID_JB"), C("OKRES", 1), I("OKRES2"), I("WERSJA"), D("DATAZAK")},
            2,
            {}};
        // Keyed on year, period and unit, so each unit has one row per period.
        t << TableDef{QStringLiteral("JBOBS"),
                      QStringLiteral("JBOBS.DB"),
                      QStringLiteral("JBOBS"),
                      {C("ROK", 2), C("OKRES", 1), I("ID_JB"), C("TYP_JB", 1), C("NAZWA", 252), C("WK", 2), C("PK", 2),
                       C("GK", 2), C("GT", 1), C("REGON", 9), I("ID_JST"), C("IDWYK", 2), C("PT", 1)},
                      3,
                      {}};
        t << reportTable("D2", false, true) << reportTable("W2", false, false) << reportTable("JBD2", true, true)
          << reportTable("JBW2", true, false);
        // Keyed on JST, year, period, offset and plan unit, so each plan unit has at most one
        // mapping per period.
        t << TableDef{QStringLiteral("WERTALMAP"),
                      QStringLiteral("WERTALMAP.DB"),
                      QStringLiteral("WERTALMAP"),
                      {I("ID_JST"), C("ROK", 2), C("OKRES", 1), I("OKRES2"), I("ID_JBplan"), C("NAZWAplan", 200),
                       C("KOD_JBPlan", 6), C("TYP_JBPlan", 2), I("ID_JBjb"), C("TYP_JBjb", 1), C("NAZWA_jb", 252),
                       C("REGON", 20)},
                      5,
                      {}};
        // USER is a reserved word in Firebird SQL, so the Firebird table is named USER_ while
        // lookups through table() still use "USER".
        t << TableDef{QStringLiteral("USER"),
                      QStringLiteral("USER.DB"),
                      QStringLiteral("USER_"),
                      {C("UserID", 20), I("Ptype"), C("Pas", 40)},
                      1,
                      {}};
        t << TableDef{QStringLiteral("RIGHTS"),
                      QStringLiteral("RIGHTS.db"),
                      QStringLiteral("RIGHTS"),
                      {C("UserID", 20), C("Opcja", 40), C("Val1", 20)},
                      2,
                      {}};
        return t;
    }();
    return tables;
}

// Linear, case-insensitive search by the reporting name, so "params" finds "Params". An unknown
// name throws std::logic_error carrying that name.
const TableDef& table(const char* name) {
    for (const TableDef& t : reportingTables())
        if (t.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return t;
    throw std::logic_error(name);
}

namespace {

// Writes the reporting tables into a Firebird database. It keeps a transaction open between calls:
// create closes it around the DDL, insert writes into it, and finish commits it.
class FirebirdSink : public ReportingSink {
public:
    // Takes ownership of the connection and opens the first transaction at once, so inserts work
    // even before any create.
    explicit FirebirdSink(std::unique_ptr<FirebirdConnection> db) : m_db(std::move(db)) { m_db->startTransaction(); }
    void create(const TableDef& t) override {
        // Pending inserts are committed before the table DDL runs, and a fresh transaction is
        // started after it.
        m_db->commit();
        QStringList cols;
        for (const Column& c : t.columns) {
            QString type;
            switch (c.type) {
                case 'C':
                    type = QStringLiteral("VARCHAR(%1)").arg(c.size);
                    break;
                case 'I':
                    type = QStringLiteral("INTEGER");
                    break;
                case 'D':
                    type = QStringLiteral("DATE");
                    break;
                case 'N':
                    type = QStringLiteral("NUMERIC(15,2)");
                    break;
                default:
                    type = QStringLiteral("BLOB SUB_TYPE TEXT");
                    break;
            }
            // cols.size() is the index of the current column, so exactly the first keyCount
            // columns are NOT NULL, as Firebird requires for primary key columns. With keyCount 3,
            // columns 0 to 2 get NOT NULL.
            const bool key = cols.size() < t.keyCount;
            cols << c.name + QLatin1Char(' ') + type + (key ? QStringLiteral(" NOT NULL") : QString());
        }
        QString ddl = QStringLiteral("CREATE TABLE %1 (%2").arg(t.firebirdName, cols.join(QStringLiteral(", ")));
        // Tables with no key columns, such as Params, get no primary key.
        if (t.keyCount > 0) {
            QStringList keys;
            for (int i = 0; i < t.keyCount; ++i) keys << t.columns[i].name;
            ddl += QStringLiteral(", PRIMARY KEY (%1)").arg(keys.join(QLatin1Char(',')));
        }
        m_db->execute(ddl + QLatin1Char(')'), {});
        // Index names follow IX_<table>_<column>, for example IX_JBSPRAWAKT_ID_JB.
        for (int col : t.secondaryIndexes)
            m_db->execute(QStringLiteral("CREATE INDEX IX_%1_%2 ON %1 (%2)").arg(t.firebirdName, t.columns[col].name),
                          {});
        m_db->startTransaction();
    }
    // The INSERT text is built once per table and cached by its Firebird name. row must supply one
    // value per column, in the table's column order.
    void insert(const TableDef& t, const QVector<QVariant>& row) override {
        QString& sql = m_insert[t.firebirdName];
        if (sql.isEmpty()) {
            QStringList names, marks;
            // The comma operator appends both the name and a placeholder for each column.
            for (const Column& c : t.columns) names << c.name, marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(t.firebirdName, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        }
        m_db->execute(sql, row);
    }
    void finish() override { m_db->commit(); }

private:
    std::unique_ptr<FirebirdConnection> m_db;
    // Cached INSERT statements, keyed on the Firebird table name.
    QHash<QString, QString> m_insert;
};

// Creates the parent directories first. QSaveFile writes to a temporary file and replaces the
// target only on commit, so a failed write leaves the old content in place. Failure to open or to
// commit throws std::runtime_error with the path.
void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1").arg(path).toStdString());
    f.write(text.toUtf8());
    if (!f.commit()) throw std::runtime_error(QStringLiteral("Nie można zapisać pliku %1").arg(path).toStdString());
}

// ---- The demo JST and its units ----

}  // namespace

const QString kJstName = QStringLiteral("Gmina Miejska Źródłowo");

// DDL of the plan database, run by executeScript in writePlanDatabase. The INSERTs below use
// positional VALUES, so their value order depends on the column order here. PARAMS and S_JSTWYK
// have no primary key.
QString planSchemaScript() {
    return QStringLiteral(
        "CREATE TABLE PARAMS (IDJST INTEGER NOT NULL);\n"
        "CREATE TABLE S_JSTWYK (ID_JST INTEGER NOT NULL, WK VARCHAR(2), PK VARCHAR(2), GK VARCHAR(2), GT VARCHAR(1), "
        "NAZWA VARCHAR(252));\n"
        "CREATE TABLE PB_UCHWALY (ID_UCHWALY INTEGER NOT NULL PRIMARY KEY, ROKB VARCHAR(4), STATUS INTEGER, TYPSPR "
        "VARCHAR(4), "
        "PODTYP INTEGER, DATAROZP DATE, DATAZATW DATE, DATA_U DATE, NAZWA VARCHAR(100));\n"
        "CREATE TABLE PB_BUDZET_J (IDSPRAW INTEGER NOT NULL PRIMARY KEY, ID_JB INTEGER NOT NULL, ID_UCHWALY INTEGER "
        "NOT NULL, "
        "STATUS INTEGER, ROK VARCHAR(4));\n"
        "CREATE TABLE PB_BUDZET_J_POZ (ID_POZ INTEGER NOT NULL PRIMARY KEY, IDSPRAW INTEGER NOT NULL, DZIAL "
        "VARCHAR(3), "
        "ROZDZIAL VARCHAR(5), PAR VARCHAR(3), PAR4 VARCHAR(1), PRZEPLYW VARCHAR(1), WARTOSC NUMERIC(15,2));\n"
        "CREATE INDEX IX_POZ_IDSPRAW ON PB_BUDZET_J_POZ (IDSPRAW);\n"
        "CREATE TABLE PB_S_JB (ID_JB INTEGER NOT NULL PRIMARY KEY, KOD_JB VARCHAR(6), TYP_JB VARCHAR(2), SKROT "
        "VARCHAR(25), "
        "NAZWA VARCHAR(200), REGON VARCHAR(9), WK VARCHAR(2), PK VARCHAR(2), GK VARCHAR(2), GT VARCHAR(1));\n"
        "CREATE TABLE PB_S_JB_TYPY (TYP_JB VARCHAR(2) NOT NULL PRIMARY KEY, NAZWA VARCHAR(40));\n");
}

namespace {

// A plan-side unit. id becomes PB_S_JB.ID_JB, and type is one of the kUnitTypes codes.
struct PlanUnit {
    int id;
    const char* type;
    const char* name;
    const char* regon;
};

// Ids run 1 to 16 in array order, and the mapping loop relies on this by indexing kPlanUnits[id -
// 1].
const PlanUnit kPlanUnits[] = {
    {1, "U", "Urząd Miejski w Źródłowie", "670223468"},
    {2, "S", "Szkoła Podstawowa nr 1 im. Marii Konopnickiej", "670224011"},
    {3, "S", "Szkoła Podstawowa nr 2 im. Jana Pawła II", "670224028"},
    {4, "S", "Szkoła Podstawowa nr 3", "670224034"},
    {5, "S", "Gimnazjum Publiczne im. Tadeusza Kościuszki", "670224040"},
    {6, "S", "Zespół Szkół Ogólnokształcących", "670224057"},
    {7, "P", "Przedszkole Miejskie nr 1 „Słoneczko”", "670225010"},
    {8, "P", "Przedszkole Miejskie nr 2", "670225027"},
    {9, "P", "Przedszkole Miejskie nr 3 z Oddziałami Integracyjnymi", "670225033"},
    {10, "O", "Miejski Ośrodek Pomocy Społecznej", "670226012"},
    {11, "O", "Dom Pomocy Społecznej „Złota Jesień”", "670226029"},
    {12, "O", "Środowiskowy Dom Samopomocy", "670226035"},
    {13, "K", "Miejski Ośrodek Kultury", "670227013"},
    {14, "K", "Biblioteka Publiczna Gminy Źródłowo", "670227020"},
    {15, "K", "Muzeum Regionalne im. Józefa Łęgowskiego", "670227036"},
    {16, "U", "Straż Miejska w Źródłowie", "670223475"},
};

struct UnitType {
    const char* code;
    const char* name;
};
// Six types, including "Z", which no plan unit here uses.
const UnitType kUnitTypes[] = {{"U", "Urzędy i straż"},     {"S", "Szkoły"},
                               {"P", "Przedszkola"},        {"O", "Jednostki pomocy społecznej"},
                               {"K", "Instytucje kultury"}, {"Z", "Zakłady budżetowe"}};

// Reporting units: some match a plan unit by REGON, some by exact name, one by neither.
struct ReportingUnit {
    int id;
    const char* type;
    const char* name;
    const char* regon;
};
// Units 201 and 202 match plan units 1 and 2 by both REGON and name. 203 matches plan unit 3 by
// REGON only, 204 matches plan unit 4 by name only, and 205 matches no plan unit.
const ReportingUnit kReportingUnits[] = {
    {201, "U", "Urząd Miejski w Źródłowie", "670223468"},
    {202, "S", "Szkoła Podstawowa nr 1 im. Marii Konopnickiej", "670224011"},
    {203, "S", "SP nr 2 im. Jana Pawła II w Źródłowie", "670224028"},
    {204, "S", "Szkoła Podstawowa nr 3", "670299999"},
    {205, "S", "Gimnazjum nr 1", "670288888"},
    {206, "P", "Przedszkole Miejskie nr 1 „Słoneczko”", "670225010"},
    {207, "O", "Miejski Ośrodek Pomocy Społecznej", "670226012"},
    {208, "K", "Miejski Ośrodek Kultury", "670227013"},
    {209, "K", "Biblioteka Publiczna Gminy Źródłowo", "670227020"},
};

// One plan position. flow is "D" for incomes and "W" for expenses, and value is decimal text with
// two places.
struct Position {
    const char* dzial;
    const char* rozdzial;
    const char* par;
    const char* par4;
    const char* flow;
    const char* value;
};

// Base plan of every unit under the year's budget.
QVector<Position> basePlan(const PlanUnit& u) {
    // Units 1 and 16 have fixed plans. Every other unit's plan is derived from its type and id,
    // and any type other than S, P or O, such as K, falls through to a single 921 line.
    const QString t = QString::fromLatin1(u.type);
    if (u.id == 1)
        return {{"756", "75615", "031", "0", "D", "4500000.00"}, {"756", "75616", "031", "0", "D", "1200000.00"},
                {"756", "75621", "001", "0", "D", "6800000.00"}, {"758", "75801", "292", "0", "D", "9300000.00"},
                {"700", "70005", "075", "0", "D", "350000.00"},  {"750", "75023", "401", "0", "W", "2100000.00"},
                {"750", "75023", "411", "0", "W", "380000.00"},  {"750", "75023", "430", "0", "W", "150000.00"},
                {"600", "60016", "605", "0", "W", "1500000.00"}, {"900", "90015", "426", "0", "W", "420000.00"}};
    if (u.id == 16)
        return {{"754", "75416", "401", "0", "W", "310000.00"}, {"754", "75416", "430", "0", "W", "12500.00"}};
    // A static map keyed by id*100 + position number holds the formatted amounts, so the returned
    // const char* pointers outlive this call.
    static std::map<int, QByteArray> keep;  // values must outlive the returned pointers
    auto v = [&](int key, double x) {
        // Formats with two decimals. For unit 2 (type S), the 411 line gives 150000 + 2*8000.25 =
        // 166000.5, stored as "166000.50".
        keep[key] = QByteArray::number(x, 'f', 2);
        return keep[key].constData();
    };
    const int k = u.id * 100;
    if (t == QLatin1String("S"))
        return {{"801", "80101", "083", "0", "D", v(k + 1, 12000 + u.id * 1000)},
                {"801", "80101", "401", "0", "W", v(k + 2, 900000 + u.id * 50000)},
                {"801", "80101", "411", "0", "W", v(k + 3, 150000 + u.id * 8000.25)},
                {"801", "80101", "426", "0", "W", v(k + 4, 60000 + u.id * 1500)}};
    if (t == QLatin1String("P"))
        return {{"801", "80104", "083", "0", "D", v(k + 1, 45000 + u.id * 500)},
                {"801", "80104", "401", "0", "W", v(k + 2, 400000 + u.id * 20000)},
                {"801", "80104", "444", "0", "W", v(k + 3, 9000 + u.id * 100)}};
    if (t == QLatin1String("O"))
        return {{"852", "85219", "203", "0", "D", v(k + 1, 100000 + u.id * 5000)},
                {"852", "85219", "401", "0", "W", v(k + 2, 500000 + u.id * 10000)},
                {"852", "85214", "311", "0", "W", v(k + 3, 250000 + u.id * 1000.5)}};
    return {{"921", "92109", "248", "0", "W", v(k + 1, 600000 + u.id * 10000)}};
}

// A plan resolution. Status 9 counts as adopted, and writePlanDatabase sets the adoption date only
// for status 9.
struct Resolution {
    int id;
    const char* rokb;
    const char* typ;
    int podtyp;
    int status;
    QDate date;
};

// A signed change to one position of one plan unit under one resolution. Each is stored as its own
// single-position plan.
struct Correction {
    int resolution;
    int unit;
    Position position;
};

const Correction kCorrections[] = {
    {2, 1, {"600", "60016", "605", "0", "W", "250000.00"}},
    {2, 2, {"801", "80101", "401", "0", "W", "12345.67"}},
    {2, 10, {"852", "85219", "203", "0", "D", "30000.00"}},
    {3, 1, {"756", "75615", "031", "0", "D", "100000.00"}},
    {3, 13, {"921", "92116", "248", "0", "W", "75000.00"}},
    {4, 1, {"750", "75023", "401", "0", "W", "999.00"}},  // never adopted: must not count
    {5, 3, {"801", "80101", "401", "0", "W", "-20000.50"}},
    {11, 1, {"600", "60016", "605", "0", "W", "90000.00"}},
};

// Plan in force of a unit on a day: base plan plus adopted corrections dated on or before it.
Decimal planValue(int unit, const char* dzial, const char* rozdzial, const char* par, const char* flow,
                  int cutoffResolution) {
    // Base positions are matched on DZIAL, ROZDZIAL, PAR and flow; PAR4 is not compared. An
    // unknown unit id contributes no base amount.
    Decimal sum;
    for (const PlanUnit& u : kPlanUnits)
        if (u.id == unit)
            for (const Position& p : basePlan(u))
                if (!qstrcmp(p.dzial, dzial) && !qstrcmp(p.rozdzial, rozdzial) && !qstrcmp(p.par, par) &&
                    !qstrcmp(p.flow, flow))
                    sum += *Decimal::parse(QString::fromLatin1(p.value));
    // Resolution ids stand for date order. Corrections up to the cut-off count, except 4, which
    // has status 1, and ids 10 and up, which belong to 2009. For unit 1, 600/60016/605/W with
    // cut-off 2 this gives 1500000.00 + 250000.00 = 1750000.00, and resolution 11 is ignored.
    for (const Correction& c : kCorrections)
        if (c.unit == unit && c.resolution <= cutoffResolution && c.resolution != 4 && c.resolution < 10 &&
            !qstrcmp(c.position.dzial, dzial) && !qstrcmp(c.position.rozdzial, rozdzial) &&
            !qstrcmp(c.position.par, par) && !qstrcmp(c.position.flow, flow))
            sum += *Decimal::parse(QString::fromLatin1(c.position.value));
    return sum;
}

// Creates the plan database with the admin credentials, runs the schema script, then inserts all
// rows in one transaction committed at the end.
void writePlanDatabase(const QString& path, const Options& o) {
    FirebirdSettings s;
    s.database = path;
    s.user = o.adminUser;
    s.password = o.adminPassword;
    auto db = FirebirdConnection::create(s);
    db->executeScript(planSchemaScript());
    db->startTransaction();
    db->execute(QStringLiteral("INSERT INTO PARAMS VALUES (?)"), {kIdJst});
    // These territorial codes equal the WK, PK, GK and GT written to the reporting tables in
    // writeReporting.
    db->execute(QStringLiteral("INSERT INTO S_JSTWYK VALUES (?, '14', '12', '01', '1', ?)"), {kIdJst, kJstName});
    for (const UnitType& t : kUnitTypes)
        db->execute(QStringLiteral("INSERT INTO PB_S_JB_TYPY VALUES (?, ?)"),
                    {QString::fromUtf8(t.code), QString::fromUtf8(t.name)});
    // KOD_JB is the type followed by the id padded to three digits, so unit 2 gets "S002". SKROT
    // is the first 25 characters of the name.
    for (const PlanUnit& u : kPlanUnits)
        db->execute(QStringLiteral("INSERT INTO PB_S_JB VALUES (?, ?, ?, ?, ?, ?, '14', '12', '01', '1')"),
                    {u.id, QStringLiteral("%1%2").arg(QLatin1String(u.type)).arg(u.id, 3, 10, QLatin1Char('0')),
                     QString::fromLatin1(u.type), QString::fromUtf8(u.name).left(25), QString::fromUtf8(u.name),
                     QString::fromLatin1(u.regon)});
    // Resolutions 1 and 10 are the base budgets ("PB") of the two years, and the others are
    // corrections ("KP"). Only resolution 4 has a status other than 9.
    const Resolution resolutions[] = {
        {1, "2010", "PB", 8, 9, QDate(2009, 12, 29)}, {2, "2010", "KP", 2, 9, QDate(2010, 1, 31)},
        {3, "2010", "KP", 3, 9, QDate(2010, 2, 15)},  {4, "2010", "KP", 3, 1, QDate(2010, 3, 20)},
        {5, "2010", "KP", 2, 9, QDate(2010, 5, 28)},  {10, "2009", "PB", 8, 9, QDate(2008, 12, 30)},
        {11, "2009", "KP", 2, 9, QDate(2009, 4, 30)},
    };
    // DATAROZP is 14 days before the resolution date, DATAZATW is filled only for status 9, and
    // NAZWA reads like "Uchwała nr 2/2010".
    for (const Resolution& r : resolutions)
        db->execute(QStringLiteral("INSERT INTO PB_UCHWALY VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {r.id, QString::fromLatin1(r.rokb), r.status, QString::fromLatin1(r.typ), r.podtyp,
                     r.date.addDays(-14), r.status == 9 ? QVariant(r.date) : QVariant(), r.date,
                     QStringLiteral("Uchwała nr %1/%2").arg(r.id).arg(QLatin1String(r.rokb))});
    // Plan and position ids are handed out sequentially in insertion order, starting at 1.
    int planId = 0, posId = 0;
    // Every plan header is written with status 9, under the given resolution and year.
    auto addPlan = [&](int resolution, int unit, const char* rok, const QVector<Position>& positions) {
        const int id = ++planId;
        db->execute(QStringLiteral("INSERT INTO PB_BUDZET_J VALUES (?, ?, ?, 9, ?)"),
                    {id, unit, resolution, QString::fromLatin1(rok)});
        for (const Position& p : positions)
            db->execute(
                QStringLiteral("INSERT INTO PB_BUDZET_J_POZ VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {++posId, id, QString::fromLatin1(p.dzial), QString::fromLatin1(p.rozdzial), QString::fromLatin1(p.par),
                 QString::fromLatin1(p.par4), QString::fromLatin1(p.flow), amount(p.value)});
    };
    // Each unit gets the same base positions under resolution 1 for 2010 and resolution 10 for
    // 2009. That makes plans 1 to 32, and the corrections follow as 33 to 40.
    for (const PlanUnit& u : kPlanUnits) {
        addPlan(1, u.id, "2010", basePlan(u));
        addPlan(10, u.id, "2009", basePlan(u));
    }
    for (const Correction& c : kCorrections)
        addPlan(c.resolution, c.unit, c.resolution >= 10 ? "2009" : "2010", {c.position});
    db->commit();
}

}  // namespace

// Quarter-major order: for each quarter 1 to 4, the offsets -200, -100, -50 and 0. Codes come from
// periodCode, and writeReporting uses the position in this list as the period's rank.
QVector<PeriodRow> periods() {
    QVector<PeriodRow> out;
    const int offsets[] = {-200, -100, -50, 0};
    for (int q = 1; q <= 4; ++q)
        for (int o : offsets) {
            const QString okres = QString::number(q);
            out << PeriodRow{periodCode(okres, o), okres, o};
        }
    return out;
}

QDate periodStart(const QString& rok, const PeriodRow& p) {
    // rok is the two-digit year, so "10" gives year 2010.
    const int year = 2000 + rok.toInt();
    const int q = p.okres.toInt();
    // Offset -200 and offset 0 start in the quarter's first month, -100 in the second and -50 in
    // the third. Quarter 2 with -100 gives month (2-1)*3+2 = 5, and quarter 4 with 0 gives month
    // 10.
    const int month = (q - 1) * 3 + (p.okres2 == -100 ? 2 : p.okres2 == -50 ? 3 : 1);
    return QDate(year, month, 1);
}

namespace {

// Creates every reporting table first, then writes the dictionaries, the period and report-header
// rows of both years, the report rows of 2010 period "A", the stored mapping, and the users and
// their rights. It ends with finish, which commits on the Firebird sink.
void writeReporting(ReportingSink& sink) {
    for (const TableDef& t : reportingTables()) sink.create(t);
    // The same territorial codes as in the plan database's S_JSTWYK, plus the JST's own REGON.
    const QString wk = QStringLiteral("14"), pk = QStringLiteral("12"), gk = QStringLiteral("01"),
                  gt = QStringLiteral("1"), pt = QStringLiteral("1"), regon = QStringLiteral("670223451");
    sink.insert(table("Params"), {kIdJst});
    sink.insert(table("S_JstWyk"), {kIdJst, QDate(1999, 1, 1), QDate(2099, 12, 31), wk, pk, gk, gt, pt, regon,
                                    QStringLiteral("GM"), kJstName});
    sink.insert(table("S_TYPSPR"), {QStringLiteral("D"), QStringLiteral("dochody budżetowe")});
    sink.insert(table("S_TYPSPR"), {QStringLiteral("W"), QStringLiteral("wydatki budżetowe")});
    sink.insert(table("S_TYPSPR"), {QStringLiteral("Z"), QStringLiteral("zobowiązania według tytułów dłużnych")});

    // 2009 is written before 2010, and the rank restarts at 1 for each year.
    for (const QString& rok : {QStringLiteral("09"), QStringLiteral("10")}) {
        int rank = 0;
        for (const PeriodRow& p : periods()) {
            ++rank;
            // Year followed by the rank as two digits, for example "1003" for the third period of
            // 2010. It is used for both OPZAM and OPOTW.
            const QString op = QStringLiteral("%1%2").arg(rok).arg(rank, 2, 10, QLatin1Char('0'));
            sink.insert(table("OKRESD"),
                        {rok, p.okres, p.okres2, op, op, periodStart(rok, p), periodEndDate(rok, p.code)});
            // Report ids for 2010 start at 10000 + rank*100 and for 2009 at 20000 + rank*100.
            // Period "A" of 2010 is rank 1, so its reports get ids 10101 (D), 10102 (W) and 10103
            // (Z), which the report rows below use.
            const int base = (rok == QLatin1String("10") ? 10000 : 20000) + rank * 100;
            // DAT_SKW of every header in the period is ten days after the period's end.
            const QDate sent = periodEndDate(rok, p.code).addDays(10);
            // JST reports: incomes, expenses and one of another type.
            const char* types[] = {"D", "W", "Z"};
            for (int k = 0; k < 3; ++k) {
                const int id = base + k + 1;
                // The activity row is written even when the report header is skipped below. Its
                // OKRES2 is always 0, and OKRES holds the period code.
                sink.insert(table("SPRAWAKT"), {id, kIdJst, rok, p.code, 0, QString::fromLatin1(types[k]), 0, 0, sent,
                                                QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("N")});
                // Period "C" of 2010: the incomes report was never initialised (no header).
                if (rok == QLatin1String("10") && p.code == QLatin1String("C") && k == 0) continue;
                // Period "B" of 2010: the expenses report is approved.
                const bool approved = rok == QLatin1String("10") && p.code == QLatin1String("B") && k == 1;
                // WERSJA is 1 and DATAZAK is set only for the approved report. UWAGI is filled
                // only for the incomes report (k == 0).
                sink.insert(
                    table("SPRAWOZD"),
                    {id, rok, kIdJst, p.code, 0, approved ? 1 : 0, approved ? QVariant(QDate(2010, 3, 12)) : QVariant(),
                     k == 0 ? QVariant(QStringLiteral(
                                  "Sprawozdanie sporządzone na podstawie ksiąg rachunkowych; uwagi: brak."))
                            : QVariant()});
            }
            // Unit reports of every reporting unit.
            for (const ReportingUnit& u : kReportingUnits) {
                // One unit-list row per reporting unit per period, all under the one JST.
                sink.insert(table("JBOBS"),
                            {rok, p.code, u.id, QString::fromLatin1(u.type), QString::fromUtf8(u.name), wk, pk, gk, gt,
                             QString::fromLatin1(u.regon), kIdJst, QStringLiteral("01"), pt});
                // Units get only incomes and expenses reports, not the third type.
                for (int k = 0; k < 2; ++k) {
                    // The unit report id is base*10 + unit*2 + k. For 2010 rank 1 and unit 201
                    // this gives 101402 for incomes and 101403 for expenses, and the ids stay
                    // distinct across units 201 to 209.
                    const int id = base * 10 + u.id * 2 + k;
                    sink.insert(table("JBSPRAWAKT"),
                                {id, kIdJst, u.id, rok, p.code, 0, QString::fromLatin1(types[k]), 0, 0, sent,
                                 QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("N")});
                    // Unit 202's incomes report for 2010 period "C" has an activity row but no
                    // header.
                    if (!(rok == QLatin1String("10") && p.code == QLatin1String("C") && u.id == 202 && k == 0))
                        sink.insert(
                            table("JBSPRAWOZD"),
                            {id, rok, kIdJst, u.id, p.code, 0,
                             (rok == QLatin1String("10") && p.code == QLatin1String("B") && u.id == 201) ? 2 : 0,
                             (rok == QLatin1String("10") && p.code == QLatin1String("B") && u.id == 201)
                                 ? QVariant(QDate(2010, 3, 15))
                                 : QVariant()});
                }
            }
        }
    }

    // Report rows of the first period of 2010 ("A", cut-off 31 January: the base plan and resolution 2).
    auto allUnits = [](const char* dzial, const char* rozdzial, const char* par, const char* flow) {
        Decimal s;
        // Cut-off 2 means the base plans plus resolution 2's corrections, summed over all 16 plan
        // units. For 852/85219/203/D this is 180000 + 155000 + 160000 = 495000.00.
        for (const PlanUnit& u : kPlanUnits) s += planValue(u.id, dzial, rozdzial, par, flow, 3 - 1);
        return s;
    };
    // Submission date shared by every report row written below.
    const QDate skw(2010, 2, 10);
    // lead: IDSPRAW, ID_JST, [ID_JB,] REGON, WK, PK, GK, GT, PT, ROK, KWARTAL, DAT_SKW; unit tables key on ID_JB too.
    auto d2 = [&](const TableDef& t, QVector<QVariant> lead, const char* dzial, const char* rozdzial, const char* par,
                  const char* par4, QVariant r1) {
        // reportTable gives unit tables 6 key columns and JST tables 5.
        const bool unit = t.keyCount == 6;
        // Rebuilds the lead in the table's key-first order: IDSPRAW, ID_JB for unit tables, the
        // classification, then the remaining lead values with ID_JB skipped.
        QVector<QVariant> row = {lead[0]};
        if (unit) row << lead[2];
        row << QString::fromLatin1(dzial) << QString::fromLatin1(rozdzial) << QString::fromLatin1(par)
            << QString::fromLatin1(par4);
        for (int i = 1; i < lead.size(); ++i)
            if (!(unit && i == 2)) row << lead[i];
        row << QVariant(QStringLiteral("0"));  // STATUS
        // Lands in R1, because R1 is the first amount column after STATUS.
        row << r1;
        while (row.size() < t.columns.size()) row << amount("0");
        sink.insert(t, row);
    };
    // 10101 is the incomes report of 2010 period "A" written above, and 10102 is its expenses
    // report.
    const QVector<QVariant> jstLead = {
        10101, kIdJst, regon, wk, pk, gk, gt, pt, QStringLiteral("10"), QStringLiteral("A"), skw};
    QVector<QVariant> wLead = jstLead;
    wLead[0] = 10102;
    const TableDef& D2 = table("D2");
    const TableDef& W2 = table("W2");
    d2(D2, jstLead, "756", "75615", "031", "0", amount(allUnits("756", "75615", "031", "D")));  // equal
    // The plan in force is 1200000.00.
    d2(D2, jstLead, "756", "75616", "031", "0", amount("1250000.00"));                          // different
    d2(D2, jstLead, "756", "75621", "001", "0",
       amount(allUnits("756", "75621", "001", "D") + Decimal::fromUnits(3000)));  // equal, drawn yellow
    d2(D2, jstLead, "758", "75801", "292", "0", amount(allUnits("758", "75801", "292", "D")));
    d2(D2, jstLead, "756", "75618", "041", "0", amount("85000.00"));  // report only
    d2(D2, jstLead, "801", "80101", "083", "0", amount(allUnits("801", "80101", "083", "D")));
    // 150000.00 is unit 10's base value (100000 + 10*5000) without resolution 2's 30000.00.
    d2(D2, jstLead, "852", "85219", "203", "0", amount("150000.00"));  // correction missing
    d2(D2, jstLead, "801", "80104", "083", "0", amount(allUnits("801", "80104", "083", "D")));
    d2(D2, jstLead, "756", "75615", "0910", "0", amount("1234.56"));  // 4-character PAR
    d2(D2, jstLead, "", "", "", "", amount("77.00"));                 // no DZIAL: dropped
    d2(W2, wLead, "750", "75023", "401", "0", amount(allUnits("750", "75023", "401", "W")));
    // The plan in force is 380000.00, from unit 1 only.
    d2(W2, wLead, "750", "75023", "411", "0", amount("381500.00"));
    d2(W2, wLead, "600", "60016", "605", "0", amount(allUnits("600", "60016", "605", "W")));
    d2(W2, wLead, "801", "80101", "401", "0", amount(allUnits("801", "80101", "401", "W")));
    d2(W2, wLead, "852", "85219", "401", "0", amount(allUnits("852", "85219", "401", "W")));
    // The plan in force sums units 13 to 15: 730000 + 740000 + 750000 = 2220000.00.
    d2(W2, wLead, "921", "92109", "248", "0", amount("1900000.00"));
    d2(W2, wLead, "757", "75702", "811", "0", amount("45000.00"));  // report only
    d2(W2, wLead, "900", "90015", "426", "0", QVariant());          // plan missing from R1

    // Unit reports of period "A" of 2010, for the reporting units the stored mapping names.
    struct UnitReport {
        int reportingUnit;
        int planUnit;
    };
    // Pairs of reporting unit and plan unit. Reporting units 205 and 209 get no report rows.
    const UnitReport unitReports[] = {{201, 1}, {202, 2}, {203, 3}, {204, 4}, {206, 7}, {207, 10}, {208, 13}};
    const TableDef& JBD2 = table("JBD2");
    const TableDef& JBW2 = table("JBW2");
    for (const UnitReport& ur : unitReports) {
        // The same id formula as the unit headers for 2010 rank 1, so these rows belong to the
        // existing incomes report (base) and expenses report (base + 1).
        const int base = (10000 + 1 * 100) * 10 + ur.reportingUnit * 2;
        // Every planUnit listed in unitReports exists in kPlanUnits, so pu is set before it is
        // used.
        const PlanUnit* pu = nullptr;
        for (const PlanUnit& u : kPlanUnits)
            if (u.id == ur.planUnit) pu = &u;
        int n = 0;
        for (const Position& p : basePlan(*pu)) {
            ++n;
            const bool inc = !qstrcmp(p.flow, "D");
            // Same cut-off as allUnits, so an unchanged position equals the plan in force.
            Decimal v = planValue(pu->id, p.dzial, p.rozdzial, p.par, p.flow, 2);
            if (n == 2) v += Decimal::fromInt(100);        // one differing position per unit
            // Units 201, 203 and 207 are odd and drop their third position. Unit 208 (plan unit
            // 13) has only one position, so neither rule applies to it.
            if (n == 3 && ur.reportingUnit % 2) continue;  // and a plan-only one in every other unit
            const QVector<QVariant> lead = {base + (inc ? 0 : 1),
                                            kIdJst,
                                            ur.reportingUnit,
                                            QStringLiteral("670223451"),
                                            wk,
                                            pk,
                                            gk,
                                            gt,
                                            pt,
                                            QStringLiteral("10"),
                                            QStringLiteral("A"),
                                            skw};
            d2(inc ? JBD2 : JBW2, lead, p.dzial, p.rozdzial, p.par, p.par4, amount(v));
        }
        // Each listed unit also gets one expenses row with no plan counterpart, under the expenses
        // report id base + 1.
        const QVector<QVariant> lead = {base + 1, kIdJst, ur.reportingUnit,     QStringLiteral("670223451"), wk, pk, gk,
                                        gt,       pt,     QStringLiteral("10"), QStringLiteral("A"),         skw};
        d2(JBW2, lead, "750", "75095", "430", "0", amount("1500.00"));  // report only
    }

    // Stored mapping of 2010, period "A": six plan units mapped, one withdrawn.
    const int mapped[][2] = {{1, 201}, {2, 202}, {3, 203}, {4, 204}, {7, 206}, {10, 207}, {16, 0}};
    for (const auto& m : mapped) {
        // Relies on kPlanUnits holding ids 1 to 16 in order.
        const PlanUnit& pu = kPlanUnits[m[0] - 1];
        const ReportingUnit* ru = nullptr;
        // Reporting id 0 matches nothing, so ru stays null: ID_JBjb is written as 0 and the
        // reporting type and name as empty.
        for (const ReportingUnit& r : kReportingUnits)
            if (r.id == m[1]) ru = &r;
        // The mapping is stored for year "10", period "A" and offset 0 only. Its REGON column
        // takes the plan unit's REGON.
        sink.insert(table("WERTALMAP"),
                    {kIdJst, QStringLiteral("10"), QStringLiteral("A"), 0, pu.id, QString::fromUtf8(pu.name),
                     QStringLiteral("%1%2").arg(QLatin1String(pu.type)).arg(pu.id, 3, 10, QLatin1Char('0')),
                     QString::fromLatin1(pu.type), ru ? ru->id : 0, ru ? QString::fromLatin1(ru->type) : QString(),
                     ru ? QString::fromUtf8(ru->name) : QString(), QString::fromLatin1(pu.regon)});
    }

    // Users of the reporting program and their rights.
    sink.insert(table("USER"), {QStringLiteral("KOWALSKI"), 0, QStringLiteral("Tajne123")});
    // Ptype is 0 for the first two users and 1 for the third.
    sink.insert(table("USER"), {QStringLiteral("NOWAK"), 0, QStringLiteral("haslo")});
    sink.insert(table("USER"), {QStringLiteral("ZIELIŃSKA"), 1, QStringLiteral("9F1C03AE")});
    // Each right is an option name with a yes/no value in Val1.
    sink.insert(table("RIGHTS"),
                {QStringLiteral("KOWALSKI"), QStringLiteral("Wczytywanie danych"), QStringLiteral("Tak")});
    sink.insert(table("RIGHTS"), {QStringLiteral("KOWALSKI"), QStringLiteral("Drukowanie"), QStringLiteral("Tak")});
    sink.insert(table("RIGHTS"),
                {QStringLiteral("NOWAK"), QStringLiteral("Wczytywanie danych"), QStringLiteral("Nie")});
    // Commits the last inserts on the Firebird sink.
    sink.finish();
}

}  // namespace

// The absolute path of a "windows" subdirectory of dir.
QString windowsDirOf(const QString& dir) { return QDir(dir).absoluteFilePath(QStringLiteral("windows")); }

// The sink takes ownership of the connection and opens a transaction immediately.
std::unique_ptr<ReportingSink> makeFirebirdSink(std::unique_ptr<FirebirdConnection> db) {
    return std::make_unique<FirebirdSink>(std::move(db));
}

void writeDemoInstallation(const Options& o) {
    QDir root(o.dir);
    // Only a new or empty directory: the demo's files (WIN.INI above all) would replace the user's.
    const QFileInfo given(o.dir);
    // An existing plain file at the path is rejected before anything is written.
    if (given.exists() && !given.isDir())
        throw std::runtime_error(QStringLiteral("%1 jest plikiem, a nie katalogiem. Podaj nowy lub pusty katalog na "
                                                "instalację demonstracyjną.")
                                     .arg(o.dir)
                                     .toStdString());
    // Hidden and system entries count as content, so a directory holding only hidden files is
    // rejected too.
    if (given.exists() && !root.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        throw std::runtime_error(
            QStringLiteral("Katalog %1 nie jest pusty, więc nic w nim nie zapisano. Podaj nowy lub pusty "
                           "katalog na instalację demonstracyjną.")
                .arg(o.dir)
                .toStdString());
    // mkpath(".") creates the directory and any missing parents, and it also succeeds when the
    // directory already exists.
    if (!root.mkpath(QStringLiteral(".")))
        throw std::runtime_error(QStringLiteral("Nie można utworzyć katalogu %1").arg(o.dir).toStdString());
    // Absolute paths are used so the INI files hold full locations.
    const QString dir = root.absolutePath();
    const QString dataDir = dir + QStringLiteral("/olmara/dane");
    QDir().mkpath(dataDir);
    QDir().mkpath(dir + QStringLiteral("/orvel"));

    // The large plan is generated from the seed by writeLargePlan, on a connection opened to the
    // same ORVEL.FDB path the small plan uses.
    if (o.large) {
        FirebirdSettings s;
        s.database = dir + QStringLiteral("/orvel/ORVEL.FDB");
        s.user = o.adminUser;
        s.password = o.adminPassword;
        auto plan = FirebirdConnection::create(s);
        writeLargePlan(*plan, o.seed, o.capital);
    } else {
        writePlanDatabase(dir + QStringLiteral("/orvel/ORVEL.FDB"), o);
    }

    // gdb stays empty for the Paradox sink, so OLMARA.INI then gets an empty GDBPath.
    QString gdb;
    std::unique_ptr<ReportingSink> sink;
    if (o.reporting == ReportingKind::Firebird) {
        gdb = dir + QStringLiteral("/olmara/OLMARA.FDB");
        FirebirdSettings s;
        s.database = gdb;
        s.user = o.adminUser;
        s.password = o.adminPassword;
        sink = makeFirebirdSink(FirebirdConnection::create(s));
    } else {
        sink = makeParadoxSink(dataDir, o);
    }
    // The large reporting data uses the same seed and capital flag as the large plan.
    if (o.large)
        writeLargeReporting(*sink, o.seed, o.capital);
    else
        writeReporting(*sink);

    // WIN.INI uses CRLF line endings, and its section points to both program INI files by absolute
    // path.
    writeText(windowsDirOf(dir) + QStringLiteral("/WIN.INI"),
              QStringLiteral("[windows]\r\nload=\r\n\r\n[MIRTANO]\r\nTALBIS=%1\r\nOrvel=%2\r\n")
                  .arg(dir + QStringLiteral("/olmara/OLMARA.INI"), dir + QStringLiteral("/orvel/Orvel.ini")));
    writeText(dir + QStringLiteral("/olmara/OLMARA.INI"),
              QStringLiteral("[configOlmara]\r\nPathData=%1\r\nGDBPath=%2\r\n").arg(dataDir, gdb));
    // DBPath is the orvel directory with a trailing slash, and DBBase names the database file
    // within it.
    writeText(dir + QStringLiteral("/orvel/Orvel.ini"),
              QStringLiteral("[Config]\r\nDBType=firebird-1.5\r\nDBPath=%1/\r\nDBHost=\r\nDBBase=ORVEL.FDB\r\n")
                  .arg(dir + QStringLiteral("/orvel")));
}

}  // namespace wertal::demo
