// Writing into copies of the public tables and into new tables: key order, primary and
// secondary indexes, memo files, encryption, code pages, atomic commits and locks.
#include "data/paradox/paradox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

extern "C" {
#include <paradox.h>
}

using namespace wertal::paradox;

namespace {

// Same fixture path helper as in the read tests: the public-tables folder under
// WERTAL_FIXTURES_DIR, plus rel.
QString fixture(const QString& rel) { return QStringLiteral(WERTAL_FIXTURES_DIR "/paradox-public/") + rel; }

// Copies every file of a fixture table (any extension) into dir.
void copyTable(const QString& relDir, const QString& base, const QString& dir) {
    // Copies every file whose base name equals base ignoring case, so ORDERS brings ORDERS.DB,
    // ORDERS.PX and any other siblings. A failed copy fails the test and returns from this helper
    // only; the caller keeps running.
    QDir src(fixture(relDir));
    for (const QString& n : src.entryList(QDir::Files)) {
        if (QFileInfo(n).completeBaseName().compare(base, Qt::CaseInsensitive) == 0) {
            ASSERT_TRUE(QFile::copy(src.filePath(n), QDir(dir).filePath(n)));
        }
    }
}

// Maps each file name in dir to its full contents. Comparing two snapshots shows whether any file
// was created, removed or changed.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> out;
    QDir d(dir);
    for (const QString& n : d.entryList(QDir::Files)) {
        QFile f(d.filePath(n));
        // Open failures are not checked, so an unreadable file appears with empty contents.
        f.open(QIODevice::ReadOnly);
        out[n] = f.readAll();
    }
    return out;
}

// Returns the whole file's contents, or empty bytes if the file cannot be opened.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A full ORDERS record with the given order number as its key. The other ten values are fixed, so
// only the key tells the inserted rows apart.
QVector<QVariant> orderRow(double no) {
    return {no, 1221.0, QDate(2024, 5, 6), QDate(2024, 5, 7), "UPS", 10.5, 10.5, 0.0, "FOB", "Visa", "May"};
}

// Options that carry only a password.
OpenOptions pw(const char* p) {
    OpenOptions o;
    o.password = p;
    return o;
}

// Rows as pxlib reads them: first field as double/long, sorted.
std::vector<double> pxlibFirstColumn(const QString& path) {
    // pxlib serves as an independent reader. Sorting makes its result comparable with
    // ourFirstColumn whatever order each reader visits the records in.
    std::vector<double> out;
    pxdoc_t* doc = PX_new();
    // A file that pxlib cannot open counts as a test failure and yields an empty vector.
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0) {
        PX_delete(doc);
        ADD_FAILURE() << "pxlib cannot open " << path.toStdString();
        return out;
    }
    pxfield_t* fields = PX_get_fields(doc);
    const int n = PX_get_num_records(doc);
    int rs = 0;
    // The record size is the sum of the field lengths, and the buffer gets 16 spare bytes beyond
    // it.
    for (int i = 0; i < PX_get_num_fields(doc); ++i) rs += fields[i].px_flen;
    std::vector<char> buf(size_t(rs) + 16);
    for (int r = 0; r < n; ++r) {
        if (!PX_get_record(doc, r, buf.data())) {
            ADD_FAILURE() << "pxlib cannot read record " << r;
            break;
        }
        // The first field is read from the start of the record: a Number as an 8-byte double, any
        // other type as a 4-byte long.
        if (fields[0].px_ftype == pxfNumber) {
            double d = 0;
            PX_get_data_double(doc, buf.data(), 8, &d);
            out.push_back(d);
        } else {
            long l = 0;
            PX_get_data_long(doc, buf.data(), 4, &l);
            out.push_back(double(l));
        }
    }
    PX_close(doc);
    PX_delete(doc);
    std::sort(out.begin(), out.end());
    return out;
}

// Our own reader's first column, sorted the same way, opened with an optional password.
std::vector<double> ourFirstColumn(const QString& path, const OpenOptions& o = {}) {
    std::vector<double> out;
    Table::open(path, o)->scan([&](int, const QVector<QVariant>& v) {
        out.push_back(v[0].toDouble());
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

// ------------------------------------------------------------------ keyed tables

TEST(ParadoxWrite, InsertsIntoFullBlocksKeepKeyOrderAndPrimaryIndex) {
    // Eight keys spread over ORDERS: 1000 below its first key 1001, several between existing keys,
    // and 5000 past the last, so full blocks must split.
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    const double keys[] = {1050.5, 1000, 1999, 1001.5, 1100.25, 1400.5, 1400.75, 5000};
    {
        Database db(tmp.path());
        auto tx = db.begin();
        // The table is found under a lowercase name although the file is ORDERS.DB.
        for (double k : keys) tx->insert("orders", orderRow(k));
        tx->commit();
    }
    const QString path = tmp.filePath("ORDERS.DB");
    EXPECT_EQ(checkTable(path), QString());
    auto t = Table::open(path);
    // The 224 existing rows plus the eight new ones.
    EXPECT_EQ(t->recordCount(), 224 + 8);
    double prev = -1;
    t->scan([&](int, const QVector<QVariant>& v) {
        EXPECT_GT(v[0].toDouble(), prev);
        prev = v[0].toDouble();
        return true;
    });
    EXPECT_GT(QFileInfo(path).size(), 2048 + 8 * 2048);  // full blocks were split
    const auto rows = t->readAll();
    // find_if compares doubles with ==. 1050.5 is exactly representable, so the stored key must
    // match it exactly.
    auto it =
        std::find_if(rows.begin(), rows.end(), [](const QVector<QVariant>& r) { return r[0].toDouble() == 1050.5; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ((*it)[2].toDate(), QDate(2024, 5, 6));
    EXPECT_EQ((*it)[9].toString(), "Visa");
    // Both readers must see the same keys, so pxlib has to accept the split blocks.
    EXPECT_EQ(pxlibFirstColumn(path), ourFirstColumn(path));
}

// Hundreds of keys in one transaction, spread over the whole table: blocks split one after
// another in the middle of the chain, and every later insert must still find its block.
TEST(ParadoxWrite, ManySplitsInOneTransactionKeepKeyOrder) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    std::vector<double> keys;
    // i * 7 % 600 parses as (i * 7) % 600, and since 7 and 600 share no factor it takes each value
    // 0..599 once. The fraction adds 0.125, 0.25 or 0.375; for example, i = 86 gives 1000.125 + 2
    // + 0.25 = 1002.375.
    for (int i = 0; i < 600; ++i) keys.push_back(1000.125 + i * 7 % 600 + (i % 3) * 0.125);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<double> order = keys;
    // Swaps each position with the one at i × 7919 modulo the count. This scrambles the order, so
    // inserts land all over the table rather than running upward.
    for (size_t i = 0; i < order.size(); ++i) std::swap(order[i], order[(i * 7919) % order.size()]);
    {
        Database db(tmp.path());
        auto tx = db.begin();
        for (double k : order) tx->insert("orders", orderRow(k));
        // Read back inside the transaction: each key found where the split blocks put it.
        for (double k : keys) EXPECT_GE(tx->find("orders", {k}), 0) << k;
        tx->commit();
    }
    const QString path = tmp.filePath("ORDERS.DB");
    EXPECT_EQ(checkTable(path), QString());
    auto t = Table::open(path);
    // The 224 existing rows plus every distinct key.
    EXPECT_EQ(t->recordCount(), 224 + int(keys.size()));
    double prev = -1;
    t->scan([&](int, const QVector<QVariant>& v) {
        EXPECT_GT(v[0].toDouble(), prev);
        prev = v[0].toDouble();
        return true;
    });
    EXPECT_EQ(pxlibFirstColumn(path), ourFirstColumn(path));
}

TEST(ParadoxWrite, DuplicateKeyIsRefused) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    // The snapshot is taken before any write, so the rollback can be compared byte for byte.
    const auto before = snapshot(tmp.path());
    Database db(tmp.path());
    auto tx = db.begin();
    try {
        // 1001 is the key of the first ORDERS record, so the insert must throw an Error whose
        // message starts with the key-violation prefix.
        tx->insert("ORDERS", orderRow(1001));
        ADD_FAILURE() << "duplicate accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("Naruszenie klucza")) << e.what();
    }
    // The transaction stays usable after the refused insert, and a key first added in this
    // transaction also counts as taken.
    tx->insert("ORDERS", orderRow(7000));
    EXPECT_THROW(tx->insert("ORDERS", orderRow(7000)), Error);
    tx->rollback();
    // The rollback leaves every file as it was, including no trace of the accepted 7000 insert.
    EXPECT_EQ(snapshot(tmp.path()), before);
}

TEST(ParadoxWrite, CompositeKeyAndUpdatesThatMoveRecords) {
    QTemporaryDir tmp;
    // SERVER's key is its first two fields.
    copyTable("paradoxdriver/db", "SERVER", tmp.path());
    Database db(tmp.path());
    {
        auto tx = db.begin();
        // As the expected rows show, record numbers 0 and 2 still name the table's original
        // records after these two inserts.
        tx->insert("server", {"G", "/AAA", "LIB", "H1"});
        tx->insert("server", {"Q", "/ZZZ", "LIB", "H2"});
        // Record 0 was (G, /MAILLIST.HTM): moving it to (R, ...) puts it last.
        QVector<QVariant> v = tx->values("server", 0);
        EXPECT_EQ(v[1].toString(), "/MAILLIST.HTM");
        v[0] = "R";
        tx->update("server", 0, v);
        // Non-key change in place.
        v = tx->values("server", 2);
        v[3] = "CHANGED";
        tx->update("server", 2, v);
        tx->commit();
    }
    const QString path = tmp.filePath("SERVER.DB");
    EXPECT_EQ(checkTable(path), QString());
    const auto rows = Table::open(path)->readAll();
    ASSERT_EQ(rows.size(), 6);
    QStringList keys;
    for (const auto& r : rows) keys << r[0].toString() + r[1].toString();
    // The moved record sorts last under R, and the new ones fall under G and Q.
    EXPECT_EQ(keys, QStringList({"G/AAA", "G/SRCHLIST.HTM", "P/NEWCUST", "P/SEARCHLIST", "Q/ZZZ", "R/MAILLIST.HTM"}));
    // After reordering, rows[2] is P/NEWCUST, the record changed in place.
    EXPECT_EQ(rows[2][3].toString(), "CHANGED");
}

TEST(ParadoxWrite, SecondaryIndexFollowsInsertsAndUpdates) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "CUSTOMER", tmp.path());
    const QString path = tmp.filePath("CUSTOMER.DB");
    // Three memo sizes: 3000 bytes, 500 characters and the word "short".
    const QByteArray memoBig(3000, 'x');
    const QString memoSmall = QString(500, QChar('m'));
    {
        Database db(tmp.path());
        auto tx = db.begin();
        // A null first value lets the autoincrement field take the next number. The city
        // alternates between two values, so the city index receives both.
        for (int i = 0; i < 12; ++i)
            tx->insert("Customer", {QVariant(), QString("First%1").arg(i), "Last", "e@x", "Street",
                                    i % 2 ? "Aptos" : "Zwolen", "CA", "00000",
                                    i == 0   ? QVariant(QString::fromLatin1(memoBig))
                                    : i == 1 ? QVariant(memoSmall)
                                             : QVariant("short"),
                                    QDate(2020, 1, i + 1)});
        // City change of an existing customer moves its index record.
        QVector<QVariant> v = tx->values("CUSTOMER", 0);
        // Field 5 is the city.
        v[5] = "Boulder Creek";
        tx->update("CUSTOMER", 0, v);
        tx->commit();
    }
    EXPECT_EQ(checkTable(path), QString());
    auto t = Table::open(path);
    const auto rows = t->readAll();
    // The 20 original records plus the 12 new ones.
    ASSERT_EQ(rows.size(), 32);
    // Autoincrement continues from the header counter (44).
    EXPECT_EQ(rows[20][0].toInt(), 45);
    // The twelfth new record is 56, so the new numbers ended at 56.
    EXPECT_EQ(rows[31][0].toInt(), 56);
    EXPECT_EQ(rows[20][8].toString(), QString::fromLatin1(memoBig));
    EXPECT_EQ(rows[21][8].toString(), memoSmall);
    EXPECT_EQ(rows[22][8].toString(), "short");
    EXPECT_EQ(rows[0][5].toString(), "Boulder Creek");
    EXPECT_EQ(rows[3][8].toString().size(), 56864);  // untouched memos stay
    // A second transaction sees the counter the first one left.
    {
        Database db(tmp.path());
        auto tx = db.begin();
        // A null autoincrement, memo and date. The new record must take 57, one past the first
        // transaction's last number.
        tx->insert("CUSTOMER", {QVariant(), "A", "B", "C", "D", "Aptos", "CA", "1", QVariant(), QVariant()});
        QVector<QVariant> v = tx->values("CUSTOMER", 20);
        v[0] = QVariant();  // no number given: the record keeps its own
        v[8] = "replaced memo";
        // Only non-key fields change, so record 20 stays at number 45.
        tx->update("CUSTOMER", 20, v);
        tx->commit();
    }
    EXPECT_EQ(checkTable(path), QString());
    const auto rows2 = Table::open(path)->readAll();
    EXPECT_EQ(rows2.last()[0].toInt(), 57);
    EXPECT_EQ(rows2[20][8].toString(), "replaced memo");
    EXPECT_EQ(rows2[20][0].toInt(), 45);
}

TEST(ParadoxWrite, CompositeSecondaryIndexOnLargeBlocks) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "AREACODES", tmp.path());
    Database db(tmp.path());
    auto tx = db.begin();
    // Keys run from "9000" to "9299" because the number is padded to three digits; for example, i
    // = 5 gives "9005". Every third row gets "AA" and the rest "ZZ", so the composite secondary
    // index holds both.
    for (int i = 0; i < 300; ++i)
        tx->insert("AREACODES",
                   {QString("9%1").arg(i, 3, 10, QChar('0')), i % 3 ? "ZZ" : "AA", QString("City %1").arg(i)});
    tx->commit();
    EXPECT_EQ(checkTable(tmp.filePath("AREACODES.DB")), QString());
    // The 370 original rows plus 300.
    EXPECT_EQ(Table::open(tmp.filePath("AREACODES.DB"))->recordCount(), 670);
}

TEST(ParadoxWrite, FreeBlockIsReusedAndMissingPrimaryIndexIsBuilt) {
    QTemporaryDir tmp;
    copyTable("rparadox", "biolife", tmp.path());
    // The size is taken before writing to show that no block was appended.
    const qint64 sizeBefore = QFileInfo(tmp.filePath("biolife.db")).size();
    const QByteArray image = QByteArray("BM") + QByteArray(5000, '\x11');
    {
        Database db(tmp.path());
        // Keys 99000 to 99004, each with a 200-character memo ("Notatka 0 " is 10 characters,
        // repeated 20 times) and a 5002-byte image.
        auto tx = db.begin();
        // 28 records in 3 blocks of 1 KB hold 10 each at most: these need a fourth block.
        for (int i = 0; i < 5; ++i)
            tx->insert("BIOLIFE", {99000.0 + i, "Nowa", "Ryba", "Piscis novus", 10.0, 3.9,
                                   QString("Notatka %1 ").arg(i).repeated(20), image});
        tx->commit();
    }
    const QString path = tmp.filePath("biolife.db");
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);  // block 4 came from the free list
    // The commit creates the missing primary index file.
    EXPECT_TRUE(QFile::exists(tmp.filePath("biolife.PX")));
    EXPECT_EQ(checkTable(path), QString());
    const auto rows = Table::open(path)->readAll();
    ASSERT_EQ(rows.size(), 33);
    // After the 28 original records, 99000, 99001 and 99002 sit at positions 28, 29 and 30.
    EXPECT_EQ(rows[30][0].toDouble(), 99002.0);
    EXPECT_EQ(rows[30][7].toByteArray(), image);
    EXPECT_EQ(rows[30][6].toString(), QString("Notatka 2 ").repeated(20));
    // The untouched first record keeps its 38878-byte image.
    EXPECT_EQ(rows[0][7].toByteArray().size(), 38878);
}

TEST(ParadoxWrite, ReplacedMemosFreeTheirSpaceForLaterOnes) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/fields", "memo", tmp.path());
    const QString mbPath = tmp.filePath("memo.mb");
    qint64 sizeAfterFirst = 0;
    // Six rounds alternate a 720-character memo ("runda 0 " is 8 characters, repeated 90 times)
    // with a 7200-character one (repeated 900 times), each replacing the last.
    for (int round = 0; round < 6; ++round) {
        Database db(tmp.path());
        auto tx = db.begin();
        auto v = tx->values("memo", 0);
        v[1] = QString("runda %1 ").arg(round).repeated(round % 2 ? 900 : 90);  // own block / shared block
        tx->update("memo", 0, v);
        tx->commit();
        // The size after the first large memo is the reference. Later rounds must reuse the freed
        // space, so the .MB never grows past it.
        if (round == 1) sizeAfterFirst = QFileInfo(mbPath).size();
        const auto rows = Table::open(tmp.filePath("memo.db"))->readAll();
        EXPECT_EQ(rows[0][1].toString(), QString("runda %1 ").arg(round).repeated(round % 2 ? 900 : 90));
        // Each replacement leaves the other record's memo intact.
        EXPECT_EQ(rows[1][1].toString(), "01234567890\n");
    }
    EXPECT_EQ(QFileInfo(mbPath).size(), sizeAfterFirst);
    EXPECT_EQ(checkTable(tmp.filePath("memo.db")), QString());
}

TEST(ParadoxWrite, KeyChangeMovesRecordAndItsSecondaryIndexEntry) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/joins", "C", tmp.path());
    {
        Database db(tmp.path());
        auto tx = db.begin();
        auto v = tx->values("c", 0);  // (1, 1, 4)
        v[0] = 10;
        v[2] = 40;
        // Changes key field 0 from 1 to 10 and field 2 to 40, so the record must move to the end
        // of key order along with its secondary index entry.
        tx->update("c", 0, v);
        // Within the transaction, record number 0 still names the moved record.
        EXPECT_EQ(tx->values("c", 0)[0].toInt(), 10);
        EXPECT_EQ(tx->recordCount("c"), 3);
        EXPECT_THROW(tx->update("c", 1, {3, 0, 0}), Error);  // key 3 exists
        EXPECT_THROW(tx->update("c", 7, {8, 0, 0}), Error);  // no such record
        tx->commit();
    }
    EXPECT_EQ(checkTable(tmp.filePath("C.DB")), QString());
    const auto rows = Table::open(tmp.filePath("C.DB"))->readAll();
    ASSERT_EQ(rows.size(), 3);
    // The moved record is now last in key order.
    EXPECT_EQ(rows[2], QVector<QVariant>({10, 1, 40}));
}

TEST(ParadoxWrite, UnkeyedTableAppendsAndUpdatesInPlace) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "CONTACTS", tmp.path());
    {
        Database db(tmp.path());
        auto tx = db.begin();
        // CONTACTS has no key, so the 40 rows are appended after its 55.
        for (int i = 0; i < 40; ++i) tx->insert("contacts", {QString("N%1").arg(i), "F", "C", "P"});
        auto v = tx->values("contacts", 3);
        v[2] = "Zmieniona";
        tx->update("contacts", 3, v);
        tx->commit();
    }
    EXPECT_EQ(checkTable(tmp.filePath("CONTACTS.DB")), QString());
    const auto rows = Table::open(tmp.filePath("CONTACTS.DB"))->readAll();
    ASSERT_EQ(rows.size(), 95);
    EXPECT_EQ(rows[3][2].toString(), "Zmieniona");
    // Appended rows keep their insertion order, and the last one is N39 at index 94.
    EXPECT_EQ(rows[94][0].toString(), "N39");
    // pxlib reads the same record count from the updated header.
    pxdoc_t* doc = PX_new();
    ASSERT_GE(PX_open_file(doc, QFile::encodeName(tmp.filePath("CONTACTS.DB")).constData()), 0);
    EXPECT_EQ(PX_get_num_records(doc), 95);
    PX_close(doc);
    PX_delete(doc);
    // A secondary index on a table without a key is not written.
    copyTable("paradoxdriver/joins", "case", tmp.path());
    Database db(tmp.path());
    auto tx = db.begin();
    // The refusal comes as an Error at insert time.
    EXPECT_THROW(tx->insert("case", {"x"}), Error);
}

// ------------------------------------------------------------------ unkeyed, encryption, text

TEST(ParadoxWrite, EncryptedTableStaysEncrypted) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/encrypt", "encrypted", tmp.path());
    const QString path = tmp.filePath("encrypted.db");
    // The first 0x60 header bytes are kept for comparing the password field after the write.
    const QByteArray headerBefore = fileBytes(path).left(0x60);
    {
        Database db(tmp.path(), pw("123"));
        auto tx = db.begin();
        // insert returns the new record number, 4 after records 0 to 3, and the null first field
        // gets autoincrement value 5.
        EXPECT_EQ(tx->insert("ENCRYPTED", {QVariant(), "Nowy wiersz"}), 4);
        tx->commit();
    }
    const QByteArray raw = fileBytes(path);
    // Neither the new text nor the old text appears in plain form anywhere in the file.
    EXPECT_FALSE(raw.contains("Nowy wiersz"));
    EXPECT_FALSE(raw.contains("Value 1"));
    EXPECT_EQ(raw.mid(0x5C, 4), headerBefore.mid(0x5C, 4));  // same password checksum
    const auto rows = Table::open(path, pw("123"))->readAll();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4][0].toInt(), 5);
    EXPECT_EQ(rows[4][1].toString(), "Nowy wiersz");
    EXPECT_EQ(rows[3][1].toString(), "Last one");
    // A wrong password fails already at open.
    EXPECT_THROW(Table::open(path, pw("321")), Error);
    EXPECT_EQ(checkTable(path, pw("123")), QString());
    // An independent reader decrypts what we encrypted.
    EXPECT_EQ(pxlibFirstColumn(path), std::vector<double>({1, 2, 3, 4, 5}));
    // Writing needs the password too.
    Database wrong(tmp.path(), pw("999"));
    auto tx = wrong.begin();
    // A Database opened with a wrong password still allows begin(), but the insert is refused.
    EXPECT_THROW(tx->insert("encrypted", {QVariant(), "x"}), Error);
}

TEST(ParadoxWrite, EncryptedMemoFileStaysEncrypted) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/encrypt", "encryptedmemo", tmp.path());
    // 26 characters repeated 200 times gives 5200 characters.
    const QString text = QString("Memo zapisane w pliku MB. ").repeated(200);
    {
        Database db(tmp.path(), pw("123"));
        auto tx = db.begin();
        tx->insert("encryptedmemo", {text});
        tx->insert("encryptedmemo", {QString("small memo ").repeated(40)});
        tx->commit();
    }
    // The memo file never holds the text in plain form.
    EXPECT_FALSE(fileBytes(tmp.filePath("encryptedmemo.mb")).contains("Memo zapisane"));
    const auto rows = Table::open(tmp.filePath("encryptedmemo.db"), pw("123"))->readAll();
    // The two original records plus the two new ones.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[2][0].toString(), text);
    EXPECT_EQ(rows[3][0].toString(), QString("small memo ").repeated(40));
    // The original large memo is still readable after the new ones were added.
    EXPECT_EQ(rows[1][0].toString().size(), 494832);
}

TEST(ParadoxWrite, PolishTextRoundTripsInItsCodePage) {
    struct Case {
        int cp;
        QByteArray encodedZa;
    };
    // For each code page, the bytes that must appear in the written .DB once the text is encoded.
    const Case cases[] = {{1250, QByteArray("\x5A\x61\xBF", 3)}, {852, QByteArray("\x5A\x61\xBE", 3)}};
    const QString text = QString::fromUtf8("Zażółć gęślą jaźń ĄĘŁŃÓŚŹŻ");
    for (const Case& c : cases) {
        QTemporaryDir tmp;
        TableSpec layout;
        // The 26-character text fits the 40-character NAZWA, while the memo gets the text three
        // times, 78 characters, more than the memo field's 20 bytes.
        layout.fields = {{"ID", FieldType::Long, 4}, {"NAZWA", FieldType::Alpha, 40}, {"OPIS", FieldType::Memo, 20}};
        layout.keyFieldCount = 1;
        layout.codePage = c.cp;
        createTable(tmp.filePath("POLSKI.DB"), layout);
        Database db(tmp.path());
        auto tx = db.begin();
        tx->insert("polski", {1, text, text.repeated(3)});
        tx->commit();
        const auto rows = Table::open(tmp.filePath("POLSKI.DB"))->readAll();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][1].toString(), text) << c.cp;
        EXPECT_EQ(rows[0][2].toString(), text.repeated(3)) << c.cp;
        EXPECT_TRUE(fileBytes(tmp.filePath("POLSKI.DB")).contains(c.encodedZa)) << c.cp;
        // The table records its code page in the header, and the reader reports it.
        EXPECT_EQ(Table::open(tmp.filePath("POLSKI.DB"))->codePage(), c.cp);
    }
}

TEST(ParadoxWrite, ValuesThatDoNotFitAreErrors) {
    QTemporaryDir tmp;
    TableSpec layout;
    // KOD holds four bytes and N is a Short.
    layout.fields = {{"ID", FieldType::Long, 4}, {"KOD", FieldType::Alpha, 4}, {"N", FieldType::Short, 2}};
    layout.keyFieldCount = 1;
    createTable(tmp.filePath("T.DB"), layout);
    const auto before = snapshot(tmp.path());
    struct Case {
        QVector<QVariant> row;
        const char* why;
    };
    // Each row breaks one rule: too long, a character outside the code page, a Short out of range,
    // or too few values. The ŻŻŻ row is the one meant to fit.
    const Case cases[] = {
        {{1, "ABCDE", 1}, "za długi"},
        {{1, QString::fromUtf8("ŻŻŻ"), 1}, "ż w 1250 zajmuje 1 bajt, 3 znaki mieszczą się"},
        {{1, QString::fromUtf8("日本"), 1}, "spoza strony kodowej"},
        {{1, "AB", 40000}, "poza zakresem"},
        {{1, "AB"}, "liczba wartości"},
    };
    Database db(tmp.path());
    for (const Case& c : cases) {
        // Each case gets a new transaction that is never committed and is dropped at the end of
        // its iteration.
        auto tx = db.begin();
        // The one row expected to succeed is picked out by its description.
        if (QString(c.why).startsWith(QString::fromUtf8("ż w 1250"))) {
            EXPECT_NO_THROW(tx->insert("T", c.row));
            continue;
        }
        EXPECT_THROW(tx->insert("T", c.row), Error) << c.why;
    }
    // Neither the refused inserts nor the accepted but uncommitted one changed any file.
    EXPECT_EQ(snapshot(tmp.path()), before);
}

// ------------------------------------------------------------------ new tables

TEST(ParadoxWrite, CreatedReportTableWithIndexMemoAndPassword) {
    QTemporaryDir tmp;
    TableSpec layout;
    layout.fields = {{"IDSPRAW", FieldType::Long, 4}, {"DZIAL", FieldType::Alpha, 3}, {"ROZDZIAL", FieldType::Alpha, 5},
                     {"PAR", FieldType::Alpha, 3},    {"PAR4", FieldType::Alpha, 1},  {"R1", FieldType::Number, 8},
                     {"UWAGI", FieldType::Memo, 30},  {"REGON", FieldType::Alpha, 14}};
    // The first five fields form the key.
    layout.keyFieldCount = 5;
    layout.codePage = 1250;
    layout.blockSizeKb = 1;
    layout.password = "tajne";
    // The secondary index is on field index 7, REGON, and its files are named .X08 and .Y08, one
    // past that index.
    layout.secondaryIndexFields = {7};
    createTable(tmp.filePath("D2.DB"), layout);
    // createTable writes all five files up front, before any record exists.
    for (const char* f : {"D2.DB", "D2.PX", "D2.MB", "D2.X08", "D2.Y08"})
        EXPECT_TRUE(QFile::exists(tmp.filePath(f))) << f;
    EXPECT_EQ(checkTable(tmp.filePath("D2.DB"), pw("tajne")), QString());
    // Without the password the new table cannot be opened.
    EXPECT_THROW(Table::open(tmp.filePath("D2.DB")), Error);

    Database db(tmp.path(), pw("tajne"));
    int n = 0;
    {
        // 40 × 60 = 2400 inserts with sp counting down. DZIAL runs from "100" to "690" in steps of
        // 10, all three digits, so its text order matches dz. Every 25th dz gets a memo.
        auto tx = db.begin();
        // Reverse order so that every insert lands in the middle of the table.
        for (int sp = 40; sp >= 1; --sp)
            for (int dz = 0; dz < 60; ++dz, ++n)
                tx->insert("d2", {sp, QString::number(100 + dz * 10), QString::number(60000 + dz), "075", "0",
                                  double(sp * 1000 + dz) / 100,
                                  dz % 25 == 0 ? QVariant(QString::fromUtf8("Uwaga ąę ").repeated(10)) : QVariant(),
                                  QString::number(sp % 7)});
        tx->commit();
    }
    EXPECT_EQ(checkTable(tmp.filePath("D2.DB"), pw("tajne")), QString());
    auto t = db.openTable("D2");
    EXPECT_EQ(t->recordCount(), n);
    EXPECT_TRUE(t->isEncrypted());
    const auto rows = t->readAll();
    // The first row in key order is sp 1 with DZIAL "100".
    EXPECT_EQ(rows.first()[0].toInt(), 1);
    EXPECT_EQ(rows.first()[1].toString(), "100");
    EXPECT_EQ(rows.last()[0].toInt(), 40);
    // rows[25] is sp 1, dz 25, one of the rows given a memo since 25 % 25 == 0.
    EXPECT_EQ(rows[25][6].toString(), QString::fromUtf8("Uwaga ąę ").repeated(10));
    // The primary index needed more than one level with 1 KB blocks.
    QFile px(tmp.filePath("D2.PX"));
    ASSERT_TRUE(px.open(QIODevice::ReadOnly));
    EXPECT_GE(quint8(px.readAll()[0x20]), 2);
    // Updating R1 of every row of one report, found by key, keeps all indexes.
    {
        auto tx = db.begin();
        for (int dz = 0; dz < 60; ++dz) {
            // find needs the values of all five key fields.
            const int r = tx->find("D2", {1, QString::number(100 + dz * 10), QString::number(60000 + dz), "075", "0"});
            ASSERT_GE(r, 0);
            auto v = tx->values("D2", r);
            v[5] = 1.5;
            tx->update("D2", r, v);
        }
        // sp 41 was never inserted, so find returns -1.
        EXPECT_EQ(tx->find("D2", {41, "100", "60000", "075", "0"}), -1);
        // A key with only two of its five values is an Error rather than a prefix search.
        EXPECT_THROW(tx->find("D2", {1, "100"}), Error);
        tx->commit();
    }
    EXPECT_EQ(checkTable(tmp.filePath("D2.DB"), pw("tajne")), QString());
    // rows[59] is sp 1, dz 59, the last row updated above.
    EXPECT_EQ(db.openTable("D2")->readAll()[59][5].toDouble(), 1.5);
}

TEST(ParadoxWrite, PxlibReadsTablesWeWrote) {
    QTemporaryDir tmp;
    TableSpec layout;
    layout.fields = {{"ID", FieldType::Long, 4}, {"NAME", FieldType::Alpha, 20}, {"VAL", FieldType::Number, 8}};
    layout.keyFieldCount = 1;
    // 2 KB blocks.
    layout.blockSizeKb = 2;
    createTable(tmp.filePath("PLAIN.DB"), layout);
    TableSpec unkeyed = layout;
    unkeyed.keyFieldCount = 0;
    createTable(tmp.filePath("HEAP.DB"), unkeyed);
    Database db(tmp.path());
    auto tx = db.begin();
    for (int i = 0; i < 500; ++i) {
        // 7919 shares no factor with 1000, so the 500 keys are distinct and come in scattered
        // order. For example, i = 1 gives 919 and i = 2 gives 838.
        tx->insert("PLAIN", {(i * 7919) % 1000, QString("n%1").arg(i), i / 4.0});
        // HEAP gets its ids in order and appends each row.
        tx->insert("HEAP", {i, QString("n%1").arg(i), i / 4.0});
    }
    tx->commit();
    for (const char* t : {"PLAIN.DB", "HEAP.DB"}) {
        EXPECT_EQ(checkTable(tmp.filePath(t)), QString()) << t;
        // For both tables, pxlib and our reader must see the same sorted first column.
        EXPECT_EQ(pxlibFirstColumn(tmp.filePath(t)), ourFirstColumn(tmp.filePath(t))) << t;
    }
}

// ------------------------------------------------------------------ atomic commit

TEST(ParadoxWrite, RollbackAndDestructionLeaveFilesUntouched) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "CUSTOMER", tmp.path());
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    // A snapshot of both tables, taken before either transaction.
    const auto before = snapshot(tmp.path());
    Database db(tmp.path());
    {
        auto tx = db.begin();
        // With a 3000-character memo the insert also involves the .MB.
        tx->insert("CUSTOMER", {QVariant(), "A", "B", "C", "D", "E", "F", "G", QString(3000, 'q'), QVariant()});
        tx->insert("ORDERS", orderRow(4242));
        tx->rollback();
    }
    {
        auto tx = db.begin();
        tx->insert("ORDERS", orderRow(4243));
    }  // destroyed without commit
    auto after = snapshot(tmp.path());
    // Neither the rollback nor the dropped transaction leaves any trace, not even a new file.
    EXPECT_EQ(after, before);
}

// The parameter is the commit step at which the hook throws. TearDown clears the hook so that a
// failing test cannot leave it installed for later tests.
class FailingCommit : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { setCommitStepHook(nullptr); }
};

// Steps 0..6 write the seven new files (two tables with index, memo and secondary index
// files), step 7 the journal: a failure there leaves every file as it was.
TEST_P(FailingCommit, FailureBeforeTheSwapLeavesEveryFileAsItWas) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "CUSTOMER", tmp.path());
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    const auto before = snapshot(tmp.path());
    const int failAt = GetParam();
    // The hook receives each commit step number, and throwing Error at failAt aborts the commit
    // there.
    setCommitStepHook([failAt](int step) {
        if (step == failAt) throw Error("awaria testowa");
    });
    Database db(tmp.path());
    auto tx = db.begin();
    tx->insert("CUSTOMER", {QVariant(), "A", "B", "C", "D", "Aptos", "F", "G", QString(3000, 'q'), QVariant()});
    tx->insert("ORDERS", orderRow(4242));
    EXPECT_THROW(tx->commit(), Error);
    // The hook is cleared right away, so the snapshot below runs without it.
    setCommitStepHook(nullptr);
    auto after = snapshot(tmp.path());
    EXPECT_EQ(after, before);
}

// Steps 0, 1, 3 and 6 are among the file writes, and step 7 is the journal.
INSTANTIATE_TEST_SUITE_P(Steps, FailingCommit, ::testing::Values(0, 1, 3, 6, 7));

TEST(ParadoxWrite, InterruptedSwapIsCompletedOnNextOpen) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "CUSTOMER", tmp.path());
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    // Seven files are written (steps 0..6), the journal (7), then the renames (8..14).
    setCommitStepHook([](int step) {
        // Step 10 is the third rename, so some files are already swapped when the commit fails.
        if (step == 10) throw Error("awaria testowa w trakcie podmiany");
    });
    {
        Database db(tmp.path());
        auto tx = db.begin();
        tx->insert("CUSTOMER", {QVariant(), "A", "B", "C", "D", "Aptos", "F", "G", QString(3000, 'q'), QVariant()});
        tx->insert("ORDERS", orderRow(4242));
        EXPECT_THROW(tx->commit(), Error);
    }
    setCommitStepHook(nullptr);
    // The journal is still there after the failed swap.
    EXPECT_TRUE(QFile::exists(tmp.filePath("WERTAL.WJN")));
    // Opening any table of the directory finishes the swap.
    EXPECT_EQ(Table::open(tmp.filePath("CUSTOMER.DB"))->recordCount(), 21);
    // That open removed the journal, and CUSTOMER now has its 20 rows plus the new one.
    EXPECT_FALSE(QFile::exists(tmp.filePath("WERTAL.WJN")));
    // ORDERS has its new row too, 224 + 1, although only CUSTOMER was opened above.
    EXPECT_EQ(Table::open(tmp.filePath("ORDERS.DB"))->recordCount(), 225);
    EXPECT_EQ(checkTable(tmp.filePath("CUSTOMER.DB")), QString());
    EXPECT_EQ(checkTable(tmp.filePath("ORDERS.DB")), QString());
    // No temporary .wnew file is left behind.
    for (const QString& n : QDir(tmp.path()).entryList(QDir::Files))
        EXPECT_FALSE(n.endsWith(".wnew")) << n.toStdString();
}

TEST(ParadoxWrite, NextTransactionFinishesAnInterruptedSwapFirst) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    // Two files (DB, PX), the journal (step 2), then the renames: fail before the second.
    setCommitStepHook([](int step) {
        // With ORDERS alone, steps 0 and 1 write the DB and PX, step 2 writes the journal, and
        // step 3 is the first rename, so step 4 is the second.
        if (step == 4) throw Error("awaria testowa");
    });
    Database db(tmp.path());
    {
        auto tx = db.begin();
        tx->insert("ORDERS", orderRow(4242));
        EXPECT_THROW(tx->commit(), Error);
    }
    setCommitStepHook(nullptr);
    {
        auto tx = db.begin();
        // The new transaction sees 225 records, so the interrupted swap was completed first.
        EXPECT_EQ(tx->recordCount("ORDERS"), 225);
        tx->insert("ORDERS", orderRow(4243));
        tx->commit();
    }
    EXPECT_EQ(checkTable(tmp.filePath("ORDERS.DB")), QString());
    // 224 + 2.
    EXPECT_EQ(Table::open(tmp.filePath("ORDERS.DB"))->recordCount(), 226);
}

// ------------------------------------------------------------------ locks

TEST(ParadoxWrite, ReportingProgramLocksRefuseTheWrite) {
    // The lock files are created empty, so only their presence can make the write refuse.
    for (const char* lockName : {"PDOXUSRS.LCK", "paradox.lck", "ORDERS.LCK"}) {
        QTemporaryDir tmp;
        copyTable("paradoxdriver/db", "ORDERS", tmp.path());
        QFile lock(tmp.filePath(lockName));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.close();
        Database db(tmp.path());
        auto tx = db.begin();
        try {
            // The insert reports the lock; begin() does not.
            tx->insert("ORDERS", orderRow(4242));
            ADD_FAILURE() << lockName << " ignored";
        } catch (const Error& e) {
            // The full message, table name included, is compared.
            EXPECT_EQ(e.message(), QString::fromUtf8("Tabela ORDERS jest używana przez inny program (Olmara/Pezlin). "
                                                     "Zamknij ten program i spróbuj ponownie."))
                << lockName;
        }
    }
}

TEST(ParadoxWrite, LockAppearingBeforeCommitRefusesIt) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    const auto before = snapshot(tmp.path());
    Database db(tmp.path());
    auto tx = db.begin();
    tx->insert("ORDERS", orderRow(4242));
    // The lock appears after the insert succeeded but before the commit.
    QFile lock(tmp.filePath("PDOXUSRS.LCK"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    EXPECT_THROW(tx->commit(), Error);
    auto after = snapshot(tmp.path());
    // The lock file is the only new file, so it is left out of the comparison.
    after.erase("PDOXUSRS.LCK");
    EXPECT_EQ(after, before);
}

TEST(ParadoxWrite, TwoWritersNeverWriteAtOnce) {
    QTemporaryDir tmp;
    copyTable("paradoxdriver/db", "ORDERS", tmp.path());
    Database db(tmp.path());
    auto first = db.begin();
    first->insert("ORDERS", orderRow(4242));
    // A second transaction on the same Database can begin, but it cannot insert while the first
    // has uncommitted writes.
    auto second = db.begin();
    EXPECT_THROW(second->insert("ORDERS", orderRow(4243)), Error);
    first->commit();
    // Once the first transaction has committed, a new one can write.
    auto third = db.begin();
    EXPECT_NO_THROW(third->insert("ORDERS", orderRow(4244)));
    third->commit();
    // 224 plus the rows 4242 and 4244 gives 226.
    EXPECT_EQ(Table::open(tmp.filePath("ORDERS.DB"))->recordCount(), 226);
}

}  // namespace
