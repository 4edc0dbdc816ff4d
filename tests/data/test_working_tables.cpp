// Memory tables: index order, row filters, calculated fields and lookups.
#include <gtest/gtest.h>

#include "data/Query.h"

using namespace wertal;
using namespace wertal::data;

namespace {

std::unique_ptr<MemTable> comparisonTable() {
    auto t = std::make_unique<MemTable>(QStringLiteral("kbm"));
    t->addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
    t->addField(QStringLiteral("ROZDZIAL"), FieldType::Text, 5);
    t->addField(QStringLiteral("PAR"), FieldType::Text, 7);
    t->addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
    t->addField(QStringLiteral("WARTOSC"), FieldType::Decimal);
    t->addField(QStringLiteral("POROWNANIE"), FieldType::Decimal, 0, FieldKind::Calculated);
    t->setIndex({QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"), QStringLiteral("PAR")});
    t->calculateFields = [](Dataset& d) {
        d.setValue(QStringLiteral("POROWNANIE"),
                   QVariant::fromValue(d.decimal(QStringLiteral("WARTOSC")) - d.decimal(QStringLiteral("PLANPOZ"))));
    };
    t->open();
    return t;
}

QVariant amount(const char* s) { return QVariant::fromValue(*Decimal::parse(QString::fromLatin1(s))); }

TEST(MemTable, KeepsIndexOrderComparingTextCaseSensitively) {
    auto t = comparisonTable();
    const char* keys[][3] = {
        {"801", "80101", "4010"}, {"010", "01010", "2010"}, {"801", "80101", "401"}, {"a01", "", ""}, {"A01", "", ""}};
    for (auto& k : keys)
        t->appendRow(
            {{QStringLiteral("DZIAL"), k[0]}, {QStringLiteral("ROZDZIAL"), k[1]}, {QStringLiteral("PAR"), k[2]}});
    t->refresh();
    QStringList order;
    for (t->first(); !t->eof(); t->next())
        order << t->text(QStringLiteral("DZIAL")) + QLatin1Char('/') + t->text(QStringLiteral("PAR"));
    EXPECT_EQ(order, (QStringList{"010/2010", "801/401", "801/4010", "A01/", "a01/"}));
}

TEST(MemTable, FilterHidesRowsFromLoopsButNotFromKeyLookup) {
    auto t = comparisonTable();
    t->appendRow({{QStringLiteral("DZIAL"), "010"},
                  {QStringLiteral("PLANPOZ"), amount("100")},
                  {QStringLiteral("WARTOSC"), amount("100")}});
    t->appendRow({{QStringLiteral("DZIAL"), "020"},
                  {QStringLiteral("PLANPOZ"), amount("100")},
                  {QStringLiteral("WARTOSC"), amount("150.5")}});
    t->filterRow = [](Dataset& d) { return !d.decimal(QStringLiteral("POROWNANIE")).isZero(); };
    t->setFiltered(true);
    EXPECT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->text(QStringLiteral("DZIAL")), QStringLiteral("020"));
    EXPECT_EQ(t->decimal(QStringLiteral("POROWNANIE")), *Decimal::parse(QStringLiteral("50.5")));
    EXPECT_FALSE(t->locate(QStringLiteral("DZIAL"), {QStringLiteral("010")})) << "locate sees only rows shown";
    const int hidden = t->findRow(QStringLiteral("DZIAL"), {QStringLiteral("010")});
    ASSERT_GE(hidden, 0) << "key lookup sees every row";
    t->setRowValue(hidden, QStringLiteral("WARTOSC"), amount("99"));
    t->refresh();
    EXPECT_EQ(t->recordCount(), 2) << "a changed row is filtered again on refresh";
    t->setFiltered(false);
    EXPECT_EQ(t->recordCount(), 2);
}

TEST(MemTable, TextLongerThanItsFieldIsCutAndClosingEmpties) {
    MemTable t(QStringLiteral("sel"));
    t.addField(QStringLiteral("SprawNazwa"), FieldType::Text, 5);
    t.open();
    t.append();
    t.setValue(QStringLiteral("SprawNazwa"), QStringLiteral("dochody budżetowe"));
    t.post();
    EXPECT_EQ(t.text(QStringLiteral("SPRAWNAZWA")), QStringLiteral("docho"));
    t.emptyTable();
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(t.isEmpty());
}

TEST(MemTable, LookupFieldReadsAnotherTableWithoutMovingIt) {
    MemTable names(QStringLiteral("names"));
    names.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    names.addField(QStringLiteral("Nazwa"), FieldType::Text, 40);
    names.open();
    names.appendRow({{QStringLiteral("IDSPRAW"), 5}, {QStringLiteral("Nazwa"), QStringLiteral("dochody budżetowe")}});
    names.appendRow({{QStringLiteral("IDSPRAW"), 7}, {QStringLiteral("Nazwa"), QStringLiteral("wydatki budżetowe")}});
    names.first();

    MemTable sel(QStringLiteral("sel"));
    sel.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    FieldDef lk;
    lk.name = QStringLiteral("SprawNazwa");
    lk.type = FieldType::Text;
    lk.size = 7;
    lk.kind = FieldKind::Lookup;
    lk.lookupDataset = &names;
    lk.keyFields = lk.lookupKeyFields = QStringLiteral("IDSPRAW");
    lk.lookupResultField = QStringLiteral("Nazwa");
    sel.addField(lk);
    sel.open();
    sel.appendRow({{QStringLiteral("IDSPRAW"), 7}});
    sel.first();
    EXPECT_EQ(sel.text(QStringLiteral("SprawNazwa")), QStringLiteral("wydatki")) << "cut to the lookup field's width";
    EXPECT_EQ(names.integer(QStringLiteral("IDSPRAW")), 5);
}

TEST(MemTable, ListenersHearScrollsAndPostsUnlessControlsAreDisabled) {
    auto t = comparisonTable();
    int events = 0;
    t->addListener([&](Dataset&, Dataset::Event) { ++events; });
    t->append();
    t->setValue(QStringLiteral("DZIAL"), QStringLiteral("010"));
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
