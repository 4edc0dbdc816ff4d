#pragma once
#include <QByteArray>
#include <QStringView>

namespace wertal::data {

// Appends a text as UTF-8; ASCII, by far the most frequent in the budget's codes and the
// history's values, is copied character by character without a conversion of its own.
inline void appendUtf8(QByteArray& out, QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80) {
            out += text.toUtf8();
            return;
        }
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* d = out.data() + at;
    for (const QChar c : text) *d++ = char(c.unicode());
}

}  // namespace wertal::data
