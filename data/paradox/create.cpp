// New empty tables of level 7, laid out like the desktop engine's own.
#include "data/paradox/format.h"
#include "data/paradox/store.h"

#include "data/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace wertal::paradox {

using namespace detail;

namespace {

// The header starts zero-filled and is rounded up to a multiple of 2048 bytes. Example: 3 fields
// with 15 bytes of names need 120+6+4+12+261+15+6+6 = 430 bytes, which rounds up to 2048.
QByteArray dataHeader(int fileType, int blockKb, const QVector<Field>& fields, int keyFields, int cp,
                      quint32 encryption, const QString& fileName, const QVector<int>& fieldNumbers, int indexField) {
    QByteArray names;
    for (const Field& f : fields) {
        auto b = codepage::encode(f.name, cp);  // names are in the table's code page, like its text
        // Names are stored NUL-terminated, so each must encode in the code page to 1–25 bytes with
        // no NUL.
        if (!b || b->isEmpty() || b->size() > 25 || b->contains('\0'))
            throw Error(QStringLiteral("Nieprawidłowa nazwa pola \"%1\" tabeli %2.").arg(f.name, fileName));
        names += *b;
        names += '\0';
    }
    const int n = int(fields.size());
    int need = 0x78 + 2 * n + 4 + 4 * n + 261 + int(names.size()) + 2 * n + 6;
    const int hs = ((need + 2047) / 2048) * 2048;
    QByteArray h(hs, 0);
    char* p = h.data();
    int rs = 0;
    for (const Field& f : fields) rs += fieldBytes(f);
    // The record size is the sum of the field widths, the same sum createTable has already checked
    // against the block size.
    wr16(p + off::RecordSize, quint16(rs));
    wr16(p + off::HeaderSize, quint16(hs));
    p[off::FileType] = char(fileType);
    p[off::BlockCode] = char(blockKb);
    p[off::IndexField] = char(indexField);
    wr16(p + off::NumFields, quint16(n));
    wr16(p + off::KeyFields, quint16(keyFields));
    wr32(p + off::Encryption1, 0xFF00FF00u);
    p[off::Version] = 0x0C;
    p[0x3E] = 0x1F;
    p[0x3F] = 0x0F;
    wr16(p + 0x58, 0x010C);
    wr16(p + 0x5A, 0x010C);
    wr32(p + off::Encryption2, encryption);
    wr16(p + 0x64, quint16(n + 1));
    wr16(p + off::CodePage, quint16(cp));
    // Bytes that every level-7 table of the engine carries with these values.
    p[0x52] = 1;
    p[0x56] = 0x20;
    wr32(p + 0x60, 0x33CF2280u);
    p[0x67] = 1;
    p[0x6C] = 1;
    p[0x6D] = 1;
    p[0x6F] = 1;
    p[0x70] = 1;
    // Each field descriptor is a type byte followed by a size byte, starting at 0x78.
    int pos = 0x78;
    for (const Field& f : fields) {
        p[pos++] = char(f.type);
        p[pos++] = char(f.size);
    }
    pos += 4 + 4 * n;
    // The name is cut to 260 bytes, which leaves at least one zero byte in its 261-byte slot.
    const QByteArray tn = fileName.toLatin1().left(260);
    std::memcpy(p + pos, tn.constData(), size_t(tn.size()));
    pos += 261;
    std::memcpy(p + pos, names.constData(), size_t(names.size()));
    pos += int(names.size());
    // Without explicit numbers, field i is numbered i+1.
    for (int i = 0; i < n; ++i) wr16(p + pos + 2 * i, quint16(fieldNumbers.value(i, i + 1)));
    pos += 2 * n;
    std::memcpy(p + pos, "ascii", 5);
    return h;
}

void writeNew(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // NewOnly makes the open fail if the file exists, so no file is overwritten; a short write
    // also throws.
    if (!f.open(QIODevice::NewOnly | QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Nie można utworzyć pliku %1: %2").arg(fileLabel(path), f.errorString()));
}

}  // namespace

void createTable(const QString& dbPath, const TableSpec& layout) {
    const QFileInfo fi(dbPath);
    const QString base = fi.completeBaseName();
    const QDir dir = fi.absoluteDir();
    // Only the .DB file is checked here; the other files are refused at write time by writeNew if
    // they already exist.
    if (fi.exists()) throw Error(QStringLiteral("Tabela %1 już istnieje.").arg(fileLabel(dbPath)));
    if (layout.fields.isEmpty() || layout.fields.size() > 255)
        throw Error(QStringLiteral("Tabela %1 musi mieć od 1 do 255 pól.").arg(base));
    if (layout.keyFieldCount < 0 || layout.keyFieldCount > layout.fields.size())
        throw Error(QStringLiteral("Nieprawidłowa liczba pól klucza tabeli %1.").arg(base));
    if (layout.blockSizeKb < 1 || layout.blockSizeKb > 32)
        throw Error(QStringLiteral("Nieprawidłowy rozmiar bloku tabeli %1.").arg(base));
    if (!codepage::isSupported(layout.codePage))
        throw Error(QStringLiteral("Nieobsługiwana strona kodowa %1.").arg(layout.codePage));
    int rs = 0;
    bool hasBlob = false;
    for (const Field& f : layout.fields) {
        rs += fieldBytes(f);
        hasBlob |= isBlobType(f.type);
    }
    // A record must fit in a block after the 6-byte block header. Example: with 2 KB blocks, at
    // most 2042 bytes.
    if (rs > layout.blockSizeKb * 1024 - 6)
        throw Error(QStringLiteral("Rekord tabeli %1 nie mieści się w bloku.").arg(base));
    const quint32 enc = passwordChecksum(layout.password.toLatin1());
    // Type 0 for a keyed table and 2 for an unkeyed one, the same split that runCheck tests for.
    const int fileType = layout.keyFieldCount > 0 ? 0 : 2;
    QVector<QPair<QString, QByteArray>> files;
    QByteArray db = dataHeader(fileType, layout.blockSizeKb, layout.fields, layout.keyFieldCount, layout.codePage, enc,
                               base + QStringLiteral(".DB"), {}, 0);
    files.append({dbPath, db});
    // A header-only BlockFile, enough for buildIndexFile to lay out an empty index.
    BlockFile model;
    model.header = db;
    model.h = parseHeader(db, dbPath);
    model.blockSize = model.h.blockSize;
    model.recSize = model.h.recordSize;
    if (layout.keyFieldCount > 0) {
        const QString px = dir.filePath(base + QStringLiteral(".PX"));
        files.append({px, buildIndexFile(model, layout.keyFieldCount, QByteArray(), px, 0)});
    }
    if (hasBlob) {
        // The 4096-byte memo file begins with these fixed bytes; the rest is zero, and it is
        // encrypted when enc is non-zero.
        static const quint8 tpl[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02, 0x00, 0x29, 0x00,
                                     0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};
        QByteArray mb(4096, 0);
        std::memcpy(mb.data(), tpl, sizeof tpl);
        if (enc) encryptMb(mb.data(), int(mb.size()), enc);
        files.append({dir.filePath(base + QStringLiteral(".MB")), mb});
    }
    // Every file's content is built and every argument validated before anything is written, so a
    // bad secondary-index field leaves no files behind.
    for (int fieldNo : layout.secondaryIndexFields) {
        if (layout.keyFieldCount == 0)
            throw Error(QStringLiteral("Indeks wtórny wymaga tabeli z kluczem (%1).").arg(base));
        if (fieldNo < 0 || fieldNo >= layout.fields.size())
            throw Error(QStringLiteral("Nieprawidłowe pole indeksu wtórnego tabeli %1.").arg(base));
        // The index layout is the indexed field, then the key fields, then a 2-byte Short block
        // number, which is the layout checkSecondary expects.
        QVector<Field> xf;
        xf.append(layout.fields[fieldNo]);
        for (int i = 0; i < layout.keyFieldCount; ++i) xf.append(layout.fields[i]);
        xf.append(Field{QStringLiteral("Blk Num"), FieldType::Short, 2});
        QVector<int> numbers{fieldNo + 1};
        for (int i = 1; i < xf.size(); ++i) numbers.append(i + 1);
        // The extension is the 1-based field number as two upper-case hex digits. Example: fieldNo
        // 10 gives .X0B and .Y0B.
        const QString ext = QStringLiteral("%1").arg(fieldNo + 1, 2, 16, QLatin1Char('0')).toUpper();
        const QString xName = base + QStringLiteral(".X") + ext;
        const QString yName = base + QStringLiteral(".Y") + ext;
        QByteArray x =
            dataHeader(5, layout.blockSizeKb, xf, int(xf.size()) - 1, layout.codePage, 0, xName, numbers, fieldNo + 1);
        files.append({dir.filePath(xName), x});
        BlockFile xm;
        xm.header = x;
        xm.h = parseHeader(x, xName);
        xm.blockSize = xm.h.blockSize;
        xm.recSize = xm.h.recordSize;
        files.append({dir.filePath(yName), buildIndexFile(xm, xm.h.keyFields, QByteArray(), yName, 0)});
    }
    // The files are written in the order they were built, starting with the .DB.
    for (const auto& f : files) writeNew(f.first, f.second);
}

}  // namespace wertal::paradox
