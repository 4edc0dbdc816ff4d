/*
 * Reads a table's data file for reading only, and holds the file-finding and code-page helpers
 * that the writer also uses. Table::open first lets recoverDirectory finish or discard an
 * interrupted commit. It then reads the .DB whole, pads a short last block, checks the password
 * and decrypts every block in place. Next it checks the block links, walks the block chain once to
 * get the data blocks in logical order, and loads the memo file only when a blob field exists.
 * scan, scanRecords and readAll then walk that chain in memory and decode each field on demand.
 * Database maps table names to files case-insensitively and hands out tables and transactions.
 */
#include "data/paradox/format.h"
#include "data/paradox/files.h"
#include "data/paradox/store.h"

#include "data/codepage.h"
#include "platform/FileKind.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace wertal::paradox {

using namespace detail;

namespace detail {

// Looks for dbPath's base name with extension ext in the same directory. It first uses the stored
// spelling that platform::storedFileName reports, then does a case-insensitive scan of the
// listing, and returns an empty string when neither finds a file. Example: Osoby.db with "PX"
// finds OSOBY.PX or osoby.px, whichever is on disk.
QString siblingFile(const QString& dbPath, const QString& ext) {
    QFileInfo fi(dbPath);
    const QString want = fi.completeBaseName() + QLatin1Char('.') + ext;
    const QDir dir = fi.absoluteDir();
    const QString stored = platform::storedFileName(dir.filePath(want));
    if (!stored.isEmpty()) return dir.filePath(stored);
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(want, Qt::CaseInsensitive) == 0) return dir.filePath(name);
    return QString();
}

QList<QPair<QString, QString>> secondaryIndexFiles(const QString& dbPath) {
    QFileInfo fi(dbPath);
    const QString base = fi.completeBaseName();
    QList<QPair<QString, QString>> out;
    const QDir dir = fi.absoluteDir();
    QStringList names = dir.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFileInfo n(name);
        if (n.completeBaseName().compare(base, Qt::CaseInsensitive) != 0) continue;
        const QString ext = n.suffix().toUpper();
        // Only three-letter suffixes that start with X are candidates.
        if (ext.size() != 3 || ext[0] != QLatin1Char('X')) continue;
        const bool isG = ext[1] == QLatin1Char('G');
        bool ok = false;
        // An XG suffix needs one hex digit after G; otherwise both characters after X must be hex.
        // Example: X0A and XG3 pass, XYZ is skipped.
        if (isG)
            ext.mid(2).toInt(&ok, 16);
        else
            ext.mid(1).toInt(&ok, 16);
        if (!ok) continue;
        // The partner keeps the suffix tail: X0A goes with Y0A, XG3 with YG3.
        QString y = QStringLiteral("Y") + ext.mid(1);
        out.append({dir.filePath(name), siblingFile(dbPath, y)});
    }
    return out;
}

// Fills mb from the table's MB sibling. When there is none, mb is left with present false and
// empty bytes, and the key is still recorded.
void loadMb(MbFile& mb, const QString& dbPath, quint32 key) {
    mb.path = siblingFile(dbPath, QStringLiteral("MB"));
    mb.present = !mb.path.isEmpty();
    mb.key = key;
    if (!mb.present) return;
    mb.bytes = readWholeFile(mb.path);
    mb.storedSize = mb.bytes.size();
    // Like the other files, the last 4 KB block may be written only as far as it is used.
    if (mb.bytes.size() % 4096 != 0) {
        mb.shortTail = int(4096 - mb.bytes.size() % 4096);
        mb.bytes.append(QByteArray(mb.shortTail, 0));
    }
    // The length is rounded down to a multiple of 256. After the padding every image is a whole
    // number of 4 KB blocks, so all of it is decrypted.
    if (key) decryptMb(mb.bytes.data(), int(mb.bytes.size() & ~qint64(255)), key);
    // The size check uses storedSize, the length on disk before padding, so a file under 12 bytes
    // is refused even though padding made its image 4096 bytes. The first byte must also be zero.
    if (mb.storedSize < 12 || mb.bytes[0] != 0) corrupt(mb.path, QStringLiteral("nieprawidłowy nagłówek pliku memo"));
}

// The override from the options wins. Otherwise the header's code page is used when the codepage
// module supports it, and 1252 when it does not.
int effectiveCodePage(const Header& h, const OpenOptions& o) {
    if (o.codePageOverride) return o.codePageOverride;
    const int cp = declaredCodePage(h);
    return codepage::isSupported(cp) ? cp : 1252;
}

// Returns an empty string when no remark is needed: an override was given, the declared page is
// supported, or the table has nothing that could be misread.
QString codePageRemark(const Header& h, const OpenOptions& o, const QString& dbPath) {
    if (o.codePageOverride) return QString();
    const int cp = declaredCodePage(h);
    if (codepage::isSupported(cp)) return QString();
    // A table of numbers and dates with plain field names reads the same in any code page.
    bool text = false;
    // Text can be misread when any field is Alpha, Memo or FmtMemo, or when any field-name byte is
    // 0x80 or above.
    for (const Field& f : h.fields)
        text |= f.type == FieldType::Alpha || f.type == FieldType::Memo || f.type == FieldType::FmtMemo;
    for (const QByteArray& name : h.nameBytes)
        for (char c : name) text |= quint8(c) >= 0x80;
    if (!text) return QString();
    // The reason takes one of three wordings: a nonzero page that is not supported; page 0 with no
    // sort-order name; or page 0 with a named sort order whose page is unknown.
    const QString what =
        cp != 0 ? QStringLiteral("strona kodowa %1 zapisana w nagłówku nie jest obsługiwana przez Wertal").arg(cp)
        : h.sortOrderName.isEmpty()
            ? QStringLiteral("nagłówek nie podaje strony kodowej")
            : QStringLiteral(
                  "nagłówek podaje stronę kodową 0 i sterownik językowy %1, którego strony kodowej Wertal "
                  "nie zna")
                  .arg(h.sortOrderName);
    // The remark names the file, says 1252 was used and points to the setting that picks the page.
    return QStringLiteral(
               "%1: %2. Teksty odczytano w stronie kodowej 1252, więc litery spoza ASCII mogą być błędne. Jeśli "
               "wiadomo, w jakiej stronie kodowej zapisano tabelę, wskaż ją w ustawieniu ParadoxCodePage "
               "(WERTAL_PARADOX_CODEPAGE).")
        .arg(fileLabel(dbPath), what);
}

// Builds the remark for a last block that was cut short, with missing as the byte count padded in.
QString shortBlockRemark(const QString& path, int missing) {
    return QStringLiteral(
               "%1: ostatni blok jest zapisany tylko do ostatniego rekordu (brakuje %2 bajtów do pełnego bloku). "
               "Plik jest czytany w całości; zapis uzupełni blok.")
        .arg(fileLabel(path))
        .arg(missing);
}

// Returns the existing MB sibling, or else the path a new memo file would get: the base name plus
// ".MB" in the table's directory.
QString memoFilePath(const QString& dbPath) {
    const QString found = siblingFile(dbPath, QStringLiteral("MB"));
    if (!found.isEmpty()) return found;
    const QFileInfo fi(dbPath);
    return fi.absoluteDir().filePath(fi.completeBaseName() + QStringLiteral(".MB"));
}

// For each secondary index whose header can be read, lists the 0-based data fields that lead its
// records.
QVector<QVector<int>> secondaryIndexFieldsOf(const Header& h, const QString& dbPath) {
    QVector<QVector<int>> out;
    // Only file type 0 with key fields counts as keyed, the same test the writer uses.
    const bool keyed = h.fileType == 0 && h.keyFields > 0;
    for (const auto& pair : secondaryIndexFiles(dbPath)) {
        try {
            const Header x = parseHeader(readFileHeader(pair.first), pair.first);
            // The index record leads with the indexed fields, then the key (or the record's place).
            const int m = keyed ? x.numFields - 1 - h.keyFields : 1;
            QVector<int> fields;
            for (int i = 0; i < m && i < x.fieldNumbers.size(); ++i) {
                const int fn = x.fieldNumbers[i] - 1;
                // One field number out of range drops the whole list for that index, rather than
                // returning part of it.
                if (fn < 0 || fn >= h.fields.size()) {
                    fields.clear();
                    break;
                }
                fields.append(fn);
            }
            // Empty lists are not appended, so the result can have fewer entries than there are
            // index files.
            if (!fields.isEmpty()) out.append(fields);
        } catch (const Error&) {
            // A damaged index file is the checker's business; reading goes on without it.
        }
    }
    return out;
}

}  // namespace detail

// The read side keeps the .DB file as read, its blocks decrypted in place, and the data
// blocks' order worked out once: a scan then walks plain memory with no copy per block.
struct Table::Impl {
    QString path;
    Header h;
    // The whole .DB after padding; after load its blocks are plain.
    QByteArray file;
    int blockSize = 0, recSize = 0;
    quint32 key = 0;
    MbFile mb;
    int cp = 0;
    // A chain entry points at the record area, 6 bytes into a block inside file, so file must not
    // be resized once the chain is built.
    struct Block {
        const char* records;
        int count;
    };
    QVector<Block> chain;  // data blocks in logical order
    // Sum of the record counts over the chain.
    int records = 0;
    QVector<int> offsets;  // of each field in the record
    int shortTail = 0;     // bytes the last block lacked on disk
    QStringList remarks;   // what reading could not do as the files ask (Polish sentences)

    // Taken from the header, not from the file size; load refuses a file that holds fewer whole
    // blocks than this.
    int blockCount() const { return h.fileBlocks; }
    // Blocks are 1-based and follow the header. Example: headerSize 2048 and blockSize 2048 put
    // block 3 at 2048 + 2 * 2048 = 6144.
    const char* block(int b) const { return file.constData() + h.headerSize + qint64(b - 1) * blockSize; }
    // Bytes 0–1 hold the next block number and bytes 2–3 the previous one; 0 means none.
    int next(int b) const { return rd16(block(b)); }
    int prev(int b) const { return rd16(block(b) + 2); }
    // Bytes 4–5 hold the signed byte offset of the block's last record, and a negative value means
    // the block is empty. Example: recSize 30 and offset 60 give 60 / 30 + 1 = 3 records. An
    // offset that is not a multiple of recSize, or a count above capacity ((2048 - 6) / 30 = 68
    // for 2048-byte blocks), marks the block as corrupt.
    int count(int b) const {
        const qint16 add = qint16(rd16(block(b) + 4));
        if (add < 0) return 0;
        const int n = add / recSize + 1;
        if (add % recSize != 0 || n > (blockSize - 6) / recSize)
            corrupt(path, QStringLiteral("blok %1 ma nieprawidłową liczbę rekordów").arg(b));
        return n;
    }
    void load(const QString& dbPath, const QByteArray& password);
    QVector<int> chainOrder() const;
};

// The checks and messages of the writer's block file, on the read-only image.
void Table::Impl::load(const QString& dbPath, const QByteArray& password) {
    // The order matters: the file is read, its header parsed and a short last block padded before
    // the password is checked and before anything is decrypted.
    path = dbPath;
    file = readWholeFile(dbPath);
    h = parseHeader(file, dbPath);
    // Padding comes before the block count below, so a last block written only up to its last
    // record still counts as whole.
    shortTail = padShortLastBlock(file, h, dbPath);
    blockSize = h.blockSize;
    recSize = h.recordSize;
    key = h.encryption;
    // An encrypted table needs a non-empty password whose checksum equals the header's key;
    // otherwise nothing is decrypted and an error names the table and the file.
    if (key != 0 && (password.isEmpty() || passwordChecksum(password) != key))
        throw Error(QStringLiteral("Błędne hasło tabeli %1 (plik %2).")
                        .arg(QFileInfo(dbPath).completeBaseName(), fileLabel(dbPath)));
    const qint64 dataBytes = file.size() - h.headerSize;
    if (dataBytes < 0) corrupt(dbPath, QStringLiteral("plik jest krótszy niż nagłówek"));
    // Only whole blocks count. Example: 10240 data bytes with 2048-byte blocks give 5 blocks.
    const int n = int(dataBytes / blockSize);
    if (h.fileBlocks > n)
        corrupt(dbPath, QStringLiteral("plik jest obcięty (%1 z %2 bloków)").arg(n).arg(h.fileBlocks));
    if (key) {
        char* base = file.data() + h.headerSize;
        // Each block is decrypted in place, and decryptDbBlock is given that block's 1-based
        // number.
        for (int i = 0; i < h.fileBlocks; ++i) decryptDbBlock(base + qint64(i) * blockSize, blockSize, key, i + 1);
    }
    // Links are checked after decryption because they sit inside the encrypted block bytes. A link
    // above fileBlocks points past the file.
    for (int b = 1; b <= blockCount(); ++b)
        if (next(b) > blockCount() || prev(b) > blockCount())
            corrupt(dbPath, QStringLiteral("blok %1 wskazuje nieistniejący blok").arg(b));
}

// Follows the next links from the header's first block. The result is empty when the file has no
// blocks or the first block is 0.
QVector<int> Table::Impl::chainOrder() const {
    QVector<int> out;
    const int first = rd16(file.constData() + off::FirstBlock);
    if (blockCount() == 0 || first == 0) return out;
    if (first > blockCount()) corrupt(path, QStringLiteral("nieprawidłowy pierwszy blok"));
    // seen is indexed 1..blockCount. Reaching a block a second time means the links form a loop,
    // and the table is reported corrupt instead of being walked forever.
    std::vector<bool> seen(size_t(blockCount()) + 1, false);
    for (int b = first; b != 0; b = next(b)) {
        if (seen[size_t(b)]) corrupt(path, QStringLiteral("pętla w łańcuchu bloków (blok %1)").arg(b));
        seen[size_t(b)] = true;
        out.append(b);
    }
    return out;
}

namespace {

// Without its memo file a table is still read: the values kept in it are unavailable (null),
// every other field as stored, and the reader says so once.
void loadMemoFile(Table::Impl& t, const QString& dbPath) {
    // The path is worked out before loading so that the remark names the expected file even when
    // it is missing.
    const QString mbPath = memoFilePath(dbPath);
    QString why;
    try {
        loadMb(t.mb, dbPath, t.key);
        if (t.mb.present) return;
        why = QStringLiteral("brak pliku %1").arg(fileLabel(mbPath));
    } catch (const Error& e) {
        // After a read error the memo state is reset, so present is false and scans show blob
        // fields as unavailable.
        t.mb = MbFile{};
        why = QStringLiteral("nie można odczytać pliku %1 (%2)").arg(fileLabel(mbPath), e.message());
    }
    t.remarks << QStringLiteral(
                     "%1: %2. Pola memo i grafiki zapisane w tym pliku są pokazane jako puste, pozostałe pola tak, "
                     "jak je zapisano.")
                     .arg(fileLabel(dbPath), why);
}

}  // namespace

Table::Table(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Table::~Table() = default;

std::unique_ptr<Table> Table::open(const QString& dbPath, const OpenOptions& options) {
    // A commit cut short by a crash is finished or discarded before the files are read, so the
    // reader never sees half-replaced files.
    recoverDirectory(QFileInfo(dbPath).absolutePath());
    auto impl = std::make_unique<Impl>();
    impl->load(dbPath, options.password.toLatin1());
    // The chain order is computed and checked right after load, before anything else is built from
    // the header.
    const QVector<int> order = impl->chainOrder();
    // Only file types 0 and 2 are accepted as table data files.
    if (impl->h.fileType != 0 && impl->h.fileType != 2)
        corrupt(dbPath, QStringLiteral("to nie jest plik danych tabeli"));
    // The code page is settled before the field names are decoded, because the names are decoded
    // with it.
    impl->cp = effectiveCodePage(impl->h, options);
    decodeFieldNames(impl->h, impl->cp);
    if (const QString r = codePageRemark(impl->h, options, dbPath); !r.isEmpty()) impl->remarks << r;
    bool hasBlob = false;
    // The memo file is looked for only when some field is of a blob type.
    for (const Field& f : impl->h.fields) hasBlob |= isBlobType(f.type);
    if (hasBlob) loadMemoFile(*impl, dbPath);
    // Fields lie packed in the record, so each offset is the running sum of fieldBytes. Example:
    // widths 4, 10 and 8 give offsets 0, 4 and 14.
    int pos = 0;
    for (const Field& f : impl->h.fields) {
        impl->offsets.append(pos);
        pos += fieldBytes(f);
    }
    impl->chain.reserve(order.size());
    for (int b : order) {  // validates the record counts
        // count() checks each block's record count, so a bad block makes open fail instead of the
        // scan.
        const int n = impl->count(b);
        impl->chain.append({impl->block(b) + 6, n});
        impl->records += n;
    }
    return std::make_unique<Table>(std::move(impl));
}

const QVector<Field>& Table::fields() const { return d->h.fields; }
// Only type 0 files report their key fields; every other type reports 0.
int Table::keyFieldCount() const { return d->h.fileType == 0 ? d->h.keyFields : 0; }
int Table::codePage() const { return d->cp; }
int Table::fileVersion() const { return d->h.version; }
int Table::blockSize() const { return d->blockSize; }
bool Table::isEncrypted() const { return d->key != 0; }
QString Table::name() const { return QFileInfo(d->path).completeBaseName(); }
QString Table::path() const { return d->path; }
int Table::recordCount() const { return d->records; }
// The byte count that padShortLastBlock added when the table was opened.
int Table::shortLastBlockBytes() const { return d->shortTail; }
const QStringList& Table::remarks() const { return d->remarks; }

// Reads the index file headers again on every call; nothing is cached.
QVector<QVector<int>> Table::secondaryIndexFields() const { return secondaryIndexFieldsOf(d->h, d->path); }

// Records are numbered from 0 in chain order. When fn returns false the walk stops.
void Table::scan(const std::function<bool(int, const QVector<QVariant>&)>& fn) const {
    const auto& fields = d->h.fields;
    const int nf = int(fields.size());
    // Without a memo file, blob fields are decoded with a null memo pointer.
    const MbFile* mb = d->mb.present ? &d->mb : nullptr;
    // The code page's byte table is looked up once per scan, not once per value.
    const char16_t* cpTable = codepage::byteTable(d->cp);
    const int* offsets = d->offsets.constData();
    // One row of values refilled in place: no allocation per record unless fn keeps a copy.
    QVector<QVariant> values(nf);
    int recno = 0;
    for (const Impl::Block& b : d->chain) {
        const char* r = b.records;
        for (int i = 0; i < b.count; ++i, r += d->recSize) {
            QVariant* v = values.data();
            for (int f = 0; f < nf; ++f) decodeValueInto(v[f], fields[f], r + offsets[f], d->cp, cpTable, mb, d->path);
            // fn gets the same vector each time, overwritten for the next record, so it must copy
            // anything it keeps.
            if (!fn(recno++, values)) return;
        }
    }
}

// Decodes one field on every call, with no cache. An index outside the field range gives an
// invalid QVariant.
QVariant Table::Record::value(int field) const {
    const Impl& d = *m_table->d;
    if (field < 0 || field >= d.offsets.size()) return QVariant();
    return decodeValue(d.h.fields[field], m_bytes + d.offsets[field], d.cp, d.mb.present ? &d.mb : nullptr, d.path);
}

// A single Record is reused and moved from record to record. Its bytes point into the table's
// image, so a Record kept after fn returns no longer shows the record it was given.
void Table::scanRecords(const std::function<bool(const Record&)>& fn) const {
    Record r;
    r.m_table = this;
    for (const Impl::Block& b : d->chain) {
        for (int i = 0; i < b.count; ++i) {
            r.m_bytes = b.records + i * d->recSize;
            if (!fn(r)) return;
            // The record number is raised only after fn accepts the record.
            ++r.m_recno;
        }
    }
}

// Each row is copied out, because scan refills the same vector for every record.
QVector<QVector<QVariant>> Table::readAll() const {
    QVector<QVector<QVariant>> rows;
    rows.reserve(d->records);
    scan([&](int, const QVector<QVariant>& v) {
        rows.append(v);
        return true;
    });
    return rows;
}

// ---------------------------------------------------------------- Database

Database::Database(const QString& dirPath, const OpenOptions& options)
    : m_dir(QDir(dirPath).absolutePath()), m_options(options) {
    // The path is made absolute first, and a path that is not a directory is refused at
    // construction.
    if (!QFileInfo(m_dir).isDir())
        throw Error(QStringLiteral("Katalog %1 nie istnieje.").arg(QDir::toNativeSeparators(m_dir)));
}

// Base names of the files with a db suffix, matched without regard to case and sorted by name
// ignoring case.
QStringList Database::tableNames() const {
    QStringList out;
    for (const QString& n : QDir(m_dir).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        QFileInfo fi(n);
        if (fi.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0) out.append(fi.completeBaseName());
    }
    return out;
}

// Adds ".DB" unless the name already ends in it. It then looks for the stored spelling or a
// case-insensitive match. Example: "osoby" becomes osoby.DB and resolves to OSOBY.DB; a table that
// cannot be found throws.
QString Database::resolve(const QString& table) const {
    QString want = table;
    if (!want.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) want += QStringLiteral(".DB");
    const QDir dir(m_dir);
    // The name as stored, not as asked: messages and copies name the real file.
    const QString stored = platform::storedFileName(dir.filePath(want));
    if (!stored.isEmpty()) return dir.filePath(stored);
    for (const QString& n : dir.entryList(QDir::Files))
        if (n.compare(want, Qt::CaseInsensitive) == 0) return dir.filePath(n);
    throw Error(QStringLiteral("Tabela %1 nie istnieje w katalogu %2.").arg(table, QDir::toNativeSeparators(m_dir)));
}

// The same lookup as resolve, with the failure turned into false.
bool Database::hasTable(const QString& table) const {
    try {
        resolve(table);
        return true;
    } catch (const Error&) {
        return false;
    }
}

std::unique_ptr<Table> Database::openTable(const QString& table) const {
    return Table::open(resolve(table), m_options);
}

// The transaction starts with this directory and these options. No lock is taken and no file is
// read until its first table is used.
std::unique_ptr<Transaction> Database::begin() const { return std::make_unique<Transaction>(m_dir, m_options); }

}  // namespace wertal::paradox
