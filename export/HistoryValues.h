#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace wertal::exporting {

// A value as the history keeps it: a null string for no value, else "type letter:text"
// (m: exact amount, d: date, s: date and time, h: time, b: flag, i: integer, f: real, x: bytes,
// t: text). Never an empty string, so a stored row compares as the values do.
QString encodeValue(const QVariant& v);
QVariant decodeValue(const QString& v);

// A row of a table as the history keeps it: its values encoded, in the table's column order.
using StoredRow = QStringList;
// A row as bytes for the store, by Qt's own serialisation.
QByteArray packRow(const StoredRow& row);
// The same bytes as packRow of the values encoded one by one, in one pass without the texts in
// between: the history packs every value of the rows an export touches, twice.
QByteArray packValues(const QVector<QVariant>& values);
// Empty (no row) when the bytes are not a packed row.
StoredRow unpackRow(const QByteArray& bytes, bool* ok = nullptr);

// A position inside a report: its key values encoded, joined by the unit separator.
QString keyText(const QStringList& encodedValues);
// keyText of the values of a row's key columns, built in one string: the history keys every row
// an export touches, twice.
QString keyOfRow(const QVector<QVariant>& row, const QVector<int>& keyColumns);
// The texts of a position: "756 75616 031 0" from its key.
QString positionText(const QString& key);
// A stored value as the user reads it: amounts in the display format of the grids.
QString shownValue(const QString& v);
// Two encoded values that stand for the same key value; an empty text and no value are one, as
// the export's statements take them.
bool sameKeyValue(const QString& a, const QString& b);

}  // namespace wertal::exporting
