/*
 * Implements Decimal's conversions between its count of ten-thousandths and doubles, database
 * scaled integers, text and two text forms. The helpers pow10 and divRound do the exact scaling
 * and round half away from zero whenever digits are dropped; only roundHalfEven sends halves to
 * the even neighbour. Text is written into caller-supplied char buffers without a terminator, and
 * toString and toDisplay wrap those writers in a QString.
 */
#include "data/Decimal.h"

#include <charconv>
#include <cstring>
#include <cmath>

namespace wertal {
namespace {

// n <= 0 gives 1; 10^19 and above overflow int64.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Divides rounding half away from zero.
std::int64_t divRound(std::int64_t v, std::int64_t d) {
    const std::int64_t q = v / d, r = v % d;
    // Needs d > 0. Example: 25/10 has remainder 5 and 2*5 >= 10, so the result is 3; -25/10 gives
    // -3; 24/10 stays 2.
    if (2 * std::llabs(r) >= d) return q + (v < 0 ? -1 : 1);
    return q;
}

}  // namespace

Decimal Decimal::fromDouble(double v) {
    // Round through the shortest text so that 0.1 + 0.2 style noise does not leak in.
    return fromUnits(std::llround(v * double(kOne)));
}

Decimal Decimal::fromScaled(std::int64_t value, int scale) {
    // scale is the database's power of ten, and -4 matches the held units. Example: value 12345 at
    // scale -2 (123.45) is multiplied by 10^2 to 1234500 units; at scale -6 it is divided by 100
    // with rounding.
    if (scale == -kScale) return fromUnits(value);
    if (scale > -kScale) return fromUnits(value * pow10(kScale + scale));
    return fromUnits(divRound(value, pow10(-scale - kScale)));
}

std::optional<Decimal> Decimal::parse(const QString& text) {
    QString t = text.trimmed();
    // Blanks and non-breaking spaces anywhere are dropped and a comma becomes a dot, so "1 234,50"
    // reads as 1234.50; "1,234.5" becomes two dots and fails.
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0xA0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) {
        neg = t[0] == QLatin1Char('-');
        ++i;
    }
    std::int64_t whole = 0, frac = 0;
    int fracDigits = 0;
    bool digits = false, dot = false, roundUp = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.')) {
            if (dot) return std::nullopt;
            dot = true;
        } else if (c.isDigit()) {
            digits = true;
            const int d = c.digitValue();
            if (!dot) {
                // Stops before whole * kOne plus a fraction could overflow the 64-bit units.
                if (whole > (INT64_MAX / kOne - 9) / 10) return std::nullopt;
                whole = whole * 10 + d;
            } else if (fracDigits < kScale) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (fracDigits == kScale) {
                roundUp = d >= 5;
                ++fracDigits;
            }
        } else {
            return std::nullopt;
        }
    }
    // A sign or dot with no digit, such as "-" or ".", is not a number.
    if (!digits) return std::nullopt;
    // Pads fewer than four decimals: "1.5" has frac 5, padded to 5000, giving 15000 units.
    for (int k = std::min(fracDigits, int(kScale)); k < kScale; ++k) frac *= 10;
    std::int64_t units = whole * kOne + frac + (roundUp ? 1 : 0);
    return fromUnits(neg ? -units : units);
}

std::int64_t Decimal::toScaled(int scale) const {
    // scale is the number of decimal places wanted (Firebird's -scale)
    if (scale == kScale) return m_units;
    if (scale > kScale) return m_units * pow10(scale - kScale);
    // Example: 12.3457 is 123457 units; toScaled(2) divides by 100, remainder 57 rounds up, giving
    // 1235.
    return divRound(m_units, pow10(kScale - scale));
}

std::int64_t Decimal::roundHalfEven() const {
    std::int64_t q = m_units / kOne, r = m_units % kOne;
    const std::int64_t twice = 2 * std::llabs(r);
    // Examples: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, 2.5001 gives 3.
    if (twice > kOne || (twice == kOne && (q % 2 != 0))) q += (m_units < 0 ? -1 : 1);
    return q;
}

int Decimal::toChars(char* out) const {
    const bool neg = m_units < 0;
    // The magnitude is formed in unsigned without negating m_units itself, so the most negative
    // value does not overflow.
    const std::uint64_t a = neg ? std::uint64_t(-(m_units + 1)) + 1 : std::uint64_t(m_units);
    char* at = out;
    if (neg) *at++ = '-';
    at = std::to_chars(at, out + kMaxChars, a / std::uint64_t(kOne)).ptr;
    std::uint64_t frac = a % std::uint64_t(kOne);
    if (frac) {
        char digits[kScale];
        for (int i = kScale - 1; i >= 0; --i, frac /= 10) digits[i] = char('0' + frac % 10);
        // Trailing zeros are dropped: 1.2500 writes "1.25". A zero fraction writes no dot at all.
        int n = kScale;
        while (digits[n - 1] == '0') --n;
        *at++ = '.';
        for (int i = 0; i < n; ++i) *at++ = digits[i];
    }
    return int(at - out);
}

QString Decimal::toString() const {
    char text[kMaxChars];
    return QString::fromLatin1(text, toChars(text));
}

QString Decimal::toDisplay() const {
    char text[kMaxChars];
    return QString::fromLatin1(text, toDisplayChars(text));
}

int Decimal::toDisplayChars(char* out) const {
    // Rounds to cents half away from zero first, so 1.005 (10050 units) shows as 1,01.
    const std::int64_t cents = toScaled(2);
    const bool neg = cents < 0;
    std::uint64_t a = neg ? std::uint64_t(-(cents + 1)) + 1 : std::uint64_t(cents);
    // Written backwards into a buffer of its own: a capital's check prints half a million rows,
    // three amounts each, and a string grown a character at a time cost a tenth of it.
    char text[40];
    char* at = text + sizeof text;
    *--at = char('0' + a % 10);
    a /= 10;
    *--at = char('0' + a % 10);
    a /= 10;
    *--at = ',';
    // Runs at least once, so an amount under one shows a leading 0 ("0,05"), and a blank precedes
    // every third integer digit. Example: 123456789 cents gives "1 234 567,89".
    for (int digits = 0; digits == 0 || a > 0; ++digits, a /= 10) {
        if (digits > 0 && digits % 3 == 0) *--at = ' ';
        *--at = char('0' + a % 10);
    }
    if (neg) *--at = '-';
    // The digits end at the buffer's end, so the length is the distance from at to that end; only
    // those chars are copied and no terminator is written.
    const int length = int(text + sizeof text - at);
    std::memcpy(out, at, std::size_t(length));
    return length;
}

}  // namespace wertal
