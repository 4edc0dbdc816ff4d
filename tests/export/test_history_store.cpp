// The history's own pieces, without a demo: the typed log line written and read back, the value
// codec, and an entry's record (ZMIANY.SQLITE) written and read back a group at a time.
#include <gtest/gtest.h>

#include <limits>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/Decimal.h"
#include "export/HistoryLog.h"
#include "export/HistoryPaths.h"
#include "export/HistoryStore.h"
#include "export/HistoryValues.h"

using namespace wertal;
using namespace wertal::exporting;

namespace {

// Builds a report line with every field set away from its default, so a round trip that drops or
// swaps any field shows. Only user, okres and pending vary between callers.
ReportLogLine reportLine(const QString& user, const QString& okres, bool pending) {
    ReportLogLine l;
    l.when = QStringLiteral("2026-03-01T10:15:00");
    l.systemUser = QStringLiteral("kowalska");
    l.user = user;
    l.idJst = 7;
    l.rok = QStringLiteral("26");
    l.okres = okres;
    l.report.table = QStringLiteral("JBW2");
    l.report.name = QStringLiteral("wydatki budżetowe");
    l.report.idSpraw = 10103;
    l.report.idJb = 42;
    l.report.inserted = 3;
    l.report.setToPlan = 2;
    l.report.setToZero = 1;
    l.report.versionReset = true;
    l.number = 12;
    l.kind = EntryKind::Restore;
    l.restores = 9;
    l.copyFolder = QStringLiteral("20260301-101500-12");
    l.method = Method::ByUnits;
    // pending true writes a last field 'oczekuje'. false writes no field at all, as the second
    // case's expected text ends after 'units'.
    l.pending = pending;
    return l;
}

// Compares two log lines field by field. The variant index is checked first, so std::get on b is
// only reached when b holds the same alternative as a.
bool sameLine(const LogLine& a, const LogLine& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<ReportLogLine>(&a)) {
        const auto& y = std::get<ReportLogLine>(b);
        return x->when == y.when && x->systemUser == y.systemUser && x->user == y.user && x->idJst == y.idJst &&
               x->rok == y.rok && x->okres == y.okres && x->report.table == y.report.table &&
               x->report.name == y.report.name && x->report.idSpraw == y.report.idSpraw &&
               x->report.idJb == y.report.idJb && x->report.inserted == y.report.inserted &&
               x->report.setToPlan == y.report.setToPlan && x->report.setToZero == y.report.setToZero &&
               x->report.versionReset == y.report.versionReset && x->number == y.number && x->kind == y.kind &&
               x->restores == y.restores && x->copyFolder == y.copyFolder && x->method == y.method &&
               x->pending == y.pending;
    }
    if (const auto* x = std::get_if<StateLogLine>(&a)) {
        const auto& y = std::get<StateLogLine>(b);
        return x->number == y.number && x->applied == y.applied && x->when == y.when &&
               x->recordDigest == y.recordDigest;
    }
    // A line that is neither a report line nor a state line is taken as an owner line.
    const auto& x = std::get<OwnerLogLine>(a);
    const auto& y = std::get<OwnerLogLine>(b);
    return x.number == y.number && x.change == y.change;
}

// Each line is formatted, checked against its expected text where one is given, and parsed back to
// an equal line.
TEST(HistoryLogLine, EveryKindOfLineReadsBackAsWrittenWhateverItsValuesHold) {
    struct Case {
        const char* what;
        LogLine line;
        QString text;  // as written, without the line break; empty: not checked
    };
    // The second case shows the escaping. ';' becomes %3B, '%' becomes %25, and CR and LF become
    // %0D and %0A. So user 'ŻÓŁĆ;ĘŚ%3B 100%' is written as 'ŻÓŁĆ%3BĘŚ%253B 100%25', and a literal
    // %3B in a value cannot be read back as a separator. Polish letters are written as they are. A
    // state line with no digest ends in an empty field.
    const Case cases[] = {
        {"a pending report line", reportLine(QStringLiteral("KOWALSKI"), QStringLiteral("A"), true),
         QStringLiteral("2026-03-01T10:15:00;kowalska;KOWALSKI;7;26;A;JBW2;10103;42;3;2;1;1;12;przywrócenie;9;"
                        "20260301-101500-12;units;oczekuje")},
        {"Polish letters and every separator inside values",
         reportLine(QStringLiteral("ŻÓŁĆ;ĘŚ%3B 100%"), QStringLiteral("a;b\r\nc"), false),
         QStringLiteral("2026-03-01T10:15:00;kowalska;ŻÓŁĆ%3BĘŚ%253B 100%25;7;26;a%3Bb%0D%0Ac;JBW2;10103;42;3;2;1;1;"
                        "12;przywrócenie;9;20260301-101500-12;units")},
        {"a state line", StateLogLine{12, true, QStringLiteral("2026-03-01T10:15:02"), QByteArray(32, '\xab')}, {}},
        {"a line of an entry not applied", StateLogLine{13, false, QStringLiteral("2026-03-01T10:16:00"), {}},
         QStringLiteral("STAN;13;niezapisany;2026-03-01T10:16:00;")},
        {"an owner line with separators in the file's name",
         OwnerLogLine{12, QStringLiteral("W2;stary.DB: właściciel jan zamiast ewa\n(grupa biuro)")},
         QStringLiteral("WLASCICIEL;12;W2%3Bstary.DB: właściciel jan zamiast ewa%0A(grupa biuro)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = formatLogLine(c.line);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text, c.text);
        }
        // An entry must take exactly one line of the log, so no raw line break may survive
        // escaping.
        EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')));
        const auto back = parseLogLine(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(sameLine(*back, c.line)) << text.toStdString();
    }
}

TEST(HistoryLogLine, LinesOfEarlierVersionsReadAsTheyWereWritten) {
    // Before numbering: the report's fields only. A lone '%' is kept as it stands.
    const auto old = parseLogLine(QStringLiteral("2010-01-01T12:00:04;jan;KOW%ALSKI;1;10;A;D2;10101;0;1;2;3;0"));
    ASSERT_TRUE(old.has_value());
    // This thirteen-field line has no name field, so the reader supplies the name from the table
    // code D2. With no number or method field, number reads 0 and method is absent.
    const auto& r = std::get<ReportLogLine>(*old);
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.user, QStringLiteral("KOW%ALSKI"));
    EXPECT_EQ(r.report.name, QStringLiteral("dochody budżetowe"));
    EXPECT_FALSE(r.method.has_value());
    // Too few fields: no line of the log.
    EXPECT_FALSE(parseLogLine(QStringLiteral("2010-01-01T12:00:04;jan")).has_value());
}

// Three lines go through appendLog and readLog in one directory and are then folded by
// readHistory. The report line and the state line share number 12 and make one entry. That entry
// is Applied, with the state line's digest, even though its report line was written pending. The
// owner line adds no entry.
TEST(HistoryLogLine, TheLogIsWrittenAndReadThroughItsOneWriterAndReader) {
    QTemporaryDir dir;
    const QVector<LogLine> lines = {reportLine(QStringLiteral("A;B"), QStringLiteral("A"), true),
                                    OwnerLogLine{12, QStringLiteral("D2.DB: x;y")},
                                    StateLogLine{12, true, QStringLiteral("2026-03-01T10:15:02"), QByteArray(32, 'z')}};
    appendLog(dir.path(), lines);
    const QVector<LogLine> back = readLog(dir.path());
    ASSERT_EQ(back.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) EXPECT_TRUE(sameLine(back[i], lines[i])) << i;
    const QVector<HistoryEntry> history = readHistory(dir.path());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].user, QStringLiteral("A;B"));
    EXPECT_EQ(history[0].state, EntryState::Applied);
    EXPECT_EQ(history[0].manifestDigest, QByteArray(32, 'z'));
}

// One value of each type goes through encodeValue and decodeValue. The check is that re-encoding
// the decoded value gives the same text, not that the variants compare equal.
TEST(HistoryValues, EveryKindOfValueReadsBackWithItsType) {
    const QVariant values[] = {QVariant(),
                               QVariant::fromValue(*Decimal::parse(QStringLiteral("-1234567.89"))),
                               QDate(2026, 2, 28),
                               QDateTime(QDate(2026, 2, 28), QTime(13, 5, 7, 250)),
                               QTime(23, 59, 1),
                               true,
                               qlonglong(-9000000000),
                               2.5,
                               QByteArray("\x00\xff", 2),
                               QStringLiteral(""),
                               QStringLiteral("ąę;\x1f\"")};
    for (const QVariant& v : values) {
        SCOPED_TRACE(v.toString().toStdString());
        const QString encoded = encodeValue(v);
        // Only null encodes to an empty string; the empty QString in the list must encode to
        // something non-empty.
        EXPECT_EQ(encoded.isEmpty(), v.isNull()) << "only no value is empty";
        const QVariant back = decodeValue(encoded);
        EXPECT_EQ(back.isNull(), v.isNull());
        if (!v.isNull()) {
            EXPECT_EQ(encodeValue(back), encoded);
        }
    }
    bool ok = true;
    // Text that is no packed row unpacks to an empty row and sets ok to false.
    EXPECT_TRUE(unpackRow("not a row", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

// A row packed in one pass is byte for byte the row of its values encoded one by one, whatever
// kind of value it holds: records of both ways compare as equal rows.
TEST(HistoryValues, ARowPackedInOnePassIsTheRowOfItsEncodedValues) {
    // Edge values on which the one-pass packer must agree: Decimal and integer minima and maxima,
    // a date before year one, years of three and five digits, a null date, and a null QString
    // beside an empty one.
    const QVector<QVariant> values = {QVariant(),
                                      QVariant::fromValue(Decimal::fromUnits(0)),
                                      QVariant::fromValue(Decimal::fromUnits(-1)),
                                      QVariant::fromValue(Decimal::fromUnits(12345000)),
                                      QVariant::fromValue(Decimal::fromUnits(-98765432100)),
                                      QVariant::fromValue(Decimal::fromUnits(std::numeric_limits<std::int64_t>::min())),
                                      QVariant::fromValue(Decimal::fromUnits(std::numeric_limits<std::int64_t>::max())),
                                      QVariant(int(-7)),
                                      QVariant(uint(4294967295u)),
                                      QVariant(qlonglong(std::numeric_limits<qlonglong>::min())),
                                      QVariant(qulonglong(std::numeric_limits<qulonglong>::max())),
                                      QVariant::fromValue(short(-300)),
                                      QVariant::fromValue(ushort(65535)),
                                      QDate(2026, 2, 28),
                                      QDate(1, 1, 1),
                                      QDate(999, 12, 5),
                                      QDate(9999, 12, 31),
                                      QDate(-44, 3, 15),
                                      QDate(12000, 1, 1),
                                      QDate(),
                                      QDateTime(QDate(2026, 2, 28), QTime(13, 5, 7, 250)),
                                      QTime(23, 59, 1),
                                      false,
                                      2.5,
                                      QByteArray("\x00\xff", 2),
                                      QStringLiteral(""),
                                      QString(),
                                      QStringLiteral("752"),
                                      QStringLiteral("Zażółć gęślą jaźń \x1f;\"")};
    for (const QVariant& v : values) {
        SCOPED_TRACE(encodeValue(v).toStdString());
        // Each value alone, then all of them together, then the empty row: packValues must give
        // the very bytes that packRow gives over the encoded values.
        EXPECT_EQ(packValues({v}), packRow({encodeValue(v)}));
    }
    StoredRow row;
    for (const QVariant& v : values) row << encodeValue(v);
    EXPECT_EQ(packValues(values), packRow(row));
    bool ok = false;
    // Unpacking returns the encoded texts rather than variants, and sets ok to true.
    EXPECT_EQ(unpackRow(packValues(values), &ok), row);
    EXPECT_TRUE(ok);
    EXPECT_EQ(packValues({}), packRow({}));
}

// A row's key built in one string is the key of its values encoded one by one.
TEST(HistoryValues, ARowsKeyIsTheKeyOfItsValuesEncoded) {
    // The row mixes a null string, a null variant, an empty string, an int, a Decimal, a date and
    // Polish text.
    const QVector<QVariant> row = {QStringLiteral("756"), QString(), QVariant(), QStringLiteral(""), 42,
                                   QVariant::fromValue(Decimal::fromUnits(-15000)), QDate(2010, 3, 31),
                                   QStringLiteral("Zażółć")};
    // The column lists cover none, one, two apart, the three null-like columns together, all eight
    // reversed and one column twice. So the key follows the list's order and keeps repeats.
    const QVector<QVector<int>> keys = {{}, {0}, {0, 4}, {1, 2, 3}, {7, 6, 5, 4, 3, 2, 1, 0}, {3, 3}};
    for (const QVector<int>& columns : keys) {
        QStringList encoded;
        for (int c : columns) encoded << encodeValue(row[c]);
        EXPECT_EQ(keyOfRow(row, columns), keyText(encoded)) << encoded.join(QLatin1Char(' ')).toStdString();
    }
}

// A record written group by group reads back whole: context, reports, groups, positions in
// their order, both sides' rows (no value and an empty text kept apart), file hashes.
TEST(HistoryStore, ARecordReadsBackAsWrittenAndAFileThatIsNoRecordIsDamaged) {
    // Creates a store in a copy folder and writes the record plus two groups' keys and rows in one
    // transaction. It then runs a failing transaction, reopens the folder and checks each part as
    // read back.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("20260301-101500-12"));
    ASSERT_TRUE(QDir().mkpath(copy));
    ChangeRecord stub;
    stub.number = 12;
    stub.database = CopiedDatabase::Firebird;
    // create stores the stub, so its number is readable at once, before putRecord runs.
    auto store = ChangeStore::create(copy, stub);
    EXPECT_EQ(ChangeStore::storedNumber(copy), 12);

    // The full record keeps the stub's number and database.
    ChangeRecord r = stub;
    r.kind = EntryKind::Restore;
    r.restores = 9;
    r.when = QStringLiteral("2026-03-01T10:15:00");
    r.systemUser = QStringLiteral("kowalska");
    r.user = QStringLiteral("ŻÓŁW");
    r.idJst = 7;
    r.rok = QStringLiteral("26");
    r.okres = QStringLiteral("A");
    r.method = Method::ByUnits;
    ReportSummary s;
    s.table = QStringLiteral("JBD2");
    s.name = QStringLiteral("dochody budżetowe");
    s.idSpraw = 10103;
    s.idJb = 42;
    s.inserted = 1;
    s.versionReset = true;
    r.reports << s;
    RowGroup g;
    g.table = QStringLiteral("JBD2");
    g.label = QStringLiteral("JBD2 (IDSPRAW 10103, jednostka 42)");
    g.whereColumns = QStringList{QStringLiteral("IDSPRAW"), QStringLiteral("ID_JST"), QStringLiteral("ID_JB")};
    g.whereValues = QStringList{encodeValue(10103), encodeValue(7), encodeValue(42)};
    g.keyColumns = QStringList{QStringLiteral("DZIAL"), QStringLiteral("PAR")};
    g.columns = QStringList{QStringLiteral("DZIAL"), QStringLiteral("PAR"), QStringLiteral("R1")};
    // A second group on another table with no key columns. Its single position key is keyText of
    // no values.
    RowGroup h = g;
    h.table = QStringLiteral("JBSPRAWOZD");
    h.keyColumns.clear();
    r.groups << g << h;
    r.filesAfter.insert(QStringLiteral("JBD2.DB"), QByteArray(32, 'a'));
    r.rowCopies.insert(QStringLiteral("JBD2.csv"), QByteArray(32, 'b'));
    // The second key's last part is a null string, the encoding of no value, not an encoded empty
    // text.
    const QStringList keys = {keyText({encodeValue(QStringLiteral("756")), encodeValue(QStringLiteral("031"))}),
                              keyText({encodeValue(QStringLiteral("700")), QString()})};
    // A row with a null in the middle and an encoded empty text last. After reading back, the
    // first must stay null and the second non-empty.
    const QByteArray withNull = packRow({encodeValue(QStringLiteral("700")), QString(), encodeValue(QString(""))});
    const QByteArray plain = packRow({encodeValue(QStringLiteral("756")), encodeValue(QStringLiteral("031")),
                                      encodeValue(QVariant::fromValue(Decimal::fromInt(5)))});
    // Group indexes 0 and 1 follow the order of r.groups. The Before and After sides of group 0
    // hold rows under different keys.
    store->transact([&] {
        store->putRecord(r);
        store->putKeys(0, keys);
        store->putRows(0, RowSide::Before, {{keys[0], plain}});
        store->putRows(0, RowSide::After, {{keys[1], withNull}});
        store->putKeys(1, {keyText({})});
        store->putRows(1, RowSide::Before, {{keyText({}), plain}});
    });
    // A write that fails is taken back whole.
    EXPECT_ANY_THROW(store->transact([&] {
        store->putRows(0, RowSide::Before, {});
        throw std::runtime_error("przerwano");
    }));
    // Closes the store so that the checks below go through a fresh open of the folder.
    store.reset();

    const auto back = ChangeStore::open(copy);
    EXPECT_FALSE(back->landed());
    const ChangeRecord read = back->record();
    EXPECT_EQ(read.number, 12);
    EXPECT_EQ(read.kind, EntryKind::Restore);
    EXPECT_EQ(read.restores, 9);
    EXPECT_EQ(read.database, CopiedDatabase::Firebird);
    EXPECT_EQ(read.user, QStringLiteral("ŻÓŁW"));
    EXPECT_EQ(read.method, Method::ByUnits);
    // Nothing here sets complete or filesBefore, and both read back as unset.
    EXPECT_FALSE(read.complete);
    ASSERT_EQ(read.reports.size(), 1);
    EXPECT_EQ(read.reports[0].idJb, 42);
    EXPECT_TRUE(read.reports[0].versionReset);
    ASSERT_EQ(read.groups.size(), 2);
    EXPECT_EQ(read.groups[0].whereValues, g.whereValues);
    EXPECT_EQ(read.groups[0].columns, g.columns);
    EXPECT_TRUE(read.groups[1].keyColumns.isEmpty());
    EXPECT_EQ(read.filesAfter, r.filesAfter);
    EXPECT_EQ(read.rowCopies, r.rowCopies);
    EXPECT_TRUE(read.filesBefore.isEmpty());
    EXPECT_EQ(back->keys(0), keys);
    EXPECT_EQ(back->rows(0, RowSide::Before), (PackedRows{{keys[0], plain}}));
    EXPECT_EQ(back->rows(0, RowSide::After), (PackedRows{{keys[1], withNull}}));
    const StoredRow row = unpackRow(withNull);
    // Null and empty text stay apart after the round trip.
    EXPECT_TRUE(row[1].isNull());
    EXPECT_FALSE(row[2].isEmpty()) << "an empty text is a value";
    EXPECT_EQ(back->rows(1, RowSide::Before).size(), 1);
    EXPECT_EQ(back->keys(1).size(), 1);

    // A file of another kind under the record's name is a damaged record, named so.
    const QString other = dir.filePath(QStringLiteral("20260301-101600-13"));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile f(other + QStringLiteral("/ZMIANY.SQLITE"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"number\": 13}");
    f.close();
    // Either open or record may throw. What counts is a runtime_error whose message names the file
    // in the copy; reading it as a record fails the test.
    try {
        ChangeStore::open(other)->record();
        ADD_FAILURE() << "read as a record";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("ZMIANY.SQLITE w kopii"))) << e.what();
    }
    // Its number is still known from its folder's name: never given again.
    EXPECT_EQ(ChangeStore::storedNumber(other), 13);
}

// A side's rows are written into the store by hand in the data stream's form and read back
// through the data stream: many positions, keys beyond ASCII and beyond 16 bits, a key of no
// position, an empty row.
TEST(HistoryStore, ManyRowsWrittenInTheStreamsFormReadBackThroughTheStream) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("20260301-101500-3"));
    ASSERT_TRUE(QDir().mkpath(copy));
    ChangeRecord stub;
    stub.number = 3;
    auto store = ChangeStore::create(copy, stub);
    // 5000 positions plus two odd ones are written to group 0's After side in one transaction and
    // must read back as the identical map.
    PackedRows rows;
    // Each key holds Polish letters and a character beyond 16 bits. Each row holds an int, Polish
    // text and a null.
    for (int i = 0; i < 5000; ++i)
        rows.insert(keyText({encodeValue(QString::number(i)), encodeValue(QStringLiteral("ąę\U0001F600"))}),
                    packValues({i, QStringLiteral("żółć"), QVariant()}));
    // A key made of no values, holding a row of no values.
    rows.insert(keyText({}), packValues({}));
    // A plain key holding an empty byte array, which is not a packed row.
    rows.insert(QStringLiteral("pusty"), QByteArray(""));
    store->transact([&] { store->putRows(0, RowSide::After, rows); });
    store.reset();
    const auto back = ChangeStore::open(copy);
    EXPECT_EQ(back->rows(0, RowSide::After), rows);
    // The Before side was never written and reads back empty.
    EXPECT_TRUE(back->rows(0, RowSide::Before).isEmpty());
}

}  // namespace
