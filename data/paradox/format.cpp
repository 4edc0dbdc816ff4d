/*
 * Turns the raw bytes of Paradox table files into checked headers and typed values, and back
 * again. parseHeader validates the fixed header, reads the field descriptors and names, and
 * decodes the names in the declared code page. decodeValue and decodeValueInto read one field's
 * bytes from a record, and MbFile::read fetches memo and blob contents when they live in the memo
 * file. encodeValue, encodeBcd and blobBytes go the other way, into a record buffer the caller has
 * zeroed. An all-zero field reads back as null for every type, and malformed input raises Error
 * through corrupt or badValue rather than returning partial results.
 */
#include "data/paradox/format.h"

#include "data/codepage.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <cstring>

namespace wertal::paradox::detail {

// Keeps only the file name, without its directory, so error messages stay short.
QString fileLabel(const QString& path) { return QFileInfo(path).fileName(); }

// Never returns: throws Error naming only the file (via fileLabel) and the inconsistency found;
// every header and memo validation failure here ends in this call.
void corrupt(const QString& path, const QString& what) {
    throw Error(QStringLiteral("Plik %1 jest uszkodzony: %2").arg(fileLabel(path), what));
}

// File types 1, 4 and 7 are index files: their records carry 6 extra bytes and their headers stop
// after the field descriptors.
bool isIndexFileType(int t) { return t == 1 || t == 4 || t == 7; }

// Only version 5+ non-index files have the extended part that holds the second encryption word and
// the code page; other files keep their field descriptors right at 0x58.
bool Header::hasDataHeader() const { return version >= 5 && !isIndexFileType(fileType); }

// Bcd always takes 17 bytes (a sign/scale byte and 32 nibbles); its size holds the number of
// decimal digits, not the width.
int fieldBytes(const Field& f) { return f.type == FieldType::Bcd ? 17 : f.size; }

bool isBlobType(FieldType t) {
    return t == FieldType::Memo || t == FieldType::Blob || t == FieldType::FmtMemo || t == FieldType::Ole ||
           t == FieldType::Graphic;
}

namespace {

// Accepts only the widths that the decoders and encoders assume; e.g. a Short declared with 4
// bytes is rejected, because signedInt and the XOR in encodeValue use the width as given.
bool validField(const Field& f) {
    switch (f.type) {
        case FieldType::Alpha:
        case FieldType::Bytes:
            return f.size >= 1;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoInc:
            return f.size == 4;
        case FieldType::Short:
            return f.size == 2;
        case FieldType::Money:
        case FieldType::Number:
        case FieldType::Timestamp:
            return f.size == 8;
        case FieldType::Logical:
            return f.size == 1;
        case FieldType::Bcd:
            return f.size <= 32;
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::FmtMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return f.size >= 10;
    }
    // Reached for a type byte outside the enum, which parseHeader casts in unchecked.
    return false;
}

}  // namespace

Header parseHeader(const QByteArray& bytes, const QString& path) {
    const char* p = bytes.constData();
    const int n = int(bytes.size());
    // 0x58 bytes cover every fixed offset read below, so those reads stay in bounds before
    // headerSize itself is checked.
    if (n < 0x58) corrupt(path, QStringLiteral("nagłówek jest za krótki"));
    Header h;
    h.recordSize = rd16(p + off::RecordSize);
    h.headerSize = rd16(p + off::HeaderSize);
    h.fileType = quint8(p[off::FileType]);
    const int code = quint8(p[off::BlockCode]);
    h.numRecords = qint32(rd32(p + off::NumRecords));
    h.usedBlocks = rd16(p + off::UsedBlocks);
    h.fileBlocks = rd16(p + off::FileBlocks);
    h.firstBlock = rd16(p + off::FirstBlock);
    h.lastBlock = rd16(p + off::LastBlock);
    h.indexFieldNumber = quint8(p[off::IndexField]);
    h.pxRoot = rd16(p + off::PxRoot);
    h.pxLevels = quint8(p[off::PxLevels]);
    h.numFields = qint16(rd16(p + off::NumFields));
    h.keyFields = qint16(rd16(p + off::KeyFields));
    h.version = quint8(p[off::Version]);
    h.autoInc = qint32(rd32(p + off::AutoInc));
    h.firstFree = rd16(p + off::FirstFree);
    if (h.fileType > 8) corrupt(path, QStringLiteral("nieznany typ pliku %1").arg(h.fileType));
    if (code < 1 || code > 32) corrupt(path, QStringLiteral("nieprawidłowy rozmiar bloku"));
    // The block code counts kilobytes: code 2 gives 2048-byte blocks. The record check below
    // leaves 6 bytes of each block outside any record.
    h.blockSize = code * 1024;
    if (h.version < 3 || h.version > 12) corrupt(path, QStringLiteral("nieznana wersja pliku %1").arg(h.version));
    // headerSize may not exceed the bytes supplied, so every later read bounded by hs stays inside
    // bytes.
    if (h.headerSize < 0x58 || h.headerSize > n) corrupt(path, QStringLiteral("nieprawidłowy rozmiar nagłówka"));
    if (h.numFields < 1 || h.numFields > 255) corrupt(path, QStringLiteral("nieprawidłowa liczba pól"));
    if (h.keyFields < 0 || h.keyFields > h.numFields) corrupt(path, QStringLiteral("nieprawidłowa liczba pól klucza"));
    if (h.recordSize < 1 || h.recordSize > h.blockSize - 6)
        corrupt(path, QStringLiteral("nieprawidłowy rozmiar rekordu"));

    if (h.hasDataHeader()) {
        if (h.headerSize < 0x78) corrupt(path, QStringLiteral("nagłówek jest za krótki"));
        // The encryption word sits at a different offset depending on whether the extended part is
        // present.
        h.encryption = rd32(p + off::Encryption2);
        h.codePage = rd16(p + off::CodePage);
    } else {
        h.encryption = rd32(p + off::Encryption1);
    }
    const int hs = h.headerSize;
    int pos = h.hasDataHeader() ? 0x78 : 0x58;
    // Each field descriptor is two bytes: the type, then the size.
    if (pos + 2 * h.numFields > hs) corrupt(path, QStringLiteral("opis pól wychodzi poza nagłówek"));
    int sum = 0;
    for (int i = 0; i < h.numFields; ++i) {
        Field f;
        f.type = FieldType(quint8(p[pos + 2 * i]));
        f.size = quint8(p[pos + 2 * i + 1]);
        if (!validField(f)) corrupt(path, QStringLiteral("nieprawidłowy typ lub rozmiar pola %1").arg(i + 1));
        sum += fieldBytes(f);
        h.fields.append(f);
    }
    pos += 2 * h.numFields;
    const bool index = isIndexFileType(h.fileType);
    if (sum + (index ? 6 : 0) != h.recordSize) corrupt(path, QStringLiteral("rozmiar rekordu nie zgadza się z polami"));
    if (index) return h;

    // Names follow the run-time pointers and the table name.
    pos += 4 + 4 * h.numFields;
    // The table name slot is 261 bytes from version 12 on and 79 before; the names then follow as
    // NUL-terminated strings.
    pos += h.version >= 12 ? 261 : 79;
    for (int i = 0; i < h.numFields; ++i) {
        int end = pos;
        while (end < hs && p[end] != 0) ++end;
        // A name without its terminator inside the header is an error; it is not truncated.
        if (end >= hs) corrupt(path, QStringLiteral("nazwy pól wychodzą poza nagłówek"));
        h.nameBytes.append(QByteArray(p + pos, end - pos));
        pos = end + 1;
    }
    // Any nonzero count skips a single 256-byte area, whatever the count.
    if (quint8(p[0x3D]) > 0) pos += 256;  // auxiliary passwords
    // The field-number array and the sort order name are optional: a header too short for them
    // leaves both empty, and declaredCodePage then relies on codePage alone.
    if (pos + 2 * h.numFields <= hs) {
        for (int i = 0; i < h.numFields; ++i) h.fieldNumbers.append(qint16(rd16(p + pos + 2 * i)));
        pos += 2 * h.numFields;
        int end = pos;
        while (end < hs && p[end] != 0) ++end;
        h.sortOrderName = QString::fromLatin1(p + pos, end - pos);
    }
    // Names are in the table's code page like its text; the language driver comes after them.
    const int cp = declaredCodePage(h);
    // An unknown or unsupported declared code page falls back to 1252 here; decodeFieldNames can
    // decode the names again once the effective page is settled.
    decodeFieldNames(h, codepage::isSupported(cp) ? cp : 1252);
    return h;
}

int languageDriverCodePage(const QString& driver) {
    // The desktop engine's drivers whose code page is certain; any other leaves the table's
    // code page unknown, which the reader says rather than guesses.
    static const QHash<QString, int> drivers = {
        {QStringLiteral("ascii"), 437},     {QStringLiteral("intl"), 437},      {QStringLiteral("swedfin"), 437},
        {QStringLiteral("spanish"), 437},   {QStringLiteral("intl850"), 850},   {QStringLiteral("czech"), 852},
        {QStringLiteral("hun852dc"), 852},  {QStringLiteral("slovene"), 852},   {QStringLiteral("nordan"), 865},
        {QStringLiteral("nordan40"), 865},  {QStringLiteral("cyrr"), 866},      {QStringLiteral("ansii850"), 1252},
        {QStringLiteral("ansiswfn"), 1252}, {QStringLiteral("ansispan"), 1252}, {QStringLiteral("ansinor4"), 1252},
        {QStringLiteral("dbwinus0"), 1252}, {QStringLiteral("dbwinwe0"), 1252}, {QStringLiteral("dbwines0"), 1252},
        {QStringLiteral("ancyrr"), 1251},   {QStringLiteral("blrom800"), 1051},
    };
    // The lookup ignores surrounding spaces and case; e.g. " INTL850 " gives 850, and an unlisted
    // name gives 0.
    return drivers.value(driver.trimmed().toLower(), 0);
}

int declaredCodePage(const Header& h) {
    // A nonzero header code page wins over the language driver.
    if (h.codePage != 0) return h.codePage;
    return languageDriverCodePage(h.sortOrderName);
}

void decodeFieldNames(Header& h, int cp) {
    // Stops at the shorter list, so index-file headers, which have no nameBytes, keep their field
    // names empty.
    for (int i = 0; i < h.nameBytes.size() && i < h.fields.size(); ++i)
        h.fields[i].name = codepage::decode(h.nameBytes[i], cp);
}

// ---------------------------------------------------------------- memo file

QByteArray MbFile::read(quint32 offset, quint32 length, const QString& dbPath) const {
    // A memo pointer with no memo file is an error here; decodeValue checks present first and
    // returns null instead.
    if (!present) corrupt(dbPath, QStringLiteral("brak pliku .MB z treścią pól memo"));
    // The offset packs a 256-aligned block position in its upper 24 bits and an entry index in the
    // low byte; e.g. 0x3005 is block start 0x3000, entry 5.
    const quint32 start = offset & 0xFFFFFF00u;
    const int index = int(offset & 0xFF);
    // Objects must lie within the bytes actually stored on disk, not in the zero padding that
    // rounds the image up to whole blocks.
    const qint64 n = qMin<qint64>(bytes.size(), storedSize > 0 ? storedSize : bytes.size());
    const char* p = bytes.constData();
    if (qint64(start) + 12 > n) corrupt(path, QStringLiteral("odwołanie poza koniec pliku"));
    const int type = quint8(p[start]);
    // Index 0xFF marks an object with a block run of its own: a type byte, a 2-byte count of 4 KB
    // units and a 4-byte length, with the data from byte 9.
    if (index == 0xFF) {
        if (type != 2) corrupt(path, QStringLiteral("oczekiwano bloku pojedynczego (typ 2)"));
        const quint32 len = rd32(p + start + 3);
        if (len != length) corrupt(path, QStringLiteral("długość obiektu nie zgadza się z rekordem"));
        const qint64 chunks = rd16(p + start + 1);
        // Both the stored bytes and the block run must hold the 9-byte header plus the data; e.g.
        // length 5000 needs at least 2 units.
        if (qint64(start) + 9 + len > n || 9 + qint64(len) > chunks * 4096)
            corrupt(path, QStringLiteral("obiekt wychodzi poza blok"));
        return QByteArray(p + start + 9, int(len));
    }
    // Otherwise the block is shared: a 12-byte header followed by 64 five-byte entries, each
    // locating one small object.
    if (type != 3) corrupt(path, QStringLiteral("oczekiwano bloku współdzielonego (typ 3)"));
    if (index > 63) corrupt(path, QStringLiteral("nieprawidłowy numer wpisu bloku"));
    if (qint64(start) + 12 + 5 * 64 > bytes.size()) corrupt(path, QStringLiteral("blok wychodzi poza koniec pliku"));
    const char* e = p + start + 12 + 5 * index;
    // Entry byte 0 is the data offset in 16-byte units, byte 1 the number of 16-byte chunks, and
    // byte 4 how many bytes of the last chunk are used.
    const quint32 dataOff = quint32(quint8(e[0])) * 16;
    const quint32 chunks = quint8(e[1]);
    const quint32 rest = quint8(e[4]);
    // A zero in any of these marks a freed entry.
    if (dataOff == 0 || chunks == 0 || rest == 0 || rest > 16)
        corrupt(path, QStringLiteral("wpis bloku wskazuje usunięty obiekt"));
    // E.g. chunks 3 and rest 5 give (3-1)*16+5 = 37 bytes.
    const quint32 len = (chunks - 1) * 16 + rest;
    if (len != length) corrupt(path, QStringLiteral("długość obiektu nie zgadza się z rekordem"));
    // The object must stay inside its shared 4 KB block and inside the stored bytes.
    if (dataOff + len > 4096 || qint64(start) + dataOff + len > n)
        corrupt(path, QStringLiteral("obiekt wychodzi poza blok"));
    return QByteArray(p + start + dataOff, int(len));
}

// ---------------------------------------------------------------- values

namespace {

// An all-zero field is how every fixed-width type stores null.
bool allZero(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// Reads n bytes most significant first, unlike rd16/rd32, which read little-endian header fields.
quint64 beBits(const char* p, int n) {
    quint64 v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | quint8(p[i]);
    return v;
}

void putBe(char* p, int n, quint64 v) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = char(v & 0xFF);
        v >>= 8;
    }
}

// Integers are big-endian with the sign bit inverted; e.g. Short bytes 0x80 0x05 give 0x0005 = 5,
// and 0x7F 0xFF give 0xFFFF, sign-extended to -1.
qint64 signedInt(const char* p, int n) {
    quint64 v = beBits(p, n) ^ (quint64(1) << (8 * n - 1));
    // sign-extend
    const int shift = 64 - 8 * n;
    // Shifting left and then arithmetically right copies bit 8n-1 into all upper bits.
    return qint64(v << shift) >> shift;
}

// Stored doubles have the sign bit set for non-negative values and all bits inverted for negative
// ones; e.g. stored 0xBFF0000000000000 has the top bit set and clears to 0x3FF0000000000000 = 1.0.
double decodeDouble(const char* p) {
    quint64 v = beBits(p, 8);
    if (v & 0x8000000000000000ull)
        v &= 0x7FFFFFFFFFFFFFFFull;
    else
        v = ~v;
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

void encodeDouble(char* p, double d) {
    // -0.0 compares equal to 0, so this assignment makes it +0.0; otherwise it would be stored as
    // 0x7FFF...FF.
    if (d == 0) d = 0;  // no negative zero
    quint64 v;
    std::memcpy(&v, &d, 8);
    // The inverse of decodeDouble: 1.0 (0x3FF0...) becomes 0xBFF0..., and zero becomes 0x80
    // followed by seven zero bytes, which is not read back as null.
    if (v & 0x8000000000000000ull)
        v = ~v;
    else
        v |= 0x8000000000000000ull;
    putBe(p, 8, v);
}

qint64 dayOffset() {
    // Computed once: the difference between Qt's Julian day numbers and the file's day count,
    // shared by dateToDays and daysToDate.
    static const qint64 o = QDate(1996, 5, 4).toJulianDay() - 728783;
    return o;
}

// Bit 0x80 of byte 0 marks a positive number. Bytes 1..16 hold 32 digits, high nibble first, each
// stored as 15 - digit for negatives, and the last decimals digits come after the point.
QString bcdText(const char* p, int decimals) {
    const quint8 b0 = quint8(p[0]);
    const bool positive = b0 & 0x80;
    QString intPart, frac;
    bool stop = false;
    for (int i = 0; i < 32 && !stop; ++i) {
        int nib = (quint8(p[1 + i / 2]) >> ((i % 2) ? 0 : 4)) & 0xF;
        if (!positive) nib = 0xF - nib;
        if (nib > 9) {
            stop = true;  // the engine leaves non-digits past the significant digits
            break;
        }
        // With decimals 2 and the 32 digits 0…012345, leading zeros are dropped and the text is
        // 123.45.
        if (i < 32 - decimals) {
            if (!intPart.isEmpty() || nib != 0) intPart += QChar('0' + nib);
        } else {
            frac += QChar('0' + nib);
        }
    }
    if (intPart.isEmpty()) intPart = QStringLiteral("0");
    QString s = intPart;
    if (!frac.isEmpty()) s += QLatin1Char('.') + frac;
    bool nonzero = false;
    for (QChar c : s)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) nonzero = true;
    // A value whose digits are all zero gets no minus sign, so a negative zero prints as 0.
    if (!positive && nonzero) s.prepend(QLatin1Char('-'));
    return s;
}

}  // namespace

// Both directions use the same base, so dateToDays(daysToDate(n)) == n for any n that gives a
// valid QDate.
qint64 dateToDays(const QDate& d) { return d.toJulianDay() - dayOffset(); }
QDate daysToDate(qint64 days) { return QDate::fromJulianDay(days + dayOffset()); }

// Returns an invalid QVariant for null: fixed-width fields are null when all zero, text when its
// first byte is NUL, blobs when their length is 0.
QVariant decodeValue(const Field& f, const char* p, int cp, const MbFile* mb, const QString& dbPath) {
    const int n = fieldBytes(f);
    switch (f.type) {
        case FieldType::Alpha: {
            int len = 0;
            while (len < n && p[len]) ++len;
            if (len == 0) return QVariant();
            return codepage::decode(p, len, cp);
        }
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc:
            // The width comes from the field (2 or 4), as checked by validField.
            if (allZero(p, n)) return QVariant();
            return int(signedInt(p, n));
        case FieldType::Money:
        case FieldType::Number:
            if (allZero(p, 8)) return QVariant();
            return decodeDouble(p);
        case FieldType::Date: {
            if (allZero(p, 4)) return QVariant();
            QDate d = daysToDate(signedInt(p, 4));
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case FieldType::Time: {
            if (allZero(p, 4)) return QVariant();
            qint64 ms = signedInt(p, 4);
            // Times are milliseconds since midnight; values outside one day are treated as null
            // rather than wrapped.
            if (ms < 0 || ms >= 86400000) return QVariant();
            return QTime::fromMSecsSinceStartOfDay(int(ms));
        }
        case FieldType::Timestamp: {
            if (allZero(p, 8)) return QVariant();
            double v = decodeDouble(p);
            // Timestamps are a double count of milliseconds from the day base; the 1e15 cap keeps
            // llround within qint64.
            if (!std::isfinite(v) || v < 0 || v > 1e15) return QVariant();
            qint64 total = qint64(std::llround(v));
            // E.g. a total of d*86400000 + 3600000 splits into day d and 01:00.
            QDate d = daysToDate(total / 86400000);
            if (!d.isValid()) return QVariant();
            return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(total % 86400000)));
        }
        case FieldType::Logical:
            if (p[0] == 0) return QVariant();
            // Only the low 7 bits decide: 0x80 reads as false, 0x81 as true.
            return bool(quint8(p[0]) & 0x7F);
        case FieldType::Bcd:
            if (allZero(p, 17)) return QVariant();
            // The field size is the decimal count, capped at 32.
            return bcdText(p, qMin(f.size, 32));
        case FieldType::Bytes:
            if (allZero(p, n)) return QVariant();
            return QByteArray(p, n);
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::FmtMemo:
        case FieldType::Ole:
        case FieldType::Graphic: {
            // The last 10 bytes of a blob field are its leader: a 4-byte offset, a 4-byte length
            // and 2 more bytes. The n-10 bytes before it can hold the value inline.
            const int leader = n - 10;
            const quint32 offset = rd32(p + leader);
            const quint32 length = rd32(p + leader + 4);
            if (length == 0) return QVariant();
            QByteArray data;
            // Offset 0 means the value is stored inline in the record, so it must fit in the n-10
            // leading bytes; e.g. a 20-byte memo field holds at most 10 bytes.
            if (offset == 0) {
                if (length > quint32(leader))
                    corrupt(dbPath, QStringLiteral("długość memo przekracza pole w rekordzie"));
                data = QByteArray(p, int(length));
            } else {
                // The memo file is missing or unreadable: the value is unavailable, the reader
                // says so once for the table.
                if (!mb || !mb->present) return QVariant();
                data = mb->read(offset, length, dbPath);
            }
            // Memo text is decoded in the table's code page; the other blob types come back as raw
            // bytes.
            if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) return codepage::decode(data, cp);
            // Graphics in the .MB carry an 8-byte prefix (a marker and the image length).
            if (f.type == FieldType::Graphic && offset != 0 && data.size() >= 8 &&
                rd32(data.constData() + 4) == quint32(data.size() - 8))
                return data.mid(8);
            return data;
        }
    }
    // Reached only for a type byte outside the enum.
    return QVariant();
}

// Fast path for the common fixed types, reusing out's storage; Time, Timestamp, Bcd, Bytes and
// blobs are handed to decodeValue.
void decodeValueInto(QVariant& out, const Field& f, const char* p, int cp, const char16_t* cpTable, const MbFile* mb,
                     const QString& dbPath) {
    // Leaves an already-null out untouched instead of assigning a new QVariant.
    const auto setNull = [&] {
        if (out.isValid()) out = QVariant();
    };
    switch (f.type) {
        case FieldType::Alpha: {
            int len = 0;
            while (len < f.size && p[len]) ++len;
            if (len == 0) return setNull();
            // Only a QString already in out is reused; any other held type is replaced once, after
            // which repeated calls on the same column decode into the same string.
            if (out.metaType() != QMetaType::fromType<QString>()) out = QVariant(QString());
            // cpTable must be the byte table for cp; cp itself is not used on this path.
            codepage::decodeInto(p, len, cpTable, *static_cast<QString*>(out.data()));
            return;
        }
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc: {
            const int n = f.size;
            if (allZero(p, n)) return setNull();
            return out.setValue(int(signedInt(p, n)));
        }
        case FieldType::Money:
        case FieldType::Number:
            if (allZero(p, 8)) return setNull();
            return out.setValue(decodeDouble(p));
        case FieldType::Date: {
            if (allZero(p, 4)) return setNull();
            const QDate d = daysToDate(signedInt(p, 4));
            if (!d.isValid()) return setNull();
            return out.setValue(d);
        }
        case FieldType::Logical:
            if (p[0] == 0) return setNull();
            return out.setValue(bool(quint8(p[0]) & 0x7F));
        default:
            out = decodeValue(f, p, cp, mb, dbPath);
    }
}

namespace {

// Never returns; the message names the field and the table.
[[noreturn]] void badValue(const QString& table, const Field& f, const QString& why) {
    throw Error(QStringLiteral("Wartość pola %1 tabeli %2: %3").arg(f.name, table, why));
}

// codepage::encode yields nothing when a character has no byte in cp, which becomes an Error
// naming the code page.
QByteArray encodeText(const Field& f, const QString& s, int cp, const QString& table) {
    auto bytes = codepage::encode(s, cp);
    if (!bytes) badValue(table, f, QStringLiteral("tekst zawiera znak spoza strony kodowej %1").arg(cp));
    return *bytes;
}

void encodeBcd(const Field& f, const QVariant& v, char* p, const QString& table) {
    QString s = v.typeId() == QMetaType::QString ? v.toString().trimmed()
                                                 : QString::number(v.toDouble(), 'f', qMin(f.size, 32));
    bool neg = s.startsWith(QLatin1Char('-'));
    if (neg || s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
    // Splits at the first point: "12.5" gives ip 12 and fp 5, and a value with no point gives an
    // empty fp.
    QString ip = s.section(QLatin1Char('.'), 0, 0), fp = s.section(QLatin1Char('.'), 1);
    for (QChar c : ip + fp)
        if (!c.isDigit()) badValue(table, f, QStringLiteral("niepoprawna liczba \"%1\"").arg(v.toString()));
    const int dec = qMin(f.size, 32);
    while (ip.startsWith(QLatin1Char('0'))) ip.remove(0, 1);
    // Extra fraction digits are accepted only when they are zeros: 1.250 fits two decimals, while
    // 1.255 is rejected rather than rounded.
    if (fp.size() > dec) {
        for (int i = dec; i < fp.size(); ++i)
            if (fp[i] != QLatin1Char('0')) badValue(table, f, QStringLiteral("za dużo cyfr po przecinku"));
        fp.truncate(dec);
    }
    while (fp.size() < dec) fp += QLatin1Char('0');
    if (ip.size() + dec > 32) badValue(table, f, QStringLiteral("liczba nie mieści się w polu"));
    // E.g. "-1.5" with 2 decimals gives 29 zeros followed by 150, and the negative sign then
    // complements every nibble.
    QString digits = QString(32 - dec - ip.size(), QLatin1Char('0')) + ip + fp;
    bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // Zero is always written positive, matching bcdText, which never prints -0.
    if (zero) neg = false;
    // Byte 0 is 0x80 for a positive number plus the decimal count in the low bits; e.g. 0x82 is
    // positive with 2 decimals.
    p[0] = char((neg ? 0x00 : 0x80) | dec);
    for (int i = 0; i < 32; ++i) {
        int nib = digits[i].unicode() - '0';
        if (neg) nib = 0xF - nib;
        p[1 + i / 2] = char(quint8(p[1 + i / 2]) | (nib << ((i % 2) ? 0 : 4)));
    }
}

}  // namespace

// Memo and formatted memo text is encoded in the table's code page unless it already arrives as
// bytes; the other blob types are taken as raw bytes.
QByteArray blobBytes(const Field& f, const QVariant& v, int cp, const QString& table) {
    if (f.type == FieldType::Memo || f.type == FieldType::FmtMemo) {
        if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
        return encodeText(f, v.toString(), cp, table);
    }
    return v.toByteArray();
}

// A null or invalid v writes nothing, leaving the zeroed bytes that every decoder reads as null.
void encodeValue(const Field& f, const QVariant& v, char* p, int cp, const QString& table) {
    const int n = fieldBytes(f);
    if (!v.isValid() || v.isNull()) return;
    bool ok = true;
    switch (f.type) {
        case FieldType::Alpha: {
            QByteArray b = encodeText(f, v.toString(), cp, table);
            if (b.size() > n)
                badValue(table, f,
                         QStringLiteral("tekst \"%1\" jest dłuższy niż pole (%2 znaków)").arg(v.toString()).arg(n));
            // Shorter text leaves the caller's zeros after it, and those end the string on
            // reading; text of exactly n bytes is stored without a terminator.
            std::memcpy(p, b.constData(), size_t(b.size()));
            return;
        }
        case FieldType::Short:
        case FieldType::Long:
        case FieldType::AutoInc: {
            qlonglong x = v.toLongLong(&ok);
            if (!ok) badValue(table, f, QStringLiteral("oczekiwano liczby całkowitej"));
            // The range is symmetric: -32768 in a Short would XOR to 0x0000, the all-zero null
            // pattern, so it is rejected along with out-of-range values.
            const qlonglong lim = n == 2 ? 32767 : 2147483647;
            if (x > lim || x < -lim) badValue(table, f, QStringLiteral("liczba poza zakresem pola"));
            // The same top-bit flip as signedInt; e.g. 5 in a Short is written as 0x80 0x05.
            putBe(p, n, quint64(x) ^ (quint64(1) << (8 * n - 1)));
            return;
        }
        case FieldType::Money:
        case FieldType::Number: {
            double d = v.toDouble(&ok);
            if (!ok || !std::isfinite(d)) badValue(table, f, QStringLiteral("oczekiwano liczby"));
            encodeDouble(p, d);
            return;
        }
        case FieldType::Date: {
            QDate d = v.toDate();
            if (!d.isValid()) badValue(table, f, QStringLiteral("oczekiwano daty"));
            // The day number is stored with its sign bit flipped, as signedInt reads it back.
            putBe(p, 4, quint64(dateToDays(d)) ^ 0x80000000u);
            return;
        }
        case FieldType::Time: {
            QTime t = v.toTime();
            if (!t.isValid()) badValue(table, f, QStringLiteral("oczekiwano czasu"));
            // Milliseconds since midnight, stored like a Long; midnight itself becomes 0x80000000,
            // not the null pattern.
            putBe(p, 4, quint64(t.msecsSinceStartOfDay()) ^ 0x80000000u);
            return;
        }
        case FieldType::Timestamp: {
            QDateTime dt = v.toDateTime();
            if (!dt.isValid()) badValue(table, f, QStringLiteral("oczekiwano daty i czasu"));
            // Milliseconds from the day base, the inverse of the Timestamp split in decodeValue.
            double ms = double(dateToDays(dt.date())) * 86400000.0 + dt.time().msecsSinceStartOfDay();
            encodeDouble(p, ms);
            return;
        }
        case FieldType::Logical:
            // Always nonzero, so a stored false is not taken for null.
            p[0] = char(v.toBool() ? 0x81 : 0x80);
            return;
        case FieldType::Bcd:
            encodeBcd(f, v, p, table);
            return;
        case FieldType::Bytes: {
            QByteArray b = v.toByteArray();
            // A value shorter than the field is padded by the caller's zeros, and a value of all
            // zeros reads back as null.
            if (b.size() > n) badValue(table, f, QStringLiteral("za dużo bajtów dla pola"));
            std::memcpy(p, b.constData(), size_t(b.size()));
            return;
        }
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::FmtMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return;  // the writer fills the leader and the pointer
    }
}

QString typeLetterImpl(FieldType t);

}  // namespace wertal::paradox::detail

namespace wertal::paradox {
// One-character type codes; "?" for a value outside the enum.
QString typeLetter(FieldType t) {
    switch (t) {
        case FieldType::Alpha:
            return QStringLiteral("A");
        case FieldType::Date:
            return QStringLiteral("D");
        case FieldType::Short:
            return QStringLiteral("S");
        case FieldType::Long:
            return QStringLiteral("I");
        case FieldType::Money:
            return QStringLiteral("$");
        case FieldType::Number:
            return QStringLiteral("N");
        case FieldType::Logical:
            return QStringLiteral("L");
        case FieldType::Memo:
            return QStringLiteral("M");
        case FieldType::Blob:
            return QStringLiteral("B");
        case FieldType::FmtMemo:
            return QStringLiteral("F");
        case FieldType::Ole:
            return QStringLiteral("O");
        case FieldType::Graphic:
            return QStringLiteral("G");
        case FieldType::Time:
            return QStringLiteral("T");
        case FieldType::Timestamp:
            return QStringLiteral("@");
        case FieldType::AutoInc:
            return QStringLiteral("+");
        case FieldType::Bcd:
            return QStringLiteral("#");
        case FieldType::Bytes:
            return QStringLiteral("Y");
    }
    return QStringLiteral("?");
}
}  // namespace wertal::paradox
