/*
 * Holds the block layer of Paradox files. It reads table files as plain files and restores a short
 * last block. It handles the in-memory block file: decrypted blocks, a cached chain order, a free
 * list, and the record count in each block's 6-byte header. load reads and decrypts the blocks.
 * Appends, keyed inserts and removals keep the next/prev links and the free list.
 * refreshHeaderCounters rewrites the header from the chain, and serialize re-encrypts. A key
 * comparator and a bottom-up primary index builder work from the same block chain.
 */
#include "data/paradox/store.h"

#include "data/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <vector>

#include "platform/FileKind.h"

namespace wertal::paradox::detail {

namespace {

void openTableFile(QFile& f, const QString& path) {
    // A device or a FIFO (or a link to one) in place of a table would block the open or
    // never end: the file is opened without waiting and refused unless it is a plain file.
    QString reason;
    switch (platform::openPlainFile(f, path, &reason)) {
        case platform::PlainOpen::Opened:
            return;
        case platform::PlainOpen::NotPlain:
            throw Error(QStringLiteral("Plik %1 nie jest zwykłym plikiem tabeli (to urządzenie, kolejka FIFO "
                                       "lub dowiązanie do nich). Wskaż plik tabeli Paradox.")
                            .arg(fileLabel(path)));
        case platform::PlainOpen::Failed:
            throw Error(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(fileLabel(path), reason));
    }
}

// Only an error set on the QFile throws; a short read with no error returns fewer bytes and leaves
// length checks to the caller.
void checkRead(const QFile& f, const QString& path) {
    if (f.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Błąd odczytu pliku %1: %2").arg(fileLabel(path), f.errorString()));
}

}  // namespace

QByteArray readWholeFile(const QString& path) {
    QFile f;
    openTableFile(f, path);
    QByteArray b = f.readAll();
    checkRead(f, path);
    return b;
}

// The first 4 bytes are read first, and the header size stored among them says how much more to
// read. A file shorter than 4 bytes comes back short, for parseHeader to judge.
QByteArray readFileHeader(const QString& path) {
    QFile f;
    openTableFile(f, path);
    QByteArray b = f.read(4);
    checkRead(f, path);
    if (b.size() == 4) {
        const int size = rd16(b.constData() + off::HeaderSize);
        if (size > 4) b += f.read(size - 4);
        checkRead(f, path);
    }
    return b;
}

// Returns the number of zero bytes appended, or 0 when nothing was padded. Padding happens only
// when the header counts exactly one block more than the whole blocks present, and the partial
// tail holds all records its own count claims. Example: block size 2048, record size 100, tail 606
// bytes, count word 500. That gives 6 records, using 606 bytes, so 1442 zero bytes are appended.
int padShortLastBlock(QByteArray& file, const Header& h, const QString& path) {
    Q_UNUSED(path);
    const int bs = h.blockSize;
    const qint64 dataBytes = file.size() - h.headerSize;
    if (bs <= 0 || dataBytes <= 0 || h.recordSize <= 0) return 0;
    const qint64 whole = dataBytes / bs;
    const int rem = int(dataBytes % bs);
    // A tail beside a block count that does not expect one more block is left as it is, for load
    // to report.
    if (rem == 0 || h.fileBlocks != whole + 1) return 0;
    // An encrypted block can be read back only in whole 256-byte chunks.
    const bool enc = h.encryption != 0;
    if (rem < (enc ? 256 : 6)) return 0;
    QByteArray head = file.mid(h.headerSize + whole * bs, enc ? 256 : 6);
    if (enc) decryptDbBlock(head.data(), 256, h.encryption, int(whole) + 1);
    const qint16 add = qint16(rd16(head.constData() + 4));
    // A negative count word means an empty block, which needs only its 6-byte header.
    const int n = add < 0 ? 0 : add / h.recordSize + 1;
    if (add >= 0 && (add % h.recordSize != 0 || n > (bs - 6) / h.recordSize)) return 0;
    int used = 6 + n * h.recordSize;
    // Encrypted tails are rounded up. Example: 606 used bytes must be present as 768.
    if (enc) used = (used + 255) / 256 * 256;
    if (used > rem) return 0;  // cut through its records: truncated, not short
    const int missing = bs - rem;
    file.append(QByteArray(missing, 0));
    return missing;
}

// Resets the chain cache, keeps the header bytes verbatim for serialize, and decrypts every block
// counted in the header. The password is checked only when checkPassword is set. Links to missing
// blocks and loops in the chain are reported through corrupt.
void BlockFile::load(const QString& p, const QByteArray* password, bool checkPassword) {
    path = p;
    m_chainValid = false;
    QByteArray all = readWholeFile(p);
    h = parseHeader(all, p);
    shortTail = padShortLastBlock(all, h, p);
    header = all.left(h.headerSize);
    blockSize = h.blockSize;
    recSize = h.recordSize;
    key = h.encryption;
    if (key != 0 && checkPassword) {
        const QString table = QFileInfo(p).completeBaseName();
        if (!password || password->isEmpty() || passwordChecksum(*password) != key)
            throw Error(QStringLiteral("Błędne hasło tabeli %1 (plik %2).").arg(table, fileLabel(p)));
    }
    const qint64 dataBytes = all.size() - h.headerSize;
    if (dataBytes < 0) corrupt(p, QStringLiteral("plik jest krótszy niż nagłówek"));
    const int n = int(dataBytes / blockSize);
    // Fewer whole blocks than the header counts means the file was cut; blocks beyond the header's
    // count are not loaded.
    if (h.fileBlocks > n) corrupt(p, QStringLiteral("plik jest obcięty (%1 z %2 bloków)").arg(n).arg(h.fileBlocks));
    blocks.clear();
    blocks.reserve(h.fileBlocks);
    for (int i = 0; i < h.fileBlocks; ++i) {
        QByteArray b = all.mid(h.headerSize + qint64(i) * blockSize, blockSize);
        // Decryption is keyed by the 1-based block number, the same number serialize uses to
        // encrypt.
        if (key) decryptDbBlock(b.data(), blockSize, key, i + 1);
        blocks.append(b);
    }
    for (int b = 1; b <= blockCount(); ++b) {
        // Zero means no neighbour; any other value must name a loaded block.
        int nx = next(b), pv = prev(b);
        if (nx > blockCount() || pv > blockCount())
            corrupt(p, QStringLiteral("blok %1 wskazuje nieistniejący blok").arg(b));
    }
    chain();  // validates the links
}

// Writes the header bytes as held and every block re-encrypted with its number, so a padded last
// block goes out in full.
QByteArray BlockFile::serialize() const {
    QByteArray out = header;
    out.reserve(header.size() + qint64(blocks.size()) * blockSize);
    for (int i = 0; i < blocks.size(); ++i) {
        QByteArray b = blocks[i];
        if (key) encryptDbBlock(b.data(), blockSize, key, i + 1);
        out += b;
    }
    return out;
}

// Example with record size 50: a count word of 100 gives 3 records, and -50 gives 0. A word that
// is not a multiple of 50, or that implies more records than fit, is reported through corrupt.
int BlockFile::count(int b) const {
    const qint16 add = qint16(rd16(blocks[b - 1].constData() + 4));
    if (add < 0) return 0;
    int n = add / recSize + 1;
    if (add % recSize != 0 || n > capacity())
        corrupt(path, QStringLiteral("blok %1 ma nieprawidłową liczbę rekordów").arg(b));
    return n;
}

// Stores (n-1)*recSize, so n = 0 writes -recSize, which count reads back as empty.
void BlockFile::setCount(int b, int n) { wr16(blocks[b - 1].data() + 4, quint16(qint16((n - 1) * recSize))); }

// Follows next links from the header's first block until 0. The seen flags catch loops. The result
// is cached until an allocation or removal clears m_chainValid.
QVector<int> BlockFile::chain() const {
    if (m_chainValid) return m_chain;
    QVector<int> out;
    const int first = rd16(header.constData() + off::FirstBlock);
    if (blocks.isEmpty() || first == 0) return out;
    std::vector<bool> seen(size_t(blockCount()) + 1, false);
    int b = first;
    if (b > blockCount()) corrupt(path, QStringLiteral("nieprawidłowy pierwszy blok"));
    int prevB = 0;
    out.reserve(blockCount());
    while (b != 0) {
        if (seen[size_t(b)]) corrupt(path, QStringLiteral("pętla w łańcuchu bloków (blok %1)").arg(b));
        seen[size_t(b)] = true;
        out.append(b);
        prevB = b;
        b = next(b);
        if (b > blockCount()) corrupt(path, QStringLiteral("blok %1 wskazuje nieistniejący blok").arg(prevB));
    }
    m_chain = out;
    m_chainValid = true;
    return out;
}

// Returns 0 for a table with no blocks in its chain, otherwise the number of the block whose key
// range holds key.
int BlockFile::blockForKey(const char* key, const std::function<int(const char*, const char*)>& cmp) const {
    if (chain().isEmpty()) return 0;
    return m_chain[chainIndexForKey(key, cmp)];
}

// Reads m_chain directly, so the chain must already be valid; both callers call chain() first.
// Example: first keys 10, 40 and 70 with key 50 give index 1. A key below every first key gives 0.
int BlockFile::chainIndexForKey(const char* key, const std::function<int(const char*, const char*)>& cmp) const {
    const QVector<int>& c = m_chain;
    // Blocks are in key order by their first record: binary search on it.
    int lo = 0, hi = int(c.size()) - 1, found = 0;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        // Empty blocks count as not greater, so the search moves past them.
        if (count(c[mid]) == 0 || cmp(rec(c[mid], 0), key) <= 0) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

QVector<int> BlockFile::freeList() const {
    QVector<int> out;
    QSet<int> seen;
    // Walks the free list from the header's first free block along next links; an out-of-range or
    // repeated block is reported through corrupt.
    int b = rd16(header.constData() + off::FirstFree);
    while (b != 0) {
        if (b > blockCount() || seen.contains(b)) corrupt(path, QStringLiteral("nieprawidłowa lista wolnych bloków"));
        seen.insert(b);
        out.append(b);
        b = next(b);
    }
    return out;
}

// Takes the head of the free list, zeroed, or else appends a new block. Block numbers are 16-bit,
// so the file stops at 65535 blocks. The new block is left empty and unlinked, and the chain cache
// is dropped.
int BlockFile::allocBlock() {
    int b = rd16(header.constData() + off::FirstFree);
    // A damaged free list would hand out a block past the end or one that holds records.
    if (b != 0 && (b > blockCount() || chain().contains(b)))
        corrupt(path, QStringLiteral("nieprawidłowa lista wolnych bloków"));
    m_chainValid = false;
    if (b != 0) {
        wr16(header.data() + off::FirstFree, quint16(next(b)));
        blocks[b - 1].fill(0);
    } else {
        if (blockCount() >= 65535) throw Error(QStringLiteral("Tabela %1 jest pełna.").arg(fileLabel(path)));
        blocks.append(QByteArray(blockSize, 0));
        b = blockCount();
    }
    setCount(b, 0);
    return b;
}

// Shifts records from slot onward up by one. The caller must ensure the block has room and that
// slot is at most the count.
void BlockFile::insertAt(int b, int slot, const QByteArray& rec) {
    const int n = count(b);
    char* base = blocks[b - 1].data() + 6;
    std::memmove(base + (slot + 1) * recSize, base + slot * recSize, size_t((n - slot) * recSize));
    std::memcpy(base + slot * recSize, rec.constData(), size_t(recSize));
    setCount(b, n + 1);
}

void BlockFile::remove(int b, int slot) {
    const int n = count(b);
    char* base = blocks[b - 1].data() + 6;
    // Shifts the later records down, then zeroes the freed last slot so that stale bytes do not
    // stay in the block.
    std::memmove(base + slot * recSize, base + (slot + 1) * recSize, size_t((n - slot - 1) * recSize));
    std::memset(base + (n - 1) * recSize, 0, size_t(recSize));
    setCount(b, n - 1);
    if (n - 1 > 0) return;
    // An emptied block leaves the chain for the free list; the first block is never freed,
    // the next block's records move into it instead.
    const QVector<int> c = chain();
    // A table whose chain has a single block keeps it, even when empty.
    if (c.size() <= 1) return;
    m_chainValid = false;
    int victim = b;
    // Emptying the first block pulls the second block's records into it, and the second block is
    // freed instead, so the header's first block stays the same.
    if (b == c.first()) {
        victim = c[1];
        const int m = count(victim);
        std::memcpy(blocks[b - 1].data() + 6, blocks[victim - 1].constData() + 6, size_t(m * recSize));
        setCount(b, m);
    }
    // The freed block is unlinked from its neighbours and pushed onto the head of the free list.
    const int pv = prev(victim), nx = next(victim);
    if (pv) setNext(pv, nx);
    if (nx) setPrev(nx, pv);
    blocks[victim - 1].fill(0);
    setCount(victim, 0);
    setNext(victim, rd16(header.constData() + off::FirstFree));
    wr16(header.data() + off::FirstFree, quint16(victim));
}

// Returns the block and slot where the record landed. A full last block gets a new block linked
// after it. An empty table gets its first block, recorded in the header.
QPair<int, int> BlockFile::append(const QByteArray& rec) {
    QVector<int> c = chain();
    if (c.isEmpty()) {
        int b = allocBlock();
        wr16(header.data() + off::FirstBlock, quint16(b));
        insertAt(b, 0, rec);
        return {b, 0};
    }
    int last = c.last();
    if (count(last) < capacity()) {
        insertAt(last, count(last), rec);
        // After the insert, the count is one higher, so count minus 1 is the new record's slot.
        return {last, count(last) - 1};
    }
    int nb = allocBlock();
    setNext(last, nb);
    setPrev(nb, last);
    setNext(nb, 0);
    insertAt(nb, 0, rec);
    return {nb, 0};
}

QPair<int, int> BlockFile::insertKeyed(const QByteArray& r, int kb,
                                       const std::function<int(const char*, const char*)>& cmp) {
    // The slot is found by an upper bound within the block, so a record whose key equals existing
    // ones goes after them.
    if (chain().isEmpty()) return append(r);
    // The block holding the preceding key: the last block whose first key is not greater.
    const int at = chainIndexForKey(r.constData(), cmp);
    const int target = m_chain[at];
    int n = count(target);
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cmp(rec(target, mid), r.constData()) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int slot = lo;
    Q_UNUSED(kb);
    if (n < capacity()) {
        insertAt(target, slot, r);
        return {target, slot};
    }
    const bool last = next(target) == 0;
    // The new block goes into the chain right after the target: the known order is kept rather
    // than walked again, which with a table of thousands of blocks cost more than the insert.
    QVector<int> order = m_chain;
    int nb = allocBlock();
    m_chain = QVector<int>();  // order alone holds the blocks now: the insert below copies nothing
    const int nx = next(target);
    setNext(target, nb);
    setPrev(nb, target);
    setNext(nb, nx);
    if (nx) setPrev(nx, nb);
    order.insert(at + 1, nb);
    m_chain = std::move(order);
    m_chainValid = true;
    // Example: a full last block of 10 records with the new key after all of them: the record
    // alone opens the new block.
    if (slot == n && (last || n == 1)) {
        // Appending past the end of the last block opens a new block without a split; so does a
        // key after the only record of a block, which a split could not make room for.
        insertAt(nb, 0, r);
        return {nb, 0};
    }
    // Split: the first half stays, the rest moves to the new block.
    const int keep = last ? n - 1 : n / 2;
    const int moved = n - keep;
    std::memcpy(blocks[nb - 1].data() + 6, blocks[target - 1].constData() + 6 + keep * recSize,
                size_t(moved * recSize));
    std::memset(blocks[target - 1].data() + 6 + keep * recSize, 0, size_t(moved * recSize));
    setCount(target, keep);
    setCount(nb, moved);
    // Slot equal to keep appends at the end of the kept half, which now has room.
    if (slot <= keep) {
        insertAt(target, slot, r);
        return {target, slot};
    }
    insertAt(nb, slot - keep, r);
    return {nb, slot - keep};
}

// Recounts the records along the chain and writes the counts and ends back into the header bytes,
// and mirrors them in h. The first change counter goes up by one and wraps after 255. Free blocks
// count in the file total but not in the used total.
void BlockFile::refreshHeaderCounters() {
    char* p = header.data();
    const QVector<int> c = chain();
    qint64 total = 0;
    for (int b : c) total += count(b);
    wr32(p + off::NumRecords, quint32(total));
    wr16(p + off::FileBlocks, quint16(blockCount()));
    wr16(p + off::UsedBlocks, quint16(c.size()));  // free blocks are not in use
    wr16(p + off::MaxBlocks, quint16(blockCount()));
    wr16(p + off::FirstBlock, quint16(c.isEmpty() ? 0 : c.first()));
    wr16(p + off::LastBlock, quint16(c.isEmpty() ? 0 : c.last()));
    p[off::ChangeCount1] = char(quint8(p[off::ChangeCount1]) + 1);
    h.numRecords = qint32(total);
    h.fileBlocks = blockCount();
    h.usedBlocks = int(c.size());
    h.firstBlock = c.isEmpty() ? 0 : c.first();
    h.lastBlock = c.isEmpty() ? 0 : c.last();
}

// ---------------------------------------------------------------- keys

int keyBytes(const QVector<Field>& fields, int keyCount) {
    // Sums the widths of the first keyCount fields; a count larger than the field list stops at
    // its end.
    int n = 0;
    for (int i = 0; i < keyCount && i < fields.size(); ++i) n += fieldBytes(fields[i]);
    return n;
}

// With an empty or "ascii" sort order, keys compare byte by byte across their fields. Otherwise,
// Alpha fields first compare their decoded text, up to the first NUL or the field width, without
// regard to case. Raw bytes then break ties. Example: "abc" sorts before "ABD" because c precedes
// d. Results are always -1, 0 or 1.
std::function<int(const char*, const char*)> keyComparator(const QVector<Field>& keyFields, const QString& sortOrder,
                                                           int cp) {
    const bool binary = sortOrder.isEmpty() || sortOrder.compare(QLatin1String("ascii"), Qt::CaseInsensitive) == 0;
    QVector<int> sizes;
    QVector<bool> alpha;
    for (const Field& f : keyFields) {
        sizes.append(fieldBytes(f));
        alpha.append(f.type == FieldType::Alpha);
    }
    return [sizes, alpha, binary, cp](const char* a, const char* b) {
        int pos = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            const int n = sizes[i];
            if (alpha[i] && !binary) {
                // Language sort orders: letters compare without regard to case first.
                int la = 0, lb = 0;
                while (la < n && a[pos + la]) ++la;
                while (lb < n && b[pos + lb]) ++lb;
                const QString sa = codepage::decode(a + pos, la, cp), sb = codepage::decode(b + pos, lb, cp);
                int r = sa.compare(sb, Qt::CaseInsensitive);
                if (r != 0) return r < 0 ? -1 : 1;
            }
            int r = std::memcmp(a + pos, b + pos, size_t(n));
            if (r != 0) return r < 0 ? -1 : 1;
            pos += n;
        }
        return 0;
    };
}

// ---------------------------------------------------------------- primary index

QByteArray buildIndexFile(const BlockFile& data, int keyCount, const QByteArray& oldIndex, const QString& indexPath,
                          quint32 key) {
    // Builds the .PX bytes from the data chain. Each level holds entries of first key, block
    // number and record count, grouped into index blocks, until one block remains as the root. An
    // old index supplies the header, block size and encryption key. Its record size must equal the
    // key width plus 6.
    const int kb = keyBytes(data.h.fields, keyCount);
    const int rs = kb + 6;
    QByteArray header;
    int blockSize;
    if (!oldIndex.isEmpty()) {
        Header oh = parseHeader(oldIndex, indexPath);
        if (oh.recordSize != rs) corrupt(indexPath, QStringLiteral("rozmiar rekordu indeksu nie zgadza się z tabelą"));
        header = oldIndex.left(oh.headerSize);
        blockSize = oh.blockSize;
        key = oh.encryption;
    } else {
        // A new header is 2048 bytes. Its block size is the table's, capped at 4096, and its file
        // type is 1 for a keyed table and 4 otherwise.
        blockSize = data.blockSize > 4096 ? 4096 : data.blockSize;
        header = QByteArray(2048, 0);
        char* p = header.data();
        wr16(p + off::RecordSize, quint16(rs));
        wr16(p + off::HeaderSize, 2048);
        p[off::FileType] = data.h.fileType == 0 ? 1 : 4;
        p[off::BlockCode] = char(blockSize / 1024);
        wr16(p + off::NumFields, quint16(keyCount));
        wr32(p + off::Encryption1, key);
        p[off::SortOrder] = data.header[off::SortOrder];
        p[off::Version] = data.header[off::Version];
        // As in the engine's own level-7 index headers.
        p[0x49] = 1;
        p[0x51] = char(0x61 + 2 * keyCount);
        p[0x52] = 1;
        int pos = 0x58;
        // Each key field's type and size follow as byte pairs, then 4 bytes are skipped and the
        // index file name is stored in at most 78 bytes.
        for (int i = 0; i < keyCount; ++i) {
            p[pos++] = char(data.h.fields[i].type);
            p[pos++] = char(data.h.fields[i].size);
        }
        pos += 4;
        QByteArray name = QFileInfo(indexPath).fileName().toLatin1();
        std::memcpy(p + pos, name.constData(), size_t(qMin(int(name.size()), 78)));
    }
    // Every index block must take two entries, or the levels never narrow down to one root:
    // long keys get larger index blocks than the table's.
    while ((blockSize - 6) / rs < 2 && blockSize < 32 * 1024) blockSize += 1024;
    if ((blockSize - 6) / rs < 2)
        throw Error(QStringLiteral("Klucz tabeli %1 jest za długi dla indeksu %2.")
                        .arg(fileLabel(data.path), fileLabel(indexPath)));
    // The block size code is rewritten even in a reused header, since the loop above may have
    // grown it.
    header[off::BlockCode] = char(blockSize / 1024);
    const int cap = (blockSize - 6) / rs;
    struct Entry {
        QByteArray key;
        int block;
        int count;
    };
    // The bottom level has one entry for each non-empty data block, in chain order.
    QVector<Entry> level;
    for (int b : data.chain()) {
        const int n = data.count(b);
        if (n == 0) continue;
        level.append({QByteArray(data.rec(b, 0), kb), b, n});
    }
    QVector<QByteArray> blocks;
    int levels = 0, root = 0;
    qint64 totalRecords = 0;
    auto enc16 = [](char* p, int v) {
        v = qBound(0, v, 0x7FFF);
        p[0] = char(((v >> 8) & 0xFF) ^ 0x80);
        p[1] = char(v & 0xFF);
    };
    // Example: 250 data blocks with room for 100 entries per index block make 3 leaf blocks (100,
    // 100, 50) and then one root block, block 4. That gives 2 levels. An empty table builds no
    // blocks and leaves the root and the levels at 0.
    while (!level.isEmpty()) {
        ++levels;
        QVector<Entry> up;
        const int firstOfLevel = int(blocks.size()) + 1;
        for (int i = 0; i < level.size(); i += cap) {
            const int m = qMin(cap, int(level.size()) - i);
            QByteArray blk(blockSize, 0);
            int sum = 0;
            for (int j = 0; j < m; ++j) {
                const Entry& e = level[i + j];
                char* r = blk.data() + 6 + j * rs;
                std::memcpy(r, e.key.constData(), size_t(kb));
                // enc16 clamps to 0..0x7FFF and flips the top bit, the encoding that readIndex
                // decodes with indexNumber; the third field is always 0.
                enc16(r + kb, e.block);
                enc16(r + kb + 2, e.count);
                enc16(r + kb + 4, 0);
                sum += e.count;
            }
            wr16(blk.data() + 4, quint16(qint16((m - 1) * rs)));
            blocks.append(blk);
            // The header's record count becomes the number of index entries on all levels. In the
            // example above, that is 250 + 3 = 253.
            totalRecords += m;
            up.append({level[i].key, int(blocks.size()), sum});
        }
        const int lastOfLevel = int(blocks.size());
        // Blocks of each level are linked to one another through next and prev only; the ends of a
        // level hold 0.
        for (int b = firstOfLevel; b <= lastOfLevel; ++b) {
            wr16(blocks[b - 1].data(), quint16(b < lastOfLevel ? b + 1 : 0));
            wr16(blocks[b - 1].data() + 2, quint16(b > firstOfLevel ? b - 1 : 0));
        }
        if (up.size() == 1) {
            root = up[0].block;
            break;
        }
        level = up;
    }
    char* p = header.data();
    wr32(p + off::NumRecords, quint32(totalRecords));
    wr16(p + off::UsedBlocks, quint16(blocks.size()));
    wr16(p + off::FileBlocks, quint16(blocks.size()));
    wr16(p + off::FirstBlock, quint16(blocks.isEmpty() ? 0 : 1));
    wr16(p + off::LastBlock, quint16(blocks.size()));
    wr16(p + off::MaxBlocks, quint16(blocks.size()));
    wr16(p + off::PxRoot, quint16(root));
    p[off::PxLevels] = char(levels);
    QByteArray out = header;
    for (int i = 0; i < blocks.size(); ++i) {
        QByteArray b = blocks[i];
        // Index blocks are encrypted with the same key, by their 1-based number.
        if (key) encryptDbBlock(b.data(), blockSize, key, i + 1);
        out += b;
    }
    return out;
}

}  // namespace wertal::paradox::detail
