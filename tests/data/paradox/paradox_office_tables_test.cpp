// Tables as offices keep them, written by other programs over the years: case-insensitive
// secondary indexes, files whose last block is short, a memo file gone missing, text in the
// DOS and Windows code pages (or only named by a language driver), and the code page the
// user configured. Each case is a small table written by our engine and then changed byte by
// byte into the shape another program leaves.
#include "data/ParadoxConnection.h"
#include "data/codepage.h"
#include "data/paradox/paradox.h"
#include "data/paradox/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/TestSupport.h"

using namespace wertal;
using namespace wertal::paradox;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The one file of dir whose name ends with ext (".X02", ".MB", ...).
QString fileOf(const QString& dir, const QString& ext) {
    for (const QString& n : QDir(dir).entryList(QDir::Files))
        if (n.endsWith(ext, Qt::CaseInsensitive)) return QDir(dir).filePath(n);
    return QString();
}

void makeTable(const QString& path, const TableSpec& layout, const QVector<QVector<QVariant>>& rows) {
    createTable(path, layout);
    Database db(QFileInfo(path).absolutePath());
    auto tx = db.begin();
    for (const auto& r : rows) tx->insert(QFileInfo(path).completeBaseName(), r);
    tx->commit();
}

struct CommandRun {
    int rc;
    QString out, err;
};
CommandRun tableCommand(const QStringList& args, const OpenOptions& defaults = {}) {
    CommandRun r;
    QTextStream o(&r.out), e(&r.err);
    r.rc = runTableCommand(args, o, e, defaults);
    return r;
}

// ------------------------------------------------------------------ secondary indexes

// A keyed table of ten names over three 1 KB data blocks, with a secondary index on the names.
// Upper-cased, with or without accents, they keep their order.
const QStringList kNames = {"Alfa", "Beta", "Celina", "Delta", "Gęś", "Kasia", "Mąka", "Źródło", "Łata", "Łódź"};

QString makeNamesTable(const QString& dir, bool capitals = false) {
    const QString path = QDir(dir).filePath("NAZWY.DB");
    TableSpec layout;
    layout.fields = {{"ID", FieldType::Long, 4}, {"NAZWA", FieldType::Alpha, 200}};
    layout.keyFieldCount = 1;
    layout.blockSizeKb = 1;
    layout.codePage = 1250;
    layout.secondaryIndexFields = {1};
    QVector<QVector<QVariant>> rows;
    for (int i = 0; i < kNames.size(); ++i) rows.append({i + 1, capitals ? kNames[i].toUpper() : kNames[i]});
    makeTable(path, layout, rows);
    return path;
}

// Rewrites the index's records (and its .Y, which maps their first keys) as change leaves them.
void changeIndex(const QString& xPath, const std::function<void(detail::BlockFile&)>& change) {
    detail::BlockFile x;
    x.load(xPath, nullptr, false);
    change(x);
    writeFile(xPath, x.serialize());
    const QString yPath = xPath.left(xPath.size() - 3) + "Y" + xPath.right(2);
    writeFile(yPath, detail::buildIndexFile(x, x.h.keyFields, readFile(yPath), yPath, 0));
}

// Every index text as a case-insensitive index stores it; stripAccents as drivers that sort
// without them.
void upperCaseTexts(detail::BlockFile& x, bool stripAccents) {
    for (int b : x.chain())
        for (int k = 0; k < x.count(b); ++k) {
            char* p = x.recw(b, k);
            QString text = codepage::decode(p, int(qstrnlen(p, 200)), 1250).toUpper();
            if (stripAccents) {
                QString plain;
                for (QChar c : text.normalized(QString::NormalizationForm_D))
                    if (!c.isMark()) plain += c;
                text = plain;
            }
            const QByteArray bytes = *codepage::encode(text, 1250);
            std::memset(p, 0, 200);
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        }
}

// The data block an index record names (stored like a Short field).
int blockNamed(const detail::BlockFile& x, const char* rec) {
    const char* p = rec + x.recSize - 2;
    return ((quint8(p[0]) ^ 0x80) << 8) | quint8(p[1]);
}

// Entry 3 (block 1 of the index, third record) made to name another data block, which it returns.
int moveThirdEntry(detail::BlockFile& x) {
    const int now = blockNamed(x, x.rec(1, 2)) % 3 + 1;
    char* p = x.recw(1, 2) + x.recSize - 2;
    p[0] = char(((now >> 8) & 0xFF) ^ 0x80);
    p[1] = char(now & 0xFF);
    return now;
}

TEST(OfficeTables, SecondaryIndexesAreComparedAsTheyStoreTheirKeys) {
    struct Case {
        const char* what;
        bool capitals;  // the table's own text in capitals
        bool upper, stripAccents, moveEntry, renameEntry;
        const char* problem;  // empty: consistent; %1 the block named, %2 the record's block
    };
    const Case cases[] = {
        {"written with the data's case", false, false, false, false, false, ""},
        {"case-insensitive, upper-cased with accents", false, true, false, false, false, ""},
        {"case-insensitive, upper-cased without accents", false, true, true, false, false, ""},
        {"case kept, one entry names another block", false, false, false, true, false,
         "NAZWY.X02: wpis 3 indeksu (blok 1 pliku) wskazuje blok %2 tabeli, a rekord jest w bloku %1"},
        {"case-insensitive, one entry names another block", false, true, false, true, false,
         "NAZWY.X02: wpis 3 indeksu (blok 1 pliku) wskazuje blok %2 tabeli, a rekord jest w bloku %1"},
        {"case-insensitive, one entry's text no record has", false, true, false, false, true,
         "NAZWY.X02: wpis 3 indeksu (blok 1 pliku) wskazuje blok %1 tabeli, ale tabela nie ma rekordu o tym "
         "kluczu"},
        {"capitals in the table, the index without accents", true, true, true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString path = makeNamesTable(tmp.path(), c.capitals);
        ASSERT_EQ(checkTable(path), QString());
        QPair<int, int> blocks;
        changeIndex(fileOf(tmp.path(), ".X02"), [&](detail::BlockFile& x) {
            ASSERT_EQ(x.chain().value(0), 1);
            if (c.upper) upperCaseTexts(x, c.stripAccents);
            blocks.first = blockNamed(x, x.rec(1, 2));
            if (c.moveEntry) blocks.second = moveThirdEntry(x);
            if (c.renameEntry) x.recw(1, 2)[3] = 'X';  // "CELINA" -> "CELXNA": still in order
        });
        const TableCheck check = inspectTable(path);
        const QString problem = QString::fromUtf8(c.problem)
                                    .replace("%1", QString::number(blocks.first))
                                    .replace("%2", QString::number(blocks.second));
        EXPECT_EQ(check.problem, problem);
        if (*c.problem) {
            EXPECT_EQ(QFileInfo(check.file).fileName(), "NAZWY.X02");
            EXPECT_EQ(check.fault, QStringLiteral("indeks pomocniczy tabeli nie zgadza się z jej danymi"));
        }
        // Reading never depends on the secondary index.
        EXPECT_EQ(Table::open(path)->readAll().size(), kNames.size());
    }
}

// ------------------------------------------------------------------ short last blocks

// A keyed table with a memo and a secondary index: every kind of file the engine keeps.
QString makeMemoTable(const QString& dir, int rows = 5) {
    const QString path = QDir(dir).filePath("KROTKA.DB");
    TableSpec layout;
    layout.fields = {{"ID", FieldType::Long, 4},
                     {"NAZWA", FieldType::Alpha, 20},
                     {"OPIS", FieldType::Memo, 30},
                     {"OBRAZ", FieldType::Graphic, 20}};
    layout.keyFieldCount = 1;
    layout.blockSizeKb = 2;
    layout.codePage = 1250;
    layout.secondaryIndexFields = {1};
    QVector<QVector<QVariant>> values;
    for (int i = 1; i <= rows; ++i)
        values.append(
            {i, QStringLiteral("Pozycja %1").arg(i),
             i == 2 ? QVariant(QStringLiteral("krótka"))
                    : QVariant(QStringLiteral("Opis pozycji %1 dłuższy niż miejsce w rekordzie. ").arg(i).repeated(3)),
             i == 3 ? QVariant(QByteArray(300, char(i))) : QVariant()});
    makeTable(path, layout, values);
    return path;
}

// The file cut after what its last block holds, as some programs leave it.
int cutLastBlock(const QString& path) {
    QByteArray bytes = readFile(path);
    int keep = 0;
    if (path.endsWith(".MB", Qt::CaseInsensitive)) {
        keep = int(bytes.size());
        while (keep > 0 && bytes[keep - 1] == 0) --keep;
    } else {
        const detail::Header h = detail::parseHeader(bytes, path);
        const char* last = bytes.constData() + h.headerSize + qint64(h.fileBlocks - 1) * h.blockSize;
        const int records = qint16(detail::rd16(last + 4)) / h.recordSize + 1;
        keep = h.headerSize + (h.fileBlocks - 1) * h.blockSize + 6 + records * h.recordSize;
    }
    const int missing = int(bytes.size()) - keep;
    bytes.truncate(keep);
    writeFile(path, bytes);
    return missing;
}

// Whole blocks after the header (4 KB blocks for the memo file).
bool wholeBlocks(const QString& path) {
    const QByteArray bytes = readFile(path);
    if (path.endsWith(".MB", Qt::CaseInsensitive)) return bytes.size() % 4096 == 0;
    const detail::Header h = detail::parseHeader(bytes, path);
    return (bytes.size() - h.headerSize) % h.blockSize == 0;
}

TEST(OfficeTables, AShortLastBlockOfEveryFileIsReadPaddedAndWrittenWhole) {
    for (const char* ext : {".DB", ".PX", ".X02", ".Y02", ".MB"}) {
        SCOPED_TRACE(ext);
        QTemporaryDir tmp;
        const QString path = makeMemoTable(tmp.path());
        const auto before = Table::open(path)->readAll();
        const QString file = fileOf(tmp.path(), ext);
        const int missing = cutLastBlock(file);
        ASSERT_GT(missing, 0);

        EXPECT_EQ(Table::open(path)->readAll(), before);
        if (QString(ext) == ".PX") {
            EXPECT_NE(KeyedReader::open(path), nullptr) << "the index is used as it is";
        }
        const TableCheck check = inspectTable(path);
        EXPECT_EQ(check.problem, QString());
        EXPECT_EQ(check.remarks,
                  QStringList{QStringLiteral("KROTKA%1: ostatni blok jest zapisany tylko do ostatniego rekordu "
                                             "(brakuje %2 bajtów do pełnego bloku). Plik jest czytany w całości; "
                                             "zapis uzupełni blok.")
                                  .arg(ext)
                                  .arg(missing)});
        const CommandRun run = tableCommand({path, "--check"});
        EXPECT_EQ(run.rc, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "Uwaga: " + check.remarks.value(0) + "\n");

        // A write that touches every file leaves each in whole blocks.
        {
            Database db(tmp.path());
            auto tx = db.begin();
            const QVector<QVariant> row{9, "Nowa", QString("Nowy opis dłuższy niż miejsce w rekordzie. ").repeated(4),
                                        QByteArray(500, 'x')};
            const int recno = tx->insert("KROTKA", row);
            EXPECT_EQ(tx->values("KROTKA", recno), row) << "the new memo is read back before the commit";
            tx->commit();
        }
        for (const QString& n : QDir(tmp.path()).entryList(QDir::Files))
            EXPECT_TRUE(wholeBlocks(tmp.filePath(n))) << n.toStdString();
        const TableCheck after = inspectTable(path);
        EXPECT_EQ(after.problem, QString());
        EXPECT_TRUE(after.remarks.isEmpty()) << after.remarks.join('\n').toStdString();
        EXPECT_EQ(Table::open(path)->readAll().mid(0, 5), before);
    }
}

// ------------------------------------------------------------------ the memo file

TEST(OfficeTables, WithoutItsMemoFileATableIsReadButNeverWritten) {
    struct Case {
        const char* what;
        std::function<void(const QString& mb)> damage;
        const char* remark;   // after "KROTKA.DB: "
        const char* problem;  // what the check says
        const char* fault;
    };
    const Case cases[] = {
        {"missing", [](const QString& mb) { QFile::remove(mb); }, "brak pliku KROTKA.MB.",
         "KROTKA.MB: brak pliku z treścią pól memo", "brakuje pliku z treścią pól memo tabeli"},
        {"unreadable", [](const QString& mb) { writeFile(mb, QByteArray(4096, '\x07')); },
         "nie można odczytać pliku KROTKA.MB (Plik KROTKA.MB jest uszkodzony: nieprawidłowy nagłówek pliku memo).",
         "Plik KROTKA.MB jest uszkodzony: nieprawidłowy nagłówek pliku memo",
         "plik z treścią pól memo tabeli jest uszkodzony lub nieczytelny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString path = makeMemoTable(tmp.path());
        const auto before = Table::open(path)->readAll();
        c.damage(tmp.filePath("KROTKA.MB"));

        auto t = Table::open(path);
        const QString remark = QStringLiteral("KROTKA.DB: ") + QString::fromUtf8(c.remark) +
                               QStringLiteral(
                                   " Pola memo i grafiki zapisane w tym pliku są pokazane jako puste, "
                                   "pozostałe pola tak, jak je zapisano.");
        EXPECT_EQ(t->remarks(), QStringList{remark});
        const auto rows = t->readAll();
        ASSERT_EQ(rows.size(), before.size());
        for (int r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].mid(0, 2), before[r].mid(0, 2)) << "row " << r;
            // A memo short enough for the record is kept there and still read.
            EXPECT_EQ(rows[r][2], r == 1 ? before[r][2] : QVariant()) << "row " << r;
            EXPECT_EQ(rows[r][3], QVariant()) << "row " << r;
        }

        const CommandRun shown = tableCommand({path});
        EXPECT_EQ(shown.rc, 0);
        EXPECT_EQ(shown.err, "Uwaga: " + remark + "\n");
        EXPECT_TRUE(shown.out.contains("\n2,Pozycja 2,krótka,\n")) << shown.out.toStdString();
        const CommandRun checked = tableCommand({path, "--check"});
        EXPECT_EQ(checked.rc, 1);
        EXPECT_TRUE(checked.err.endsWith("Niespójność: " + QString::fromUtf8(c.problem) + "\n"))
            << checked.err.toStdString();

        const TableCheck check = inspectTable(path);
        EXPECT_EQ(check.problem, QString::fromUtf8(c.problem));
        EXPECT_EQ(check.file, tmp.filePath("KROTKA.MB"));
        EXPECT_EQ(check.fault, QString::fromUtf8(c.fault));
        // The export's check refuses the table, naming the memo file.
        data::ParadoxConnection connection(tmp.path(), {});
        const auto damage = connection.damagedTable({"KROTKA"});
        ASSERT_TRUE(damage.has_value());
        EXPECT_EQ(damage->file, tmp.filePath("KROTKA.MB"));
        EXPECT_EQ(damage->fault, QString::fromUtf8(c.fault));
        // And the engine itself never writes over memos it cannot keep.
        Database db(tmp.path());
        auto tx = db.begin();
        EXPECT_THROW(
            {
                tx->update("KROTKA", 0, {1, "Zmieniona", QVariant(), QVariant()});
                tx->commit();
            },
            Error);
    }
}

// ------------------------------------------------------------------ code pages

// The header's code page (and language driver) set as another program leaves them.
void setHeaderCodePage(const QString& path, int codePage, const QByteArray& driver = {}) {
    QByteArray bytes = readFile(path);
    const detail::Header h = detail::parseHeader(bytes, path);
    detail::wr16(bytes.data() + detail::off::CodePage, quint16(codePage));
    if (!driver.isEmpty()) {
        // The driver's name ends the header, whose rest is zeros.
        const int at = int(bytes.lastIndexOf(QByteArray("ascii", 6), h.headerSize));
        ASSERT_GT(at, 0);
        ASSERT_LT(at + driver.size() + 6, h.headerSize);
        std::memset(bytes.data() + at, 0, 6);
        std::memcpy(bytes.data() + at, driver.constData(), size_t(driver.size()));
    }
    writeFile(path, bytes);
}

TEST(OfficeTables, EachCodePageDecodesTextMemosAndFieldNames) {
    struct Case {
        int codePage;  // the table is written in it
        int header;    // what its header says (-1: the same)
        const char* driver;
        const char* word;  // uses the code page's own letters; also the name of a field
        const char* letter;
        quint8 byte;  // how the code page stores letter
    };
    const Case cases[] = {
        {437, -1, "", "Größe Marié", "é", 0x82},
        {850, -1, "", "Façade Ø", "Ø", 0x9D},
        {852, -1, "", "Zażółć gęślą", "ł", 0x88},
        {865, -1, "", "Østerrike LÆRER", "Æ", 0x92},
        {866, -1, "", "Привет мир", "П", 0x8F},
        {1250, -1, "", "Łódź żółć", "ł", 0xB3},
        {1251, -1, "", "Внешний мир", "П", 0xCF},
        {1252, -1, "", "Crème brûlée", "é", 0xE9},
        // Code page 0: the language driver names it.
        {850, 0, "intl850", "Façade Ø", "Ø", 0x9D},
        {865, 0, "nordan", "Østerrike", "Ø", 0x9D},
        {437, 0, "ascii", "Größe", "ß", 0xE1},
        {866, 0, "cyrr", "Привет", "П", 0x8F},
        {1051, 0, "BLROM800", "Š½ƒ¶", "Š", 0xEB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.codePage).arg(c.driver).toStdString());
        const QString word = QString::fromUtf8(c.word);
        ASSERT_EQ(codepage::encode(QString::fromUtf8(c.letter), c.codePage), QByteArray(1, char(c.byte)));
        ASSERT_EQ(codepage::decode(QByteArray(1, char(c.byte)), c.codePage), QString::fromUtf8(c.letter));

        QTemporaryDir tmp;
        const QString path = tmp.filePath("SLOWA.DB");
        TableSpec layout;
        layout.fields = {
            {"ID", FieldType::Long, 4}, {word.left(25), FieldType::Alpha, 40}, {"OPIS", FieldType::Memo, 11}};
        layout.keyFieldCount = 1;
        layout.codePage = c.codePage;
        createTable(path, layout);
        if (c.header >= 0) setHeaderCodePage(path, c.header, c.driver);
        {
            OpenOptions write;
            write.codePageOverride = c.codePage;  // the bytes in the table's own code page
            Database db(tmp.path(), write);
            auto tx = db.begin();
            tx->insert("SLOWA", {1, word, (word + QStringLiteral(", ")).repeated(5)});
            tx->commit();
        }
        // The field name too is stored in the code page.
        ASSERT_TRUE(readFile(path).contains(*codepage::encode(word.left(25), c.codePage)));

        auto t = Table::open(path);
        EXPECT_EQ(t->codePage(), c.codePage);
        EXPECT_EQ(t->fields()[1].name, word.left(25));
        const auto rows = t->readAll();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][1].toString(), word);
        EXPECT_EQ(rows[0][2].toString(), (word + QStringLiteral(", ")).repeated(5));
        EXPECT_TRUE(t->remarks().isEmpty()) << t->remarks().join('\n').toStdString();
        EXPECT_EQ(readLayout(path).fields[1].name, word.left(25));
        const TableCheck check = inspectTable(path);
        EXPECT_EQ(check.problem, QString());
        EXPECT_TRUE(check.remarks.isEmpty());
    }
}

TEST(OfficeTables, ACodePageWertalCannotDecodeIsToldNeverPassedOver) {
    struct Case {
        int header;
        const char* driver;
        const char* said;  // how the remark names it
    };
    const Case cases[] = {
        {936, "", "strona kodowa 936 zapisana w nagłówku nie jest obsługiwana przez Wertal"},
        {0, "china",
         "nagłówek podaje stronę kodową 0 i sterownik językowy china, którego strony kodowej Wertal nie zna"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        QTemporaryDir tmp;
        const QString path = tmp.filePath("OBCA.DB");
        TableSpec layout;
        layout.fields = {{"ID", FieldType::Long, 4}, {"NAZWA", FieldType::Alpha, 20}};
        layout.keyFieldCount = 1;
        makeTable(path, layout, {{1, "abc"}});
        setHeaderCodePage(path, c.header, c.driver);
        const QString remark = QStringLiteral(
                                   "OBCA.DB: %1. Teksty odczytano w stronie kodowej 1252, więc litery spoza ASCII mogą "
                                   "być błędne. Jeśli wiadomo, w jakiej stronie kodowej zapisano tabelę, wskaż ją w "
                                   "ustawieniu ParadoxCodePage (WERTAL_PARADOX_CODEPAGE).")
                                   .arg(QString::fromUtf8(c.said));
        EXPECT_EQ(Table::open(path)->remarks(), QStringList{remark});
        for (const QStringList& args : {QStringList{path}, QStringList{path, "--check"}}) {
            const CommandRun run = tableCommand(args);
            EXPECT_EQ(run.rc, 0);
            EXPECT_EQ(run.err, "Uwaga: " + remark + "\n");
            EXPECT_TRUE(run.out.endsWith("\n1,abc\n"));
        }
        EXPECT_EQ(inspectTable(path).remarks, QStringList{remark});
        // A code page the user chose is used without a word.
        OpenOptions chosen;
        chosen.codePageOverride = 1250;
        EXPECT_TRUE(Table::open(path, chosen)->remarks().isEmpty());
        EXPECT_TRUE(inspectTable(path, chosen).remarks.isEmpty());
    }
    // A table of numbers with plain field names reads the same in every code page.
    QTemporaryDir tmp;
    const QString numbers = tmp.filePath("LICZBY.DB");
    TableSpec layout;
    layout.fields = {{"ID", FieldType::Long, 4}, {"KWOTA", FieldType::Number, 8}};
    layout.keyFieldCount = 1;
    makeTable(numbers, layout, {{1, 2.5}});
    setHeaderCodePage(numbers, 936);
    EXPECT_TRUE(Table::open(numbers)->remarks().isEmpty());
    EXPECT_EQ(tableCommand({numbers, "--check"}).err, QString());
}

// A header that says 1252 over text written in 1251: only the configured code page reads it.
TEST(OfficeTables, TheConfiguredCodePageWinsOverTheHeader) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("ZLY.DB");
    TableSpec layout;
    layout.fields = {{"ID", FieldType::Long, 4}, {"Имя", FieldType::Alpha, 30}, {"OPIS", FieldType::Memo, 11}};
    layout.keyFieldCount = 1;
    layout.codePage = 1251;
    makeTable(path, layout, {{1, "Внешний мир", "Офис и внешний мир, долгое описание"}});
    setHeaderCodePage(path, 1252);

    EXPECT_EQ(Table::open(path)->readAll()[0][1].toString(), "Âíåøíèé ìèð");
    OpenOptions configured;
    configured.codePageOverride = 1251;
    auto t = Table::open(path, configured);
    EXPECT_EQ(t->codePage(), 1251);
    EXPECT_EQ(t->fields()[1].name, "Имя");
    EXPECT_EQ(t->readAll()[0], (QVector<QVariant>{1, "Внешний мир", "Офис и внешний мир, долгое описание"}));
    const CommandRun run = tableCommand({path, "--check"}, configured);
    EXPECT_EQ(run.rc, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\nID,Имя,OPIS\n1,Внешний мир,\"Офис и внешний мир, долгое описание\"\n"))
        << run.out.toStdString();
}

// ------------------------------------------------------------------ the primary index

// The reporting program rebuilds a missing primary index; we never do it behind its back.
TEST(OfficeTables, AKeyedTableWithoutItsPrimaryIndexIsDamaged) {
    QTemporaryDir tmp;
    const QString path = makeNamesTable(tmp.path());
    ASSERT_TRUE(QFile::remove(tmp.filePath("NAZWY.PX")));
    EXPECT_EQ(Table::open(path)->readAll().size(), kNames.size());
    const TableCheck check = inspectTable(path);
    EXPECT_EQ(check.problem, QStringLiteral("NAZWY.PX: brak pliku indeksu głównego tabeli z kluczem"));
    EXPECT_EQ(check.file, tmp.filePath("NAZWY.PX"));
    EXPECT_EQ(check.fault, QStringLiteral("brakuje pliku indeksu głównego tabeli"));
}

// ------------------------------------------------------------------ real tables

QString fixture(const QString& rel) { return QStringLiteral(WERTAL_FIXTURES_DIR "/paradox-real/") + rel; }

TEST(OfficeTables, RealTablesAsOtherProgramsLeftThem) {
    // A primary index stored short: all its entries are in the part that is there.
    const QString areas = fixture("AREACODE.DB");
    const TableCheck check = inspectTable(areas);
    EXPECT_EQ(check.problem, QString());
    EXPECT_EQ(check.remarks, QStringList{QStringLiteral("AREACODE.PX: ostatni blok jest zapisany tylko do ostatniego "
                                                        "rekordu (brakuje 1024 bajtów do pełnego bloku). Plik jest "
                                                        "czytany w całości; zapis uzupełni blok.")});
    const auto reader = KeyedReader::open(areas);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->blockCount(), 4);
    EXPECT_EQ(reader->recordCount(), Table::open(areas)->recordCount());

    // Field names in code page 437, memo and graphic fields without the memo file.
    const QString members = fixture("MEMBRE.DB");
    auto t = Table::open(members);
    EXPECT_EQ(t->codePage(), 437);
    QStringList names;
    for (const Field& f : t->fields()) names << f.name;
    EXPECT_TRUE(names.contains(QStringLiteral("Marié")));
    EXPECT_TRUE(names.contains(QStringLiteral("N° Licence")));
    EXPECT_EQ(t->remarks(), QStringList{QStringLiteral("MEMBRE.DB: brak pliku MEMBRE.MB. Pola memo i grafiki "
                                                       "zapisane w tym pliku są pokazane jako puste, pozostałe pola "
                                                       "tak, jak je zapisano.")});
    const int photo = int(names.indexOf("Photo"));
    ASSERT_GE(photo, 0);
    EXPECT_EQ(t->fields()[photo].type, FieldType::Graphic);
    const auto rows = t->readAll();
    ASSERT_FALSE(rows.isEmpty());
    for (const auto& row : rows) {
        EXPECT_TRUE(row[photo].isNull());
        EXPECT_FALSE(row[names.indexOf("Nom")].toString().isEmpty());
    }
    EXPECT_EQ(inspectTable(members).problem, QStringLiteral("MEMBRE.PX: brak pliku indeksu głównego tabeli z kluczem"));
}

}  // namespace
