/*
 * Converts between bytes and text in a fixed set of single-byte code pages. Each supported page
 * has a table of characters for its upper 128 bytes, with 0 marking a byte the page leaves
 * undefined. Decoding expands that table into 256 entries kept for the process and looks up each
 * byte. Encoding looks characters up in a reverse map built per page on first use and cached.
 * Bytes below 0x80 are ASCII in every page, in both directions.
 */
#include "data/codepage.h"

#include <QHash>

#include "data/codepage_tables.h"

namespace wertal::codepage {
namespace {

// Roman-8 goes by 1051; any other number has no table, which is what makes it unsupported.
const char16_t* tableFor(int cp) {
    switch (cp) {
        case 1250:
            return kCp1250;
        case 1251:
            return kCp1251;
        case 1252:
            return kCp1252;
        case 1257:
            return kCp1257;
        case 437:
            return kCp437;
        case 850:
            return kCp850;
        case 852:
            return kCp852;
        case 866:
            return kCp866;
        case 865:
            return kCp865;
        case 1051:
            return kRoman8;
        default:
            return nullptr;
    }
}

// Reverse maps built once per code page, on first use.
const QHash<char16_t, char>& reverseFor(int cp) {
    static QHash<int, QHash<char16_t, char>> cache;
    auto it = cache.find(cp);
    if (it != cache.end()) return *it;
    QHash<char16_t, char> map;
    // With no table the map stays empty, but it is still cached.
    if (const char16_t* t = tableFor(cp)) {
        // Index i is byte 0x80 + i. Entries of 0 are undefined bytes and are left out, and when
        // two bytes give the same character the lower byte is kept.
        for (int i = 0; i < 128; ++i)
            if (t[i] != 0 && !map.contains(t[i])) map.insert(t[i], char(0x80 + i));
    }
    return *cache.insert(cp, map);
}

}  // namespace

bool isSupported(int cp) { return tableFor(cp) != nullptr; }

namespace {

struct FullTable {
    char16_t ch[256];
};

FullTable buildFullTable(int cp) {
    FullTable f;
    const char16_t* t = tableFor(cp);
    for (int b = 0; b < 256; ++b)
        f.ch[b] = b < 0x80 || !t ? char16_t(b) : (t[b - 0x80] ? t[b - 0x80] : char16_t(0xFFFD));
    return f;
}

void fill(char16_t* o, const char* data, int size, const char16_t* t) {
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i) o[i] = t[in[i]];
}

}  // namespace

// Every byte's character in one table per code page, so decoding is one lookup per byte.
const char16_t* byteTable(int cp) {
    // All eleven tables are built together on the first call and kept. Code page 0 has no table,
    // so it yields the Latin-1 one.
    static const FullTable cp1250 = buildFullTable(1250), cp1251 = buildFullTable(1251), cp1252 = buildFullTable(1252),
                           cp1257 = buildFullTable(1257), cp437 = buildFullTable(437), cp850 = buildFullTable(850),
                           cp852 = buildFullTable(852), cp866 = buildFullTable(866), cp865 = buildFullTable(865),
                           roman8 = buildFullTable(1051), latin1 = buildFullTable(0);
    switch (cp) {
        case 1250:
            return cp1250.ch;
        case 1251:
            return cp1251.ch;
        case 1252:
            return cp1252.ch;
        case 1257:
            return cp1257.ch;
        case 437:
            return cp437.ch;
        case 850:
            return cp850.ch;
        case 852:
            return cp852.ch;
        case 866:
            return cp866.ch;
        case 865:
            return cp865.ch;
        case 1051:
            return roman8.ch;
        default:
            return latin1.ch;  // unknown code page: Latin-1 keeps bytes visible
    }
}

QString decode(const char* data, int size, int cp) {
    // A negative size gives an empty string.
    QString out(qMax(size, 0), Qt::Uninitialized);
    if (size > 0) fill(reinterpret_cast<char16_t*>(out.data()), data, size, byteTable(cp));
    return out;
}

void decodeInto(const char* data, int size, const char16_t* table, QString& out) {
    if (out.size() != size) out.resize(qMax(size, 0));
    // The table is indexed by every byte value, so it needs all 256 entries, as byteTable gives
    // them.
    if (size > 0) fill(reinterpret_cast<char16_t*>(out.data()), data, size, table);
}

std::optional<QByteArray> encode(const QString& text, int cp) {
    // An unsupported page fails even for pure ASCII text.
    if (!tableFor(cp)) return std::nullopt;
    const auto& rev = reverseFor(cp);
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        auto it = rev.constFind(u);
        // A character with no byte in the page fails the whole text rather than being replaced.
        if (it == rev.constEnd()) return std::nullopt;
        out.append(*it);
    }
    return out;
}

QString firebirdCharsetName(int cp) {
    switch (cp) {
        case 1250:
            return QStringLiteral("WIN1250");
        case 1251:
            return QStringLiteral("WIN1251");
        case 1252:
            return QStringLiteral("WIN1252");
        case 1257:
            return QStringLiteral("WIN1257");
        case 437:
            return QStringLiteral("DOS437");
        case 850:
            return QStringLiteral("DOS850");
        case 852:
            return QStringLiteral("DOS852");
        case 866:
            return QStringLiteral("DOS866");
        case 865:
            return QStringLiteral("DOS865");
        // Roman-8 (1051) and unknown pages have no Firebird name and give an empty string.
        default:
            return {};
    }
}

}  // namespace wertal::codepage
