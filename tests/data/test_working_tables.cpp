// Data sets over a real database (embedded Firebird): row filters, calculated fields, lookups,
// texts cut to their field's width, and the listeners of the controls bound to a data set.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/Query.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::data;

namespace {

class WorkingTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = test::createFirebird(test::FirebirdMode::Embedded, dir.path(), QStringLiteral("tables.fdb"),
                                  QStringLiteral("UTF8"));
        db->executeScript(QStringLiteral(
            "CREATE TABLE POZ (DZIAL VARCHAR(3) NOT NULL PRIMARY KEY, PLANPOZ NUMERIC(15,2), WARTOSC NUMERIC(15,2));\n"
            "INSERT INTO POZ VALUES ('010', 100, 100);\n"
            "INSERT INTO POZ VALUES ('020', 100, 150.5);\n"
            "CREATE TABLE NAZWY (IDSPRAW INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(40));\n"
            "INSERT INTO NAZWY VALUES (5, 'dochody budżetowe');\n"
            "INSERT INTO NAZWY VALUES (7, 'wydatki budżetowe');\n"
            "CREATE TABLE WYBOR (IDSPRAW INTEGER NOT NULL PRIMARY KEY, SPRAWNAZWA VARCHAR(40));\n"
            "INSERT INTO WYBOR VALUES (7, NULL);\n"));
    }

    // The positions with their difference calculated, live.
    std::unique_ptr<Query> positions() {
        auto q = std::make_unique<Query>(QStringLiteral("poz"), db.get());
        q->setSql({QStringLiteral("select * from POZ order by DZIAL")});
        q->setRequestLive(true);
        q->addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
        q->addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
        q->addField(QStringLiteral("WARTOSC"), FieldType::Decimal);
        q->addField(QStringLiteral("POROWNANIE"), FieldType::Decimal, 0, FieldKind::Calculated);
        q->calculateFields = [](Dataset& d) {
            d.setValue(QStringLiteral("POROWNANIE"), QVariant::fromValue(d.decimal(QStringLiteral("WARTOSC")) -
                                                                         d.decimal(QStringLiteral("PLANPOZ"))));
        };
        q->open();
        return q;
    }

    QTemporaryDir dir;
    std::unique_ptr<FirebirdConnection> db;
};

QVariant amount(const char* s) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(s))); }

TEST_F(WorkingTables, FilterHidesRowsFromLoopsAndLocateAndTakesChangedRowsAgain) {
    auto t = positions();
    t->filterRow = [](Dataset& d) { return !d.decimal(QStringLiteral("POROWNANIE")).isZero(); };
    t->setFiltered(true);
    EXPECT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->text(QStringLiteral("DZIAL")), QStringLiteral("020"));
    EXPECT_EQ(t->decimal(QStringLiteral("POROWNANIE")), *Decimal::parse(QStringLiteral("50.5")));
    EXPECT_FALSE(t->locate(QStringLiteral("DZIAL"), {QStringLiteral("010")})) << "locate sees only rows shown";
    t->setFiltered(false);
    EXPECT_EQ(t->recordCount(), 2);
    ASSERT_TRUE(t->locate(QStringLiteral("DZIAL"), {QStringLiteral("010")}));
    t->edit();
    t->setValue(QStringLiteral("WARTOSC"), amount("99"));
    t->post();
    t->setFiltered(true);
    EXPECT_EQ(t->recordCount(), 2) << "a changed row is filtered again";
    const QVariant stored = db->query(QStringLiteral("select WARTOSC from POZ where DZIAL='010'"), {}).rows[0][0];
    EXPECT_EQ(convertValue(stored, FieldType::Decimal).value<Decimal>(), *Decimal::parse(QStringLiteral("99")))
        << "the change reached the table";
}

TEST_F(WorkingTables, TextLongerThanItsFieldIsCutAndClosingEmpties) {
    Query t(QStringLiteral("sel"), db.get());
    t.setSql({QStringLiteral("select * from WYBOR")});
    t.setRequestLive(true);
    t.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    t.addField(QStringLiteral("SprawNazwa"), FieldType::Text, 5);
    t.open();
    t.append();
    t.setValue(QStringLiteral("IDSPRAW"), 9);
    t.setValue(QStringLiteral("SprawNazwa"), QStringLiteral("dochody budżetowe"));
    t.post();
    EXPECT_EQ(t.text(QStringLiteral("SPRAWNAZWA")), QStringLiteral("docho"));
    EXPECT_EQ(db->query(QStringLiteral("select SPRAWNAZWA from WYBOR where IDSPRAW=9"), {}).rows[0][0].toString(),
              QStringLiteral("docho"));
    t.close();
    EXPECT_FALSE(t.active());
    EXPECT_TRUE(t.isEmpty());
}

TEST_F(WorkingTables, LookupFieldReadsAnotherDataSetWithoutMovingIt) {
    Query names(QStringLiteral("names"), db.get());
    names.setSql({QStringLiteral("select * from NAZWY order by IDSPRAW")});
    names.open();
    names.first();

    Query sel(QStringLiteral("sel"), db.get());
    sel.setSql({QStringLiteral("select IDSPRAW from WYBOR")});
    sel.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    FieldDef lk;
    lk.name = QStringLiteral("SprawNazwa");
    lk.type = FieldType::Text;
    lk.size = 7;
    lk.kind = FieldKind::Lookup;
    lk.lookupDataset = &names;
    lk.keyFields = lk.lookupKeyFields = QStringLiteral("IDSPRAW");
    lk.lookupResultField = QStringLiteral("NAZWA");
    sel.addField(lk);
    sel.open();
    sel.first();
    EXPECT_EQ(sel.text(QStringLiteral("SprawNazwa")), QStringLiteral("wydatki")) << "cut to the lookup field's width";
    EXPECT_EQ(names.integer(QStringLiteral("IDSPRAW")), 5);
}

TEST_F(WorkingTables, ListenersHearScrollsAndPostsUnlessControlsAreDisabled) {
    auto t = positions();
    int events = 0;
    t->addListener([&](Dataset&, Dataset::Event) { ++events; });
    t->append();
    t->setValue(QStringLiteral("DZIAL"), QStringLiteral("030"));
    t->post();
    EXPECT_EQ(events, 1);
    t->disableControls();
    t->first();
    t->next();
    EXPECT_EQ(events, 1);
    t->enableControls();
    EXPECT_EQ(events, 2) << "one notice after controls come back";
}

}  // namespace
