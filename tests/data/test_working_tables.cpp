// Data sets over a real database (embedded Firebird): rows edited and written back, texts cut to
// their field's width.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/Query.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;

namespace {

// Each test gets a fresh embedded database in its own temporary directory, with two small tables
// filled by SetUp.
class WorkingTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The UTF8 character set lets Polish text round-trip through the text fields.
        db = test::createFirebird(test::FirebirdMode::Embedded, dir.path(), QStringLiteral("tables.fdb"),
                                  QStringLiteral("UTF8"));
        db->executeScript(QStringLiteral(
            "CREATE TABLE POZ (DZIAL VARCHAR(3) NOT NULL PRIMARY KEY, PLANPOZ NUMERIC(15,2), WARTOSC NUMERIC(15,2));\n"
            "INSERT INTO POZ VALUES ('010', 100, 100);\n"
            "INSERT INTO POZ VALUES ('020', 100, 150.5);\n"
            "CREATE TABLE WYBOR (IDSPRAW INTEGER NOT NULL PRIMARY KEY, SPRAWNAZWA VARCHAR(40));\n"
            "INSERT INTO WYBOR VALUES (7, NULL);\n"));
    }

    // The positions, live.
    std::unique_ptr<Query> positions() {
        // Query data sets must be live to accept edit, append and post; every field is declared
        // with its type, and DZIAL gets its width of 3.
        auto q = std::make_unique<Query>(QStringLiteral("poz"), db.get());
        q->setSql({QStringLiteral("select * from POZ order by DZIAL")});
        q->setRequestLive(true);
        q->addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
        q->addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
        q->addField(QStringLiteral("WARTOSC"), FieldType::Decimal);
        q->open();
        return q;
    }

    QTemporaryDir dir;
    std::unique_ptr<FirebirdConnection> db;
};

// Turns decimal text into a QVariant holding a Decimal, the value setValue takes for a Decimal
// field.
QVariant amount(const char* s) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(s))); }

TEST_F(WorkingTables, AnEditedRowReachesItsTableAndLocateFindsExactValues) {
    auto t = positions();
    EXPECT_EQ(t->recordCount(), 2);
    // Locate compares exact text, so 10 does not match 010.
    EXPECT_FALSE(t->locate(QStringLiteral("DZIAL"), {QStringLiteral("10")})) << "no row is 010 by its number";
    ASSERT_TRUE(t->locate(QStringLiteral("DZIAL"), {QStringLiteral("010")}));
    t->edit();
    t->setValue(QStringLiteral("WARTOSC"), amount("99"));
    // Reading the field before post shows the edited value held in the row buffer.
    EXPECT_EQ(t->decimal(QStringLiteral("WARTOSC")), *Decimal::parse(QStringLiteral("99"))) << "the row as edited";
    t->post();
    EXPECT_EQ(t->text(QStringLiteral("DZIAL")), QStringLiteral("010")) << "the cursor stays on the posted row";
    // Read back by a separate query on the connection, so the check does not rely on the data
    // set's own buffer.
    const QVariant stored = db->query(QStringLiteral("select WARTOSC from POZ where DZIAL='010'"), {}).rows[0][0];
    EXPECT_EQ(convertValue(stored, FieldType::Decimal).value<Decimal>(), *Decimal::parse(QStringLiteral("99")))
        << "the change reached the table";
}

TEST_F(WorkingTables, TextLongerThanItsFieldIsCutAndClosingEmpties) {
    Query t(QStringLiteral("sel"), db.get());
    t.setSql({QStringLiteral("select * from WYBOR")});
    t.setRequestLive(true);
    t.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    // The field is declared in mixed case with width 5 and read below as SPRAWNAZWA, so field
    // names match without regard to case.
    t.addField(QStringLiteral("SprawNazwa"), FieldType::Text, 5);
    t.open();
    t.append();
    t.setValue(QStringLiteral("IDSPRAW"), 9);
    t.setValue(QStringLiteral("SprawNazwa"), QStringLiteral("dochody budżetowe"));
    t.post();
    // The 17-character text is cut to its first 5 characters, both in the row and in the stored
    // column.
    EXPECT_EQ(t.text(QStringLiteral("SPRAWNAZWA")), QStringLiteral("docho"));
    EXPECT_EQ(db->query(QStringLiteral("select SPRAWNAZWA from WYBOR where IDSPRAW=9"), {}).rows[0][0].toString(),
              QStringLiteral("docho"));
    t.close();
    EXPECT_FALSE(t.active());
    // Closing leaves the data set inactive and empty of rows.
    EXPECT_TRUE(t.isEmpty());
}

}  // namespace
