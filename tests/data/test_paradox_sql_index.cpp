// SQL over Paradox through the tables' indexes: a lookup on the leading key fields, a range
// on the next one, an IN list or a secondary index returns exactly the rows, in the order,
// that a scan of the whole table returns.
#include "data/ParadoxConnection.h"
#include "data/paradox/paradox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;

namespace {

struct Case {
    const char* what;
    const char* table;
    const char* where;
    QVector<QVariant> params;
    int rows;          // how many rows match, written out
    const char* plan;  // expected in EXPLAIN QUERY PLAN; "" when no index serves
};

// What SQLite itself answers: the table's rows, read whole, in a plain SQLite table of the
// same declared types (so the same affinities) and no index, filtered by a scan there.
QVector<QVector<QVariant>> oracle(Connection& conn, const QString& table, const QString& where,
                                  const QVector<QVariant>& params) {
    const ResultSet all = conn.query(QStringLiteral("select * from %1").arg(table), {});
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    QStringList cols;
    for (const ColumnInfo& c : all.columns) {
        const char* decl = c.type == FieldType::Integer || c.type == FieldType::Boolean ? "INTEGER"
                           : c.type == FieldType::Decimal || c.type == FieldType::Float ? "REAL"
                           : c.type == FieldType::Blob                                  ? "BLOB"
                                                                                        : "TEXT";
        cols << QStringLiteral("\"%1\" %2").arg(c.name, QString::fromLatin1(decl));
    }
    const QByteArray ddl = QStringLiteral("create table %1 (%2)").arg(table, cols.join(", ")).toUtf8();
    EXPECT_EQ(sqlite3_exec(db, ddl.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    auto bind = [](sqlite3_stmt* st, int at, const QVariant& v) {
        if (!v.isValid() || v.isNull())
            sqlite3_bind_null(st, at);
        else if (v.userType() == qMetaTypeId<Decimal>())
            sqlite3_bind_double(st, at, v.value<Decimal>().toDouble());
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
            sqlite3_bind_int64(st, at, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, at, v.toDouble());
        else if (v.typeId() == QMetaType::QDate) {
            const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
            sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray t = v.toString().toUtf8();
            sqlite3_bind_text(st, at, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
    };
    sqlite3_stmt* ins = nullptr;
    QStringList marks;
    for (int i = 0; i < all.columns.size(); ++i) marks << QStringLiteral("?");
    const QByteArray insSql = QStringLiteral("insert into %1 values (%2)").arg(table, marks.join(",")).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, insSql.constData(), -1, &ins, nullptr), SQLITE_OK);
    for (const auto& row : all.rows) {
        for (int i = 0; i < row.size(); ++i) bind(ins, i + 1, row[i]);
        EXPECT_EQ(sqlite3_step(ins), SQLITE_DONE);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_stmt* sel = nullptr;
    const QByteArray selSql = QStringLiteral("select rowid from %1 where %2 order by rowid").arg(table, where).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, selSql.constData(), -1, &sel, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (int i = 0; i < params.size(); ++i) bind(sel, i + 1, params[i]);
    QVector<QVector<QVariant>> out;
    while (sel && sqlite3_step(sel) == SQLITE_ROW) out << all.rows.at(int(sqlite3_column_int64(sel, 0)) - 1);
    sqlite3_finalize(sel);
    sqlite3_close(db);
    return out;
}

QString planOf(Connection& conn, const QString& sql, const QVector<QVariant>& params) {
    const ResultSet rs = conn.query(QStringLiteral("explain query plan ") + sql, params);
    QStringList out;
    for (const auto& r : rs.rows) out << r.last().toString();
    return out.join(QLatin1Char('\n'));
}

void runCases(Connection& conn, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString table = QString::fromLatin1(c.table), where = QString::fromUtf8(c.where);
        const QString sql = QStringLiteral("select * from %1 where %2").arg(table, where);
        const QString plan = planOf(conn, sql, c.params);
        EXPECT_TRUE(plan.contains(QString::fromLatin1(*c.plan ? c.plan : "INDEX 0:"))) << plan.toStdString();
        const ResultSet viaIndex = conn.query(sql, c.params);
        const auto expected = oracle(conn, table, where, c.params);
        EXPECT_EQ(viaIndex.rows.size(), c.rows);
        EXPECT_EQ(expected.size(), c.rows);
        EXPECT_TRUE(viaIndex.rows == expected) << "rows differ from SQLite's own scan";
    }
}

class ParadoxSqlIndex : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        test::writeDemo(tmp.path(), demo::ReportingKind::Paradox);
        dir = tmp.filePath("olmara/dane");
        ASSERT_TRUE(QFile::exists(dir + "/D2.DB"));
    }
    paradox::OpenOptions options() const {
        paradox::OpenOptions o;
        o.password = QStringLiteral("tesk");
        return o;
    }
    QTemporaryDir tmp;
    QString dir;
};

// D2 is keyed on IDSPRAW, DZIAL, ROZDZIAL, PAR, PAR4; JBW2 on IDSPRAW, ID_JB, then the same.
TEST_F(ParadoxSqlIndex, ReportRowsThroughThePrimaryKeyAsAScanFindsThem) {
    ParadoxConnection conn(dir, options());
    const QVariant jst(10101), unitReport(101403);
    const std::vector<Case> cases = {
        {"whole key",
         "D2",
         "IDSPRAW=? and DZIAL=? and ROZDZIAL=? and PAR=? and PAR4=?",
         {jst, "756", "75615", "031", "0"},
         1,
         "INDEX 1:EEEEE"},
        {"export update's where",
         "D2",
         "(IDSPRAW=?) AND (ID_JST=?) AND (DZIAL=?) AND (ROZDZIAL=?) AND (PAR=?)AND (PAR4=?)",
         {jst, 1, "756", "75615", "0910", "0"},
         1,
         "INDEX 1:EEEEE"},
        {"leading field", "D2", "IDSPRAW=?", {jst}, 10, "INDEX 1:E"},
        {"two leading fields", "D2", "IDSPRAW=? and DZIAL=?", {jst, "756"}, 5, "INDEX 1:EE"},
        {"no such report", "D2", "IDSPRAW=?", {99999}, 0, "INDEX 1:E"},
        {"NULL matches nothing", "D2", "IDSPRAW=? and DZIAL=?", {jst, QVariant()}, 0, "INDEX 1:EE"},
        {"range on the next field", "D2", "IDSPRAW=? and DZIAL>? and DZIAL<=?", {jst, "756", "801"}, 3, "INDEX 1:E"},
        {"open range", "D2", "IDSPRAW=? and DZIAL>=?", {jst, "8"}, 3, "INDEX 1:E"},
        {"range on the leading field", "D2", "IDSPRAW>=? and IDSPRAW<?", {10101, 10102}, 10, "INDEX 1:"},
        {"range beyond every row", "D2", "IDSPRAW>?", {10102}, 0, "INDEX 1:"},
        {"IN list in any order", "D2", "IDSPRAW in (10102, 10101, 10102)", {}, 10, "INDEX 1:I"},
        {"IN list of parameters", "W2", "IDSPRAW in (?, ?)", {10102, 10101}, 8, "INDEX 1:I"},
        {"no constraint on a key field", "D2", "R1 > 0", {}, 10, ""},
        {"second key field alone", "D2", "DZIAL='756'", {}, 5, ""},
        // A blank field and the empty text: the lookup keeps whatever the scan sees.
        {"empty text key part", "D2", "IDSPRAW=? and DZIAL=?", {jst, ""}, 0, "INDEX 1:EE"},
        {"blank field as NULL", "D2", "IDSPRAW=? and DZIAL is null", {jst}, 1, "INDEX 1:E"},
        {"below the empty text", "D2", "IDSPRAW=? and DZIAL<?", {jst, "7"}, 0, "INDEX 1:E"},
        // Text against number: the field's affinity decides, as in SQLite.
        {"integer field, text value", "D2", "IDSPRAW=?", {"10101"}, 10, "INDEX 1:E"},
        {"integer field, padded text value", "D2", "IDSPRAW=?", {" 10101 "}, 10, "INDEX 1:E"},
        {"integer field, real value", "D2", "IDSPRAW=?", {10101.0}, 10, "INDEX 1:E"},
        {"integer field, fraction", "D2", "IDSPRAW=?", {10101.5}, 0, "INDEX 1:E"},
        {"integer field, non-numeric text", "D2", "IDSPRAW=?", {"10101x"}, 0, "INDEX 1:E"},
        {"integer field, below a text", "D2", "IDSPRAW<?", {"abc"}, 10, "INDEX 1:"},
        {"text field, number value", "D2", "IDSPRAW=? and DZIAL=?", {jst, 756}, 5, "INDEX 1:"},
        {"text field, literal number", "D2", "IDSPRAW=10101 and DZIAL=801", {}, 2, "INDEX 1:"},
        {"text field, other collation", "D2", "IDSPRAW=? and DZIAL=? collate nocase", {jst, "756"}, 5, "INDEX 1:E"},
        {"unit report, two key fields", "JBW2", "IDSPRAW=? and ID_JB=?", {unitReport, 201}, 6, "INDEX 1:EE"},
        {"unit report, key field skipped", "JBW2", "IDSPRAW=? and DZIAL=?", {unitReport, "750"}, 4, "INDEX 1:E"},
    };
    runCases(conn, cases);
}

// Inside a transaction the lookups see the transaction's own changes: a key moved by an
// update, an inserted row, and after a rollback the rows as they were.
TEST_F(ParadoxSqlIndex, LookupsFollowChangesInsideATransaction) {
    ParadoxConnection conn(dir, options());
    auto count = [&](const char* where, const QVector<QVariant>& params) {
        return conn.query(QStringLiteral("select count(*) from D2 where %1").arg(QString::fromLatin1(where)), params)
            .rows.at(0)
            .at(0)
            .toInt();
    };
    const char* byKey = "IDSPRAW=? and DZIAL=? and ROZDZIAL=? and PAR=?";
    ASSERT_EQ(count(byKey, {10101, "801", "80101", "083"}), 1);
    conn.startTransaction();
    EXPECT_EQ(conn.execute(
                  QStringLiteral("update D2 set ROZDZIAL='80199' where IDSPRAW=? and DZIAL=? and ROZDZIAL=? and PAR=?"),
                  {10101, "801", "80101", "083"}),
              1);
    EXPECT_EQ(count(byKey, {10101, "801", "80101", "083"}), 0);
    EXPECT_EQ(count(byKey, {10101, "801", "80199", "083"}), 1);
    EXPECT_EQ(conn.execute(QStringLiteral("insert into D2 (IDSPRAW, DZIAL, ROZDZIAL, PAR, PAR4, ID_JST, R1) "
                                          "values (10101, '010', '01010', '111', '0', 1, 5)"),
                           {}),
              1);
    EXPECT_EQ(count("IDSPRAW=? and DZIAL=?", {10101, "010"}), 1);
    EXPECT_EQ(count("IDSPRAW=?", {10101}), 11);
    conn.rollback();
    EXPECT_EQ(count(byKey, {10101, "801", "80101", "083"}), 1);
    EXPECT_EQ(count(byKey, {10101, "801", "80199", "083"}), 0);
    EXPECT_EQ(count("IDSPRAW=?", {10101}), 10);
    // Committed, the changes are what the next statements find.
    EXPECT_EQ(conn.execute(QStringLiteral(
                               "update D2 set R1=12.5 where IDSPRAW=? and DZIAL=? and ROZDZIAL=? and PAR=? and PAR4=?"),
                           {10101, "801", "80101", "083", "0"}),
              1);
    const ResultSet rs =
        conn.query(QStringLiteral("select R1 from D2 where IDSPRAW=? and DZIAL=? and ROZDZIAL=? and PAR=?"),
                   {10101, "801", "80101", "083"});
    ASSERT_EQ(rs.rows.size(), 1);
    EXPECT_EQ(rs.rows[0][0], QVariant::fromValue(Decimal::fromDouble(12.5)));
}

// A secondary index serves a lookup on its field (the unit report headers of every period
// of the demo: 64 per unit).
TEST_F(ParadoxSqlIndex, UnitReportHeadersThroughTheirSecondaryIndex) {
    ParadoxConnection conn(dir, options());
    runCases(conn, {{"indexed field", "JBSPRAWAKT", "ID_JB=?", {202}, 64, "INDEX 2:E"},
                    {"indexed field, range", "JBSPRAWAKT", "ID_JB>=? and ID_JB<?", {202, 205}, 192, "INDEX 2:"},
                    {"indexed field, IN list", "JBSPRAWAKT", "ID_JB in (207, 201)", {}, 128, "INDEX 2:I"},
                    {"key beats the secondary", "JBSPRAWAKT", "IDSPRAW=? and ID_JB=?", {101404, 202}, 1, "INDEX 1:E"}});
}

// A table of many small blocks: keys of a number, an amount (negative and blank ones too) and
// a text, with runs of one number long enough to fill several blocks.
class ParadoxBlockReads : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        paradox::setSyncWrites(false);
        paradox::TableSpec layout;
        layout.fields = {{QStringLiteral("ID"), paradox::FieldType::Long, 4},
                         {QStringLiteral("AMT"), paradox::FieldType::Money, 8},
                         {QStringLiteral("NAME"), paradox::FieldType::Alpha, 10},
                         {QStringLiteral("VAL"), paradox::FieldType::Long, 4}};
        layout.keyFieldCount = 3;
        layout.blockSizeKb = 1;
        if (encrypted()) layout.password = QStringLiteral("tesk");
        paradox::createTable(tmp.filePath("T.DB"), layout);
        auto tx = paradox::Database(tmp.path(), options()).begin();
        int n = 0;
        for (int id = 1; id <= 120; ++id) {
            const int rows = id == 77 ? 150 : 1 + id % 7;  // 77 spans several blocks
            for (int k = 0; k < rows; ++k) {
                const QVariant amount = k % 11 == 5 ? QVariant() : QVariant(double(k % 13 - 6) * 2.5);
                tx->insert(QStringLiteral("T"),
                           {id, amount, QStringLiteral("n%1").arg(k, 3, 10, QLatin1Char('0')), ++n});
            }
        }
        for (int k = 0; k < 20; ++k)  // a blank number key sorts first
            tx->insert(QStringLiteral("T"), {QVariant(), 1.0, QStringLiteral("b%1").arg(k), ++n});
        tx->commit();
        paradox::setSyncWrites(true);
    }
    bool encrypted() const { return GetParam(); }
    paradox::OpenOptions options() const {
        paradox::OpenOptions o;
        if (encrypted()) o.password = QStringLiteral("tesk");
        return o;
    }
    QTemporaryDir tmp;
};

struct BlockCase {
    const char* what;
    const char* where;
    QVector<QVariant> params;
    int rows;       // how many rows match, written out
    int maxBlocks;  // at most this many blocks read; 0: the table is read whole
};

// Each lookup runs on a connection that has read nothing yet, so it goes through the .PX
// and reads only its blocks; it finds the rows, in the order, that SQLite's own scan of
// the whole table finds, and that the lookup over the rows held in memory finds.
TEST_P(ParadoxBlockReads, LookupsReadOnlyTheirBlocksAndFindWhatAScanFinds) {
    const std::vector<BlockCase> cases = {
        {"whole key", "ID=? and AMT=? and NAME=?", {41, -10.0, "n002"}, 1, 2},
        {"one number", "ID=?", {41}, 7, 2},
        // 150 rows of 26 bytes in blocks of 1 kB, which splits leave about half full.
        {"a number over several blocks", "ID=?", {77}, 150, 9},
        {"inside the run of one number", "ID=? and AMT=? and NAME=?", {77, 10.0, "n140"}, 1, 2},
        {"number and amount", "ID=? and AMT=?", {77, 0.0}, 11, 9},
        {"negative amounts", "ID=? and AMT<?", {77, 0}, 65, 9},
        {"amount range", "ID=? and AMT>=? and AMT<=?", {77, -5, 5}, 52, 9},
        {"text after the numbers", "ID=? and AMT=? and NAME>=?", {77, -15.0, "n100"}, 3, 9},
        {"IN list", "ID in (3, 120, 77, 5)", {}, 4 + 2 + 150 + 6, 13},
        {"range of numbers", "ID>=? and ID<?", {10, 14}, 4 + 5 + 6 + 7, 3},
        {"beyond every key", "ID>?", {1000}, 0, 1},
        {"no such number", "ID=?", {500}, 0, 1},
        {"number as text", "ID=?", {"41"}, 7, 2},
        {"NULL matches nothing", "ID=?", {QVariant()}, 0, 1},
        {"blank number key", "ID is null", {}, 20, 0},
        {"no key field", "VAL=?", {7}, 1, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sql = QStringLiteral("select * from T where %1").arg(QString::fromLatin1(c.where));
        ParadoxConnection fresh(tmp.path(), options());
        const ResultSet viaBlocks = fresh.query(sql, c.params);
        const auto stats = fresh.readStats();
        if (c.maxBlocks > 0) {
            EXPECT_EQ(stats.tablesReadWhole, 0);
            EXPECT_LE(stats.blocksRead, c.maxBlocks);
        } else {
            EXPECT_EQ(stats.tablesReadWhole, 1);
        }
        ParadoxConnection held(tmp.path(), options());
        held.query(QStringLiteral("select * from T"), {});
        const ResultSet inMemory = held.query(sql, c.params);
        EXPECT_EQ(held.readStats().blocksRead, 0);
        const auto expected = oracle(held, QStringLiteral("T"), QString::fromLatin1(c.where), c.params);
        EXPECT_EQ(viaBlocks.rows.size(), c.rows);
        EXPECT_TRUE(viaBlocks.rows == expected) << "rows differ from SQLite's own scan";
        EXPECT_TRUE(inMemory.rows == expected) << "rows held in memory differ from SQLite's own scan";
    }
}

// A lookup through the blocks decodes only the fields its statement reads (the select list,
// the conditions, the order, a second use of the table): whatever part of the statement
// names a field, it finds what the same statement finds over the rows held whole.
TEST_P(ParadoxBlockReads, LookupsReadingSomeFieldsFindWhatWholeRowsGive) {
    struct FieldCase {
        const char* what;
        const char* sql;
        QVector<QVariant> params;
    };
    const std::vector<FieldCase> cases = {
        {"one field", "select VAL from T where ID=?", {77}},
        {"a condition on a field not selected", "select NAME from T where ID=? and VAL>?", {77, 300}},
        {"the order by a field not selected", "select NAME, AMT from T where ID in (3, 77) order by VAL desc", {}},
        {"sums", "select count(*), sum(VAL), max(AMT) from T where ID=?", {77}},
        {"an expression", "select VAL*2 + length(NAME) from T where ID=? and AMT<?", {77, 0}},
        {"the table twice", "select a.VAL, b.VAL from T a join T b on b.ID=a.ID+1 and b.NAME=a.NAME where a.ID=?",
         {40}},
        {"a sub-query on another field",
         "select NAME from T where ID=? and VAL=(select max(VAL) from T where ID=? and AMT is null)", {77, 77}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sql = QString::fromLatin1(c.sql);
        ParadoxConnection fresh(tmp.path(), options());
        const ResultSet viaBlocks = fresh.query(sql, c.params);
        EXPECT_EQ(fresh.readStats().tablesReadWhole, 0);
        EXPECT_GT(fresh.readStats().blocksRead, 0);
        ParadoxConnection held(tmp.path(), options());
        held.query(QStringLiteral("select * from T"), {});
        const ResultSet whole = held.query(sql, c.params);
        ASSERT_FALSE(whole.rows.isEmpty());
        EXPECT_TRUE(viaBlocks.rows == whole.rows) << "rows differ from those of the rows held whole";
    }
}

// A lookup sees what another program wrote since the last one, and an index that no longer
// agrees with the table (left behind by a writer that changed a block's first key) is not
// trusted: the table is read whole and the rows are still right.
TEST_P(ParadoxBlockReads, ChangedFilesAndAStaleIndexStillGiveTheRightRows) {
    ParadoxConnection conn(tmp.path(), options());
    const QString byKey = QStringLiteral("select VAL from T where ID=? and AMT=? and NAME=?");
    const QVector<QVariant> key = {77, -15.0, "n000"};
    ASSERT_EQ(conn.query(byKey, key).rows.size(), 1);
    const QByteArray staleIndex = [&] {
        QFile px(tmp.filePath("T.PX"));
        EXPECT_TRUE(px.open(QIODevice::ReadOnly));
        return px.readAll();
    }();
    {
        ParadoxConnection other(tmp.path(), options());
        EXPECT_EQ(other.execute(QStringLiteral("update T set VAL=-1 where ID=? and AMT=? and NAME=?"), key), 1);
    }
    const ResultSet changed = conn.query(byKey, key);
    ASSERT_EQ(changed.rows.size(), 1);
    EXPECT_EQ(changed.rows[0][0].toInt(), -1);
    EXPECT_EQ(conn.readStats().tablesReadWhole, 0);

    // The first record of 77's run renamed: it moves, and the block's first key with it.
    {
        ParadoxConnection other(tmp.path(), options());
        EXPECT_EQ(other.execute(QStringLiteral("update T set NAME='zzz' where ID=? and AMT=? and NAME=?"), key), 1);
    }
    {
        QFile px(tmp.filePath("T.PX"));
        ASSERT_TRUE(px.open(QIODevice::WriteOnly | QIODevice::Truncate));
        px.write(staleIndex);
    }
    ParadoxConnection late(tmp.path(), options());
    const QString sql = QStringLiteral("select * from T where ID=?");
    const ResultSet rows = late.query(sql, {77});
    EXPECT_EQ(late.readStats().tablesReadWhole, 1);
    EXPECT_EQ(rows.rows.size(), 150);
    EXPECT_TRUE(rows.rows == oracle(late, QStringLiteral("T"), QStringLiteral("ID=?"), {77}));
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, ParadoxBlockReads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Encrypted" : "Plain"; });

// The public samples: keys of text and numbers, composite keys and secondary indexes written
// by the original engine.
TEST(ParadoxSqlIndexPublic, SampleTablesThroughTheirIndexes) {
    QTemporaryDir tmp;
    for (const char* sub : {"paradoxdriver/db", "paradoxdriver/joins"}) {
        const QDir src(QStringLiteral(WERTAL_FIXTURES_DIR "/paradox-public/") + sub);
        for (const QString& n : src.entryList(QDir::Files)) QFile::copy(src.filePath(n), QDir(tmp.path()).filePath(n));
    }
    ParadoxConnection conn(tmp.path(), {});
    runCases(conn,
             {{"number key", "ORDERS", "\"Order No\"=?", {1005}, 1, "INDEX 1:E"},
              {"number key, range", "ORDERS", "\"Order No\">? and \"Order No\"<=?", {1010, 1020.5}, 10, "INDEX 1:"},
              {"number key as text", "ORDERS", "\"Order No\"=?", {"1005"}, 1, "INDEX 1:E"},
              {"composite text key, first field", "SERVER", "REQTYPE=?", {"G"}, 2, "INDEX 1:E"},
              {"text key", "AREACODES", "AC=?", {"201"}, 1, "INDEX 1:E"},
              {"text key, range", "AREACODES", "AC>=? and AC<?", {"3", "4"}, 41, "INDEX 1:"},
              {"composite secondary index", "AREACODES", "State=?", {"NJ"}, 9, "INDEX 2:E"},
              {"composite secondary index, both fields", "AREACODES", "State=? and AC>?", {"CA", "5"}, 28, "INDEX 2:E"},
              {"secondary index, text", "CUSTOMER", "City=?", {"Aptos"}, 3, "INDEX 2:E"},
              {"secondary index, integer", "C", "B=?", {5}, 1, "INDEX 3:E"},
              {"secondary index, integer IN", "C", "A in (3, 1)", {}, 2, "INDEX 2:I"}});
}

}  // namespace
