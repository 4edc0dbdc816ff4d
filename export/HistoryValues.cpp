/*
 * Turns cell values into typed texts ("letter:text") and back, and packs rows into bytes for the
 * change store. packRow serialises stored texts with QDataStream. packValues writes the same
 * layout straight from live values without building the texts first. Position keys join one part
 * per key column with a separator. Null parts become "<null>", and positionText, shownValue and
 * sameKeyValue read keys and values back for display and comparison.
 */
#include "export/HistoryValues.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QTime>
#include <charconv>
#include <cstdint>

#include "data/Decimal.h"
#include "data/IsoDate.h"
#include "data/Utf8.h"

namespace wertal::exporting {

namespace {
using data::appendUtf8;

// Separates the parts of a position key; positionText splits keys on it.
const QChar kKeySep(0x1f);
// Stands for a null or empty key part. positionText recognises it by its leading '<', since every
// other part starts with a type letter.
const QString kNoValue = QStringLiteral("<null>");

// QDataStream's form of a length (big-endian), written at `at` of `out`.
void putLength(QByteArray& out, qsizetype at, quint32 n) {
    // Most significant byte first: n = 5 gives the bytes 00 00 00 05.
    out[at] = char(n >> 24);
    out[at + 1] = char(n >> 16);
    out[at + 2] = char(n >> 8);
    out[at + 3] = char(n);
}

void appendLength(QByteArray& out, quint32 n) {
    const qsizetype at = out.size();
    out.resize(at + 4);
    putLength(out, at, n);
}

// A whole number in decimal digits, as QByteArray::number writes it.
template <typename Number>
void appendNumber(QByteArray& out, Number n) {
    // 24 chars hold the sign and up to 20 digits of any 64-bit integer.
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, n);
    out.append(text, r.ptr - text);
}

// One value as packRow keeps its encodeValue text: its length, then "type letter:text".
void appendPacked(QByteArray& out, const QVariant& v) {
    // 0xffffffff is the length QDataStream writes for a null QByteArray, which is what packRow
    // stores for an empty text.
    if (!v.isValid() || v.isNull()) {
        appendLength(out, 0xffffffffu);
        return;
    }
    // The four length bytes are reserved first and filled in once the text is appended, because
    // its UTF-8 size is known only then.
    const qsizetype at = out.size();
    out.resize(at + 4);
    const auto tagged = [&](char tag) {
        out += tag;
        out += ':';
    };
    if (v.userType() == qMetaTypeId<Decimal>()) {
        // Decimal::toString's text: no trailing zeros, no fraction when whole.
        tagged('m');
        char text[Decimal::kMaxChars];
        out.append(text, static_cast<const Decimal*>(v.constData())->toChars(text));
        putLength(out, at, quint32(out.size() - at - 4));
        return;
    }
    // Strings, integers and dates are written directly. Unsigned types go through toULongLong, so
    // values above the signed range keep their digits. Every other type takes encodeValue's text.
    switch (v.typeId()) {
        case QMetaType::QString:
            tagged('t');
            appendUtf8(out, *static_cast<const QString*>(v.constData()));
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            tagged('i');
            appendNumber(out, v.toLongLong());
            break;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            tagged('i');
            appendNumber(out, v.toULongLong());
            break;
        case QMetaType::QDate: {
            char text[10];
            // When isoDateChars returns false, the date takes the general encodeValue text instead
            // of the 'd' form.
            if (!data::isoDateChars(*static_cast<const QDate*>(v.constData()), text)) {
                appendUtf8(out, encodeValue(v));
                break;
            }
            tagged('d');
            out.append(text, 10);
            break;
        }
        default:
            appendUtf8(out, encodeValue(v));
    }
    putLength(out, at, quint32(out.size() - at - 4));
}

}  // namespace

// A null value gives an empty string. Otherwise the letter tells decodeValue the type: 42 gives
// "i:42", true gives "b:1".
QString encodeValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.userType() == qMetaTypeId<Decimal>()) return QStringLiteral("m:") + v.value<Decimal>().toString();
    switch (v.typeId()) {
        case QMetaType::QDate:
            return QStringLiteral("d:") + v.toDate().toString(Qt::ISODate);
        case QMetaType::QDateTime:
            return QStringLiteral("s:") + v.toDateTime().toString(Qt::ISODateWithMs);
        case QMetaType::QTime:
            return QStringLiteral("h:") + v.toTime().toString(Qt::ISODateWithMs);
        case QMetaType::Bool:
            return QStringLiteral("b:") + (v.toBool() ? QLatin1Char('1') : QLatin1Char('0'));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QStringLiteral("i:") + v.toString();
        case QMetaType::Double:
        case QMetaType::Float:
            // 17 significant digits let decodeValue get back the same double: 0.1 becomes
            // "f:0.10000000000000001".
            return QStringLiteral("f:") + QString::number(v.toDouble(), 'g', 17);
        case QMetaType::QByteArray:
            return QStringLiteral("x:") + QString::fromLatin1(v.toByteArray().toHex());
        default:
            return QStringLiteral("t:") + v.toString();
    }
}

// mid(2) drops the letter and colon. Integers come back as long long whatever their stored width,
// a decimal that fails to parse becomes Decimal(), and an unknown letter gives the body as text.
QVariant decodeValue(const QString& s) {
    if (s.isEmpty()) return {};
    const QString body = s.mid(2);
    switch (s.at(0).unicode()) {
        case 'm':
            return QVariant::fromValue(Decimal::parse(body).value_or(Decimal()));
        case 'd':
            return QDate::fromString(body, Qt::ISODate);
        case 's':
            return QDateTime::fromString(body, Qt::ISODateWithMs);
        case 'h':
            return QTime::fromString(body, Qt::ISODateWithMs);
        case 'b':
            return body == QLatin1String("1");
        case 'i':
            return body.toLongLong();
        case 'f':
            return body.toDouble();
        case 'x':
            return QByteArray::fromHex(body.toLatin1());
        default:
            return body;
    }
}

// As UTF-8 bytes, half the size of the strings' own form: a capital's record is tens of MB.
QByteArray packRow(const StoredRow& row) {
    // An empty text is packed as a null QByteArray, so unpackRow gives it back as a null QString.
    QList<QByteArray> values;
    values.reserve(row.size());
    for (const QString& v : row) values << (v.isEmpty() ? QByteArray() : v.toUtf8());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream version keeps stored bytes readable whatever the running Qt's default version
    // is.
    out.setVersion(QDataStream::Qt_6_0);
    out << values;
    return bytes;
}

QByteArray packValues(const QVector<QVariant>& values) {
    QByteArray bytes;
    bytes.reserve(4 + values.size() * 16);
    appendLength(bytes, quint32(values.size()));
    for (const QVariant& v : values) appendPacked(bytes, v);
    return bytes;
}

StoredRow unpackRow(const QByteArray& bytes, bool* ok) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    QList<QByteArray> values;
    in >> values;
    // A row counts as good only when the stream read cleanly and used every byte; trailing bytes
    // also make it damaged. A damaged row comes back empty.
    const bool good = in.status() == QDataStream::Ok && in.atEnd();
    if (ok) *ok = good;
    StoredRow row;
    if (!good) return row;
    row.reserve(values.size());
    for (const QByteArray& v : values) row << (v.isNull() ? QString() : QString::fromUtf8(v));
    return row;
}

// Builds a key from stored texts. The values "i:7" and "" give "i:7", the separator, then
// "<null>".
QString keyText(const QStringList& values) {
    QStringList parts;
    parts.reserve(values.size());
    for (const QString& v : values) parts << (v.isEmpty() ? kNoValue : v);
    return parts.join(kKeySep);
}

// Builds from live values the same key keyText gives for their encodeValue texts. Strings are
// prefixed directly rather than copied through encodeValue.
QString keyOfRow(const QVector<QVariant>& row, const QVector<int>& keyColumns) {
    QString out;
    out.reserve(keyColumns.size() * 12);
    for (int i = 0; i < keyColumns.size(); ++i) {
        if (i > 0) out += kKeySep;
        const QVariant& v = row[keyColumns[i]];
        if (!v.isValid() || v.isNull()) {
            out += kNoValue;
        } else if (v.typeId() == QMetaType::QString) {
            // encodeValue's "t:" and the text, never empty.
            out += QLatin1String("t:");
            out += *static_cast<const QString*>(v.constData());
        } else {
            const QString e = encodeValue(v);
            out += e.isEmpty() ? kNoValue : e;
        }
    }
    return out;
}

QString positionText(const QString& key) {
    QStringList parts;
    // Drops each part's two-character prefix and blanks null parts, so "i:7", the separator and
    // "<null>" show as "7 ".
    for (const QString& p : key.split(kKeySep)) parts << (p.startsWith(QLatin1Char('<')) ? QString() : p.mid(2));
    return parts.join(QLatin1Char(' '));
}

QString shownValue(const QString& v) {
    // Decimals are shown through toDisplay. One that fails to parse, like any other value, shows
    // its text after the prefix.
    if (v.isEmpty()) return QStringLiteral("(pusto)");
    if (v.startsWith(QLatin1String("m:")))
        if (const auto d = Decimal::parse(v.mid(2))) return d->toDisplay();
    return v.mid(2);
}

// Compares values by their decoded text, so "i:7" matches "t:7". An empty byte array never matches
// an empty or null value, even though both give empty text.
bool sameKeyValue(const QString& a, const QString& b) {
    if (a == b) return true;
    const QVariant x = decodeValue(a), y = decodeValue(b);
    const QString xs = x.isNull() ? QString() : x.toString(), ys = y.isNull() ? QString() : y.toString();
    return xs == ys && !(xs.isEmpty() && (x.typeId() == QMetaType::QByteArray || y.typeId() == QMetaType::QByteArray));
}

}  // namespace wertal::exporting
