// The data module's data sets over a real Firebird: embedded and through the test server.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/Query.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;
using wertal::test::FirebirdMode;

namespace {

// One run of the suite: how Firebird is reached and the character set the database is created
// with.
struct Param {
    FirebirdMode mode;
    const char* charset;
};

class FirebirdLayer : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        // Server mode needs a test server host; without one these cases are skipped and embedded
        // ones still run.
        if (GetParam().mode == FirebirdMode::Server && test::testServerHost().isEmpty())
            GTEST_SKIP() << "no test server (WERTAL_TEST_FB_HOST); the test command starts one";
        ASSERT_TRUE(dir.isValid());
        db = test::createFirebird(GetParam().mode, dir.path(), QStringLiteral("layer.fdb"),
                                  QString::fromLatin1(GetParam().charset));
        // Seeds three rows that the tests rely on: row 2 has NULL for DATAZAK and UWAGI, row 3 has
        // an empty UWAGI, and ROK allows only two characters.
        db->executeScript(QStringLiteral(
            "CREATE TABLE SPRAW (IDSPRAW INTEGER NOT NULL PRIMARY KEY, ROK VARCHAR(2), OKRES CHAR(1), "
            "NAZWA VARCHAR(40), KWOTA NUMERIC(15,2), R1 DOUBLE PRECISION, DATAZAK DATE, UWAGI BLOB SUB_TYPE TEXT);\n"
            "INSERT INTO SPRAW VALUES (1, '10', 'A', 'dochody budżetowe', 100.10, 100.1, '2010-01-31', "
            "'Październik');\n"
            "INSERT INTO SPRAW VALUES (2, '10', 'B', 'wydatki budżetowe', 0.20, 0.2, NULL, NULL);\n"
            "INSERT INTO SPRAW VALUES (3, '09', 'A', 'Dochody budżetowe', 0.30, 0.3, '2009-02-28', '');\n"));
    }
    QTemporaryDir dir;
    std::unique_ptr<FirebirdConnection> db;
};

TEST_P(FirebirdLayer, PolishTextRoundTripsThroughLiteralsAndParameters) {
    const QStringList texts = {QStringLiteral("dochody budżetowe"), QStringLiteral("Październik"),
                               QStringLiteral("ZAŻÓŁĆ GĘŚLĄ JAŹŃ zażółć gęślą jaźń")};
    // One statement is executed three times with new parameter values.
    Query ins(QStringLiteral("ins"), db.get());
    ins.setSql({QStringLiteral("INSERT INTO SPRAW (IDSPRAW, NAZWA, UWAGI) VALUES (:ID, :NAZWA, :UWAGI)")});
    for (int i = 0; i < texts.size(); ++i) {
        // IDs start at 10 so they do not collide with the seeded rows 1–3.
        ins.setParam(QStringLiteral("ID"), 10 + i);
        // NAZWA is VARCHAR(40), so the text is cut to 40 characters; UWAGI is a text blob and
        // takes it whole.
        ins.setParam(QStringLiteral("NAZWA"), texts[i].left(40));
        ins.setParam(QStringLiteral("UWAGI"), texts[i]);
        EXPECT_EQ(ins.execSql(), 1);
    }
    Query q(QStringLiteral("q"), db.get());
    // The IDSPRAW >= 10 condition is needed because the first text equals seeded row 1's NAZWA;
    // without it recordCount would be 2.
    q.setSql({QStringLiteral("select IDSPRAW, NAZWA, UWAGI from SPRAW"),
              QStringLiteral("where NAZWA = :N and IDSPRAW >= 10")});
    for (const QString& t : texts) {
        // The query is closed before its parameter changes, then reopened.
        q.close();
        q.setParam(QStringLiteral("N"), t.left(40));
        q.open();
        ASSERT_EQ(q.recordCount(), 1) << t.toStdString();
        EXPECT_EQ(q.text(QStringLiteral("NAZWA")), t.left(40));
        EXPECT_EQ(q.text(QStringLiteral("UWAGI")), t);
    }
    // A literal with Polish letters inside the statement itself.
    q.close();
    q.setSql({QStringLiteral("select IDSPRAW from SPRAW where NAZWA = 'wydatki budżetowe'")});
    q.open();
    EXPECT_EQ(q.integer(QStringLiteral("IDSPRAW")), 2);
}

TEST_P(FirebirdLayer, ParameterNamedTwiceIsOneValueAndMissingOneIsAnError) {
    Query q(QStringLiteral("q"), db.get());
    // ROK appears twice and is bound once. With ROK='09' the first branch gives row 3; ID=1 with
    // ROK '10' <> '09' gives row 1; row 2 matches neither, so the result is {1, 3}.
    q.setSql({QStringLiteral("select IDSPRAW from SPRAW"),
              QStringLiteral("where (ROK=:ROK) or (IDSPRAW=:ID and ROK<>:ROK)"), QStringLiteral("order by IDSPRAW")});
    // Set as "rok" yet bound to :ROK, so parameter names match regardless of case.
    q.setParam(QStringLiteral("rok"), QStringLiteral("09"));
    q.setParam(QStringLiteral("ID"), 1);
    q.open();
    QList<int> ids;
    for (q.first(); !q.eof(); q.next()) ids << q.integer(QStringLiteral("IDSPRAW"));
    EXPECT_EQ(ids, (QList<int>{1, 3}));

    Query missing(QStringLiteral("missing"), db.get());
    missing.setSql({QStringLiteral("select * from SPRAW where ROK=:ROK")});
    // ROK is never set, so opening throws rather than running with a null.
    EXPECT_THROW(missing.open(), DatabaseError);
}

TEST_P(FirebirdLayer, AmountsAreExactDecimalsAndSumsDoNotDrift) {
    Query q(QStringLiteral("q"), db.get());
    q.setSql({QStringLiteral("select sum(KWOTA) as S, sum(R1) as F from SPRAW where IDSPRAW in (2, 3)")});
    q.open();
    // 0.20 + 0.30 = 0.50, and 0.50 is 5000 units, so one unit is 1/10000.
    EXPECT_EQ(q.decimal(QStringLiteral("S")), Decimal::fromUnits(5000));  // 0.20 + 0.30 exactly
    EXPECT_EQ(q.decimal(QStringLiteral("F")), Decimal::fromUnits(5000));  // a double rounded to 4 places

    Query upd(QStringLiteral("u"), db.get());
    upd.setSql({QStringLiteral("UPDATE SPRAW SET KWOTA=:K WHERE IDSPRAW=:ID")});
    // The parsed Decimal is bound as the parameter value.
    upd.setParam(QStringLiteral("K"), QVariant::fromValue(*Decimal::parse(QStringLiteral("1234567.89"))));
    upd.setParam(QStringLiteral("ID"), 1);
    EXPECT_EQ(upd.execSql(), 1);
    Query r(QStringLiteral("r"), db.get());
    r.setSql({QStringLiteral("select KWOTA from SPRAW where IDSPRAW=1")});
    r.open();
    // The display form groups thousands with spaces and uses a comma for the decimal separator.
    EXPECT_EQ(r.decimal(QStringLiteral("KWOTA")).toDisplay(), QStringLiteral("1 234 567,89"));
}

TEST_P(FirebirdLayer, DatesCompareAsDatesAndNullsReadAsNull) {
    Query q(QStringLiteral("q"), db.get());
    // Row 1 (2010-01-31) is after the bound date and row 2 has NULL, so only row 3 is returned.
    q.setSql({QStringLiteral("select IDSPRAW, DATAZAK from SPRAW where DATAZAK <= :D order by IDSPRAW")});
    q.setParam(QStringLiteral("D"), QDate(2009, 12, 31));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.date(QStringLiteral("DATAZAK")), QDate(2009, 2, 28));

    Query n(QStringLiteral("n"), db.get());
    n.setSql({QStringLiteral("select DATAZAK, UWAGI, OKRES from SPRAW where IDSPRAW=2")});
    n.open();
    EXPECT_TRUE(n.isNull(QStringLiteral("DATAZAK")));
    EXPECT_TRUE(n.isNull(QStringLiteral("UWAGI")));
    EXPECT_EQ(n.text(QStringLiteral("OKRES")), QStringLiteral("B"));
}

TEST_P(FirebirdLayer, LiveQueryAppendsAndEditsRows) {
    Query q(QStringLiteral("live"), db.get());
    q.setSql({QStringLiteral("select * from SPRAW"), QStringLiteral("where ROK=:ROK")});
    q.setParam(QStringLiteral("ROK"), QStringLiteral("10"));
    // A live query can be edited; without this, edit and append would not be exercised.
    q.setRequestLive(true);
    q.open();
    // ROK=10 opens rows 1 and 2; locate moves to row 2 through its ROK and OKRES values.
    ASSERT_TRUE(q.locate(QStringLiteral("ROK;OKRES"), {QStringLiteral("10"), QStringLiteral("B")}));
    q.edit();
    q.setValue(QStringLiteral("NAZWA"), QStringLiteral("zmienione ąę"));
    q.post();
    // The appended row also has ROK 10, so after reopening the query holds rows 1, 2 and 7.
    q.append();
    q.setValue(QStringLiteral("IDSPRAW"), 7);
    q.setValue(QStringLiteral("ROK"), QStringLiteral("10"));
    q.setValue(QStringLiteral("OKRES"), QStringLiteral("C"));
    q.post();
    q.close();
    q.open();
    EXPECT_EQ(q.recordCount(), 3);
    ASSERT_TRUE(q.locate(QStringLiteral("IDSPRAW"), {2}));
    EXPECT_EQ(q.text(QStringLiteral("NAZWA")), QStringLiteral("zmienione ąę"));
    EXPECT_FALSE(q.locate(QStringLiteral("ROK;OKRES"), {QStringLiteral("10"), QStringLiteral("c")}))
        << "locate is case-sensitive";
    EXPECT_TRUE(q.locate(QStringLiteral("ROK;OKRES"), {QStringLiteral("10"), QStringLiteral("C")}));
}

TEST_P(FirebirdLayer, TableFindsRowsByItsPrimaryKey) {
    Table t(QStringLiteral("tbl"), db.get(), QStringLiteral("SPRAW"));
    t.open();
    // findKey looks up the primary key IDSPRAW; 99 was never inserted.
    ASSERT_TRUE(t.findKey({3}));
    EXPECT_EQ(t.text(QStringLiteral("NAZWA")), QStringLiteral("Dochody budżetowe"));
    EXPECT_FALSE(t.findKey({99}));
}

TEST_P(FirebirdLayer, DatabaseErrorsCarryTheServersText) {
    Query q(QStringLiteral("bad"), db.get());
    q.setSql({QStringLiteral("select * from NO_SUCH_TABLE")});
    try {
        q.open();
        FAIL() << "expected an error";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.what();
    }
    // A failed open leaves the query inactive.
    EXPECT_FALSE(q.active());
}

// Transactions the server holds open for this attachment, the counting one included.
int openTransactions(FirebirdConnection& db) {
    const ResultSet rs = db.query(
        QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"), {});
    // An empty result reads as 0 through value(0).
    return rs.rows.value(0).value(0).toInt();
}

TEST_P(FirebirdLayer, StatementWhoseParametersCannotBeBoundLeavesNoTransactionOpen) {
    struct Case {
        const char* what;
        const char* sql;
        QVector<QVariant> params;
        bool rows;  // run as a query, else as a statement
    };
    // In each case, binding or executing fails before any data changes.
    const QVector<Case> cases = {
        {"text that is no number, for an integer",
         "UPDATE SPRAW SET ROK = ? WHERE IDSPRAW = ?",
         {QStringLiteral("11"), QStringLiteral("jeden")},
         false},
        {"text that is no number, in a query",
         "SELECT NAZWA FROM SPRAW WHERE IDSPRAW = ?",
         {QStringLiteral("jeden")},
         true},
        {"text longer than its column",
         "UPDATE SPRAW SET ROK = ? WHERE IDSPRAW = ?",
         {QStringLiteral("2010"), 1},
         false},
        {"one parameter too few", "UPDATE SPRAW SET ROK = ? WHERE IDSPRAW = ?", {QStringLiteral("11")}, false},
        {"one parameter too many", "SELECT NAZWA FROM SPRAW WHERE IDSPRAW = ?", {1, 2}, true},
    };
    // Taken as a baseline, because the count includes the counting statement's own transaction.
    const int before = openTransactions(*db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString sql = QString::fromLatin1(c.sql);
        if (c.rows)
            EXPECT_THROW(db->query(sql, c.params), DatabaseError);
        else
            EXPECT_THROW(db->execute(sql, c.params), DatabaseError);
        // After each failure, neither the connection nor the server holds a transaction.
        EXPECT_FALSE(db->inTransaction());
        EXPECT_EQ(openTransactions(*db), before);
    }
    // The connection goes on: a statement writes and a transaction of the caller's starts.
    EXPECT_EQ(db->execute(QStringLiteral("UPDATE SPRAW SET ROK = ? WHERE IDSPRAW = ?"), {QStringLiteral("11"), 1}), 1);
    db->startTransaction();
    EXPECT_TRUE(db->inTransaction());
    EXPECT_EQ(openTransactions(*db), before) << "the count runs inside the caller's transaction";
    db->rollback();
    // The update ran outside the caller's transaction, so the rollback leaves ROK at '11'.
    EXPECT_EQ(db->query(QStringLiteral("SELECT ROK FROM SPRAW WHERE IDSPRAW = 1"), {}).rows.value(0).value(0),
              QVariant(QStringLiteral("11")));
}

TEST_P(FirebirdLayer, ReadsRunTogetherShareOneReadOnlyTransactionThatEndsWithThem) {
    // Queries CURRENT_TRANSACTION, so two calls show whether they share a transaction.
    const auto current = [&] {
        return db->query(QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"), {}).rows.value(0).value(0);
    };
    const auto rok = [&] {
        return db->query(QStringLiteral("SELECT ROK FROM SPRAW WHERE IDSPRAW = 1"), {}).rows.value(0).value(0);
    };
    const int outside = openTransactions(*db);
    EXPECT_NE(current(), current()) << "outside, each statement has a transaction of its own";

    db->readTogether([&] {
        EXPECT_TRUE(db->inTransaction());
        EXPECT_EQ(current(), current());
        const ResultSet mine = db->query(
            QStringLiteral("SELECT MON$READ_ONLY FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"),
            {});
        // Inside readTogether, the server reports the transaction as read-only.
        EXPECT_EQ(mine.rows.value(0).value(0).toInt(), 1);
        // A write inside the read-only transaction throws, and ROK stays '10', as the next line
        // shows.
        EXPECT_THROW(db->execute(QStringLiteral("UPDATE SPRAW SET ROK = '12' WHERE IDSPRAW = 1"), {}), DatabaseError);
        EXPECT_EQ(rok(), QVariant(QStringLiteral("10")));
    });
    EXPECT_FALSE(db->inTransaction());
    // Once readTogether returns, its transaction is gone and the count is back to the baseline.
    EXPECT_EQ(openTransactions(*db), outside);
    EXPECT_EQ(rok(), QVariant(QStringLiteral("10")));

    // A read that fails ends the transaction as well, its error told as it was.
    try {
        // The query throws inside the callback; readTogether ends its transaction and lets the
        // same DatabaseError reach the caller.
        db->readTogether([&] { db->query(QStringLiteral("SELECT NAZWA FROM BRAK_TABELI"), {}); });
        ADD_FAILURE() << "the failed read was not told";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains(QLatin1String("BRAK_TABELI"))) << e.what();
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(openTransactions(*db), outside);

    // Inside a transaction of the caller's the reads run in it, and it stays open.
    db->startTransaction();
    const QVariant callers = current();
    // readTogether reuses the caller's transaction instead of starting its own, and leaves it open
    // for the caller's rollback.
    db->readTogether([&] { EXPECT_EQ(current(), callers); });
    EXPECT_TRUE(db->inTransaction());
    db->rollback();
}

// Two embedded and two server runs, named from mode and charset, for example the mode name
// followed by _WIN1250.
INSTANTIATE_TEST_SUITE_P(Modes, FirebirdLayer,
                         ::testing::Values(Param{FirebirdMode::Embedded, "WIN1250"},
                                           Param{FirebirdMode::Embedded, "UTF8"},
                                           Param{FirebirdMode::Server, "WIN1250"}, Param{FirebirdMode::Server, "NONE"}),
                         [](const auto& info) {
                             return std::string(test::modeName(info.param.mode)) + "_" + info.param.charset;
                         });

TEST(FirebirdConnect, WrongPasswordAndUnreachableHostGiveClearErrors) {
    if (test::testServerHost().isEmpty()) GTEST_SKIP() << "no test server";
    QTemporaryDir dir;
    // The database is created first, so only the password or the host makes the connections below
    // fail.
    test::createFirebird(FirebirdMode::Server, dir.path(), QStringLiteral("a.fdb"));
    FirebirdSettings s = test::firebirdSettings(FirebirdMode::Server, dir.path() + QStringLiteral("/a.fdb"));
    s.password = QStringLiteral("wrong-password");
    FirebirdConnection wrong(s);
    try {
        wrong.connect();
        FAIL();
    } catch (const DatabaseError& e) {
        // A failed login yields an error whose text starts with the program's own Polish
        // connection message.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Nie można połączyć się z bazą danych"))) << e.what();
    }
    // The host text carries a port after a slash.
    s.host = QStringLiteral("127.0.0.1/1");  // nothing listens on port 1
    FirebirdConnection unreachable(s);
    EXPECT_THROW(unreachable.connect(), DatabaseError);
}

// How the reporting program's tables are named in its server database.
TEST(FirebirdTableNames, FileNamesBecomeServerTableNames) {
    // tableName is called on a connection built from default settings and never connected, so the
    // mapping needs no database.
    const FirebirdConnection db(FirebirdSettings{});
    // The extension is dropped and the name upper-cased; USER, a reserved word in SQL, gets a
    // trailing underscore.
    const QVector<QPair<QString, QString>> cases = {{QStringLiteral("Params.DB"), QStringLiteral("PARAMS")},
                                                    {QStringLiteral("RIGHTS.db"), QStringLiteral("RIGHTS")},
                                                    {QStringLiteral("USER.DB"), QStringLiteral("USER_")},
                                                    {QStringLiteral("SPRAWOZD"), QStringLiteral("SPRAWOZD")}};
    for (const auto& [file, table] : cases) EXPECT_EQ(db.tableName(file), table) << file.toStdString();
}

}  // namespace
