// Integrity check of a table and the `wertal table` command.
#include "data/paradox/files.h"
#include "data/paradox/format.h"
#include "data/paradox/store.h"

#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <cstring>

namespace wertal::paradox {

using namespace detail;

namespace {

struct Problem {
    QString text;
};
[[noreturn]] void fail(const QString& file, const QString& what) {
    throw Problem{QStringLiteral("%1: %2").arg(fileLabel(file), what)};
}

// Blocks, links, counters and (when keyed) the order of one data-type file.
void checkBlockFile(const BlockFile& f, int keyCount, const std::function<int(const char*, const char*)>& cmp) {
    const QVector<int> chain = f.chain();
    const QVector<int> freeBlocks = f.freeList();
    QSet<int> inChain(chain.begin(), chain.end());
    for (int b : freeBlocks)
        if (inChain.contains(b)) fail(f.path, QStringLiteral("blok %1 jest jednocześnie wolny i w użyciu").arg(b));
    if (chain.size() + freeBlocks.size() != f.blockCount())
        fail(f.path, QStringLiteral("%1 bloków pliku nie należy ani do danych, ani do listy wolnych")
                         .arg(f.blockCount() - chain.size() - freeBlocks.size()));
    qint64 total = 0;
    int prev = 0;
    const char* last = nullptr;
    for (int b : chain) {
        if (f.prev(b) != prev) fail(f.path, QStringLiteral("blok %1 ma błędne łącze do poprzedniego").arg(b));
        prev = b;
        const int n = f.count(b);
        if (n == 0 && chain.size() > 1) fail(f.path, QStringLiteral("pusty blok %1 w łańcuchu danych").arg(b));
        total += n;
        if (keyCount > 0) {
            for (int i = 0; i < n; ++i) {
                const char* r = f.rec(b, i);
                if (last && cmp(last, r) >= 0)
                    fail(f.path,
                         QStringLiteral("rekordy nie są w porządku klucza (blok %1, rekord %2)").arg(b).arg(i + 1));
                last = r;
            }
        }
    }
    if (total != f.h.numRecords)
        fail(f.path, QStringLiteral("nagłówek podaje %1 rekordów, bloki zawierają %2").arg(f.h.numRecords).arg(total));
    if (f.h.fileBlocks != f.blockCount())
        fail(f.path,
             QStringLiteral("nagłówek podaje %1 bloków pliku, jest %2").arg(f.h.fileBlocks).arg(f.blockCount()));
    if (!chain.isEmpty() && f.h.lastBlock != chain.last())
        fail(f.path, QStringLiteral("nagłówek podaje ostatni blok %1, łańcuch kończy się na %2")
                         .arg(f.h.lastBlock)
                         .arg(chain.last()));
}

int dec16(const char* p) { return ((quint8(p[0]) ^ 0x80) << 8) | quint8(p[1]); }

// The primary index maps the first key of every data block, in chain order, to the block
// and its record count; upper levels map the first key of every lower index block.
void checkIndex(const BlockFile& data, int keyCount, const QString& indexPath) {
    if (indexPath.isEmpty()) return;
    const QByteArray bytes = readWholeFile(indexPath);
    const Header ih = parseHeader(bytes, indexPath);
    const int kb = keyBytes(data.h.fields, keyCount);
    if (ih.recordSize != kb + 6) fail(indexPath, QStringLiteral("rozmiar rekordu indeksu nie zgadza się z tabelą"));
    const int bs = ih.blockSize;
    const int nBlocks = int((bytes.size() - ih.headerSize) / bs);
    auto block = [&](int b) {
        if (b < 1 || b > nBlocks) fail(indexPath, QStringLiteral("odwołanie do nieistniejącego bloku %1").arg(b));
        QByteArray blk = bytes.mid(ih.headerSize + qint64(b - 1) * bs, bs);
        if (ih.encryption) decryptDbBlock(blk.data(), bs, ih.encryption, b);
        return blk;
    };
    struct Entry {
        QByteArray key;
        int block;
        int count;
    };
    QVector<Entry> leaves;
    QSet<int> visited;
    std::function<int(int, int)> walk = [&](int b, int level) -> int {
        if (visited.contains(b)) fail(indexPath, QStringLiteral("pętla w drzewie indeksu"));
        visited.insert(b);
        const QByteArray blk = block(b);
        const qint16 add = qint16(rd16(blk.constData() + 4));
        const int n = add < 0 ? 0 : add / ih.recordSize + 1;
        if (add >= 0 && (add % ih.recordSize || n > (bs - 6) / ih.recordSize))
            fail(indexPath, QStringLiteral("blok %1 ma nieprawidłową liczbę rekordów").arg(b));
        int sum = 0;
        for (int i = 0; i < n; ++i) {
            const char* r = blk.constData() + 6 + i * ih.recordSize;
            const int child = dec16(r + kb), cnt = dec16(r + kb + 2);
            if (level > 1) {
                const int before = int(leaves.size());
                const int s = walk(child, level - 1);
                if (leaves.size() == before || std::memcmp(leaves[before].key.constData(), r, size_t(kb)) != 0)
                    fail(indexPath, QStringLiteral("klucz bloku %1 nie zgadza się z poziomem niżej").arg(b));
                if (cnt != qMin(s, 0x7FFF)) fail(indexPath, QStringLiteral("błędna statystyka w bloku %1").arg(b));
            } else {
                leaves.append({QByteArray(r, kb), child, cnt});
            }
            sum += cnt;
        }
        return sum;
    };
    if (ih.pxRoot && nBlocks > 0) walk(ih.pxRoot, qMax(1, ih.pxLevels));
    QVector<int> chain;
    for (int b : data.chain())
        if (data.count(b) > 0) chain.append(b);
    if (leaves.size() != chain.size())
        fail(indexPath,
             QStringLiteral("indeks ma %1 wpisów, tabela %2 bloków z danymi").arg(leaves.size()).arg(chain.size()));
    for (int i = 0; i < chain.size(); ++i) {
        const int b = chain[i];
        if (leaves[i].block != b)
            fail(indexPath,
                 QStringLiteral("wpis %1 wskazuje blok %2 zamiast %3").arg(i + 1).arg(leaves[i].block).arg(b));
        if (std::memcmp(leaves[i].key.constData(), data.rec(b, 0), size_t(kb)) != 0)
            fail(indexPath, QStringLiteral("klucz wpisu %1 nie jest pierwszym kluczem bloku %2").arg(i + 1).arg(b));
        if (leaves[i].count != data.count(b))
            fail(indexPath, QStringLiteral("wpis %1 podaje %2 rekordów, blok %3 ma %4")
                                .arg(i + 1)
                                .arg(leaves[i].count)
                                .arg(b)
                                .arg(data.count(b)));
    }
}

QString runCheck(const QString& dbPath, const OpenOptions& options) {
    BlockFile db;
    const QByteArray pw = options.password.toLatin1();
    db.load(dbPath, &pw, true);
    const bool keyed = db.h.fileType == 0 && db.h.keyFields > 0;
    const int cp = effectiveCodePage(db.h, options);
    const int keyCount = keyed ? db.h.keyFields : 0;
    checkBlockFile(db, keyCount, keyComparator(db.h.fields.mid(0, keyCount), db.h.sortOrderName, cp));
    if (keyed) checkIndex(db, keyCount, siblingFile(dbPath, QStringLiteral("PX")));
    // Every value decodes, memo pointers included.
    bool hasBlob = false;
    for (const Field& f : db.h.fields) hasBlob |= isBlobType(f.type);
    MbFile mb;
    if (hasBlob) loadMb(mb, dbPath, db.key);
    QVector<int> offsets;
    int pos = 0;
    for (const Field& f : db.h.fields) {
        offsets.append(pos);
        pos += fieldBytes(f);
    }
    for (int b : db.chain())
        for (int i = 0; i < db.count(b); ++i)
            for (int f = 0; f < db.h.fields.size(); ++f)
                decodeValue(db.h.fields[f], db.rec(b, i) + offsets[f], cp, mb.present ? &mb : nullptr, dbPath);
    // Secondary indexes: their own structure, then the same records as the data.
    for (const auto& pair : secondaryIndexFiles(dbPath)) {
        BlockFile x;
        x.load(pair.first, nullptr, false);
        const int xk = x.h.keyFields;
        auto xcmp = keyComparator(x.h.fields.mid(0, xk), x.h.sortOrderName, cp);
        checkBlockFile(x, xk, xcmp);
        if (!pair.second.isEmpty()) checkIndex(x, xk, pair.second);
        if (!keyed) {
            if (x.h.numRecords != 0 && x.h.numRecords != db.h.numRecords)
                fail(pair.first, QStringLiteral("liczba rekordów indeksu nie zgadza się z tabelą"));
            continue;
        }
        const int m = x.h.numFields - 1 - keyCount;
        const int kb = keyBytes(db.h.fields, keyCount);
        QVector<QByteArray> want;
        for (int b : db.chain())
            for (int i = 0; i < db.count(b); ++i) {
                const char* r = db.rec(b, i);
                QByteArray rec;
                for (int k = 0; k < m; ++k) {
                    const int fn = x.h.fieldNumbers.value(k) - 1;
                    if (fn < 0 || fn >= db.h.fields.size())
                        fail(pair.first, QStringLiteral("nieprawidłowy numer pola indeksu"));
                    rec += QByteArray(r + offsets[fn], fieldBytes(db.h.fields[fn]));
                }
                rec += QByteArray(r, kb);
                rec += char(((b >> 8) & 0xFF) ^ 0x80);
                rec += char(b & 0xFF);
                want.append(rec);
            }
        for (const QByteArray& w : want)
            if (w.size() != x.recSize) fail(pair.first, QStringLiteral("pola indeksu nie odpowiadają polom tabeli"));
        std::sort(want.begin(), want.end(),
                  [&](const QByteArray& a, const QByteArray& c) { return xcmp(a.constData(), c.constData()) < 0; });
        int i = 0;
        for (int b : x.chain())
            for (int k = 0; k < x.count(b); ++k, ++i) {
                if (i >= want.size() || std::memcmp(x.rec(b, k), want[i].constData(), size_t(x.recSize)) != 0)
                    fail(pair.first, QStringLiteral("rekord %1 indeksu nie odpowiada danym tabeli").arg(i + 1));
            }
        if (i != want.size())
            fail(pair.first, QStringLiteral("indeks ma %1 rekordów, tabela %2").arg(i).arg(want.size()));
    }
    return QString();
}

QString csv(const QString& s) {
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r'))) {
        QString e = s;
        e.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + e + QLatin1Char('"');
    }
    return s;
}

QString cell(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate);
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        case QMetaType::QDateTime:
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        case QMetaType::QByteArray:
            return QString::fromLatin1(v.toByteArray().toHex());
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return v.toString();
    }
}

}  // namespace

QString checkTable(const QString& dbPath, const OpenOptions& options) {
    try {
        return runCheck(dbPath, options);
    } catch (const Problem& p) {
        return p.text;
    } catch (const Error& e) {
        return e.message();
    }
}

int runTableCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString file;
    OpenOptions options;
    bool check = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--password") && i + 1 < args.size()) {
            options.password = args[++i];
        } else if (a == QLatin1String("--check")) {
            check = true;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            err << "Użycie: wertal table PLIK [--password HASŁO] [--check]\n";
            return 2;
        } else {
            file = a;
        }
    }
    if (file.isEmpty()) {
        err << "Użycie: wertal table PLIK [--password HASŁO] [--check]\n";
        return 2;
    }
    try {
        auto t = Table::open(file, options);
        out << "Pole,Typ,Rozmiar,Klucz\n";
        QStringList names;
        for (int i = 0; i < t->fields().size(); ++i) {
            const Field& f = t->fields()[i];
            names << csv(f.name);
            out << csv(f.name) << ',' << typeLetter(f.type) << ',' << f.size << ','
                << (i < t->keyFieldCount() ? "*" : "") << '\n';
        }
        out << '\n' << names.join(QLatin1Char(',')) << '\n';
        t->scan([&](int, const QVector<QVariant>& values) {
            QStringList cells;
            for (const QVariant& v : values) cells << csv(cell(v));
            out << cells.join(QLatin1Char(',')) << '\n';
            return true;
        });
        out.flush();
        if (check) {
            const QString problem = checkTable(file, options);
            if (!problem.isEmpty()) {
                err << "Niespójność: " << problem << '\n';
                err.flush();
                return 1;
            }
            if (t->shortLastBlockBytes() > 0) {
                err << "Uwaga: " << fileLabel(file)
                    << QStringLiteral(
                           ": ostatni blok jest zapisany tylko do ostatniego rekordu (brakuje %1 bajtów "
                           "do pełnego bloku). Tabela jest czytana w całości; zapis uzupełni blok.")
                           .arg(t->shortLastBlockBytes())
                    << '\n';
                err.flush();
            }
        }
    } catch (const Error& e) {
        err << e.message() << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

}  // namespace wertal::paradox
