#pragma once
// Internal: the byte layout of Paradox files (headers, blocks, field values, encryption).
#include "data/paradox/paradox.h"

#include <QByteArray>

namespace wertal::paradox::detail {

inline quint16 rd16(const char* p) { return quint16(quint8(p[0]) | (quint8(p[1]) << 8)); }
inline quint32 rd32(const char* p) {
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
inline void wr16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
inline void wr32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

QString fileLabel(const QString& path);  // "D2.DB" for error messages
[[noreturn]] void corrupt(const QString& path, const QString& what);

// Header offsets shared by data and index files.
namespace off {
constexpr int RecordSize = 0x00, HeaderSize = 0x02, FileType = 0x04, BlockCode = 0x05, NumRecords = 0x06,
              UsedBlocks = 0x0A, FileBlocks = 0x0C, FirstBlock = 0x0E, LastBlock = 0x10, IndexField = 0x15,
              PxRoot = 0x1E, PxLevels = 0x20, NumFields = 0x21, KeyFields = 0x23, Encryption1 = 0x25, SortOrder = 0x29,
              ChangeCount1 = 0x2D, Version = 0x39, MaxBlocks = 0x3A, AutoInc = 0x49, FirstFree = 0x4D,
              Encryption2 = 0x5C, CodePage = 0x6A;
}

struct Header {
    int recordSize = 0, headerSize = 0, fileType = 0, blockSize = 0;
    qint32 numRecords = 0;
    int usedBlocks = 0, fileBlocks = 0, firstBlock = 0, lastBlock = 0;
    int numFields = 0, keyFields = 0, version = 0, firstFree = 0, codePage = 0;
    int indexFieldNumber = 0, pxRoot = 0, pxLevels = 0;
    quint32 encryption = 0;  // the password checksum that keys the blocks (0: plain)
    qint32 autoInc = 0;
    QVector<Field> fields;          // names empty for .PX/.Y files
    QVector<QByteArray> nameBytes;  // the field names as stored, for decoding in another code page
    QVector<int> fieldNumbers;      // the array after the names (data and .X files)
    QString sortOrderName;
    bool hasDataHeader() const;  // the 0x58..0x77 part of level 4+ data/.X files
};

bool isIndexFileType(int fileType);  // .PX / .Y files (types 1, 4, 7)
// The code page of a language driver's text ("intl850": 850), 0 when not known here.
int languageDriverCodePage(const QString& driver);
// The code page the table says its text is in: the header's, or for code page 0 its language
// driver's; 0 when it names none.
int declaredCodePage(const Header& h);
// Field names decoded again in code page cp (parseHeader decodes them in the declared one).
void decodeFieldNames(Header& h, int cp);
// Parses the plain header; throws Error naming path when inconsistent.
Header parseHeader(const QByteArray& bytes, const QString& path);
int fieldBytes(const Field& f);  // bytes in the record

// Encryption of the desktop engine: 256-byte chunks keyed by the password checksum.
quint32 passwordChecksum(const QByteArray& password);
void decryptDbBlock(char* p, int size, quint32 key, int blockNo);
void encryptDbBlock(char* p, int size, quint32 key, int blockNo);
void decryptMb(char* p, int size, quint32 key);
void encryptMb(char* p, int size, quint32 key);

// Memo file in memory (plain).
struct MbFile {
    QString path;
    QByteArray bytes;  // whole 4 KB blocks: a short last block is padded with zeros
    quint32 key = 0;
    bool present = false;
    bool dirty = false;
    qint64 storedSize = 0;  // bytes on disk, an object must lie within them (0: the whole image)
    int shortTail = 0;      // bytes the last block lacked on disk
    QByteArray read(quint32 offset, quint32 length, const QString& dbPath) const;
};

// Field value codecs. decode never reads outside [p, p+fieldBytes).
QVariant decodeValue(const Field& f, const char* p, int codePage, const MbFile* mb, const QString& dbPath);
// decodeValue into out, the result being the same: numbers, dates and text (a string held
// by out alone is written over in place) go in without allocating.
// cpTable: codepage::byteTable(codePage), looked up once per scan.
void decodeValueInto(QVariant& out, const Field& f, const char* p, int codePage, const char16_t* cpTable,
                     const MbFile* mb, const QString& dbPath);
bool isBlobType(FieldType t);
// Encodes v into p (fieldBytes long, zeroed by the caller). Blob fields get only their
// leader and a zero pointer here; the writer stores the .MB part. Throws Error.
void encodeValue(const Field& f, const QVariant& v, char* p, int codePage, const QString& table);
QByteArray blobBytes(const Field& f, const QVariant& v, int codePage, const QString& table);

// The mapping between Paradox day numbers and dates.
qint64 dateToDays(const QDate& d);
QDate daysToDate(qint64 days);

}  // namespace wertal::paradox::detail
