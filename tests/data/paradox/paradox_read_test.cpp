// Reading the public sample tables written by the original engines.
#include "data/paradox/paradox.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

#include <gtest/gtest.h>

using namespace wertal::paradox;

namespace {

// Builds an absolute fixture path by appending rel to the public-tables folder under the
// build-time WERTAL_FIXTURES_DIR macro. The literals are joined at compile time, so the macro must
// expand to a string literal.
QString fixture(const QString& rel) { return QStringLiteral(WERTAL_FIXTURES_DIR "/paradox-public/") + rel; }

// One expected cell of readAll(). Row and col are zero-based indexes into the returned rows, and
// HeaderValuesAndCheck compares value according to its QVariant type.
struct Cell {
    int row;
    int col;
    QVariant value;
};

// Expected header facts and sample cells for one fixture table. version is compared with
// fileVersion(), records with both recordCount() and the length of readAll(), fields with the
// field count, keys with keyFieldCount(), and codePage with codePage().
struct ReadCase {
    const char* file;
    int version;
    int records;
    int fields;
    int keys;
    int codePage;
    QString fieldTypes;  // one letter per field
    QVector<Cell> cells;
    const char* checkProblem = "";  // the start of what the check says; empty: consistent
};

// Lets GoogleTest print a parameter as its file name instead of raw bytes when a case fails.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.file; }

// A default QVariant, which is null. A cell holding it only asserts that the read value is null
// rather than equal to something.
const QVariant kNull;

// Each entry is file, version, records, fields, keys, code page, type letters, sample cells and an
// optional check-message prefix. The letters string must have exactly fields characters, and every
// cell's row must be below records, or the test indexes out of range.
std::vector<ReadCase> readCases() {
    return {
        {"paradoxdriver/db/ORDERS.DB",
         12,
         224,
         11,
         1,
         437,
         "NNDDA$$$AAA",
         {{0, 0, 1001.0}, {0, 1, 1221.0}, {0, 2, QDate(1988, 4, 3)}, {0, 4, "UPS"}, {0, 5, 7320.0}, {223, 0, 1669.0}}},
        {"paradoxdriver/db/CUSTOMER.DB",
         12,
         20,
         10,
         1,
         1252,
         "+AAAAAAAMD",
         {{0, 0, 1},
          {0, 1, "Luke"},
          {0, 5, "Santa Cruz"},
          {0, 8, "Small comment (less 100 symbols)"},
          {0, 9, QDate(1996, 2, 2)},
          {5, 8, kNull}}},
        {"paradoxdriver/db/HERCULES.DB", 12, 20, 2, 1, 1252, "AM", {{0, 0, "CUSTTF_HEADER"}}},
        {"paradoxdriver/db/SERVER.DB",
         12,
         4,
         4,
         2,
         1252,
         "AAAA",
         {{0, 0, "G"}, {0, 1, "/MAILLIST.HTM"}, {3, 3, "OUTPUT_FILTERED_MAIL_LIST"}}},
        {"paradoxdriver/db/GENERAL.DB",
         11,
         3,
         3,
         1,
         1252,
         "IA$",
         {{0, 0, 1}, {0, 1, "Mari"}, {0, 2, 100.0}, {2, 0, 333333333}}},
        {"paradoxdriver/db/AREACODES.DB", 12, 370, 3, 1, 1252, "AAA", {{1, 0, "202"}, {1, 1, "DC"}}},
        {"paradoxdriver/db/DECIMAL.DB",
         12,
         9,
         1,
         0,
         1252,
         "N",
         {{0, 0, -200.0}, {1, 0, -20.0}, {2, 0, -1.0}, {3, 0, 1.0}, {6, 0, 200.36}, {7, 0, 1.37}, {8, 0, -1.387}}},
        {"paradoxdriver/db/CONTACTS.DB", 12, 55, 4, 0, 437, "AAAA", {{0, 0, "Pan"}, {0, 1, "Jerry"}}},
        {"paradoxdriver/encrypt/encrypted.db",
         11,
         4,
         2,
         0,
         850,
         "+A",
         {{0, 0, 1}, {0, 1, "Value 1"}, {3, 1, "Last one"}}},
        {"paradoxdriver/encrypt/encrypted35.db",
         4,
         2,
         2,
         0,
         1252,
         "NA",
         {{0, 0, 1.0}, {0, 1, "Test 1"}, {1, 1, "Test2"}}},
        {"paradoxdriver/encrypt/encryptedmemo.db", 9, 2, 1, 0, 1252, "M", {}},
        {"paradoxdriver/fields/bcd.db",
         11,
         3,
         3,
         0,
         850,
         "###",
         {{0, 0, "1.23"}, {0, 1, "1"}, {1, 0, "-1.23"}, {1, 1, "-1"}, {2, 0, "0.00"}, {2, 1, kNull}}},
        {"paradoxdriver/fields/bytes.db", 11, 1, 1, 0, 850, "Y", {}},
        {"paradoxdriver/fields/date35.db",
         4,
         3,
         1,
         0,
         1252,
         "D",
         {{0, 0, QDate(2018, 1, 1)}, {1, 0, QDate(2018, 2, 1)}}},
        {"paradoxdriver/fields/date4.db", 9, 3, 1, 0, 850, "D", {{0, 0, QDate(2018, 1, 1)}}},
        {"paradoxdriver/fields/date5.db", 11, 3, 2, 0, 850, "DT", {{0, 1, QTime(10, 0)}}},
        {"paradoxdriver/fields/date7.db",
         11,
         5,
         2,
         0,
         850,
         "DT",
         {{3, 0, kNull}, {3, 1, QTime(10, 0)}, {4, 0, QDate(2018, 1, 1)}, {4, 1, kNull}}},
        {"paradoxdriver/fields/logical.db",
         11,
         4,
         1,
         0,
         1252,
         "L",
         {{0, 0, true}, {1, 0, false}, {2, 0, true}, {3, 0, true}}},
        {"paradoxdriver/fields/long.db", 11, 3, 2, 1, 850, "+I", {{0, 1, 1}, {2, 1, kNull}}},
        {"paradoxdriver/fields/time.db",
         11,
         3,
         1,
         0,
         1252,
         "T",
         {{0, 0, QTime(1, 0, 1)}, {1, 0, kNull}, {2, 0, QTime(3, 0, 3)}}},
        {"paradoxdriver/fields/timestamp.db",
         11,
         2,
         1,
         0,
         850,
         "@",
         {{0, 0, kNull}, {1, 0, QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1))}}},
        {"paradoxdriver/fields/memo.db", 11, 2, 2, 1, 850, "+M", {{1, 1, "01234567890\n"}}},
        {"paradoxdriver/fields/fmemo.db", 11, 2, 2, 1, 850, "+F", {}},
        {"paradoxdriver/fields/graphic240.db", 11, 1, 2, 1, 850, "+G", {}},
        {"paradoxdriver/joins/C.DB", 11, 3, 3, 1, 1252, "III", {{2, 0, 3}, {2, 1, 3}, {2, 2, 6}}},
        {"paradoxdriver/joins/case.db", 9, 1, 1, 0, 1252, "A", {{0, 0, "case"}}},
        {"paradoxdriver/joins/fk4.db",
         11,
         2,
         4,
         1,
         850,
         "IIAI",
         {{0, 0, 1}, {0, 1, kNull}, {0, 2, "1"}, {0, 3, kNull}}},
        // Keyed tables kept without their primary index: read, but the check calls them damaged.
        {"rparadox/biolife.db",
         9,
         28,
         8,
         1,
         437,
         "NAAANNMG",
         {{0, 0, 90020.0}, {0, 1, "Triggerfish"}, {0, 4, 50.0}},
         "biolife.PX: brak pliku indeksu głównego"},
        {"rparadox/country.db",
         9,
         18,
         5,
         1,
         850,
         "AAANN",
         {{0, 0, "Argentina"}, {0, 1, "Buenos Aires"}},
         "country.PX: brak pliku indeksu głównego"},
        {"rparadox/empty.db", 12, 0, 7, 0, 1252, "IAAAAMG", {}},
    };
}

// Value-parameterized fixture with no state of its own. Each ReadCase runs HeaderValuesAndCheck
// once.
class ReadFixture : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFixture, HeaderValuesAndCheck) {
    const ReadCase& c = GetParam();
    // The same password is passed for every case so that the encrypted fixtures open. The plain
    // tables are expected to open with it as well.
    OpenOptions o;
    o.password = QStringLiteral("123");
    auto t = Table::open(fixture(c.file), o);
    EXPECT_EQ(t->fileVersion(), c.version);
    EXPECT_EQ(t->recordCount(), c.records);
    // ASSERT rather than EXPECT, because the type-letter loop and the cell checks below depend on
    // the field count being right.
    ASSERT_EQ(t->fields().size(), c.fields);
    EXPECT_EQ(t->keyFieldCount(), c.keys);
    EXPECT_EQ(t->codePage(), c.codePage);
    QString letters;
    // Builds one typeLetter per field in field order. For example, ORDERS gives "NNDDA$$$AAA" for
    // its 11 fields.
    for (const Field& f : t->fields()) letters += typeLetter(f.type);
    EXPECT_EQ(letters, c.fieldTypes);
    const auto rows = t->readAll();
    // Stops here if the row count differs, since the cell lookups index rows directly.
    ASSERT_EQ(rows.size(), c.records);
    for (const Cell& cell : c.cells) {
        const QVariant& got = rows[cell.row][cell.col];
        // A null expectation only demands a null result. The value's text is printed on failure to
        // show what was read instead.
        if (cell.value.isNull()) {
            EXPECT_TRUE(got.isNull()) << "row " << cell.row << " col " << cell.col << " = "
                                      << got.toString().toStdString();
        } else if (cell.value.typeId() == QMetaType::Double) {
            // Doubles are compared within a few ULPs, and the result must also carry the Double
            // type. A Number such as 1001.0 that comes back as an integer therefore fails even
            // when numerically equal.
            EXPECT_DOUBLE_EQ(got.toDouble(), cell.value.toDouble()) << "row " << cell.row;
            EXPECT_EQ(got.typeId(), QMetaType::Double);
        } else {
            // All other expectations use QVariant equality, so dates, times, strings, booleans and
            // integers must come back with matching contents, e.g. QDate(1988, 4, 3) for the
            // ORDERS date.
            EXPECT_EQ(got, cell.value) << "row " << cell.row << " col " << cell.col << ": "
                                       << got.toString().toStdString();
        }
    }
    // checkTable reopens the file from its path with the same options. It returns an empty string
    // when it finds nothing and a message otherwise.
    const QString problem = checkTable(fixture(c.file), o);
    // A non-empty checkProblem only has to match the start of the message. It is converted from
    // UTF-8 because it contains Polish letters.
    if (*c.checkProblem)
        EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.checkProblem))) << problem.toStdString();
    else
        EXPECT_EQ(problem, QString());
}

// Runs HeaderValuesAndCheck once for each entry of readCases(), with the instances grouped under
// the PublicTables prefix.
INSTANTIATE_TEST_SUITE_P(PublicTables, ReadFixture, ::testing::ValuesIn(readCases()));

// Keyed tables come out in key order.
TEST(ParadoxRead, KeyedTablesAreInKeyOrder) {
    auto t = Table::open(fixture("paradoxdriver/db/ORDERS.DB"));
    // Starts below every key so that the first comparison always passes.
    double prev = -1;
    int n = 0;
    t->scan([&](int recno, const QVector<QVariant>& v) {
        // scan hands out record numbers 0, 1, 2 … in the order it visits the records, and that
        // order must also be ascending by the first field.
        EXPECT_EQ(recno, n++);
        EXPECT_GT(v[0].toDouble(), prev);
        prev = v[0].toDouble();
        // Returning true keeps the scan going through every record.
        return true;
    });
    // Confirms that all 224 records were visited.
    EXPECT_EQ(n, 224);
}

TEST(ParadoxRead, LazyScanGivesTheSameValues) {
    // Covers a keyed table with a memo, a keyed table without one, and biolife, which is keyed but
    // lacks its primary index file.
    for (const char* rel : {"paradoxdriver/db/CUSTOMER.DB", "paradoxdriver/db/ORDERS.DB", "rparadox/biolife.db"}) {
        auto t = Table::open(fixture(rel));
        const auto rows = t->readAll();
        int n = 0;
        // scanRecords passes a Record instead of a value vector. Every field it yields must equal
        // what readAll() gave for the same record.
        t->scanRecords([&](const Table::Record& r) {
            EXPECT_EQ(r.recno(), n);
            for (int f = 0; f < t->fields().size(); ++f)
                EXPECT_EQ(r.value(f), rows[n][f]) << rel << " " << n << " " << f;
            // Field 99 is past the last field of all three tables and must give an invalid
            // QVariant rather than throw.
            EXPECT_FALSE(r.value(99).isValid());
            // Returning false stops the scan. The callback returns true while n goes from 1 to 9
            // and false once n reaches 10, so exactly ten records are seen.
            return ++n < 10;
        });
        // Confirms the scan stopped after the tenth record and did not go past the false.
        EXPECT_EQ(n, 10);
    }
}

TEST(ParadoxRead, MemosInLeaderAndInBothKindsOfMbBlocks) {
    auto t = Table::open(fixture("paradoxdriver/db/CUSTOMER.DB"));
    const auto rows = t->readAll();
    EXPECT_EQ(rows[0][8].toString().size(), 32);   // in the leader
    EXPECT_EQ(rows[1][8].toString().size(), 518);  // suballocated block
    EXPECT_EQ(rows[2][8].toString().size(), 318);
    // Checks content as well as length, so the memo text must start at the right offset inside the
    // suballocated block.
    EXPECT_TRUE(rows[1][8].toString().startsWith("\tThe length of the leader may"));
    EXPECT_EQ(rows[3][8].toString().size(), 56864);  // own block
    EXPECT_TRUE(rows[3][8].toString().contains("The PARADOX File Structure"));

    // memo.db has an autoincrement field and a memo field. Record 1's 12-character memo ends in a
    // newline, which must survive decoding.
    auto m = Table::open(fixture("paradoxdriver/fields/memo.db"));
    const auto mr = m->readAll();
    EXPECT_EQ(mr[0][1].toString().size(), 555);
    EXPECT_EQ(mr[1][1].toString(), "01234567890\n");
}

TEST(ParadoxRead, BlobTypes) {
    auto g = Table::open(fixture("paradoxdriver/fields/graphic240.db"));
    // The graphic field comes back as raw bytes. "BM" is the bitmap file signature, so the blob
    // must start at its first byte.
    const QByteArray bmp = g->readAll()[0][1].toByteArray();
    EXPECT_EQ(bmp.size(), 20078);
    EXPECT_TRUE(bmp.startsWith("BM"));

    auto f = Table::open(fixture("paradoxdriver/fields/fmemo.db"));
    const auto fr = f->readAll();
    EXPECT_EQ(fr[0][1].toString().size(), 169);
    EXPECT_EQ(fr[1][1].toString().size(), 726);

    auto y = Table::open(fixture("paradoxdriver/fields/bytes.db"));
    const QByteArray b = y->readAll()[0][0].toByteArray();
    ASSERT_EQ(b.size(), 255);
    // The bytes field keeps its embedded zero bytes. The explicit length 6 stops the literal from
    // ending at its first NUL.
    EXPECT_EQ(b.left(6), QByteArray("1\0"
                                    "2\0"
                                    "3\0",
                                    6));

    auto bio = Table::open(fixture("rparadox/biolife.db"));
    const auto br = bio->readAll();
    // biolife has no primary index file, yet its image and memo fields must still read in full.
    EXPECT_EQ(br[0][7].toByteArray().size(), 38878);
    EXPECT_TRUE(br[0][7].toByteArray().startsWith("BM"));
    EXPECT_TRUE(br[0][6].toString().startsWith("Also known as the big spotted"));
}

TEST(ParadoxRead, BcdKeepsExactDigits) {
    auto t = Table::open(fixture("paradoxdriver/fields/bcd.db"));
    const auto rows = t->readAll();
    // Field 2 of bcd.db is checked only by text prefix, so digits past the shown ones are not
    // constrained.
    EXPECT_TRUE(rows[0][2].toString().startsWith("0.12299999999999999"));
    EXPECT_TRUE(rows[1][2].toString().startsWith("-0.12299999999999999"));
    EXPECT_TRUE(rows[2][2].toString().startsWith("0.9999"));
}

TEST(ParadoxRead, EncryptedTablesNeedTheirPassword) {
    struct Case {
        const char* file;
        const char* password;
        bool ok;
    };
    // Each encrypted fixture is tried with its right password, "123" for all three, and with empty
    // or wrong ones.
    const Case cases[] = {
        {"paradoxdriver/encrypt/encrypted.db", "123", true},
        {"paradoxdriver/encrypt/encrypted.db", "", false},
        {"paradoxdriver/encrypt/encrypted.db", "124", false},
        {"paradoxdriver/encrypt/encrypted35.db", "123", true},
        {"paradoxdriver/encrypt/encrypted35.db", "wrong", false},
        {"paradoxdriver/encrypt/encryptedmemo.db", "123", true},
        {"paradoxdriver/encrypt/encryptedmemo.db", "", false},
    };
    for (const Case& c : cases) {
        OpenOptions o;
        o.password = c.password;
        if (c.ok) {
            // Only opening is tested here; the rows of encryptedmemo are read after the loop.
            EXPECT_NO_THROW(Table::open(fixture(c.file), o)) << c.file;
            continue;
        }
        // A wrong password must throw Error during open. If open returns instead, the case is
        // reported as a failure.
        try {
            Table::open(fixture(c.file), o);
            ADD_FAILURE() << c.file << " opened with password '" << c.password << "'";
        } catch (const Error& e) {
            // The message starts with a fixed prefix and names the table by its base name, e.g.
            // "encrypted35" for encrypted35.db.
            EXPECT_TRUE(e.message().startsWith("Błędne hasło")) << e.what();
            EXPECT_TRUE(e.message().contains(QFileInfo(c.file).completeBaseName())) << e.what();
        }
    }
    OpenOptions o;
    o.password = "123";
    // With the right password both memos of encryptedmemo.db decrypt. The second is 494832
    // characters long, far more than one block.
    const auto rows = Table::open(fixture("paradoxdriver/encrypt/encryptedmemo.db"), o)->readAll();
    EXPECT_EQ(rows[0][0].toString().size(), 55855);
    EXPECT_TRUE(rows[0][0].toString().contains("The PARADOX File Structure"));
    EXPECT_EQ(rows[1][0].toString().size(), 494832);
}

TEST(ParadoxRead, CodePageOverride) {
    OpenOptions o;
    // The override replaces the header's code page in what codePage() reports. The expected text
    // is plain ASCII, which decodes the same in either code page.
    o.codePageOverride = 1251;
    auto t = Table::open(fixture("paradoxdriver/db/GENERAL.DB"), o);
    EXPECT_EQ(t->codePage(), 1251);
    EXPECT_EQ(t->readAll()[1][1].toString(), "Katty");
}

TEST(ParadoxRead, DirectoryResolvesNamesWithoutCase) {
    // A Database wraps a directory. resolve maps a name in any letter case, with or without the
    // .db extension, to the file as it is stored.
    Database db(fixture("paradoxdriver/db"));
    for (const char* name : {"ORDERS", "orders", "Orders.db", "ORDERS.DB", "oRdErS"})
        EXPECT_TRUE(db.resolve(name).endsWith("/ORDERS.DB")) << name;
    EXPECT_TRUE(db.tableNames().contains("CUSTOMER"));
    // The folder holds eight tables, the same eight that readCases() lists from paradoxdriver/db.
    EXPECT_EQ(db.tableNames().size(), 8);
    EXPECT_FALSE(db.hasTable("NOSUCH"));
    // An unknown name is false for hasTable and an Error for openTable.
    EXPECT_THROW(db.openTable("NOSUCH"), Error);
    EXPECT_EQ(db.openTable("customer")->recordCount(), 20);
    Database lower(fixture("rparadox"));
    // Resolution also finds a lowercase file name when the table is asked for in upper case.
    EXPECT_TRUE(lower.resolve("BIOLIFE").endsWith("/biolife.db"));
}

TEST(ParadoxRead, TableCommandPrintsFieldsAndRows) {
    QString out, err;
    QTextStream o(&out), e(&err);
    // runTableCommand takes its arguments as a list, file path first and then options, writes to
    // the two streams, and returns 0 on success.
    EXPECT_EQ(runTableCommand({fixture("paradoxdriver/db/SERVER.DB"), "--check"}, o, e), 0) << err.toStdString();
    // The output starts with a header line, then one line per field with its name, type letter and
    // size, plus * for key fields. REQTYPE and URI are SERVER's two key fields.
    EXPECT_TRUE(out.startsWith("Pole,Typ,Rozmiar,Klucz\nREQTYPE,A,1,*\nURI,A,80,*\nLIBRARY,A,255,\n"));
    // The rows follow as comma-separated values under a line of field names.
    EXPECT_TRUE(out.contains("\nREQTYPE,URI,LIBRARY,HANDLER\nG,/MAILLIST.HTM,HERCULES,OUTPUT_MAIL_LIST\n"));
    EXPECT_TRUE(err.isEmpty());

    out.clear();
    err.clear();
    EXPECT_EQ(runTableCommand({fixture("paradoxdriver/encrypt/encrypted.db"), "--password", "123"}, o, e), 0);
    EXPECT_TRUE(out.contains("\n4,Last one\n"));
    // Without the password the command returns 1 and writes the wrong-password message to err.
    EXPECT_EQ(runTableCommand({fixture("paradoxdriver/encrypt/encrypted.db")}, o, e), 1);
    EXPECT_TRUE(err.contains("Błędne hasło"));
    // Calling with no arguments at all is a usage error, exit code 2.
    EXPECT_EQ(runTableCommand({}, o, e), 2);
}

TEST(ParadoxRead, CheckReportsDamageAndCommandFails) {
    QTemporaryDir tmp;
    const QString orders = tmp.filePath("ORDERS.DB");
    // The .PX is copied as well, so the check can compare the primary index with the data.
    ASSERT_TRUE(QFile::copy(fixture("paradoxdriver/db/ORDERS.DB"), orders));
    ASSERT_TRUE(QFile::copy(fixture("paradoxdriver/db/ORDERS.PX"), tmp.filePath("ORDERS.PX")));
    // The undamaged copy passes the check.
    EXPECT_EQ(checkTable(orders), QString());
    // Swap the first two records of the first block: key order is broken.
    QFile f(orders);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    // at is the first record of the first block: that block starts at 0x800 and its records 6
    // bytes later. Slice a (rs bytes from at) is the first record, and b (the next rs bytes) is
    // the second.
    const int rs = 0x47, at = 0x800 + 6;
    QByteArray a = all.mid(at, rs), b = all.mid(at + rs, rs);
    // Replacing in place keeps the file length. Both records keep their bytes but trade positions.
    all.replace(at, rs, b);
    all.replace(at + rs, rs, a);
    f.seek(0);
    f.write(all);
    f.close();
    // The check reads the records and reports the broken order. The full message is printed if it
    // does not say so.
    EXPECT_TRUE(checkTable(orders).contains("porządku klucza")) << checkTable(orders).toStdString();
    QString out, err;
    QTextStream o(&out), e(&err);
    // A failing check makes --check exit with 1 and name the file on err.
    EXPECT_EQ(runTableCommand({orders, "--check"}, o, e), 1);
    EXPECT_TRUE(err.contains("ORDERS.DB"));
}

// Truncated or damaged files give an Error naming the file, never a crash.
TEST(ParadoxRead, DamagedFilesGiveErrorsNamingTheFile) {
    // One damage: a description, which copied file to change, the change applied to its bytes, and
    // the file name the error must mention.
    struct Damage {
        const char* what;
        const char* file;  // file to damage (copied with its siblings)
        std::function<void(QByteArray&)> apply;
        const char* named;  // file name expected in the message
    };
    // Every change is made to a fresh copy. Offset 0x800 is the first data block, as in
    // CheckReportsDamageAndCommandFails.
    const std::vector<Damage> damages = {
        {"truncated data", "CUSTOMER.DB", [](QByteArray& b) { b.truncate(3000); }, "CUSTOMER.DB"},
        {"short header", "CUSTOMER.DB", [](QByteArray& b) { b.truncate(40); }, "CUSTOMER.DB"},
        {"no fields", "CUSTOMER.DB",
         [](QByteArray& b) {
             // Zeroes the two header bytes this case treats as the field count.
             b[0x21] = 0;
             b[0x22] = 0;
         },
         "CUSTOMER.DB"},
        {"bad block size", "CUSTOMER.DB", [](QByteArray& b) { b[5] = 0; }, "CUSTOMER.DB"},
        {"header size past end", "CUSTOMER.DB", [](QByteArray& b) { b[3] = char(0x7F); }, "CUSTOMER.DB"},
        {"next link out of range", "CUSTOMER.DB", [](QByteArray& b) { b[0x800] = char(0x77); }, "CUSTOMER.DB"},
        {"link loop", "CUSTOMER.DB",
         [](QByteArray& b) {
             // Points the first block's next link at block 1, which is itself, so following the
             // chain would never end.
             b[0x800] = 1;
             b[0x801] = 0;
         },
         "CUSTOMER.DB"},
        {"record count past block", "CUSTOMER.DB",
         [](QByteArray& b) {
             // Writes a large value into the record-count word of the first block.
             b[0x804] = char(0xF0);
             b[0x805] = 0x7F;
         },
         "CUSTOMER.DB"},
        {"memo truncated", "CUSTOMER.MB", [](QByteArray& b) { b.truncate(4096 + 100); }, "CUSTOMER.MB"},
        {"memo header", "CUSTOMER.MB", [](QByteArray& b) { b.truncate(100); }, "CUSTOMER.MB"},
        {"memo block type", "CUSTOMER.MB", [](QByteArray& b) { b[4096] = 9; }, "CUSTOMER.MB"},
    };
    for (const Damage& d : damages) {
        QTemporaryDir tmp;
        // The table is copied with its memo, primary index and secondary index files. The return
        // values of these copies are not checked.
        for (const char* ext : {"DB", "MB", "PX", "X06", "Y06"})
            QFile::copy(fixture(QStringLiteral("paradoxdriver/db/CUSTOMER.") + ext),
                        tmp.filePath(QStringLiteral("CUSTOMER.") + ext));
        QFile f(tmp.filePath(d.file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        d.apply(bytes);
        // The file is resized to 0 before writing, so a truncated image leaves no old tail behind.
        f.resize(0);
        f.seek(0);
        f.write(bytes);
        f.close();
        // Opening or reading all rows must fail with an Error that names the damaged file. A .MB
        // problem must therefore name CUSTOMER.MB, not CUSTOMER.DB.
        try {
            auto t = Table::open(tmp.filePath("CUSTOMER.DB"));
            t->readAll();
            ADD_FAILURE() << d.what << ": no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(d.named)) << d.what << ": " << e.what();
        }
        // The check on the same damaged copy must report something rather than return an empty
        // string.
        EXPECT_FALSE(checkTable(tmp.filePath("CUSTOMER.DB")).isEmpty()) << d.what;
    }
}

// Reads an unsigned little-endian 16-bit word at byte at. Each byte goes through quint8 so that
// values above 0x7F do not sign-extend; bytes 0x00 0x08 give 0x0800.
quint16 le16(const QByteArray& b, int at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }
// Writes v as two little-endian bytes and drops higher bits. For example, 500 (0x01F4) becomes
// 0xF4 and then 0x01.
void putLe16(QByteArray& b, int at, int v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}
// Writes v as four little-endian bytes, lowest first. For example, 100000 (0x000186A0) becomes A0
// 86 01 00.
void putLe32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Damage found by fuzzing and the kinds of damage a crashed writer or a bad copy leaves. Each
// ends in an error naming the damaged file, whether the table is read, checked or written.
TEST(ParadoxRead, CorruptionCasesNameTheFile) {
    // Read opens the table and reads every row, Check runs checkTable, and Insert opens the table
    // and commits one new row through a transaction.
    enum Action { Read, Check, Insert };
    struct Case {
        const char* what;
        const char* dir;    // fixture folder; every file of the table is copied
        const char* table;  // base name
        const char* file;   // file to damage
        std::function<void(QByteArray&)> damage;
        Action action;
        const char* named;  // file name the message must contain
    };
    // Block b of a file starts after its header; records start 6 bytes into the block.
    auto block = [](const QByteArray& b, int n) { return le16(b, 2) + (n - 1) * 1024 * quint8(b[5]); };
    // block(b, n) adds (n − 1) × 1024 × b[5] to the header size stored at offset 2. With a 0x800
    // header and b[5] = 2, block 3 starts at 0x800 + 2 × 2048 = 0x1800. The memo case walks block
    // 1 in 254-byte steps, stops before block 2, and overwrites the pointer of each record whose
    // length word is 555.
    const std::vector<Case> cases = {
        {"header cut inside the field list", "paradoxdriver/db", "ORDERS", "ORDERS.DB",
         [](QByteArray& b) { b.truncate(0x80); }, Read, "ORDERS.DB"},
        {"first block past the end", "paradoxdriver/db", "ORDERS", "ORDERS.DB",
         [](QByteArray& b) { putLe16(b, 0x0E, 500); }, Read, "ORDERS.DB"},
        {"loop in the block chain", "paradoxdriver/db", "ORDERS", "ORDERS.DB",
         [&](QByteArray& b) { putLe16(b, block(b, 3), 2); }, Read, "ORDERS.DB"},
        {"record count in the header too big", "paradoxdriver/db", "ORDERS", "ORDERS.DB",
         [](QByteArray& b) { putLe32(b, 0x06, 100000); }, Check, "ORDERS.DB"},
        {"memo pointer past the end of the .MB", "paradoxdriver/fields", "memo", "memo.db",
         [&](QByteArray& b) {
             // The record whose 555-byte memo lives in the .MB (leader 240 bytes after the 4-byte Id).
             for (int r = block(b, 1) + 6; r + 254 <= block(b, 2); r += 254)
                 if (le16(b, r + 248) == 555) putLe32(b, r + 244, 0x00FFFFFFu);
         },
         Read, "memo.mb"},
        {"index root past the end", "paradoxdriver/db", "ORDERS", "ORDERS.PX",
         [](QByteArray& b) { putLe16(b, 0x1E, 50); }, Check, "ORDERS.PX"},
        {"index entry points outside the table", "paradoxdriver/db", "ORDERS", "ORDERS.PX",
         [&](QByteArray& b) { b[block(b, 1) + 6 + 8] = char(0x7F); }, Check, "ORDERS.PX"},
        {"truncated .PX", "paradoxdriver/db", "ORDERS", "ORDERS.PX", [](QByteArray& b) { b.truncate(0x40); }, Check,
         "ORDERS.PX"},
        // A free list pointing past the end was followed when a full block needed a neighbour.
        {"free list past the end", "paradoxdriver/db", "ORDERS", "ORDERS.DB",
         [](QByteArray& b) { putLe16(b, 0x4D, 200); }, Insert, "ORDERS.DB"},
        {"free list into the data", "paradoxdriver/db", "ORDERS", "ORDERS.DB",
         [](QByteArray& b) { putLe16(b, 0x4D, 3); }, Insert, "ORDERS.DB"},
        // A secondary index whose first field is wider than the table's: its records were
        // compared and copied past their end.
        {"secondary index fields unlike the table's", "paradoxdriver/joins", "C", "C.X02",
         [](QByteArray& b) {
             b[0x78] = 0x01;  // Alpha 14 instead of Long 4: still 2 whole records in the block
             b[0x79] = 14;
             putLe16(b, 0x00, 20);
         },
         Check, "C.X02"},
        {"secondary index fields unlike the table's, written", "paradoxdriver/joins", "C", "C.X02",
         [](QByteArray& b) {
             b[0x78] = 0x01;
             b[0x79] = 14;
             putLe16(b, 0x00, 20);
         },
         Insert, "C.X02"},
    };
    // Each case works in a fresh directory, and SCOPED_TRACE tags every failure with the case
    // description.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        // Only files whose base name equals table exactly, letter case included, are copied. This
        // keeps "C" from pulling in case.db from the joins folder.
        const QDir src(fixture(c.dir));
        for (const QString& n : src.entryList({QString(c.table) + ".*"}, QDir::Files))
            if (QFileInfo(n).completeBaseName() == c.table) QFile::copy(src.filePath(n), tmp.filePath(n));
        QFile f(tmp.filePath(c.file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        c.damage(bytes);
        f.resize(0);
        f.seek(0);
        f.write(bytes);
        f.close();
        // The copy gets owner read and write permission so that an Insert can rewrite it.
        QFile::setPermissions(tmp.filePath(c.file), QFile::ReadOwner | QFile::WriteOwner);
        // Fixtures use both .DB and .db, so the table path takes whichever one exists.
        const QString db =
            tmp.filePath(QString(c.table) + (QFile::exists(tmp.filePath(QString(c.table) + ".DB")) ? ".DB" : ".db"));
        // message stays empty when a Read or Insert throws nothing, so such a case fails the final
        // expectation.
        QString message;
        try {
            if (c.action == Read) {
                Table::open(db)->readAll();
            } else if (c.action == Check) {
                message = checkTable(db);
            } else {
                auto t = Table::open(db);
                QVector<QVariant> values(t->fields().size());
                // Only the first field, the key, is given. A Number key needs a double; any other
                // type gets an int.
                values[0] = t->fields()[0].type == FieldType::Number ? QVariant(99999.0) : QVariant(99999);
                // The insert goes through a Database on the temporary directory, so the table name
                // resolves to the damaged copy.
                auto tx = Database(tmp.path()).begin();
                tx->insert(c.table, values);
                tx->commit();
            }
        } catch (const Error& e) {
            message = e.message();
        }
        // Whether it came from an Error or from the check, the message must name the damaged file.
        EXPECT_TRUE(message.contains(c.named)) << "message: \"" << message.toStdString() << "\"";
    }
}

// Records longer than half a block: one per block. An index block must still hold two
// entries (the index levels never narrowed to a root and the commit ran out of memory), and a
// key between two blocks' keys gets a block of its own (it was written past the block's end).
TEST(ParadoxRead, RecordsOfHalfABlockOrMore) {
    // Each record is three 200-byte alpha fields, 600 bytes in all. That is more than half a 1 KB
    // block, so a block holds only one record.
    QTemporaryDir tmp;
    // Three 200-byte key fields in 1 KB blocks, code page 1250, no password or other index.
    createTable(tmp.filePath("DLUGI.DB"),
                {{{"A", FieldType::Alpha, 200}, {"B", FieldType::Alpha, 200}, {"C", FieldType::Alpha, 200}},
                 3,
                 1250,
                 1,
                 {},
                 {}});
    {
        // The scope ends the transaction before the table is checked and read back.
        auto tx = Database(tmp.path()).begin();
        // Keys 0, 2 and 4 go in first, so 1 and 3 each fall between two existing blocks' keys.
        for (int i : {0, 2, 4, 1, 3}) tx->insert("DLUGI", {QString("klucz %1").arg(i), "b", "c"});
        tx->commit();
    }
    // After the commit, the check finds no fault in either the data or the primary index.
    EXPECT_EQ(checkTable(tmp.filePath("DLUGI.DB")), QString());
    const auto rows = Table::open(tmp.filePath("DLUGI.DB"))->readAll();
    ASSERT_EQ(rows.size(), 5);
    // "klucz 0" to "klucz 4" sort as text in numeric order, so row i holds key i.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i][0].toString(), QString("klucz %1").arg(i));
}

// Random byte damage anywhere must end in a value or an Error.
TEST(ParadoxRead, RandomDamageNeverCrashes) {
    // Two plain keyed tables, one with a memo and one without, an encrypted table with a memo, and
    // the BCD table.
    const char* files[] = {"paradoxdriver/db/CUSTOMER.DB", "paradoxdriver/db/AREACODES.DB",
                           "paradoxdriver/encrypt/encryptedmemo.db", "paradoxdriver/fields/bcd.db"};
    // A fixed seed makes every run apply the same damage, so any crash reproduces.
    quint32 seed = 12345;
    auto rnd = [&]() {
        // A 32-bit linear congruential step that wraps modulo 2^32. The low 8 bits are dropped and
        // the next 24 returned.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFFFF;
    };
    for (const char* rel : files) {
        QFile src(fixture(rel));
        ASSERT_TRUE(src.open(QIODevice::ReadOnly));
        const QByteArray orig = src.readAll();
        const QString mbSrc = fixture(QString(rel).replace(".DB", ".MB").replace(".db", ".mb"));
        for (int round = 0; round < 60; ++round) {
            QTemporaryDir tmp;
            QByteArray bytes = orig;
            // One to eight bytes are overwritten per round.
            const int flips = 1 + int(rnd() % 8);
            for (int i = 0; i < flips; ++i) {
                // Mostly the header and the first blocks, where the structure lives.
                const int limit = qMin(int(bytes.size()), round % 2 ? 0x1000 : int(bytes.size()));
                // On odd rounds the position is limited to the first 0x1000 bytes, or the whole
                // file if it is shorter. On even rounds it can be anywhere in the file.
                bytes[int(rnd() % quint32(limit))] = char(rnd());
            }
            // Rounds 0, 7, 14 … also cut the file at a random length below its size, possibly to
            // zero bytes.
            if (round % 7 == 0) bytes.truncate(int(rnd() % quint32(bytes.size())));
            const QString path = tmp.filePath(QFileInfo(rel).fileName());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            out.close();
            // When the fixture has a .MB, the undamaged copy is placed beside the damaged table.
            // Its name is derived by swapping the extension in either letter case.
            if (QFile::exists(mbSrc)) QFile::copy(mbSrc, tmp.filePath(QFileInfo(mbSrc).fileName()));
            // Only Error is caught. Any other exception or a crash fails the test, while a value
            // or an Error both count as a pass.
            try {
                OpenOptions o;
                o.password = "123";
                auto t = Table::open(path, o);
                t->readAll();
                // The check runs on the same damaged file and must likewise end in a value or an
                // Error.
                checkTable(path, o);
            } catch (const Error&) {
            }
        }
    }
}

}  // namespace
