#pragma once
#include <QDate>

namespace wertal::data {

// Qt::ISODate's "yyyy-MM-dd" of a date written into `out` (ten characters), for the writers of
// a hundred thousand rows that need no string per date; false for a date Qt writes otherwise
// (an invalid one, or a year outside 1..9999), which the caller leaves to Qt.
inline bool isoDateChars(const QDate& d, char* out) {
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return false;
    const auto digits = [out](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) out[at + i] = char('0' + value % 10);
    };
    digits(0, d.year(), 4);
    out[4] = '-';
    digits(5, d.month(), 2);
    out[7] = '-';
    digits(8, d.day(), 2);
    return true;
}

}  // namespace wertal::data
