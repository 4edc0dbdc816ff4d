#include "data/codepage.h"

#include <QHash>

#include "data/codepage_tables.h"

namespace wertal::codepage {
namespace {

const char16_t* tableFor(int cp) {
    switch (cp) {
    case 1250: return kCp1250;
    case 1251: return kCp1251;
    case 1252: return kCp1252;
    case 1257: return kCp1257;
    case 437: return kCp437;
    case 850: return kCp850;
    case 852: return kCp852;
    case 866: return kCp866;
    default: return nullptr;
    }
}

// Reverse maps built once per code page, on first use.
const QHash<char16_t, char>& reverseFor(int cp) {
    static QHash<int, QHash<char16_t, char>> cache;
    auto it = cache.find(cp);
    if (it != cache.end()) return *it;
    QHash<char16_t, char> map;
    if (const char16_t* t = tableFor(cp)) {
        for (int i = 0; i < 128; ++i)
            if (t[i] != 0 && !map.contains(t[i])) map.insert(t[i], char(0x80 + i));
    }
    return *cache.insert(cp, map);
}

}  // namespace

bool isSupported(int cp) { return tableFor(cp) != nullptr; }

QString decode(const char* data, int size, int cp) {
    const char16_t* t = tableFor(cp);
    QString out;
    out.resize(size);
    QChar* o = out.data();
    for (int i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) o[i] = QChar(b);
        else if (!t) o[i] = QChar(b);  // unknown code page: Latin-1 keeps bytes visible
        else o[i] = t[b - 0x80] ? QChar(t[b - 0x80]) : QChar(0xFFFD);
    }
    return out;
}

std::optional<QByteArray> encode(const QString& text, int cp) {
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
        if (it == rev.constEnd()) return std::nullopt;
        out.append(*it);
    }
    return out;
}

QString firebirdCharsetName(int cp) {
    switch (cp) {
    case 1250: return QStringLiteral("WIN1250");
    case 1251: return QStringLiteral("WIN1251");
    case 1252: return QStringLiteral("WIN1252");
    case 1257: return QStringLiteral("WIN1257");
    case 437: return QStringLiteral("DOS437");
    case 850: return QStringLiteral("DOS850");
    case 852: return QStringLiteral("DOS852");
    case 866: return QStringLiteral("DOS866");
    default: return {};
    }
}

}  // namespace wertal::codepage
