#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Single-byte code pages of the Windows and DOS era, converted without ICU so that
// every conversion is exact and known (Qt alone only knows UTF and Latin-1).
namespace wertal::codepage {

// Code pages 1250, 1251, 1252, 1257, 437, 850, 852, 865, 866 and HP Roman-8 (numbered 1051,
// its IBM number), which a language driver of the desktop engine names.
bool isSupported(int cp);

// Bytes in code page cp to text; a byte the code page leaves undefined becomes U+FFFD.
QString decode(const char* data, int size, int cp);
inline QString decode(const QByteArray& bytes, int cp) { return decode(bytes.constData(), int(bytes.size()), cp); }
// The character of each of the 256 bytes in code page cp, as decode gives it.
const char16_t* byteTable(int cp);
// decode into out, reusing its storage when out is not shared (no allocation per value when a
// scan decodes text after text into one string); table from byteTable.
void decodeInto(const char* data, int size, const char16_t* table, QString& out);

// Text to bytes in code page cp; nullopt when a character has no place in it.
std::optional<QByteArray> encode(const QString& text, int cp);

// Firebird character-set name of a code page ("WIN1250", "DOS852"), empty when none.
QString firebirdCharsetName(int cp);

}  // namespace wertal::codepage
