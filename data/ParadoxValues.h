#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include <sqlite3.h>

#include "data/Connection.h"
#include "data/paradox/paradox.h"

// The one mapping between Paradox field values and SQLite's values, both ways, for the
// virtual tables of ParadoxConnection: what a field looks like to SQL, what an SQL value
// becomes in a field, and how results and parameters are typed.
namespace wertal::data::paradox_sql {

using Row = QVector<QVariant>;
using Rows = QVector<Row>;

// How a Paradox field looks in SQL.
enum class Kind { Text, Memo, Integer, Amount, Date, Time, Timestamp, Logical, Blob };

Kind kindOf(paradox::FieldType t);

// Declared column types of the virtual tables. They carry the field type to the result
// columns (sqlite3_column_decltype) and give SQLite the right affinity: the words hold
// "TEXT", "INT" or "REAL" on purpose, so that text fields never get numeric affinity.
QByteArray declaredType(const paradox::Field& f);

// The result column type behind a declared type; Unknown for expressions.
ColumnInfo columnFromDecl(const char* decl);

// UTF-8 bytes of a value; the text is fetched before its length, as SQLite asks.
struct Utf8 {
    const char* p;
    int n;
};
Utf8 utf8Of(sqlite3_value* v);
Utf8 utf8Of(sqlite3_stmt* st, int i);

// Amounts are seen to four decimal places, as the reporting programs keep currency: a
// stored 0.30000000000000004 equals the parameter 0.3, and results convert exactly.
double presentAmount(double v);

QString sqliteText(sqlite3_value* v);

// An SQL value as the engine takes it for one field of the given kind; table and field
// name the field in the message of a value it cannot take.
QVariant toField(Kind kind, sqlite3_value* v, const QString& table, const QString& field);

// A stored value as SQL sees it.
void resultField(sqlite3_context* ctx, Kind kind, const QVariant& v);

// A result value, typed by its column.
QVariant resultValue(sqlite3_stmt* st, int i, ColumnInfo& col);

// Binds a statement's parameters in order; throws DatabaseError when their number differs.
void bindParameters(sqlite3_stmt* st, const QVector<QVariant>& params);

}  // namespace wertal::data::paradox_sql
