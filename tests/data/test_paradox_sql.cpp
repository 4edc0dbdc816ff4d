// SQL over a directory of Paradox tables: the reporting catalogue's statements, the export's
// writes, live results and transactions, on real encrypted tables in code page 1250.
#include "data/ParadoxConnection.h"
#include "data/Query.h"
#include "data/SqlTableNames.h"
#include "export/ExportEngine.h"
#include "session/CatalogueRows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace wertal;
using namespace wertal::data;
using paradox::Field;
using PT = paradox::FieldType;

namespace {

// Every fixture table is created with this password, so every open has to pass options(). Opening
// without it throws, as the export test checks.
const QString kPassword = QStringLiteral("tesk");

// OpenOptions is otherwise left at its defaults; only the password is set.
paradox::OpenOptions options() {
    paradox::OpenOptions o;
    o.password = kPassword;
    return o;
}

// The width is the field's size in the record: characters for Alpha, and the fixed byte sizes 4
// for Long and Date, 2 for Short and 8 for Money.
Field A(const char* n, int w) { return {QString::fromLatin1(n), PT::Alpha, w}; }
Field I(const char* n) { return {QString::fromLatin1(n), PT::Long, 4}; }
Field S(const char* n) { return {QString::fromLatin1(n), PT::Short, 2}; }
Field D(const char* n) { return {QString::fromLatin1(n), PT::Date, 4}; }
Field M(const char* n) { return {QString::fromLatin1(n), PT::Money, 8}; }

// The value goes through Decimal::fromDouble, so a parameter carries the rounded exact amount
// rather than the raw double.
QVariant dec(double v) { return QVariant::fromValue(Decimal::fromDouble(v)); }

// Maps each file of the directory, by name, to its bytes. Equal snapshots mean no table, memo or
// other file changed at all. Files that cannot be opened are left out, not reported.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> out;
    const QDir d(dir);
    for (const QString& n : d.entryList(QDir::Files)) {
        QFile f(d.filePath(n));
        if (f.open(QIODevice::ReadOnly)) out[n] = f.readAll();
    }
    return out;
}

// Returns an empty array when the file cannot be opened, so a byte search on a missing file finds
// nothing.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Columns of a report table: the key, then the export's text columns, then the amounts.
QVector<Field> reportFields(bool unit, const QStringList& amounts) {
    // The key fields come first because make() makes the first keyFieldCount fields the key: five
    // for D2 and W2 (IDSPRAW to PAR4), six for the unit tables, where ID_JB is the second field.
    QVector<Field> f = {I("IDSPRAW")};
    if (unit) f << I("ID_JB");
    f << A("DZIAL", 3) << A("ROZDZIAL", 5) << A("PAR", 4) << A("PAR4", 1) << I("ID_JST") << A("REGON", 14) << A("WK", 2)
      << A("PK", 2) << A("GK", 2) << A("GT", 1) << A("PT", 1) << A("ROK", 2) << A("KWARTAL", 1) << D("DAT_SKW")
      << A("STATUS", 1);
    // All amounts are Money fields of 8 bytes, appended in list order after the 16 (or 17) key and
    // text fields.
    for (const QString& a : amounts) f << Field{a, PT::Money, 8};
    return f;
}

// The list order is the field order. R1 is first in both lists, which the export test relies on
// when it checks every amount after the first.
const QStringList kIncomeAmounts = {"R1", "R2", "R3", "R4", "R9", "R10", "R5", "R6", "R7", "R8", "R11", "R11Z", "R11R"};
const QStringList kExpenseAmounts = {"R1", "R10", "R4", "R11", "R12", "R9", "R12U", "R12B"};

// A record given by field name; the fields not named stay blank.
QVector<QVariant> record(const QVector<Field>& fields, const QVariantMap& values) {
    // Lookup is by exact, case-sensitive name. A field that is missing from values gets an invalid
    // QVariant, which insert writes as a blank field. A key in values that names no field is
    // ignored without error.
    QVector<QVariant> r(fields.size());
    for (int i = 0; i < fields.size(); ++i) r[i] = values.value(fields[i].name);
    return r;
}

// A whole table read plainly and through a filter that keeps every row: the same result.
void expectSameAsFiltered(Connection& conn, const QString& table) {
    // The "1 = 1" filter keeps every row, so any difference in columns, declared sizes or values
    // between the two reads is a fault of the filtered path.
    const ResultSet plain = conn.query(QStringLiteral("select * from \"%1\"").arg(table), {});
    const ResultSet filtered = conn.query(QStringLiteral("select * from \"%1\" where 1 = 1").arg(table), {});
    ASSERT_EQ(plain.columns.size(), filtered.columns.size()) << table.toStdString();
    for (int i = 0; i < plain.columns.size(); ++i) {
        EXPECT_EQ(plain.columns[i].name, filtered.columns[i].name);
        EXPECT_EQ(plain.columns[i].type, filtered.columns[i].type) << plain.columns[i].name.toStdString();
        EXPECT_EQ(plain.columns[i].size, filtered.columns[i].size);
    }
    EXPECT_EQ(plain.rows, filtered.rows) << table.toStdString();
}

// Each test gets its own temporary directory of encrypted code-page-1250 tables, built in SetUp.
// The connection is opened only after all of these files exist.
class ParadoxSql : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path();

        // Keyed on ROK, OKRES and OKRES2, so the records are kept in that order, and "1" sorts
        // before "A" by byte value.
        make("OKRESD.DB",
             {A("ROK", 2), A("OKRES", 1), I("OKRES2"), A("OPZAM", 4), A("OPOTW", 4), D("DPOCZ"), D("DKON")}, 3,
             {{"22", "L", 0, "Z", "O", QDate(2022, 12, 1), QDate(2022, 12, 31)},
              {"23", "A", 0, "Z", "O", QDate(2023, 1, 1), QDate(2023, 1, 31)},
              {"24", "A", 0, "Z", "O", QDate(2024, 1, 1), QDate(2024, 1, 31)},
              {"24", "B", 0, "Z", "O", QDate(2024, 2, 1), QDate(2024, 2, 29)},
              {"24", "1", 0, "Z", "O", QDate(2024, 1, 1), QDate(2024, 3, 31)}});
        // This table has no key (count 0). JST 7 has two records whose validity ranges meet at the
        // turn of 2023 and 2024, which the date test probes.
        make("S_JstWyk.DB",
             {I("ID_JST"), D("DATA_ROZ"), D("DATA_ZAK"), A("WK", 2), A("PK", 2), A("GK", 2), A("GT", 1), A("PT", 1),
              A("REGON", 14), A("TYPJST", 1), A("NAZWA", 60)},
             0,
             {{7, QDate(2020, 1, 1), QDate(2023, 12, 31), "02", "01", "01", "1", "1", "111111111", "G", "Gmina Stara"},
              {7, QDate(2024, 1, 1), QDate(2099, 12, 31), "02", "01", "01", "1", "1", "123456789", "G",
               QString::fromUtf8("Gmina Łąkowa")},
              {8, QDate(2000, 1, 1), QDate(2099, 12, 31), "03", "01", "01", "2", "1", "222222222", "G", "Inna"}});
        make("Params.DB", {I("IdJST")}, 1, {{7}});
        const QVector<Field> sprawAkt = {I("ID_JST"),    A("ROK", 2),     A("OKRES", 1), I("OKRES2"),
                                         A("TYPSPR", 4), I("PODTYP"),     I("WERSJA"),   I("IDSPRAW"),
                                         D("DAT_SKW"),   A("PRZEKAZ", 1), A("OBOW", 1),  A("PRZEKPUSTE", 1)};
        // Six key fields, ID_JST through PODTYP. JST 7 has two reports in period A (types D and W)
        // and one in B; JST 8 has one.
        make("SPRAWAKT.DB", sprawAkt, 6,
             {{7, "24", "A", 0, "W", 0, 1, 7, QDate(2024, 2, 10), "N", "T", "N"},
              {7, "24", "A", 0, "D", 0, 1, 5, QDate(2024, 2, 10), "N", "T", "N"},
              {7, "24", "B", 0, "D", 0, 1, 9, QDate(2024, 3, 10), "N", "T", "N"},
              {8, "24", "A", 0, "D", 0, 1, 11, QDate(2024, 2, 10), "N", "T", "N"}});
        // longRemark() is 264 characters against the 20 declared, so most of it lives in
        // SPRAWOZD.MB, which the export test later searches as raw bytes.
        make("SPRAWOZD.DB",
             {I("IDSPRAW"), I("ID_JST"), A("ROK", 2), A("OKRES", 1), I("OKRES2"), I("WERSJA"), D("DATAZAK"),
              Field{"UWAGI", PT::Memo, 20}},
             1,
             {{5, 7, "24", "A", 0, 1, QDate(2024, 2, 10), longRemark()},
              {7, 7, "24", "A", 0, 1, QDate(2024, 2, 10), QVariant()},
              {9, 7, "24", "B", 0, 2, QDate(2024, 3, 10), QStringLiteral("krótka")}});
        make("S_TYPSPR.DB", {A("TYPSPR", 4), A("NazwaS", 40)}, 1,
             {{"D", QString::fromUtf8("dochody budżetowe")}, {"W", QString::fromUtf8("wydatki budżetowe")}});
        make("JBSPRAWAKT.DB",
             {I("ID_JST"), I("ID_JB"), A("ROK", 2), A("OKRES", 1), I("OKRES2"), A("TYPSPR", 4), I("PODTYP"),
              I("WERSJA"), I("IDSPRAW"), D("DAT_SKW")},
             7, {{7, 55, "24", "A", 0, "D", 0, 1, 21, QDate(2024, 2, 10)}});
        // Report 21 is the unit report the export writes JBD2 and JBW2 rows for, with ID_JB 55.
        make("JBSPRAWOZD.DB",
             {I("IDSPRAW"), I("ID_JST"), I("ID_JB"), A("ROK", 2), A("OKRES", 1), I("OKRES2"), I("WERSJA")}, 1,
             {{21, 7, 55, "24", "A", 0, 1}});

        const auto d2 = reportFields(false, kIncomeAmounts);
        // Only R1 and R2 are given: R2 is 5.0 on every row and the other amounts stay blank.
        auto d2row = [&](int id, const char* dz, const char* rz, const char* par, double r1) {
            return record(d2, {{"IDSPRAW", id},
                               {"DZIAL", dz},
                               {"ROZDZIAL", rz},
                               {"PAR", par},
                               {"PAR4", "0"},
                               {"ID_JST", 7},
                               {"REGON", "123456789"},
                               {"ROK", "24"},
                               {"KWARTAL", "A"},
                               {"DAT_SKW", QDate(2024, 2, 10)},
                               {"STATUS", "0"},
                               {"R1", r1},
                               {"R2", 5.0}});
        };
        // The two rows of report 5 differ only in ROZDZIAL. The second stores R1 as the double 0.1
        // + 0.2, so any read that does not round it to 0.3 shows.
        make("D2.DB", d2, 5,
             {d2row(5, "756", "75615", "031", 100.5), d2row(5, "756", "75616", "031", 0.1 + 0.2),
              d2row(7, "801", "80101", "075", 7.0), d2row(9, "900", "90001", "069", 9.0)});
        // These tables are created empty so that the export statements have targets.
        make("W2.DB", reportFields(false, kExpenseAmounts), 5, {});
        make("JBD2.DB", reportFields(true, kIncomeAmounts), 6, {});
        make("JBW2.DB", reportFields(true, kExpenseAmounts), 6, {});

        // The key is the first five fields, ending with ID_JBplan. The "D" row has ID_JBjb 0 and
        // blank texts. The "23/B" and "8/E" rows sit outside the union test's JST 7 and year 24.
        make("WERTALMAP.DB",
             {I("ID_JST"), A("ROK", 2), A("OKRES", 1), I("OKRES2"), I("ID_JBplan"), A("NAZWAplan", 100),
              A("KOD_JBPlan", 20), A("TYP_JBPlan", 2), I("ID_JBjb"), A("TYP_JBjb", 2), A("NAZWA_jb", 252),
              A("REGON", 14)},
             5,
             {{7, "24", "A", 0, 100, "Urząd", "UG", "U", 50, "U", "Urząd Gminy", "000000001"},
              {7, "24", "A", 0, 101, "Szkoła", "SP", "S", 51, "S", "Szkoła Podstawowa", "000000002"},
              {7, "24", "C", 0, 100, "Urząd", "UG", "U", 50, "U", "Urząd Gminy", "000000001"},
              {7, "24", "1", 0, 100, "Urząd", "UG", "U", 50, "U", "Urząd Gminy", "000000001"},
              {7, "24", "D", 0, 100, "Urząd", "UG", "U", 0, QVariant(), QVariant(), "000000001"},
              {7, "23", "B", 0, 100, "Urząd", "UG", "U", 50, "U", "Urząd Gminy", "000000001"},
              {8, "24", "E", 0, 100, "Urząd", "UG", "U", 50, "U", "Urząd Gminy", "000000001"}});
        // Keyed on Nazwa. The second user's password holds a Polish letter, so findKey's read-back
        // goes through code page 1250.
        make("USER.DB", {A("Nazwa", 20), S("Ptype"), A("Pas", 20)}, 1,
             {{"ADAM", 0, "tajne"}, {"EWA", 0, QString::fromUtf8("Hasło")}});
        // Keyed on UserID and Opcja. One value is stored in lower case so that locate can be shown
        // to compare values exactly.
        make("RIGHTS.db", {A("UserID", 20), A("Opcja", 40), A("Val1", 10)}, 2,
             {{"ADAM", "Wczytywanie danych", "Tak"},
              {"EWA", "Drukowanie", "Tak"},
              {"EWA", "Wczytywanie danych", "tak"}});

        // Opened last, after every table file exists in the directory.
        conn = std::make_unique<ParadoxConnection>(dir, options());
    }

    // 22 characters repeated 12 times gives 264 characters, with Polish letters, far over the memo
    // field's declared 20.
    static QString longRemark() { return QString::fromUtf8("Uwagi za Październik; ").repeated(12); }

    // Creates the table empty, then inserts all rows through a separate paradox::Database in one
    // transaction that is committed before returning. With no rows, the table is only created.
    void make(const QString& file, const QVector<Field>& fields, int keys, const QVector<QVector<QVariant>>& rows) {
        paradox::TableSpec layout;
        layout.fields = fields;
        layout.keyFieldCount = keys;
        layout.codePage = 1250;
        layout.password = kPassword;
        // Every table gets the same code page and password, which is what options() expects when
        // reading them back.
        paradox::createTable(QDir(dir).filePath(file), layout);
        if (rows.isEmpty()) return;
        paradox::Database db(dir, options());
        auto tx = db.begin();
        for (const auto& r : rows) tx->insert(file, r);
        tx->commit();
    }

    QString path(const QString& file) const { return QDir(dir).filePath(file); }

    // The parameters are positional, for "?" placeholders, unlike Query's named ones.
    ResultSet q(const QString& sql, const QVector<QVariant>& params = {}) { return conn->query(sql, params); }

    // Rows of an open data set as texts, "a|b|c", in the data set's order.
    static QStringList rowsOf(Dataset& ds, const QStringList& fields) {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList r;
            for (const QString& f : fields) r << ds.text(f);
            out << r.join(QLatin1Char('|'));
        }
        return out;
    }

    // Declared before conn, so conn is destroyed first and releases its files before the temporary
    // directory is removed.
    QTemporaryDir tmp;
    QString dir;
    std::unique_ptr<ParadoxConnection> conn;
};

// ------------------------------------------------------------------ the reporting catalogue

TEST_F(ParadoxSql, CatalogueQueriesRunUnchanged) {
    Query years("years", conn.get());
    // DISTINCT over ROK with "rok" in ORDER BY: column names are matched regardless of case.
    years.setSql({"select distinct ROK", "from OKRESD", "order by rok"});
    years.open();
    EXPECT_EQ(rowsOf(years, {"ROK"}), QStringList({"22", "23", "24"}));
    // The Alpha field's width of 2 is carried over as the column size.
    EXPECT_EQ(years.fields()[0].type, FieldType::Text);
    EXPECT_EQ(years.fields()[0].size, 2);

    // Mixed-case table name, the year bound, text ordered by its bytes.
    Query periods("periods", conn.get());
    periods.setSql({"select *", "from OkresD", "where (ROK=:ROK)", "order by ROK, OKRES,OKRES2"});
    periods.setParam("ROK", "24");
    periods.open();
    // The field names are asked for in other case forms ("Okres", "Okres2") and still resolve.
    EXPECT_EQ(rowsOf(periods, {"Okres", "Okres2", "DPOCZ"}),
              QStringList({"1|0|2024-01-01", "A|0|2024-01-01", "B|0|2024-02-01"}));
    EXPECT_EQ(periods.fields()[periods.fieldIndex("DKON")].type, FieldType::Date);
    // The first row in key order is period "1", the quarter, whose DKON is 2024-03-31.
    periods.first();
    EXPECT_EQ(periods.value("DKON"), QVariant(QDate(2024, 3, 31)));
    EXPECT_EQ(periods.fields()[periods.fieldIndex("OKRES2")].type, FieldType::Integer);
    // Closing, changing a parameter and reopening runs the statement again with the new value.
    periods.close();
    periods.setParam("ROK", "22");
    periods.open();
    EXPECT_EQ(rowsOf(periods, {"OKRES"}), QStringList({"L"}));

    Query jstReports("jstReports", conn.get());
    // The stored statement's trailing blanks and empty last line must not break parsing.
    jstReports.setSql({"select * ", "from SPRAWAKT", "where (ID_JST=:ID_JST) and", "         (ROK=:ROK) and",
                       "         (OKRES=:OKRES) and", "         (OKRES2=:OKRES2)", "order by TYPSPR", ""});
    jstReports.setParam("ID_JST", 7);
    jstReports.setParam("ROK", "24");
    jstReports.setParam("OKRES", "A");
    jstReports.setParam("OKRES2", 0);
    jstReports.open();
    // Ordered by TYPSPR, so "D" (report 5) comes before "W" (report 7). The period-B report and
    // the JST 8 report are filtered out.
    EXPECT_EQ(rowsOf(jstReports, {"TYPSPR", "IDSPRAW", "DAT_SKW"}), QStringList({"D|5|2024-02-10", "W|7|2024-02-10"}));

    Query incomeReportRows("incomeReportRows", conn.get());
    // A literal IN list with odd spacing and no parameters. Report 9 is outside it.
    incomeReportRows.setSql({"select * from D2 where IDSPRAW in(  5, 7)"});
    incomeReportRows.open();
    // A decimal's text drops trailing zeros, as 100.5 and 7 show.
    EXPECT_EQ(rowsOf(incomeReportRows, {"IDSPRAW", "ROZDZIAL", "R1"}),
              QStringList({"5|75615|100.5", "5|75616|0.3", "7|80101|7"}));
    EXPECT_EQ(incomeReportRows.fields()[incomeReportRows.fieldIndex("R1")].type, FieldType::Decimal);
    incomeReportRows.first();
    incomeReportRows.next();
    // 0.1 + 0.2 as stored reads as the exact amount 0.3.
    EXPECT_EQ(incomeReportRows.decimal("R1"), Decimal::fromUnits(3000));

    Query jstReportHeaders("jstReportHeaders", conn.get());
    jstReportHeaders.setSql({"select * ", "from SPRAWOZD", "order by IDSPRAW"});
    jstReportHeaders.open();
    // Several fields are joined with ";" and given one value each, in the same order.
    ASSERT_TRUE(jstReportHeaders.locate("IDSPRAW;ROK", {5, "24"}));
    // The whole memo comes back, not just the part held in the record.
    EXPECT_EQ(jstReportHeaders.text("UWAGI"), longRemark());
    EXPECT_EQ(jstReportHeaders.fields()[jstReportHeaders.fieldIndex("UWAGI")].type, FieldType::Memo);
    ASSERT_TRUE(jstReportHeaders.locate("IDSPRAW", {7}));
    // The report stored with no remark reads as null, not as an empty text.
    EXPECT_TRUE(jstReportHeaders.isNull("UWAGI"));

    Query reportTypes("reportTypes", conn.get());
    reportTypes.setSql({"select * ", "from S_TYPSPR", "order by TYPSPR"});
    reportTypes.open();
    // The report-type rows are handed to reportTypeNamesOf, and the name for "D" must come back
    // with its Polish letters intact.
    EXPECT_EQ(reportTypeNamesOf(reportTypes).value("D"), QString::fromUtf8("dochody budżetowe"));
}

TEST_F(ParadoxSql, SixteenBranchUnionBindsEachParameterOnce) {
    // The k-th character is the period of branch k. For JST 7 and year 24, WERTALMAP has only A,
    // C, 1 and D, which are branches 1, 3, 4 and 5.
    const QString order = QStringLiteral("ABC1DEF2GHI3JKL4");
    QStringList sql;
    // Across its 16 branches the statement uses :ID_JST, :ROK and :OKRES2 forty-eight times in
    // all. Each occurrence is bound from the one value set by name.
    for (int k = 1; k <= 16; ++k) {
        if (k > 1) sql << "union";
        // Every other branch ends with a trailing blank, so the joined lines differ in spacing
        // from branch to branch.
        sql << QStringLiteral("select %1 as ID_OKRES, okres  from WertalMap").arg(k)
            << (k % 2 ? "where (ID_JST=:ID_JST) and(ROK=:ROK) " : "where (ID_JST=:ID_JST) and(ROK=:ROK)")
            << QStringLiteral(" and (OKRES2=:OKRES2) and(OKRES='%1')").arg(order[k - 1]);
    }
    sql << ""
        << "";
    Query mappedPeriods("mappedPeriods", conn.get());
    mappedPeriods.setSql(sql);
    mappedPeriods.setParam("ID_JST", 7);
    mappedPeriods.setParam("ROK", "24");
    mappedPeriods.setParam("OKRES2", 0);
    mappedPeriods.open();
    QStringList got = rowsOf(mappedPeriods, {"ID_OKRES", "OKRES"});
    // Sorted because the order of a UNION's output is not fixed.
    got.sort();
    EXPECT_EQ(got, QStringList({"1|A", "3|C", "4|1", "5|D"}));
    // The literal k in the select list is typed Integer, and the OKRES column keeps its Text type.
    EXPECT_EQ(mappedPeriods.fields()[0].type, FieldType::Integer);
    EXPECT_EQ(mappedPeriods.fields()[1].type, FieldType::Text);
}

TEST_F(ParadoxSql, DatesCompareAsDatesAndTextExactly) {
    const QStringList jstWyk = {"select * ", "from S_JstWyk",
                                "where (DATA_ROZ<=:DPOCZ) and (DATA_ZAK>=:DKON)  and ID_JST=:IDJST",
                                "order by WK,PK,GK,GT"};
    struct Case {
        QDate from, to;
        int jst;
        QStringList names;
    };
    // Both conditions must hold: a record starts on or before the period and ends on or after it.
    // A period that crosses 2023-12-31/2024-01-01 fits neither JST 7 record.
    const Case cases[] = {
        {QDate(2024, 2, 1), QDate(2024, 2, 29), 7, {QString::fromUtf8("Gmina Łąkowa")}},
        {QDate(2023, 12, 1), QDate(2023, 12, 31), 7, {"Gmina Stara"}},
        {QDate(2023, 12, 31), QDate(2024, 1, 31), 7, {}},  // the period straddles both records
        {QDate(2019, 12, 31), QDate(2020, 1, 31), 7, {}},
        {QDate(2020, 1, 1), QDate(2020, 1, 31), 7, {"Gmina Stara"}},  // boundary day included
        {QDate(1999, 12, 31), QDate(1999, 12, 31), 8, {}},
        {QDate(2099, 12, 31), QDate(2099, 12, 31), 8, {"Inna"}},
    };
    for (const Case& c : cases) {
        Query qr("reportingJst", conn.get());
        qr.setSql(jstWyk);
        qr.setParam("DPOCZ", c.from);
        qr.setParam("DKON", c.to);
        qr.setParam("IDJST", c.jst);
        qr.open();
        EXPECT_EQ(rowsOf(qr, {"NAZWA"}), c.names) << c.from.toString().toStdString();
    }

    struct TextCase {
        QVariant rok, okres;
        int rows;
    };
    // Text compares exactly: a change of case or an added blank finds nothing. An integer 24 bound
    // against the Alpha field matches "24".
    const TextCase texts[] = {{"24", "A", 1}, {"24", "a", 0}, {"24 ", "A", 0}, {" 24", "A", 0}, {24, "A", 1}};
    for (const TextCase& t : texts) {
        const ResultSet rs = q("select * from OKRESD where ROK=? and OKRES=?", {t.rok, t.okres});
        EXPECT_EQ(rs.rows.size(), t.rows) << t.rok.toString().toStdString() << "/" << t.okres.toString().toStdString();
    }
    // LIKE matches case here, unlike SQLite's default LIKE, which ignores ASCII case.
    EXPECT_EQ(q("select * from OKRESD where OKRES like 'a'").rows.size(), 0);
    // BETWEEN includes both ends: the DPOCZ values 2024-01-01 (twice) and 2024-02-01 count, and
    // 2023-01-01 does not.
    EXPECT_EQ(q("select count(*) from OKRESD where DPOCZ between ? and ?", {QDate(2024, 1, 1), QDate(2024, 2, 1)})
                  .rows[0][0]
                  .toInt(),
              3);
}

// ------------------------------------------------------------------ the export's statements

struct ExportTarget {
    // Ties a report table to whether it has the ID_JB key field and to its list of amount fields.
    const char* table;
    bool unit;
    QStringList amounts;
};

// The statements themselves come from the export engine: this test checks what they do to real
// Paradox tables, not their wording.
std::vector<ExportTarget> exportTargets() {
    // Two JST tables and two unit tables, one income and one expense table of each kind.
    return {{"D2", false, kIncomeAmounts},
            {"W2", false, kExpenseAmounts},
            {"JBD2", true, kIncomeAmounts},
            {"JBW2", true, kExpenseAmounts}};
}

// Runs one statement through a reused query object, as the export dialog does.
int runExport(Query& qry, const QString& sql, const QVariantMap& params) {
    // The parameters are cleared first, so names set for an earlier statement cannot linger on the
    // reused object. The return is execSql's count of affected rows.
    qry.clearParams();
    qry.setSql({sql});
    for (auto it = params.begin(); it != params.end(); ++it) qry.setParam(it.key(), it.value());
    return qry.execSql();
}

TEST_F(ParadoxSql, ExportStatementsInsertAndUpdateReportRows) {
    Query exportStatement("exportStatement", conn.get());
    const QDate today = QDate::currentDate();
    for (const ExportTarget& t : exportTargets()) {
        SCOPED_TRACE(t.table);
        const QString table = QString::fromLatin1(t.table);
        // Report 6 is absent from D2's seed rows, so each JST table starts with no rows for it. 21
        // matches the seeded unit report.
        const int report = t.unit ? 21 : 6;
        QVariantMap key = {{"IDSPRAW", report},   {"ID_JST", 7},   {"DZIAL", "852"},
                           {"ROZDZIAL", "85219"}, {"PAR", "0970"}, {"PAR4", "0"}};
        if (t.unit) key["ID_JB"] = 55;
        QVariantMap ins = key;
        // REGON gets a nine-digit text and the other codes get "1". The REGON text is what the
        // raw-byte search later looks for.
        for (const char* f : {"REGON", "WK", "PK", "GK", "GT", "PT"})
            ins[f] = f == QByteArray("REGON") ? "123456789" : "1";
        ins["ROK"] = "24";
        ins["KWARTAL"] = "A";
        ins["DAT_SKW"] = today;
        ins["STATUS"] = "0";
        ins["R1"] = dec(1234.5678);
        EXPECT_EQ(runExport(exportStatement, exporting::ExportEngine::insertStatement(table), ins), 1);

        // A second position, then the plan value for the first and zero for the second.
        QVariantMap ins2 = ins;
        ins2["PAR"] = "2010";
        ins2["R1"] = dec(99.99);
        EXPECT_EQ(runExport(exportStatement, exporting::ExportEngine::insertStatement(table), ins2), 1);
        QVariantMap upd = key;
        // The value update writes PLANPOZ into R1 of the row matched by the key, as the read-back
        // of R1 = 2000.25 shows.
        upd["PLANPOZ"] = 2000.25;
        EXPECT_EQ(runExport(exportStatement, exporting::ExportEngine::valueUpdateStatement(table), upd), 1);
        QVariantMap zero = key;
        zero["PAR"] = "2010";
        EXPECT_EQ(runExport(exportStatement, exporting::ExportEngine::zeroUpdateStatement(table), zero), 1);
        zero["PAR"] = "9999";  // a position the report lacks
        // A key that matches nothing updates zero rows and raises no error.
        EXPECT_EQ(runExport(exportStatement, exporting::ExportEngine::zeroUpdateStatement(table), zero), 0);

        // Ordered by PAR, so "0970" comes before "2010".
        const ResultSet rs = q(QStringLiteral("select * from %1 where IDSPRAW=? order by PAR").arg(table), {report});
        ASSERT_EQ(rs.rows.size(), 2);
        // Looks columns up without regard to case. A miss records a failure and returns 0, so the
        // remaining checks still run.
        auto col = [&](const QString& name) {
            for (int i = 0; i < rs.columns.size(); ++i)
                if (rs.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
            ADD_FAILURE() << name.toStdString();
            return 0;
        };
        const auto& first = rs.rows[0];
        EXPECT_EQ(first[col("PAR")].toString(), "0970");
        EXPECT_EQ(first[col("R1")].value<Decimal>(), Decimal::fromDouble(2000.25));
        EXPECT_EQ(first[col("STATUS")].toString(), "0");
        EXPECT_EQ(first[col("KWARTAL")].toString(), "A");
        EXPECT_EQ(first[col("DAT_SKW")], QVariant(today));
        // Every amount after R1 reads as Decimal(), and so does R1 of the zeroed second row.
        for (const QString& a : t.amounts.mid(1))
            EXPECT_EQ(first[col(a)].value<Decimal>(), Decimal()) << a.toStdString();
        EXPECT_EQ(rs.rows[1][col("R1")].value<Decimal>(), Decimal());
        if (t.unit) {
            EXPECT_EQ(first[col("ID_JB")].toInt(), 55);
        }
    }

    // The version reset pairs, JST and unit.
    EXPECT_EQ(runExport(exportStatement,
                        "UPDATE Sprawozd SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ROK=:ROK) AND "
                        "(OKRES=:OKRES) AND (OKRES2=:OKRES2)",
                        {{"IDSPRAW", 5}, {"ID_JST", 7}, {"ROK", "24"}, {"OKRES", "A"}, {"OKRES2", 0}}),
              1);
    // The same reset on the report-state table; the memo-bearing header was reset just above.
    EXPECT_EQ(runExport(exportStatement,
                        "UPDATE SprawAkt SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ROK=:ROK) AND "
                        "(OKRES=:OKRES) AND (OKRES2=:OKRES2)",
                        {{"IDSPRAW", 5}, {"ID_JST", 7}, {"ROK", "24"}, {"OKRES", "A"}, {"OKRES2", 0}}),
              1);
    EXPECT_EQ(
        runExport(exportStatement,
                  "UPDATE JBSprawozd SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB) "
                  "AND (ROK=:ROK) AND (OKRES=:OKRES) AND (OKRES2=:OKRES2)",
                  {{"IDSPRAW", 21}, {"ID_JST", 7}, {"ID_JB", 55}, {"ROK", "24"}, {"OKRES", "A"}, {"OKRES2", 0}}),
        1);
    EXPECT_EQ(
        runExport(exportStatement,
                  "UPDATE JBSprawAkt SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB) "
                  "AND (ROK=:ROK) AND (OKRES=:OKRES) AND (OKRES2=:OKRES2)",
                  {{"IDSPRAW", 21}, {"ID_JST", 7}, {"ID_JB", 55}, {"ROK", "24"}, {"OKRES", "A"}, {"OKRES2", 0}}),
        1);
    // Report 7 was not named by any reset, so it keeps version 1.
    EXPECT_EQ(q("select WERSJA from SPRAWOZD where IDSPRAW=5").rows[0][0].toInt(), 0);
    EXPECT_EQ(q("select WERSJA from SPRAWOZD where IDSPRAW=7").rows[0][0].toInt(), 1);
    EXPECT_EQ(q("select WERSJA, TYPSPR from SPRAWAKT where IDSPRAW=5").rows[0][0].toInt(), 0);
    EXPECT_EQ(q("select WERSJA from JBSPRAWOZD").rows[0][0].toInt(), 0);
    EXPECT_EQ(q("select WERSJA from JBSPRAWAKT").rows[0][0].toInt(), 0);
    // The memo of the updated header is kept.
    EXPECT_EQ(q("select UWAGI from SPRAWOZD where IDSPRAW=5").rows[0][0].toString(), longRemark());

    // checkTable returns an empty text for a sound file. The files stay encrypted after the
    // writes: the REGON text never appears in raw bytes, and a password-less open throws.
    for (const char* file :
         {"D2.DB", "W2.DB", "JBD2.DB", "JBW2.DB", "SPRAWOZD.DB", "SPRAWAKT.DB", "JBSPRAWOZD.DB", "JBSPRAWAKT.DB"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(paradox::checkTable(path(file), options()), QString());
        EXPECT_TRUE(paradox::Table::open(path(file), options())->isEncrypted());
        EXPECT_FALSE(fileBytes(path(file)).contains("123456789"));
        EXPECT_THROW(paradox::Table::open(path(file)), paradox::Error);
    }
    // The memo file is encrypted too, so the remark's text does not appear in it.
    EXPECT_FALSE(fileBytes(path("SPRAWOZD.MB")).contains("Uwagi"));

    // What this connection kept in memory agrees with a fresh reading of the files.
    ParadoxConnection fresh(dir, options());
    // Covers the four report tables and the two JST state tables; the unit state tables were
    // checked above.
    for (const char* t : {"D2", "W2", "JBD2", "JBW2", "SPRAWOZD", "SPRAWAKT"}) {
        const QString sql = QStringLiteral("select * from %1").arg(t);
        EXPECT_EQ(fresh.query(sql, {}).rows, q(sql).rows) << t;
    }
}

TEST_F(ParadoxSql, FailedStatementOutsideTransactionChangesNothing) {
    // The baseline is byte-for-byte, so any partial write, index change or leftover file would
    // show.
    const auto before = snapshot(dir);
    const QString insert = exporting::ExportEngine::insertStatement(QStringLiteral("D2"));
    Query exportStatement("exportStatement", conn.get());
    QVariantMap ins = {{"IDSPRAW", 5},
                       {"ID_JST", 7},
                       {"REGON", "123456789"},
                       {"WK", "1"},
                       {"PK", "1"},
                       {"GK", "1"},
                       {"GT", "1"},
                       {"PT", "1"},
                       {"ROK", "24"},
                       {"KWARTAL", "A"},
                       {"DAT_SKW", QDate(2024, 1, 2)},
                       {"DZIAL", "756"},
                       {"ROZDZIAL", "75615"},
                       {"STATUS", "0"},
                       {"PAR", "031"},
                       {"PAR4", "0"},
                       {"R1", dec(1)}};
    struct Case {
        const char* field;
        QVariant value;
        const char* expected;  // a piece of the message
    };
    const Case cases[] = {
        {"PAR", "031", "Naruszenie klucza"},                     // the position exists already
        {"REGON", "123456789012345", "REGON"},                   // longer than the field
        {"REGON", QString::fromUtf8("日本"), "strony kodowej"},  // outside code page 1250
        {"DAT_SKW", "2024-13-45", "DAT_SKW"},
    };
    // Each case starts from the valid insert with one field changed. The error must name the
    // table, and the directory must not change at all.
    for (const Case& c : cases) {
        QVariantMap p = ins;
        p[c.field] = c.value;
        try {
            runExport(exportStatement, insert, p);
            ADD_FAILURE() << "accepted " << c.field;
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.expected))) << e.what();
            EXPECT_TRUE(e.text().contains("D2")) << e.what();
        }
        EXPECT_EQ(snapshot(dir), before) << c.field;
    }
    // A multi-row update failing at its second row keeps the first row unchanged too.
    EXPECT_THROW(conn->execute("UPDATE D2 SET REGON = CASE WHEN ROZDZIAL = '75615' THEN 'krotki' "
                               "ELSE '123456789012345' END WHERE IDSPRAW = 5",
                               {}),
                 DatabaseError);
    // All four D2 rows still hold the nine-digit REGON, so the first row's change did not survive
    // the second row's failure.
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(q("select count(*) from D2 where REGON = '123456789'").rows[0][0].toInt(), 4);

    try {
        // A DELETE on D2 must fail with a message that names D2 and leave all four rows in place.
        conn->execute("DELETE FROM D2 WHERE IDSPRAW = 5", {});
        ADD_FAILURE() << "delete accepted";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains("D2")) << e.what();
    }
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(q("select count(*) from D2").rows[0][0].toInt(), 4);
}

// ------------------------------------------------------------------ live results

TEST_F(ParadoxSql, LiveQueryAppendsAndEditsMappingRows) {
    Query map("storedMapping", conn.get());
    map.setSql({"select * from WERTALMAP", "where (ID_JST=:ID_JST) and", "         (ROK=:ROK) and",
                "         (OKRES=:OKRES) and", "         (OKRES2=:OKRES2)"});
    map.setParam("ID_JST", 7);
    map.setParam("ROK", "24");
    map.setParam("OKRES", "B");
    map.setParam("OKRES2", 0);
    // Live mode is asked for before open() so that the result can be appended to and edited.
    map.setRequestLive(true);
    map.open();
    // JST 7 has no mapping for period B of 2024, so the live result starts empty.
    EXPECT_TRUE(map.isEmpty());

    // Appended as the mapping store does, with texts left empty, then edited in the same open.
    map.append();
    // REGON and TYP_JBPlan are set to empty texts, which must read back as blank.
    const QVariantMap fields = {{"ROK", "24"},
                                {"OKRES", "B"},
                                {"OKRES2", 0},
                                {"ID_JST", 7},
                                {"ID_JBjb", 51},
                                {"TYP_JBjb", "S"},
                                {"NAZWA_jb", QString::fromUtf8("Szkoła Podstawowa")},
                                {"REGON", ""},
                                {"ID_JBplan", 101},
                                {"NAZWAplan", QString::fromUtf8("Szkoła nr 1 w Łące")},
                                {"KOD_JBPlan", "SP1"},
                                {"TYP_JBPlan", ""}};
    for (auto it = fields.begin(); it != fields.end(); ++it) map.setValue(it.key(), it.value());
    map.post();
    // The appended row is edited in the same open, without a close and reopen in between.
    map.edit();
    map.setValue("ID_JBjb", 0);
    map.setValue("TYP_JBjb", "");
    map.setValue("NAZWA_jb", "");
    map.post();
    // This row sets only the key and the two ids; every text field stays blank.
    map.append();
    map.setValue("ID_JST", 7);
    map.setValue("ROK", "24");
    map.setValue("OKRES", "B");
    map.setValue("OKRES2", 0);
    map.setValue("ID_JBplan", 100);
    map.setValue("ID_JBjb", 50);
    map.post();
    map.close();
    map.open();
    // Rows come back in key order, so ID_JBplan 100 comes before 101. The edited row now shows
    // ID_JBjb 0 and blank texts.
    EXPECT_EQ(rowsOf(map, {"ID_JBplan", "ID_JBjb", "TYP_JBjb", "NAZWA_jb", "NAZWAplan", "REGON"}),
              QStringList({"100|50||||", QString::fromUtf8("101|0|||Szkoła nr 1 w Łące|")}));

    // An existing row edited, then one whose key field changes (the record moves).
    map.setParam("OKRES", "A");
    map.close();
    map.open();
    ASSERT_TRUE(map.locate("ID_JBplan", {101}));
    map.edit();
    map.setValue("NAZWA_jb", QString::fromUtf8("Zespół Szkół"));
    map.post();
    ASSERT_TRUE(map.locate("ID_JBplan", {100}));
    map.edit();
    // ID_JBplan is the fifth key field, so changing it moves the record to a new place in key
    // order.
    map.setValue("ID_JBplan", 150);
    map.post();
    map.close();
    map.open();
    EXPECT_EQ(rowsOf(map, {"ID_JBplan", "NAZWA_jb"}),
              QStringList({QString::fromUtf8("101|Zespół Szkół"), QString::fromUtf8("150|Urząd Gminy")}));
    EXPECT_EQ(paradox::checkTable(path("WERTALMAP.DB"), options()), QString());
    // The 7 seeded records plus the 2 appended ones: the moved record was not duplicated.
    EXPECT_EQ(paradox::Table::open(path("WERTALMAP.DB"), options())->recordCount(), 9);
}

TEST_F(ParadoxSql, LiveEditFindsRowsWithAmountsAndDates) {
    Query qry("incomeReportRows", conn.get());
    qry.setSql({"select * from D2", "where IDSPRAW=:IDSPRAW"});
    qry.setParam("IDSPRAW", 5);
    qry.setRequestLive(true);
    qry.open();
    // Locate has to match a row whose R1 is stored as the double 0.1 + 0.2, and the edit has to
    // find it again to write.
    ASSERT_TRUE(qry.locate("ROZDZIAL", {"75616"}));  // its R1 is stored as 0.1 + 0.2
    qry.edit();
    qry.setValue("R2", dec(17.05));
    qry.post();
    const ResultSet rs = q("select R1, R2, DAT_SKW from D2 where ROZDZIAL = '75616'");
    ASSERT_EQ(rs.rows.size(), 1);
    // R1 reads as exactly 0.3 and DAT_SKW is unchanged after the edit of R2.
    EXPECT_EQ(rs.rows[0][0].value<Decimal>(), Decimal::fromUnits(3000));
    EXPECT_EQ(rs.rows[0][1].value<Decimal>(), Decimal::fromDouble(17.05));
    EXPECT_EQ(rs.rows[0][2], QVariant(QDate(2024, 2, 10)));
    // The untouched amount keeps its stored bits.
    const auto rows = paradox::Table::open(path("D2.DB"), options())->readAll();
    // Field 16 is R1, since 16 key and text fields come before it. Row 1 in key order is ROZDZIAL
    // 75616, and exact double equality shows the untouched field was written back bit for bit.
    EXPECT_EQ(rows[1][16].toDouble(), 0.1 + 0.2);
}

// ------------------------------------------------------------------ transactions

TEST_F(ParadoxSql, ExplicitTransactionRollsBackAndCommitsAcrossTables) {
    const auto before = snapshot(dir);
    // Each round adds one WERTALMAP row for JST 9 (ID_JBplan 200 + i) and one type coded X0, X1
    // and so on, touching two tables.
    auto insertBoth = [&](int n) {
        for (int i = 0; i < n; ++i) {
            conn->execute(
                "INSERT INTO WERTALMAP (ID_JST, ROK, OKRES, OKRES2, ID_JBplan, NAZWAplan) VALUES (?,?,?,?,?,?)",
                {9, "24", "A", 0, 200 + i, QString::fromUtf8("Październik")});
            conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) VALUES (?, ?)",
                          {QStringLiteral("X%1").arg(i), QString::fromUtf8("dochody budżetowe")});
        }
    };

    conn->startTransaction();
    EXPECT_TRUE(conn->inTransaction());
    insertBoth(3);
    // Inside the transaction its own changes are seen, and an update reaches an inserted row.
    EXPECT_EQ(q("select count(*) from WERTALMAP where ID_JST = 9").rows[0][0].toInt(), 3);
    // ID_JBplan 201 was inserted in this transaction, so the update finds only that row.
    EXPECT_EQ(conn->execute("UPDATE WERTALMAP SET NAZWA_jb = 'x' WHERE ID_JBplan = 201", {}), 1);
    EXPECT_EQ(snapshot(dir), before);  // nothing reaches the files before commit
    conn->rollback();
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(q("select count(*) from WERTALMAP where ID_JST = 9").rows[0][0].toInt(), 0);

    // An error in the middle, then rollback.
    conn->startTransaction();
    insertBoth(2);
    // "TOOLONG" does not fit TYPSPR's four characters. The error leaves the transaction open, and
    // its earlier inserts are then discarded by rollback.
    EXPECT_THROW(conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) VALUES (?, ?)", {"TOOLONG", "x"}), DatabaseError);
    EXPECT_TRUE(conn->inTransaction());
    conn->rollback();
    EXPECT_EQ(snapshot(dir), before);

    conn->startTransaction();
    insertBoth(2);
    conn->commit();
    // The files change only at commit.
    EXPECT_NE(snapshot(dir), before);
    ParadoxConnection fresh(dir, options());
    EXPECT_EQ(fresh.query("select count(*) from WERTALMAP where ID_JST = 9", {}).rows[0][0].toInt(), 2);
    EXPECT_EQ(fresh.query("select NazwaS from S_TYPSPR where TYPSPR = 'X1'", {}).rows[0][0].toString(),
              QString::fromUtf8("dochody budżetowe"));
    // The one seeded type plus the two committed ones.
    EXPECT_EQ(q("select count(*) from S_TYPSPR").rows[0][0].toInt(), 4);
    for (const char* f : {"WERTALMAP.DB", "S_TYPSPR.DB"})
        EXPECT_EQ(paradox::checkTable(path(f), options()), QString()) << f;
}

TEST_F(ParadoxSql, FailedStatementInsideTransactionIsTakenBack) {
    conn->startTransaction();
    // Changes R3 of the one row of report 7; this change must survive the later failed statement.
    EXPECT_EQ(conn->execute("UPDATE D2 SET R3 = 1 WHERE IDSPRAW = 7", {}), 1);
    // The first row (key order) fits, the second overflows REGON: the statement is undone alone.
    conn->execute("UPDATE D2 SET REGON = '12345678901234' WHERE ROZDZIAL = '75616'", {});
    // In key order, ROZDZIAL 75615 becomes "1234567899" (10 characters, fits). 75616 would become
    // 15 characters against the 14 of REGON. The first row's change is undone too, while earlier
    // statements stay.
    EXPECT_THROW(conn->execute("UPDATE D2 SET REGON = REGON || '9' WHERE IDSPRAW = 5", {}), DatabaseError);
    EXPECT_EQ(q("select REGON from D2 where IDSPRAW = 5 order by ROZDZIAL").rows,
              QVector<QVector<QVariant>>({{"123456789"}, {"12345678901234"}}));
    conn->commit();
    ParadoxConnection fresh(dir, options());
    // Ordered by ROZDZIAL: 75615, 75616 and 80101. Only the report 7 row has R3, read back as the
    // Decimal 1.
    EXPECT_EQ(fresh.query("select REGON, R3 from D2 where IDSPRAW in (5, 7) order by ROZDZIAL", {}).rows,
              QVector<QVector<QVariant>>({{"123456789", QVariant()},
                                          {"12345678901234", QVariant()},
                                          {"123456789", QVariant::fromValue(Decimal::fromInt(1))}}));

    // A failed insert among several leaves nothing half-done to commit: the transaction refuses.
    const auto before = snapshot(dir);
    conn->startTransaction();
    conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) VALUES ('Q', 'q')", {});
    // D2's rows of report 5 both give "R756" from DZIAL 756, and TYPSPR is S_TYPSPR's key, so the
    // statement fails partway through its rows.
    EXPECT_THROW(conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) SELECT 'R' || DZIAL, PAR FROM D2", {}),
                 DatabaseError);
    EXPECT_THROW(conn->commit(), DatabaseError);
    // The refused commit still ends the transaction, and the earlier 'Q' insert is lost with it.
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(snapshot(dir), before);
}

// ------------------------------------------------------------------ tables by name

TEST_F(ParadoxSql, TablesOpenedByNameAndPrimaryKeys) {
    struct NameCase {
        const char* name;
        const char* reference;
    };
    // tableReference keeps a plain name as given and quotes a name with a dot or a reserved word
    // such as ORDER.
    const NameCase names[] = {{"OKRESD", "OKRESD"},       {"Params.DB", "\"Params.DB\""},
                              {"USER.DB", "\"USER.DB\""}, {"RIGHTS.db", "\"RIGHTS.db\""},
                              {"WertalMap", "WertalMap"}, {"ORDER", "\"ORDER\""}};
    for (const NameCase& n : names) EXPECT_EQ(conn->tableReference(n.name), QString::fromLatin1(n.reference)) << n.name;

    // primaryKey gives the key fields in order with their stored spelling, finds "d2" regardless
    // of case, and gives an empty list for a table without a key.
    const std::pair<const char*, QStringList> keys[] = {
        {"Params.DB", {"IdJST"}},
        {"USER.DB", {"Nazwa"}},
        {"RIGHTS.db", {"UserID", "Opcja"}},
        {"d2", {"IDSPRAW", "DZIAL", "ROZDZIAL", "PAR", "PAR4"}},
        {"S_JSTWYK", {}},
    };
    for (const auto& [table, key] : keys) EXPECT_EQ(conn->primaryKey(table), key) << table;

    // Any mix of case, quoted or not, with or without the file suffix, reaches the same table.
    for (const char* same : {"OkresD", "OKRESD", "\"okresd.db\"", "\"OKRESD.DB\""})
        EXPECT_EQ(q(QStringLiteral("select count(*) from %1").arg(same)).rows[0][0].toInt(), 5) << same;

    Table params("reportingParams", conn.get(), "Params.DB");
    params.open();
    EXPECT_EQ(params.integer("IdJST"), 7);

    Table user("users", conn.get(), "USER.DB");
    user.open();
    // findKey compares the key exactly: the lower-case name and the empty text find nothing.
    ASSERT_TRUE(user.findKey({"EWA"}));
    EXPECT_EQ(user.text("Pas"), QString::fromUtf8("Hasło"));
    EXPECT_EQ(user.integer("Ptype"), 0);
    EXPECT_FALSE(user.findKey({"ewa"}));
    EXPECT_FALSE(user.findKey({""}));

    Table rights("rights", conn.get(), "RIGHTS.db");
    rights.open();
    // locate compares values with case, so the lower-case option text is not found.
    ASSERT_TRUE(rights.locate("UserID;Opcja", {"ADAM", "Wczytywanie danych"}));
    EXPECT_EQ(rights.text("Val1"), "Tak");
    ASSERT_TRUE(rights.locate("UserID;Opcja", {"EWA", "Wczytywanie danych"}));
    EXPECT_EQ(rights.text("Val1"), "tak");
    EXPECT_FALSE(rights.locate("UserID;Opcja", {"EWA", "wczytywanie danych"}));

    // description() is the table directory as a native absolute path.
    EXPECT_EQ(conn->description(), QDir::toNativeSeparators(QDir(dir).absolutePath()));
}

// ------------------------------------------------------------------ values

TEST_F(ParadoxSql, PolishTextRoundTripsThroughParameters) {
    struct Case {
        QString text;
        QStringList codes;  // rows with that name afterwards: the seeded "D" has the first
    };
    // The first text equals the seeded "D" type's name, so the read-back finds both "D" and the
    // new "P0".
    const Case cases[] = {{QString::fromUtf8("dochody budżetowe"), {"D", "P0"}},
                          {QString::fromUtf8("Październik"), {"P1"}},
                          {QString::fromUtf8("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), {"P2"}}};
    QStringList texts;
    for (const Case& c : cases) {
        // The code inserted is the last in the case's list; the rest are rows that already had the
        // same name.
        EXPECT_EQ(conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) VALUES (?, ?)", {c.codes.last(), c.text}), 1);
        const ResultSet rs = q("select TYPSPR from S_TYPSPR where NazwaS = ? order by TYPSPR", {c.text});
        QStringList got;
        for (const auto& r : rs.rows) got << r[0].toString();
        EXPECT_EQ(got, c.codes) << c.text.toStdString();
        texts << c.text;
    }
    // The engine reads the same texts back from the file.
    QStringList stored;
    for (const auto& r : paradox::Table::open(path("S_TYPSPR.DB"), options())->readAll()) stored << r[1].toString();
    for (const QString& t : texts) EXPECT_TRUE(stored.contains(t)) << t.toStdString();
    // Polish letters take one byte each in code page 1250: 40 of them fit the field.
    EXPECT_EQ(
        conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) VALUES ('L', ?)", {QString::fromUtf8("ż").repeated(40)}),
        1);
    EXPECT_THROW(
        conn->execute("INSERT INTO S_TYPSPR (TYPSPR, NazwaS) VALUES ('M', ?)", {QString::fromUtf8("ż").repeated(41)}),
        DatabaseError);
}

TEST_F(ParadoxSql, EveryFieldTypeMapsBothWays) {
    // Added after the connection was opened, and later queries must still find the new table.
    make("TYPY.DB",
         {Field{"ID", PT::AutoInc, 4}, A("TXT", 10), S("SHORT"), I("LONG"), Field{"NUM", PT::Number, 8}, M("AMT"),
          D("DAY"), Field{"TM", PT::Time, 4}, Field{"TS", PT::Timestamp, 8}, Field{"FLAG", PT::Logical, 1},
          Field{"NOTE", PT::Memo, 20}, Field{"BIN", PT::Blob, 20}},
         1, {});
    // The length is given explicitly, so the leading zero byte does not end the array.
    const QByteArray blob("\x00\x01\xFF binary", 10);
    // The AutoInc ID is given as null, and the engine assigns the number.
    const QVector<QVariant> values = {QVariant(),
                                      QString::fromUtf8("łódź"),
                                      12,
                                      123456789,
                                      3.25,
                                      dec(10.01),
                                      QDate(2024, 2, 29),
                                      QTime(13, 45, 7),
                                      QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 250)),
                                      true,
                                      QString::fromUtf8("notatka ").repeated(20),
                                      blob};
    EXPECT_EQ(conn->execute("INSERT INTO TYPY VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", values), 1);
    // Blank texts given to other types are blank fields.
    EXPECT_EQ(conn->execute("INSERT INTO TYPY (TXT, FLAG, TM, SHORT, DAY, AMT) VALUES ('drugi', ?, ?, '', ?, ' ')",
                            {false, QTime(9, 0), QString()}),
              1);

    const ResultSet rs = q("select * from TYPY order by ID");
    // AutoInc, Short and Long become Integer; Number and Money both become Decimal.
    const QVector<FieldType> types = {FieldType::Integer,  FieldType::Text,    FieldType::Integer, FieldType::Integer,
                                      FieldType::Decimal,  FieldType::Decimal, FieldType::Date,    FieldType::Time,
                                      FieldType::DateTime, FieldType::Boolean, FieldType::Memo,    FieldType::Blob};
    ASSERT_EQ(rs.columns.size(), types.size());
    for (int i = 0; i < types.size(); ++i) EXPECT_EQ(rs.columns[i].type, types[i]) << rs.columns[i].name.toStdString();
    EXPECT_EQ(rs.columns[1].size, 10);
    ASSERT_EQ(rs.rows.size(), 2);
    const auto& r = rs.rows[0];
    EXPECT_EQ(r[0].toInt(), 1);  // numbered by the engine
    EXPECT_EQ(r[1].toString(), QString::fromUtf8("łódź"));
    EXPECT_EQ(r[2].toInt(), 12);
    EXPECT_EQ(r[3].toInt(), 123456789);
    EXPECT_EQ(r[4].value<Decimal>(), Decimal::fromDouble(3.25));
    EXPECT_EQ(r[5].value<Decimal>(), Decimal::fromDouble(10.01));
    EXPECT_EQ(r[6], QVariant(QDate(2024, 2, 29)));
    EXPECT_EQ(r[7], QVariant(QTime(13, 45, 7)));
    EXPECT_EQ(r[8], QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 250))));
    EXPECT_EQ(r[9], QVariant(true));
    EXPECT_EQ(r[10].toString(), QString::fromUtf8("notatka ").repeated(20));
    EXPECT_EQ(r[11].toByteArray(), blob);
    const auto& r2 = rs.rows[1];
    EXPECT_EQ(r2[0].toInt(), 2);
    EXPECT_EQ(r2[9], QVariant(false));
    // By position: SHORT, LONG, NUM, AMT, DAY, TS, NOTE and BIN. TXT, TM and FLAG were given in
    // the second insert.
    for (int i : {2, 3, 4, 5, 6, 8, 10, 11}) EXPECT_TRUE(r2[i].isNull()) << i;
    expectSameAsFiltered(*conn, "TYPY");
    expectSameAsFiltered(*conn, "D2");

    // Comparisons in the fields' own order.
    struct Cond {
        const char* where;
        QVariant param;
        int id;
    };
    // Each condition compares against a bound value of the field's own kind and must pick out
    // exactly one of the two rows.
    const Cond conds[] = {{"TM < ?", QTime(10, 0), 2},
                          {"TS >= ?", QDateTime(QDate(2024, 3, 1), QTime(8, 0)), 1},
                          {"FLAG = ?", true, 1},
                          {"FLAG = ?", false, 2},
                          {"AMT = ?", dec(10.01), 1},
                          {"NUM > ?", 3.2, 1},
                          {"DAY = ?", QDate(2024, 2, 29), 1},
                          {"TXT = ?", QString::fromUtf8("łódź"), 1},
                          {"NOTE IS NULL AND TXT = ?", "drugi", 2}};
    for (const Cond& c : conds) {
        const ResultSet m = q(QStringLiteral("select ID from TYPY where %1").arg(c.where), {c.param});
        ASSERT_EQ(m.rows.size(), 1) << c.where;
        EXPECT_EQ(m.rows[0][0].toInt(), c.id) << c.where;
    }
    // Expressions take their type from their values.
    const ResultSet e = q("select sum(AMT), max(TXT), count(*), 1.5 from TYPY");
    // The sum over a Money column is typed Float, not Decimal; max over a text stays Text.
    EXPECT_EQ(e.columns[0].type, FieldType::Float);
    EXPECT_EQ(e.columns[1].type, FieldType::Text);
    EXPECT_EQ(e.columns[2].type, FieldType::Integer);
    EXPECT_EQ(e.rows[0][2].toInt(), 2);
}

// ------------------------------------------------------------------ errors and other writers

TEST_F(ParadoxSql, ErrorsNameWhatFailed) {
    struct Case {
        QString sql;
        QVector<QVariant> params;
        const char* expected;
    };
    // A missing table is reported by its bare name whether it is quoted, prefixed with main.,
    // inside a subquery, or the target of an UPDATE or INSERT.
    const Case cases[] = {
        {"select * from NIEMA", {}, "Tabela NIEMA nie istnieje"},
        {"select o.ROK from OKRESD o join \"Nie Ma\" n on n.ROK = o.ROK", {}, "Tabela Nie Ma nie istnieje"},
        {"select * from OKRESD, main.NIEMA2 n where n.ROK = OKRESD.ROK", {}, "Tabela NIEMA2 nie istnieje"},
        {"select * from OKRESD where ROK in (select ROK from NIEMA3)", {}, "Tabela NIEMA3 nie istnieje"},
        {"UPDATE NIEMA4 SET ROK = '24'", {}, "Tabela NIEMA4 nie istnieje"},
        {"INSERT INTO NIEMA5 (ROK) VALUES ('24')", {}, "Tabela NIEMA5 nie istnieje"},
        // A missing column is SQLite's to tell, even when no table answers its name.
        {"select NIEMA from OKRESD", {}, "no such column: NIEMA"},
        {"select * from OKRESD where ROK = ?", {}, "parametr"},
        {"selec * from OKRESD", {}, "selec"},
        {"select * from OKRESD; select 1", {}, "jedno"},
        {"UPDATE OKRESD SET DPOCZ = 'wczoraj'", {}, "DPOCZ"},
        {"UPDATE OKRESD SET OKRES2 = 'x'", {}, "OKRES2"},
    };
    for (const Case& c : cases) {
        try {
            // query() is used even for UPDATE here; each case must throw before anything is
            // changed.
            conn->query(c.sql, c.params);
            ADD_FAILURE() << "no error: " << c.sql.toStdString();
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.expected))) << e.what();
        }
    }
    // A directory that does not exist fails when the connection is made.
    EXPECT_THROW(ParadoxConnection(QDir(dir).filePath("brak"), options()), DatabaseError);
    paradox::OpenOptions wrong;
    wrong.password = "zle";
    // A wrong password is not noticed when the connection is made, only when a table is read, and
    // the error then names that table.
    ParadoxConnection noPassword(dir, wrong);
    try {
        noPassword.query("select * from OKRESD", {});
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains("OKRESD")) << e.what();
    }
}

// Names that no table file answers but SQLite knows stay SQLite's.
TEST_F(ParadoxSql, SqliteOwnNamesAreNoMissingTables) {
    // The CTE name T matches no table file and must not be reported as missing.
    EXPECT_EQ(q("with T as (select 5 as X) select X from T").rows.value(0).value(0).toInt(), 5);
    EXPECT_EQ(q("select count(*) from OKRESD").rows.value(0).value(0).toInt(), 5);
    // sqlite_master answers from SQLite itself and holds at least one row, so it must not be taken
    // for a missing table file.
    EXPECT_GE(q("select count(*) from sqlite_master").rows.value(0).value(0).toInt(), 1);
}

TEST(SqlTableNames, NamesAfterFromJoinUpdateAndInto) {
    struct Case {
        const char* sql;
        QStringList expected;
    };
    // Names come out unquoted, in order of first appearance. A main. prefix is dropped, and temp.
    // names are left out. Names inside texts, quoted identifiers and comments are ignored, and "is
    // distinct from" names no table. Names that differ only in case are kept apart.
    const Case cases[] = {
        {"select * from D2", {"D2"}},
        {"SELECT * FROM \"Params.DB\"", {"Params.DB"}},
        {"select a.X from A a, B as b, [C c], `D` where a.X = b.X", {"A", "B", "C c", "D"}},
        {"select * from main.OkresD, temp.T", {"OkresD"}},
        {"select * from A left outer join B on A.X = B.X inner join C using (X)", {"A", "B", "C"}},
        {"select * from (select X from A) s, B where X in (select X from C)", {"A", "B", "C"}},
        {"UPDATE JBW2 SET R1 = ? WHERE IDSPRAW = ?", {"JBW2"}},
        {"update or replace W2 set R1 = 0", {"W2"}},
        {"INSERT INTO WERTALMAP (ROK, OKRES) VALUES ('10', 'A')", {"WERTALMAP"}},
        {"insert into T select * from U", {"T", "U"}},
        {"select 'from X', \"from\" -- from Y\n from /* from Z */ A", {"A"}},
        {"select * from A where X is distinct from B", {"A"}},
        {"select * from A union select * from a", {"A", "a"}},
        {"select 1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tablesNamedBy(QString::fromUtf8(c.sql)), c.expected) << c.sql;
}

TEST_F(ParadoxSql, ChangesByAnotherWriterAreSeen) {
    EXPECT_EQ(q("select count(*) from OKRESD").rows[0][0].toInt(), 5);
    {
        // The other writer is scoped so that it commits and is released before the connection
        // reads again.
        paradox::Database db(dir, options());
        auto tx = db.begin();
        tx->insert("OKRESD", {"25", "A", 0, "Z", "O", QDate(2025, 1, 1), QDate(2025, 1, 31)});
        tx->commit();
    }
    EXPECT_EQ(q("select max(ROK) from OKRESD").rows[0][0].toString(), "25");
    // An update after the other writer's insert reaches the right record.
    EXPECT_EQ(conn->execute("UPDATE OKRESD SET OPZAM = 'X' WHERE ROK = '24' AND OKRES = 'B'", {}), 1);
    const auto rows = paradox::Table::open(path("OKRESD.DB"), options())->readAll();
    int changed = 0;
    // Field 3 is OPZAM in OKRESD's layout.
    for (const auto& r : rows) changed += r[3].toString() == "X";
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(q("select ROK, OKRES from OKRESD where OPZAM = 'X'").rows, QVector<QVector<QVariant>>({{"24", "B"}}));
}

}  // namespace

// ------------------------------------------------------------------ tables written by the original engines

namespace {

QVariant expectedSqlValue(const paradox::Field& f, const QVariant& v) {
    // A blank engine value is expected to read as SQL null.
    if (!v.isValid()) return QVariant();
    switch (f.type) {
        case PT::Money:
        case PT::Number:
            // Money and Number are stored as doubles and are expected as their rounded Decimal.
            // Bcd is parsed from its text, which assumes the engine's text always parses.
            return QVariant::fromValue(Decimal::fromDouble(v.toDouble()));
        case PT::Bcd:
            return QVariant::fromValue(*Decimal::parse(v.toString()));
        case PT::Short:
        case PT::Long:
        case PT::AutoInc:
            return v.toInt();
        default:
            return v;
    }
}

}  // namespace

TEST(ParadoxSqlPublicTables, SampleTablesReadAsTheEngineReadsThem) {
    int readable = 0;
    for (const char* sub : {"paradoxdriver/db", "paradoxdriver/fields", "rparadox"}) {
        QTemporaryDir tmp;
        // Each sample set is copied to a temporary directory, so the connection never opens the
        // fixture directory itself.
        const QDir src(QStringLiteral(WERTAL_FIXTURES_DIR "/paradox-public/") + sub);
        for (const QString& n : src.entryList(QDir::Files)) QFile::copy(src.filePath(n), QDir(tmp.path()).filePath(n));
        // These samples are opened with default options, with no password.
        ParadoxConnection conn(tmp.path(), {});
        const paradox::Database db(tmp.path());
        for (const QString& name : db.tableNames()) {
            SCOPED_TRACE((QString::fromLatin1(sub) + "/" + name).toStdString());
            std::unique_ptr<paradox::Table> t;
            try {
                t = db.openTable(name);
            } catch (const paradox::Error&) {
                EXPECT_THROW(conn.query(QStringLiteral("select * from \"%1\"").arg(name), {}), DatabaseError);
                continue;
            }
            const auto rows = t->readAll();
            ++readable;
            const ResultSet rs = conn.query(QStringLiteral("select * from \"%1\"").arg(name), {});
            expectSameAsFiltered(conn, name);
            // Row and column counts must match the engine's read before values are compared cell
            // by cell.
            ASSERT_EQ(rs.rows.size(), rows.size());
            ASSERT_EQ(rs.columns.size(), t->fields().size());
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < rs.columns.size(); ++c)
                    EXPECT_EQ(rs.rows[r][c], expectedSqlValue(t->fields()[c], rows[r][c]))
                        << "row " << r << " field " << t->fields()[c].name.toStdString();
        }
    }
    EXPECT_GE(readable, 20);  // the engine reads nearly all of them: the loop must not pass vacuously
}
