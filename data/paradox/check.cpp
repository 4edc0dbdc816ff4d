// Integrity check of a table and the `wertal table` command.
#include "data/paradox/files.h"
#include "data/paradox/format.h"
#include "data/paradox/store.h"

#include "data/codepage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <cstring>

namespace wertal::paradox {

using namespace detail;

namespace {

// The first inconsistency: the file at fault, what is wrong in it and the fault in plain words.
struct Problem {
    // Thrown as an exception by fail() and step() and caught only in inspectTable(), which copies
    // the three strings into the TableCheck it returns.
    QString text, file, fault;
};

// The faults in the words a user of the reporting program can act on.
namespace fault {
// Each step passes one of these as its fault, and that string is what ends up in
// TableCheck::fault.
const QString data = QStringLiteral("plik danych tabeli jest uszkodzony");
const QString primaryIndex = QStringLiteral("indeks główny tabeli nie zgadza się z jej danymi");
const QString primaryIndexMissing = QStringLiteral("brakuje pliku indeksu głównego tabeli");
const QString secondaryIndex = QStringLiteral("indeks pomocniczy tabeli nie zgadza się z jej danymi");
const QString memo = QStringLiteral("plik z treścią pól memo tabeli jest uszkodzony lub nieczytelny");
const QString memoMissing = QStringLiteral("brakuje pliku z treścią pól memo tabeli");
const QString unreadable = QStringLiteral("tabeli nie można odczytać");
}  // namespace fault

// The fault that a failure found by the current step is.
thread_local QString stepFault;

// The message is prefixed with fileLabel(file), and the fault comes from the step that ran last,
// so fail() is meant to be called from inside a step.
[[noreturn]] void fail(const QString& file, const QString& what) {
    throw Problem{QStringLiteral("%1: %2").arg(fileLabel(file), what), file, stepFault};
}

// Runs one step of the check; an engine error in it is charged to the step's file.
template <class Step>
void step(const QString& file, const QString& what, Step&& run) {
    // Set before running, so that fail() calls nested inside run report this step's fault. It is
    // thread_local, so checks on other threads keep their own value.
    stepFault = what;
    try {
        run();
    } catch (const Error& e) {
        // Only engine Errors are converted here; a Problem thrown by fail() inside run passes
        // through unchanged.
        throw Problem{e.message(), file, what};
    }
}

// Blocks, links, counters and (when keyed) the order of one data-type file.
void checkBlockFile(const BlockFile& f, int keyCount, const std::function<int(const char*, const char*)>& cmp) {
    // Every block must be either in the data chain or on the free list, never both. Example: with
    // 10 blocks, 7 in the chain and 2 free, the count test reports 1 stray block.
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
        // Each block must link back to the block before it in the chain, and the first one must
        // link back to 0.
        if (f.prev(b) != prev) fail(f.path, QStringLiteral("blok %1 ma błędne łącze do poprzedniego").arg(b));
        prev = b;
        const int n = f.count(b);
        // An empty block is allowed only as the single block of an empty table.
        if (n == 0 && chain.size() > 1) fail(f.path, QStringLiteral("pusty blok %1 w łańcuchu danych").arg(b));
        total += n;
        if (keyCount > 0) {
            for (int i = 0; i < n; ++i) {
                const char* r = f.rec(b, i);
                // `last` carries across block boundaries, so order is checked over the whole
                // chain. Because the test is `>= 0`, two equal keys fail as well as keys out of
                // order.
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

// Reads two bytes high-first with the top bit flipped, the inverse of the encoding in
// checkSecondary's expected(). Example: bytes 0x80 0x05 give 5, and 0x81 0x00 give 256.
int dec16(const char* p) { return ((quint8(p[0]) ^ 0x80) << 8) | quint8(p[1]); }

// The primary index maps the first key of every data block, in chain order, to the block
// and its record count; upper levels map the first key of every lower index block.
void checkIndex(const BlockFile& data, int keyCount, const QString& indexPath, QStringList& remarks) {
    // An empty path means there is nothing to check here; a missing primary index is reported by
    // runCheck before this is called.
    if (indexPath.isEmpty()) return;
    QByteArray bytes = readWholeFile(indexPath);
    const Header ih = parseHeader(bytes, indexPath);
    if (const int missing = padShortLastBlock(bytes, ih, indexPath)) remarks << shortBlockRemark(indexPath, missing);
    const int kb = keyBytes(data.h.fields, keyCount);
    // An index record is the key bytes followed by 6 more: the child block at offset kb and the
    // count at kb+2, both read with dec16.
    if (ih.recordSize != kb + 6) fail(indexPath, QStringLiteral("rozmiar rekordu indeksu nie zgadza się z tabelą"));
    const int bs = ih.blockSize;
    // Only whole blocks after the header count; padShortLastBlock has already filled out a short
    // tail.
    const int nBlocks = int((bytes.size() - ih.headerSize) / bs);
    auto block = [&](int b) {
        if (b < 1 || b > nBlocks) fail(indexPath, QStringLiteral("odwołanie do nieistniejącego bloku %1").arg(b));
        QByteArray blk = bytes.mid(ih.headerSize + qint64(b - 1) * bs, bs);
        // Decryption depends on the block number, so each block is decrypted as it is fetched
        // rather than the file all at once.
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
        // A block reached twice is reported as a loop, whether it is a real cycle or one block
        // shared by two parents.
        if (visited.contains(b)) fail(indexPath, QStringLiteral("pętla w drzewie indeksu"));
        visited.insert(b);
        const QByteArray blk = block(b);
        // Offset 4 of a block holds the offset of its last record, and a negative value means the
        // block is empty. Example: with recordSize 14, an add of 28 means 3 records. The add must
        // be a multiple of the record size and the records must fit after the 6-byte block header.
        const qint16 add = qint16(rd16(blk.constData() + 4));
        const int n = add < 0 ? 0 : add / ih.recordSize + 1;
        if (add >= 0 && (add % ih.recordSize || n > (bs - 6) / ih.recordSize))
            fail(indexPath, QStringLiteral("blok %1 ma nieprawidłową liczbę rekordów").arg(b));
        int sum = 0;
        for (int i = 0; i < n; ++i) {
            const char* r = blk.constData() + 6 + i * ih.recordSize;
            const int child = dec16(r + kb), cnt = dec16(r + kb + 2);
            // For an upper-level entry, the first leaf its subtree adds must carry the entry's
            // key. The entry's count must equal the subtree's sum capped at 0x7FFF, while the
            // uncapped sum is what passes upward.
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
    // The walk starts at the root with at least one level. With no root, `leaves` stays empty,
    // which passes below only when the table has no non-empty block.
    if (ih.pxRoot && nBlocks > 0) walk(ih.pxRoot, qMax(1, ih.pxLevels));
    QVector<int> chain;
    // Empty data blocks get no index entry, so they are left out before the one-to-one comparison.
    for (int b : data.chain())
        if (data.count(b) > 0) chain.append(b);
    if (leaves.size() != chain.size())
        fail(indexPath,
             QStringLiteral("indeks ma %1 wpisów, tabela %2 bloków z danymi").arg(leaves.size()).arg(chain.size()));
    // Leaves must follow the data chain in the same order, each naming its block, that block's
    // first key and its record count.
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

// Text as a case-insensitive index compares it: upper case, and accents dropped, since
// drivers differ in whether they keep them.
QByteArray foldedText(const char* p, int size, int cp) {
    // The text ends at the first NUL or at the field size, whichever comes first.
    int len = 0;
    while (len < size && p[len]) ++len;
    // Decomposing to form D splits an accented letter into its base letter plus combining marks,
    // and the loop then drops the marks. Example: "é" becomes "e" plus a mark, and the result is
    // "E".
    const QString text = codepage::decode(p, len, cp).normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isMark()) out += c;
    // Converted to UTF-8 so the folded text can be appended to a byte signature.
    return out.toUpper().toUtf8();
}

bool hasLowerCase(const char* p, int size, int cp) {
    int len = 0;
    while (len < size && p[len]) ++len;
    for (QChar c : codepage::decode(p, len, cp))
        if (c.isLower()) return true;
    return false;
}

// A secondary index of a keyed table holds, for every record, the indexed fields, the primary
// key and the data block of the record. A case-insensitive index keeps its text upper-cased
// (in the driver's way, with or without accents): an index that does not match as stored and
// holds no lower-case letter is compared again with its text and the table's folded.
void checkSecondary(const BlockFile& db, int keyCount, const QVector<int>& offsets, int cp, const BlockFile& x) {
    // An index record holds m indexed fields, then keyCount key fields, then one block-number
    // field, which gives this formula for m.
    const int m = x.h.numFields - 1 - keyCount;
    const int kb = keyBytes(db.h.fields, keyCount);
    QVector<int> dataFields;
    for (int k = 0; k < m; ++k) {
        // The index stores 1-based table field numbers; fn is 0-based.
        const int fn = x.h.fieldNumbers.value(k) - 1;
        if (fn < 0 || fn >= db.h.fields.size()) fail(x.path, QStringLiteral("nieprawidłowy numer pola indeksu"));
        dataFields.append(fn);
    }
    int size = kb + 2;
    for (int fn : dataFields) size += fieldBytes(db.h.fields[fn]);
    if (m < 1 || size != x.recSize || x.h.fields.size() != m + keyCount + 1)
        fail(x.path, QStringLiteral("pola indeksu nie odpowiadają polom tabeli"));
    // The first m index fields must match the indexed table fields in width, and the rest must
    // match the key fields in order.
    for (int k = 0; k < m + keyCount; ++k)
        if (fieldBytes(x.h.fields[k]) != fieldBytes(k < m ? db.h.fields[dataFields[k]] : db.h.fields[k - m]))
            fail(x.path, QStringLiteral("pola indeksu nie odpowiadają polom tabeli"));

    // The index record a data record should have.
    auto expected = [&](int b, const char* r) {
        // The key fields lead each table record, so its first kb bytes are the primary key. The
        // block number is encoded as dec16 expects: for example, block 5 becomes 0x80 0x05.
        QByteArray rec;
        for (int fn : dataFields) rec += QByteArray(r + offsets[fn], fieldBytes(db.h.fields[fn]));
        rec += QByteArray(r, kb);
        rec += char(((b >> 8) & 0xFF) ^ 0x80);
        rec += char(b & 0xFF);
        return rec;
    };
    // Computed once over the whole index; the scan stops at the first entry holding a lower-case
    // Alpha letter.
    bool indexLower = false;
    const auto lowerIn = [&](const char* rec) {
        int pos = 0;
        for (int k = 0; k < m; ++k) {
            const Field& f = x.h.fields[k];
            if (f.type == FieldType::Alpha && hasLowerCase(rec + pos, f.size, cp)) return true;
            pos += fieldBytes(f);
        }
        return false;
    };
    QVector<QByteArray> records;
    for (int b : db.chain())
        for (int i = 0; i < db.count(b); ++i) records.append(expected(b, db.rec(b, i)));
    for (int b : x.chain())
        for (int k = 0; k < x.count(b) && !indexLower; ++k) indexLower = lowerIn(x.rec(b, k));

    // The first entry that no record accounts for, with its text compared as stored or folded;
    // empty when every entry has its record and every record its entry.
    const auto mismatch = [&](bool folded) -> QString {
        // What identifies an index record, without or with its block number.
        const auto signature = [&](const char* rec, bool withBlock) {
            // Folded text is NUL-terminated because its length varies, and the terminator stops
            // adjacent fields from running together.
            QByteArray sig;
            int pos = 0;
            for (int k = 0; k < m + keyCount; ++k) {
                const Field& f = x.h.fields[k];
                if (folded && f.type == FieldType::Alpha)
                    sig += foldedText(rec + pos, f.size, cp) + '\0';
                else
                    sig += QByteArray(rec + pos, fieldBytes(f));
                pos += fieldBytes(f);
            }
            if (withBlock) sig += QByteArray(rec + pos, 2);
            return sig;
        };
        // `wanted` counts signatures, so duplicate records each need an entry of their own.
        // `blockOfKey` keeps the block of the last record with a given block-less signature,
        // because insert overwrites.
        QHash<QByteArray, int> wanted;
        QHash<QByteArray, int> blockOfKey;
        for (const QByteArray& r : records) {
            ++wanted[signature(r.constData(), true)];
            blockOfKey.insert(signature(r.constData(), false), dec16(r.constData() + x.recSize - 2));
        }
        int entry = 0;
        for (int b : x.chain())
            for (int k = 0; k < x.count(b); ++k) {
                ++entry;
                const char* rec = x.rec(b, k);
                auto it = wanted.find(signature(rec, true));
                // A matched entry uses up one count; an unmatched one stops the search at once.
                if (it != wanted.end() && *it > 0) {
                    --*it;
                    continue;
                }
                // An unmatched entry whose fields and key exist in the table names the wrong
                // block; otherwise the table has no such record.
                const int named = dec16(rec + x.recSize - 2);
                const auto where = blockOfKey.constFind(signature(rec, false));
                if (where == blockOfKey.constEnd())
                    return QStringLiteral(
                               "wpis %1 indeksu (blok %2 pliku) wskazuje blok %3 tabeli, ale tabela nie ma rekordu o "
                               "tym kluczu")
                        .arg(entry)
                        .arg(b)
                        .arg(named);
                return QStringLiteral(
                           "wpis %1 indeksu (blok %2 pliku) wskazuje blok %3 tabeli, a rekord jest w bloku %4")
                    .arg(entry)
                    .arg(b)
                    .arg(named)
                    .arg(*where);
            }
        // Every entry matched and each match used up one record, so a count difference here means
        // some records have no entry.
        if (entry != records.size())
            return QStringLiteral("indeks ma %1 rekordów, tabela %2").arg(entry).arg(records.size());
        return QString();
    };
    // The folded comparison is tried only when the stored comparison fails, and only when the
    // index holds no lower-case letter.
    QString problem = mismatch(false);
    // An index with no lower-case letter may be case-insensitive: then it is judged folded.
    if (!problem.isEmpty() && !indexLower) problem = mismatch(true);
    if (!problem.isEmpty()) fail(x.path, problem);
}

// The steps run in order: load, data structure, primary index, memo file, every value, then each
// secondary index. The first Problem ends the check, and inspectTable then returns a fresh
// TableCheck, so remarks gathered so far are not kept.
TableCheck runCheck(const QString& dbPath, const OpenOptions& options) {
    TableCheck result;
    BlockFile db;
    bool keyed = false;
    // The 1252 default holds only until the data step sets cp; every use of cp comes after that
    // step.
    int cp = 1252, keyCount = 0;
    step(dbPath, fault::unreadable, [&] {
        const QByteArray pw = options.password.toLatin1();
        db.load(dbPath, &pw, true);
    });
    step(dbPath, fault::data, [&] {
        // Type 0 is keyed only when it has key fields; type 2 is an unkeyed table.
        if (db.h.fileType != 0 && db.h.fileType != 2) corrupt(dbPath, QStringLiteral("to nie jest plik danych tabeli"));
        keyed = db.h.fileType == 0 && db.h.keyFields > 0;
        cp = effectiveCodePage(db.h, options);
        if (const QString r = codePageRemark(db.h, options, dbPath); !r.isEmpty()) result.remarks << r;
        if (db.shortTail) result.remarks << shortBlockRemark(dbPath, db.shortTail);
        keyCount = keyed ? db.h.keyFields : 0;
        // With keyCount 0, checkBlockFile skips the order check, so the comparator built over no
        // fields goes unused.
        checkBlockFile(db, keyCount, keyComparator(db.h.fields.mid(0, keyCount), db.h.sortOrderName, cp));
    });
    if (keyed) {
        // The reporting program finds records through the primary index; without it the table
        // must be rebuilt there, not by us.
        const QString px = siblingFile(dbPath, QStringLiteral("PX"));
        const QFileInfo fi(dbPath);
        // Names the path the index was expected at, for the message. Example: a table at d/ORD.DB
        // gives d/ORD.PX.
        const QString pxWanted = px.isEmpty() ? fi.absoluteDir().filePath(fi.completeBaseName() + ".PX") : px;
        step(pxWanted, fault::primaryIndexMissing, [&] {
            if (px.isEmpty()) fail(pxWanted, QStringLiteral("brak pliku indeksu głównego tabeli z kluczem"));
        });
        // px is non-empty here because the previous step throws when it is empty.
        step(px, fault::primaryIndex, [&] { checkIndex(db, keyCount, px, result.remarks); });
    }
    // Every value decodes, memo pointers included.
    bool hasBlob = false;
    for (const Field& f : db.h.fields) hasBlob |= isBlobType(f.type);
    MbFile mb;
    const QString mbPath = memoFilePath(dbPath);
    if (hasBlob) {
        step(mbPath, fault::memoMissing, [&] {
            if (siblingFile(dbPath, QStringLiteral("MB")).isEmpty())
                fail(mbPath, QStringLiteral("brak pliku z treścią pól memo"));
        });
        step(mbPath, fault::memo, [&] {
            loadMb(mb, dbPath, db.key);
            if (mb.shortTail) result.remarks << shortBlockRemark(mbPath, mb.shortTail);
        });
    }
    // Start offset of each field within a record. Example: field sizes 4, 10 and 2 give offsets 0,
    // 4 and 14.
    QVector<int> offsets;
    int pos = 0;
    for (const Field& f : db.h.fields) {
        offsets.append(pos);
        pos += fieldBytes(f);
    }
    // Value decoding is charged to the memo file and the memo fault whenever the table has blob
    // fields, and to the data file otherwise.
    step(hasBlob ? mbPath : dbPath, hasBlob ? fault::memo : fault::data, [&] {
        for (int b : db.chain())
            for (int i = 0; i < db.count(b); ++i)
                for (int f = 0; f < db.h.fields.size(); ++f)
                    decodeValue(db.h.fields[f], db.rec(b, i) + offsets[f], cp, mb.present ? &mb : nullptr, dbPath);
    });
    // Secondary indexes: their own structure, then the same records as the data.
    for (const auto& pair : secondaryIndexFiles(dbPath)) {
        BlockFile x;
        step(pair.first, fault::secondaryIndex, [&] {
            // Index files are loaded with no password.
            x.load(pair.first, nullptr, false);
            if (x.shortTail) result.remarks << shortBlockRemark(pair.first, x.shortTail);
            const int xk = x.h.keyFields;
            checkBlockFile(x, xk, keyComparator(x.h.fields.mid(0, xk), x.h.sortOrderName, cp));
        });
        // The second file of the pair, when present, is checked as an index tree over the first,
        // in the same way as the primary index.
        if (!pair.second.isEmpty())
            step(pair.second, fault::secondaryIndex,
                 [&] { checkIndex(x, x.h.keyFields, pair.second, result.remarks); });
        step(pair.first, fault::secondaryIndex, [&] {
            // For an unkeyed table only the record count is compared, and an index with no records
            // passes.
            if (keyed) {
                checkSecondary(db, keyCount, offsets, cp, x);
            } else if (x.h.numRecords != 0 && x.h.numRecords != db.h.numRecords) {
                fail(pair.first, QStringLiteral("liczba rekordów indeksu nie zgadza się z tabelą"));
            }
        });
    }
    return result;
}

// A value is quoted only when it contains a comma, a quote, CR or LF, and inner quotes are
// doubled. Example: a"b becomes "a""b".
QString csv(const QString& s) {
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r'))) {
        QString e = s;
        e.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + e + QLatin1Char('"');
    }
    return s;
}

// Null and invalid values become empty cells. Doubles use the shortest form that reads back the
// same, and byte arrays are written as hex.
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

// Only a Problem is turned into a result; any other exception propagates to the caller.
TableCheck inspectTable(const QString& dbPath, const OpenOptions& options) {
    try {
        return runCheck(dbPath, options);
    } catch (const Problem& p) {
        TableCheck c;
        c.problem = p.text;
        c.file = p.file;
        c.fault = p.fault;
        return c;
    }
}

// An empty string means the check found no inconsistency.
QString checkTable(const QString& dbPath, const OpenOptions& options) { return inspectTable(dbPath, options).problem; }

// Returns 2 for a usage error, 1 for an engine error or an inconsistency, and 0 otherwise. A
// --password with no value after it, or a second file name, falls into the usage branch.
int runTableCommand(const QStringList& args, QTextStream& out, QTextStream& err, const OpenOptions& defaults) {
    QString file;
    OpenOptions options = defaults;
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
        // The table is opened and dumped in full before any check runs, and an Error anywhere in
        // the dump or check returns 1.
        auto t = Table::open(file, options);
        // Text that may be wrong, or values that could not be read, are never passed over in silence.
        for (const QString& r : t->remarks()) err << "Uwaga: " << r << '\n';
        err.flush();
        // The first CSV block describes the fields: name, type letter, size, and `*` for key
        // fields. A blank line follows, then the rows under a header of names.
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
            const TableCheck c = inspectTable(file, options);
            // Remarks already printed when the table was opened are not repeated; they are
            // compared by exact text.
            for (const QString& r : c.remarks)
                if (!t->remarks().contains(r)) err << "Uwaga: " << r << '\n';
            if (!c.problem.isEmpty()) {
                err << "Niespójność: " << c.problem << '\n';
                err.flush();
                return 1;
            }
            err.flush();
        }
    } catch (const Error& e) {
        err << e.message() << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

}  // namespace wertal::paradox
