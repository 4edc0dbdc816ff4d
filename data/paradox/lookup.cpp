// Reading a table through its headers and its primary index, without reading the table.
#include "data/paradox/files.h"
#include "data/paradox/format.h"
#include "data/paradox/store.h"

#include "data/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cstring>

#include "platform/FileKind.h"

namespace wertal::paradox {

using namespace detail;

namespace {

Header dataHeader(const QString& dbPath, const OpenOptions& options) {
    // Recovery runs before the header is read, so a commit interrupted in this directory is
    // finished or undone first and the header read is the committed one.
    recoverDirectory(QFileInfo(dbPath).absolutePath());
    const Header h = parseHeader(readFileHeader(dbPath), dbPath);
    // Only file types 0 and 2 are taken as table data here; an index or any other Paradox file is
    // reported through corrupt with the path.
    if (h.fileType != 0 && h.fileType != 2) corrupt(dbPath, QStringLiteral("to nie jest plik danych tabeli"));
    // An encrypted table needs a non-empty password whose Latin-1 bytes give the checksum stored
    // in the header; an empty or wrong password raises Error naming the table and its file.
    if (h.encryption != 0) {
        const QByteArray pw = options.password.toLatin1();
        if (pw.isEmpty() || passwordChecksum(pw) != h.encryption)
            throw Error(QStringLiteral("Błędne hasło tabeli %1 (plik %2).")
                            .arg(QFileInfo(dbPath).completeBaseName(), fileLabel(dbPath)));
    }
    return h;
}

// Block numbers and counts in index records are stored like Short key fields.
int indexNumber(const char* p) { return ((quint8(p[0]) ^ 0x80) << 8) | quint8(p[1]); }

}  // namespace

// Builds the layout from the header alone, so recordCount is what the header claims and is not
// checked against the blocks. The remarks come from the code page and from whether the memo file
// exists.
TableLayout readLayout(const QString& dbPath, const OpenOptions& options) {
    Header h = dataHeader(dbPath, options);
    decodeFieldNames(h, effectiveCodePage(h, options));
    TableLayout out;
    out.fields = h.fields;
    // Only file type 0 has a primary key; a type 2 file reports no key fields even if its header
    // byte is set.
    out.keyFieldCount = h.fileType == 0 ? h.keyFields : 0;
    out.recordCount = h.numRecords;
    out.secondaryIndexFields = secondaryIndexFieldsOf(h, dbPath);
    if (const QString r = codePageRemark(h, options, dbPath); !r.isEmpty()) out.remarks << r;
    const bool hasBlob =
        std::any_of(h.fields.begin(), h.fields.end(), [](const Field& f) { return isBlobType(f.type); });
    // The memo file is needed only when some field is a memo or blob type; if it is missing, a
    // remark is added rather than an error.
    if (hasBlob && !QFileInfo::exists(memoFilePath(dbPath)))
        out.remarks << QStringLiteral(
                           "%1: brak pliku %2. Pola memo i grafiki zapisane w tym pliku są pokazane jako puste, "
                           "pozostałe pola tak, jak je zapisano.")
                           .arg(fileLabel(dbPath), fileLabel(memoFilePath(dbPath)));
    return out;
}

struct KeyedReader::Impl {
    QString path;
    Header h;
    int cp = 0;
    // Total width of the leading key fields, which is also the key length at the start of every
    // index record.
    int keyBytes = 0;
    // Byte offset of each field inside a record, in field order.
    QVector<int> offsets;
    bool hasBlob = false;
    // A leaf of the index: the data block number, its record count, the recno of its first record
    // (the sum of the counts before it), and its first key both raw and decoded.
    struct Entry {
        int block, count, firstRecno;
        QByteArray keyBytes;
        QVector<QVariant> key;
    };
    QVector<Entry> entries;
    // Running sum of the leaf counts; readIndex requires it to equal the data header's record
    // count.
    int records = 0;
    // Mutable so that const readBlock can open the file on first use and release can close it.
    mutable QFile file;
    mutable MbFile mb;
    // Set after the first load attempt, so the memo file is read at most once per reader, even
    // when loading fails.
    mutable bool mbLoaded = false;

    // The leaves of the index tree in key order; false when the tree is not sound.
    bool readIndex(const QString& pxPath);
};

// Any parse failure returns false instead of throwing, so open returns nullptr and the caller
// reads the table whole. An index record is keyBytes plus 6 bytes, with the child block number
// first and then the count. The walk goes depth first from the root, and the level counts down to
// 1 at the leaves. As a result, entries are appended in key order.
bool KeyedReader::Impl::readIndex(const QString& pxPath) {
    QByteArray bytes = readWholeFile(pxPath);
    Header ih;
    try {
        ih = parseHeader(bytes, pxPath);
    } catch (const Error&) {
        return false;
    }
    // Pads a short last block so that slicing by block size below reaches its records.
    padShortLastBlock(bytes, ih, pxPath);
    if (!isIndexFileType(ih.fileType) || ih.recordSize != keyBytes + 6) return false;
    const int bs = ih.blockSize;
    // Counts only whole blocks after the header; a child number above this count fails the walk.
    const qint64 nBlocks = (bytes.size() - ih.headerSize) / bs;
    // A block reached twice, through a cycle or a shared child, makes the tree unsound.
    QSet<int> visited;
    std::function<bool(int, int)> walk = [&](int b, int level) {
        if (b < 1 || b > nBlocks || visited.contains(b) || level < 1) return false;
        visited.insert(b);
        QByteArray blk = bytes.mid(ih.headerSize + qint64(b - 1) * bs, bs);
        // Encrypted index blocks are decrypted with their 1-based block number, as in the data
        // file.
        if (ih.encryption) decryptDbBlock(blk.data(), bs, ih.encryption, b);
        const qint16 add = qint16(rd16(blk.constData() + 4));
        // The word at offset 4 holds (n-1)*recordSize, and a negative value means the block is
        // empty. Example: with recordSize 10, a value of 20 gives 3 records. A value that is not a
        // multiple of the size, or that exceeds the block's capacity, is rejected.
        const int n = add < 0 ? 0 : add / ih.recordSize + 1;
        if (add >= 0 && (add % ih.recordSize || n > (bs - 6) / ih.recordSize)) return false;
        for (int i = 0; i < n; ++i) {
            const char* r = blk.constData() + 6 + i * ih.recordSize;
            const int child = indexNumber(r + keyBytes);
            if (level > 1) {
                if (!walk(child, level - 1)) return false;
            } else {
                const int count = indexNumber(r + keyBytes + 2);
                // Leaves are checked against the data header: the block must exist in the .DB, and
                // the count must be between 1 and a data block's record capacity.
                if (child < 1 || child > h.fileBlocks || count < 1 || count > (h.blockSize - 6) / h.recordSize)
                    return false;
                entries.append({child, count, records, QByteArray(r, keyBytes), {}});
                records += count;
            }
        }
        return true;
    };
    // With no root or no blocks, nothing is walked; an empty index then agrees only with a header
    // counting 0 records. A level of 0 is treated as 1.
    if (ih.pxRoot && nBlocks > 0 && !walk(ih.pxRoot, qMax(1, ih.pxLevels))) return false;
    // Example: leaf counts 40, 40 and 12 make 92, which must equal the header's 92, or the reader
    // is refused.
    return records == h.numRecords;
}

KeyedReader::KeyedReader(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
KeyedReader::~KeyedReader() = default;

// Errors reading the header (wrong type, wrong password) throw. Every reason to fall back to
// reading the whole table returns nullptr: no key, no .PX file, a blob in the key, or an index
// that disagrees with the data.
std::unique_ptr<KeyedReader> KeyedReader::open(const QString& dbPath, const OpenOptions& options) {
    auto impl = std::make_unique<Impl>();
    impl->path = dbPath;
    impl->h = dataHeader(dbPath, options);
    impl->cp = effectiveCodePage(impl->h, options);
    decodeFieldNames(impl->h, impl->cp);
    const Header& h = impl->h;
    if (h.fileType != 0 || h.keyFields <= 0) return nullptr;
    const QString px = siblingFile(dbPath, QStringLiteral("PX"));
    if (px.isEmpty()) return nullptr;
    // Offsets accumulate field widths. Example: fields of 4, 8 and 10 bytes start at 0, 4 and 12.
    int pos = 0;
    for (const Field& f : h.fields) {
        impl->offsets.append(pos);
        pos += fieldBytes(f);
        impl->hasBlob |= isBlobType(f.type);
    }
    impl->keyBytes = keyBytes(h.fields, h.keyFields);
    // Blob key fields are refused, since key values are decoded below without a memo file.
    for (int k = 0; k < h.keyFields; ++k)
        if (isBlobType(h.fields[k].type)) return nullptr;
    if (!impl->readIndex(px)) return nullptr;
    // The first key of each block decoded once: lookups compare values, not bytes.
    QByteArray record(h.recordSize, 0);
    for (Impl::Entry& e : impl->entries) {
        std::memcpy(record.data(), e.keyBytes.constData(), size_t(impl->keyBytes));
        e.key.reserve(h.keyFields);
        for (int k = 0; k < h.keyFields; ++k)
            e.key.append(decodeValue(h.fields[k], record.constData() + impl->offsets[k], impl->cp, nullptr, dbPath));
    }
    return std::make_unique<KeyedReader>(std::move(impl));
}

const QVector<Field>& KeyedReader::fields() const { return d->h.fields; }
int KeyedReader::keyFieldCount() const { return d->h.keyFields; }
// The sum of the leaf counts, which readIndex has made equal to the header's count.
int KeyedReader::recordCount() const { return d->records; }
int KeyedReader::blockCount() const { return int(d->entries.size()); }
const QVector<QVariant>& KeyedReader::firstKey(int i) const { return d->entries.at(i).key; }
int KeyedReader::firstRecno(int i) const { return d->entries.at(i).firstRecno; }
// The next readBlock reopens the file by itself, so release may be called at any time.
void KeyedReader::release() const { d->file.close(); }

// Returns false when the block disagrees with its index entry. It throws Error when the file
// cannot be opened or read. The caller's rows are resized and overwritten.
bool KeyedReader::readBlock(int i, QVector<QVector<QVariant>>& rows, const std::vector<bool>* fields) const {
    const Impl::Entry& e = d->entries.at(i);
    const Header& h = d->h;
    const int bs = h.blockSize;
    if (!d->file.isOpen()) {
        QString reason;
        if (platform::openPlainFile(d->file, d->path, &reason) != platform::PlainOpen::Opened)
            throw Error(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(fileLabel(d->path), reason));
    }
    // Example: with a header of 2048 bytes, 4096-byte blocks and block 3, the seek goes to 2048 +
    // 2*4096 = 10240.
    if (!d->file.seek(h.headerSize + qint64(e.block - 1) * bs)) return false;
    QByteArray blk = d->file.read(bs);
    if (d->file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Błąd odczytu pliku %1: %2").arg(fileLabel(d->path), d->file.errorString()));
    // The file's last block may be written only up to its last record.
    int needed = 6 + e.count * h.recordSize;
    // Encrypted blocks decrypt in whole 256-byte chunks. Example: 6 + 3*100 = 306 bytes of records
    // must be present as 512 bytes.
    if (h.encryption) needed = (needed + 255) / 256 * 256;
    // A read shorter than the records need means the block was cut through its records, so the
    // index no longer fits the file.
    if (blk.size() < qMin(needed, bs)) return false;
    // Zero padding restores a full block, so decryption and record offsets work on a short last
    // block.
    blk.append(QByteArray(bs - blk.size(), 0));
    if (h.encryption) decryptDbBlock(blk.data(), bs, h.encryption, e.block);
    const qint16 add = qint16(rd16(blk.constData() + 4));
    // The count in the block's own header must match the leaf count, or the files changed since
    // open.
    if (add < 0 || add % h.recordSize != 0 || add / h.recordSize + 1 != e.count) return false;
    const char* records = blk.constData() + 6;
    // The first record's raw key bytes must equal those stored in the index entry.
    if (std::memcmp(records, e.keyBytes.constData(), size_t(d->keyBytes)) != 0) return false;
    // The memo file is loaded only when some field is a memo or blob type, and only on the first
    // block that needs it.
    if (d->hasBlob && !d->mbLoaded) {
        try {
            loadMb(d->mb, d->path, h.encryption);
        } catch (const Error&) {
            d->mb = MbFile{};  // unreadable: its values read as null, as Table::open reads them
        }
        d->mbLoaded = true;
    }
    const MbFile* mb = d->mb.present ? &d->mb : nullptr;
    // The code page table is fetched once per block, not once per value.
    const char16_t* cpTable = codepage::byteTable(d->cp);
    const int nf = int(h.fields.size());
    rows.resize(e.count);
    for (int r = 0; r < e.count; ++r) {
        QVector<QVariant>& row = rows[r];
        row.resize(nf);
        const char* rec = records + r * h.recordSize;
        for (int f = 0; f < nf; ++f) {
            // The mask is indexed for every field, so it must have at least one entry per field;
            // unmarked fields are cleared to null.
            if (fields && !(*fields)[std::size_t(f)]) {
                row[f].clear();
                continue;
            }
            decodeValueInto(row[f], h.fields[f], rec + d->offsets[f], d->cp, cpTable, mb, d->path);
        }
    }
    return true;
}

}  // namespace wertal::paradox
