/*
 * Converts values between Paradox fields and SQLite. kindOf sorts each engine field type into a
 * Kind, and declaredType turns that Kind into a column word that columnFromDecl later maps back to
 * a result FieldType by exact match, so the two must stay in step. toField turns an SQL value into
 * what the engine stores, and resultField does the reverse. resultValue and bindParameters carry
 * values between SQLite statements and callers. Dates, times and timestamps cross as ISO text that
 * is written and parsed by hand, amounts cross as doubles seen to four decimal places, and text
 * crosses as UTF-8.
 */
#include "data/ParadoxValues.h"

#include <QString>

#include <cmath>
#include <cstring>
#include <limits>

#include "data/Decimal.h"

namespace wertal::data::paradox_sql {

Kind kindOf(paradox::FieldType t) {
    using T = paradox::FieldType;
    switch (t) {
        case T::Alpha:
            return Kind::Text;
        case T::Memo:
        case T::FmtMemo:
            return Kind::Memo;
        case T::Short:
        case T::Long:
        case T::AutoInc:
            return Kind::Integer;
        case T::Money:
        case T::Number:
        case T::Bcd:
            return Kind::Amount;
        case T::Date:
            return Kind::Date;
        case T::Time:
            return Kind::Time;
        case T::Timestamp:
            return Kind::Timestamp;
        case T::Logical:
            return Kind::Logical;
        case T::Blob:
        case T::Ole:
        case T::Graphic:
        case T::Bytes:
            return Kind::Blob;
    }
    // Reached only for a value outside the listed enumerators; such a field is then handled as raw
    // bytes.
    return Kind::Blob;
}

// Declared column types of the virtual tables. They carry the field type to the result
// columns (sqlite3_column_decltype) and give SQLite the right affinity: the words hold
// "TEXT", "INT" or "REAL" on purpose, so that text fields never get numeric affinity.
QByteArray declaredType(const paradox::Field& f) {
    switch (kindOf(f.type)) {
        case Kind::Text:
            // For example, an Alpha field of size 20 gives "CHAR(20)", which columnFromDecl reads
            // back as Text with size 20.
            return "CHAR(" + QByteArray::number(f.size) + ")";
        case Kind::Memo:
            return "MEMO_TEXT";
        case Kind::Integer:
            return "INTEGER";
        case Kind::Amount:
            return f.type == paradox::FieldType::Money ? "MONEY_REAL"
                   : f.type == paradox::FieldType::Bcd ? "BCD_REAL"
                                                       : "NUMBER_REAL";
        case Kind::Date:
            return "DATE_TEXT";
        case Kind::Time:
            return "TIME_TEXT";
        case Kind::Timestamp:
            return "TIMESTAMP_TEXT";
        case Kind::Logical:
            // The word holds "INT", so SQLite gives the column integer affinity, which matches the
            // 0 or 1 that resultField returns for it.
            return "LOGICAL_INT";
        case Kind::Blob:
            return "BLOB";
    }
    return "BLOB";
}

// The result column type behind a declared type; Unknown for expressions.
ColumnInfo columnFromDecl(const char* decl) {
    ColumnInfo c;
    // A NULL decltype is what SQLite gives for expression columns; the default ColumnInfo stays
    // Unknown, and resultValue types it from the first non-NULL value.
    if (!decl) return c;
    const QByteArray d(decl);
    if (d.startsWith("CHAR(") && d.endsWith(")")) {
        c.type = FieldType::Text;
        // The digits sit between "CHAR(" and ")": "CHAR(20)" has size 8, so mid(5, 2) gives "20".
        // Text that is not a number gives 0.
        c.size = d.mid(5, d.size() - 6).toInt();
    } else if (d == "MEMO_TEXT") {
        c.type = FieldType::Memo;
    } else if (d == "INTEGER") {
        c.type = FieldType::Integer;
    } else if (d == "MONEY_REAL" || d == "NUMBER_REAL" || d == "BCD_REAL") {
        c.type = FieldType::Decimal;
    } else if (d == "DATE_TEXT") {
        c.type = FieldType::Date;
    } else if (d == "TIME_TEXT") {
        c.type = FieldType::Time;
    } else if (d == "TIMESTAMP_TEXT") {
        c.type = FieldType::DateTime;
    } else if (d == "LOGICAL_INT") {
        c.type = FieldType::Boolean;
    } else if (d == "BLOB") {
        c.type = FieldType::Blob;
    }
    return c;
}

Utf8 utf8Of(sqlite3_value* v) {
    // SQLite's rule is that the length must be taken after the text conversion, so that it counts
    // the converted UTF-8 bytes. For SQL NULL, p is null, and the parse helpers below check for
    // that.
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {p, sqlite3_value_bytes(v)};
}
Utf8 utf8Of(sqlite3_stmt* st, int i) {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return {p, sqlite3_column_bytes(st, i)};
}

namespace {

// ISO texts are written and read by hand: this runs for every date of every scan.
void put2(char* p, int v) {
    // Assumes v is in 0..99. Every caller passes a two-digit part.
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

int isoDateInto(char* p, const QDate& d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    // Years that do not fit four digits go through Qt's own ISO form. It is cut to 16 bytes, the
    // size of every caller's buffer.
    if (y < 0 || y > 9999) {
        const QByteArray s = d.toString(Qt::ISODate).toLatin1();
        std::memcpy(p, s.constData(), size_t(qMin<qsizetype>(s.size(), 16)));
        return int(qMin<qsizetype>(s.size(), 16));
    }
    // For example, 2024-03-07 writes put2(20), put2(24), then the month and day, giving
    // "2024-03-07" in 10 bytes.
    put2(p, y / 100);
    put2(p + 2, y % 100);
    p[4] = '-';
    put2(p + 5, m);
    p[7] = '-';
    put2(p + 8, day);
    return 10;
}

int isoTimeInto(char* p, const QTime& t) {
    put2(p, t.hour());
    p[2] = ':';
    put2(p + 3, t.minute());
    p[5] = ':';
    put2(p + 6, t.second());
    // Whole seconds give 8 bytes. Otherwise the milliseconds follow as three digits: 45 ms writes
    // '0' and then put2(45), giving ".045" and 12 bytes in all.
    if (!t.msec()) return 8;
    p[8] = '.';
    p[9] = char('0' + t.msec() / 100);
    put2(p + 10, t.msec() % 100);
    return 12;
}

QByteArray isoDate(const QDate& d) {
    char b[16];
    return QByteArray(b, isoDateInto(b, d));
}

QByteArray isoTime(const QTime& t) {
    char b[16];
    return QByteArray(b, isoTimeInto(b, t));
}

QByteArray isoDateTime(const QDateTime& dt) {
    // Holds up to 16 date bytes, a space and 12 time bytes.
    char b[32];
    int n = isoDateInto(b, dt.date());
    b[n++] = ' ';
    n += isoTimeInto(b + n, dt.time());
    return QByteArray(b, n);
}

// Any character that is not a digit fails, including signs and spaces. Callers read at most four
// digits, so v cannot overflow.
bool readNumber(const char* p, int n, int* out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (p[i] - '0');
    }
    *out = v;
    return true;
}

// "YYYY-MM-DD", alone or followed by a time.
QDate parseDate(const char* p, int n) {
    // Accepts exactly ten characters, or more when the eleventh is ' ' or 'T'. A value such as
    // month 13 passes this check, but QDate then yields an invalid date.
    if (n < 10 || (n > 10 && p[10] != ' ' && p[10] != 'T') || p[4] != '-' || p[7] != '-') return QDate();
    int y, m, d;
    if (!readNumber(p, 4, &y) || !readNumber(p + 5, 2, &m) || !readNumber(p + 8, 2, &d)) return QDate();
    return QDate(y, m, d);
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.ZZZ".
QTime parseTime(const char* p, int n) {
    // Only these lengths are accepted. For example, "07:05" gives 07:05:00.000, while "7:05" or
    // "07:05:3" is rejected.
    if ((n != 5 && n != 8 && n != 12) || p[2] != ':') return QTime();
    int h, m, sec = 0, ms = 0;
    if (!readNumber(p, 2, &h) || !readNumber(p + 3, 2, &m)) return QTime();
    if (n >= 8 && (p[5] != ':' || !readNumber(p + 6, 2, &sec))) return QTime();
    if (n == 12 && (p[8] != '.' || !readNumber(p + 9, 3, &ms))) return QTime();
    return QTime(h, m, sec, ms);
}

QDateTime parseDateTime(const char* p, int n) {
    const QDate d = parseDate(p, n);
    if (!d.isValid()) return QDateTime();
    // A date alone stands for midnight.
    if (n == 10) return QDateTime(d, QTime(0, 0));
    // The time starts after the separator: "2024-03-07 12:30" passes "12:30" with a length of 5.
    const QTime t = parseTime(p + 11, n - 11);
    return t.isValid() ? QDateTime(d, t) : QDateTime();
}

QDate parseDate(const Utf8& u) { return u.p ? parseDate(u.p, u.n) : QDate(); }
QTime parseTime(const Utf8& u) { return u.p ? parseTime(u.p, u.n) : QTime(); }
QDateTime parseDateTime(const Utf8& u) { return u.p ? parseDateTime(u.p, u.n) : QDateTime(); }

// Text as UTF-8 for SQLite without a heap allocation for field-sized strings. A length of
// -1 over a terminated buffer lets SQLite mark the text terminated, which spares it a
// copy when the result is read.
void resultString(sqlite3_context* ctx, const QString& s) {
    const qsizetype n = s.size();
    // At most 255 UTF-16 units, each of which needs at most 3 UTF-8 bytes, so 765 bytes and a
    // terminator fit the buffer. A NUL character is sent to the slow path, because a length of -1
    // would end the text at it.
    if (n <= 255 && !s.contains(QChar(0))) {
        char buf[255 * 3 + 1];
        int len = 0;
        const char16_t* u = reinterpret_cast<const char16_t*>(s.utf16());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u[i];
            if (c < 0x80) {
                buf[len++] = char(c);
            } else if (c < 0x800) {
                // For example, U+0105 becomes the two bytes C4 85.
                buf[len++] = char(0xC0 | (c >> 6));
                buf[len++] = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c < 0xE000) {
                // A surrogate pair needs a 4-byte sequence that this loop does not build, so
                // toUtf8 encodes the whole string instead.
                len = -1;  // surrogates: leave them to Qt
                break;
            } else {
                buf[len++] = char(0xE0 | (c >> 12));
                buf[len++] = char(0x80 | ((c >> 6) & 0x3F));
                buf[len++] = char(0x80 | (c & 0x3F));
            }
        }
        if (len >= 0) {
            buf[len] = 0;
            // SQLITE_TRANSIENT makes SQLite copy the text before the stack buffer goes away.
            sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
            return;
        }
    }
    const QByteArray u8 = s.toUtf8();
    sqlite3_result_text(ctx, u8.constData(), int(u8.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Amounts are seen to four decimal places, as the reporting programs keep currency: a
// stored 0.30000000000000004 equals the parameter 0.3, and results convert exactly.
double presentAmount(double v) {
    // Values that are not finite, and values whose magnitude is at least 9e14, are returned
    // unchanged; only smaller values go through Decimal.
    if (!std::isfinite(v) || std::fabs(v) >= 9e14) return v;
    return Decimal::fromDouble(v).toDouble();
}

QString sqliteText(sqlite3_value* v) {
    const Utf8 u = utf8Of(v);
    return QString::fromUtf8(u.p, u.n);
}

namespace {

// Always throws. Callers in toField rely on this and have no return after the call.
[[noreturn]] void badValue(const QString& table, const QString& field, const QString& why) {
    throw DatabaseError(QStringLiteral("Wartość pola %1 tabeli %2: %3").arg(field, table, why));
}

}  // namespace

// An SQL value as the engine takes it for one field.
QVariant toField(Kind kind, sqlite3_value* v, const QString& table, const QString& field) {
    const int t = sqlite3_value_type(v);
    // SQL NULL becomes the empty QVariant that the engine uses for a blank field.
    if (t == SQLITE_NULL) return QVariant();
    // A blank text is a blank field of any type, as in the desktop engine.
    if (t == SQLITE_TEXT && kind != Kind::Text && kind != Kind::Memo && kind != Kind::Blob &&
        sqliteText(v).trimmed().isEmpty())
        return QVariant();
    switch (kind) {
        case Kind::Text:
        case Kind::Memo:
            if (t == SQLITE_INTEGER) return QString::number(sqlite3_value_int64(v));
            // Numbers stored into text fields keep 15 significant digits, so 0.1+0.2 is stored as
            // "0.3".
            if (t == SQLITE_FLOAT) return QString::number(sqlite3_value_double(v), 'g', 15);
            return sqliteText(v);
        case Kind::Integer: {
            if (t == SQLITE_INTEGER) return qlonglong(sqlite3_value_int64(v));
            if (t == SQLITE_FLOAT) {
                const double d = sqlite3_value_double(v);
                // 3.0 is accepted as 3. A fraction such as 3.5, or a magnitude of 9e15 or more,
                // raises an error.
                if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return qlonglong(d);
                badValue(table, field, QStringLiteral("oczekiwano liczby całkowitej, podano %1").arg(d));
            }
            bool ok = false;
            const QString s = sqliteText(v);
            // Surrounding spaces are allowed, so "12 " gives 12, while "12a" raises an error.
            const qlonglong x = s.trimmed().toLongLong(&ok);
            if (!ok) badValue(table, field, QStringLiteral("oczekiwano liczby całkowitej, podano \"%1\"").arg(s));
            return x;
        }
        case Kind::Amount: {
            if (t == SQLITE_INTEGER) return double(sqlite3_value_int64(v));
            if (t == SQLITE_FLOAT) return sqlite3_value_double(v);
            const QString s = sqliteText(v);
            // Text amounts are parsed by Decimal, and a text that does not parse raises an error
            // instead of storing a value.
            const auto d = Decimal::parse(s);
            if (!d) badValue(table, field, QStringLiteral("oczekiwano liczby, podano \"%1\"").arg(s));
            return d->toDouble();
        }
        case Kind::Date: {
            // Only text is parsed. An integer or real given for a date field leaves d invalid and
            // raises an error.
            const QDate d = t == SQLITE_TEXT ? parseDate(utf8Of(v)) : QDate();
            if (!d.isValid())
                badValue(table, field, QStringLiteral("oczekiwano daty RRRR-MM-DD, podano \"%1\"").arg(sqliteText(v)));
            return d;
        }
        case Kind::Time: {
            const QTime tm = t == SQLITE_TEXT ? parseTime(utf8Of(v)) : QTime();
            if (!tm.isValid())
                badValue(table, field, QStringLiteral("oczekiwano czasu GG:MM:SS, podano \"%1\"").arg(sqliteText(v)));
            return tm;
        }
        case Kind::Timestamp: {
            const QDateTime dt = t == SQLITE_TEXT ? parseDateTime(utf8Of(v)) : QDateTime();
            if (!dt.isValid())
                badValue(table, field, QStringLiteral("oczekiwano daty i czasu, podano \"%1\"").arg(sqliteText(v)));
            return dt;
        }
        case Kind::Logical: {
            // Any nonzero number is true. Text is trimmed and compared without case, so "T" is
            // true and "yes" raises an error. Blank text was already made NULL above.
            if (t == SQLITE_INTEGER) return sqlite3_value_int64(v) != 0;
            if (t == SQLITE_FLOAT) return sqlite3_value_double(v) != 0.0;
            const QString s = sqliteText(v).trimmed().toLower();
            if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t")) return true;
            if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("f")) return false;
            badValue(table, field, QStringLiteral("oczekiwano wartości logicznej, podano \"%1\"").arg(sqliteText(v)));
        }
        case Kind::Blob:
            // Any SQL type is stored as the bytes that sqlite3_value_blob gives for it; a text
            // value gives its own bytes.
            return QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    }
    return QVariant();
}

// A stored value as SQL sees it.
void resultField(sqlite3_context* ctx, Kind kind, const QVariant& v) {
    if (!v.isValid()) {  // the engine gives a blank field as an empty QVariant
        sqlite3_result_null(ctx);
        return;
    }
    switch (kind) {
        case Kind::Text:
        case Kind::Memo:
            // A QString held in the variant is read in place, without the copy that toString would
            // make.
            if (v.typeId() == QMetaType::QString)
                resultString(ctx, *static_cast<const QString*>(v.constData()));
            else
                resultString(ctx, v.toString());
            return;
        case Kind::Integer:
            sqlite3_result_int64(
                ctx, v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData()) : v.toLongLong());
            return;
        case Kind::Amount:
            if (v.typeId() == QMetaType::QString) {
                // An amount held as text is parsed by Decimal. Text that does not parse is shown
                // to SQL as NULL, not as an error.
                const auto d = Decimal::parse(v.toString());
                if (d)
                    sqlite3_result_double(ctx, d->toDouble());
                else
                    sqlite3_result_null(ctx);
                return;
            }
            // Doubles go through presentAmount, so stored amounts compare at four decimal places,
            // the same as parameters do.
            sqlite3_result_double(
                ctx, presentAmount(v.typeId() == QMetaType::Double ? *static_cast<const double*>(v.constData())
                                                                   : v.toDouble()));
            return;
        case Kind::Date: {
            char b[16];
            const int n = isoDateInto(b, v.toDate());
            sqlite3_result_text(ctx, b, n, SQLITE_TRANSIENT);
            return;
        }
        case Kind::Time: {
            char b[16];
            const int n = isoTimeInto(b, v.toTime());
            sqlite3_result_text(ctx, b, n, SQLITE_TRANSIENT);
            return;
        }
        case Kind::Timestamp: {
            // Date and time are joined by a space, the form that parseDateTime reads back.
            const QByteArray s = isoDateTime(v.toDateTime());
            sqlite3_result_text(ctx, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            return;
        }
        case Kind::Logical:
            sqlite3_result_int(ctx, v.toBool() ? 1 : 0);
            return;
        case Kind::Blob: {
            const QByteArray b = v.toByteArray();
            sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            return;
        }
    }
}

namespace {

QVariant integerValue(sqlite3_int64 x) {
    // Integers that fit an int are returned as int, and wider ones as qlonglong.
    if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) return int(x);
    return qlonglong(x);
}

}  // namespace

// A result value, typed by its column.
QVariant resultValue(sqlite3_stmt* st, int i, ColumnInfo& col) {
    const int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL) return QVariant();
    // col is taken by reference, so the storage class of the first non-NULL value fixes the type
    // of an Unknown column for later rows. A later value of another class still falls through to
    // the storage-class switch below.
    if (col.type == FieldType::Unknown) {
        col.type = t == SQLITE_INTEGER ? FieldType::Integer
                   : t == SQLITE_FLOAT ? FieldType::Float
                   : t == SQLITE_TEXT  ? FieldType::Text
                                       : FieldType::Blob;
    }
    auto text = [&] {
        const Utf8 u = utf8Of(st, i);
        return QString::fromUtf8(u.p, u.n);
    };
    switch (col.type) {
        case FieldType::Decimal:
            // Integers become Decimal exactly, and reals through fromDouble. Text in a Decimal
            // column is returned as plain text.
            if (t == SQLITE_INTEGER) return QVariant::fromValue(Decimal::fromInt(sqlite3_column_int64(st, i)));
            if (t == SQLITE_FLOAT) return QVariant::fromValue(Decimal::fromDouble(sqlite3_column_double(st, i)));
            break;
        case FieldType::Date:
            if (t == SQLITE_TEXT) {
                const QDate d = parseDate(utf8Of(st, i));
                // Text that does not parse as a date is returned as plain text, not as NULL.
                if (d.isValid()) return d;
            }
            break;
        case FieldType::Time:
            if (t == SQLITE_TEXT) {
                const QTime tm = parseTime(utf8Of(st, i));
                if (tm.isValid()) return tm;
            }
            break;
        case FieldType::DateTime:
            if (t == SQLITE_TEXT) {
                const QDateTime dt = parseDateTime(utf8Of(st, i));
                if (dt.isValid()) return dt;
            }
            break;
        case FieldType::Boolean:
            // A Boolean column gives true for any nonzero integer. Values of other classes fall
            // through unchanged.
            if (t == SQLITE_INTEGER) return sqlite3_column_int64(st, i) != 0;
            break;
        default:
            break;
    }
    switch (t) {
        case SQLITE_INTEGER:
            return integerValue(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(st, i);
        case SQLITE_TEXT:
            return text();
        default:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    }
}

void bindParameters(sqlite3_stmt* st, const QVector<QVariant>& params) {
    const int n = sqlite3_bind_parameter_count(st);
    // A mismatch fails before anything is bound, and the message shows the statement's SQL text.
    if (n != params.size())
        throw DatabaseError(QStringLiteral("Polecenie SQL ma %1 parametrów, podano %2:\n%3")
                                .arg(n)
                                .arg(params.size())
                                .arg(QString::fromUtf8(sqlite3_sql(st))));
    for (int i = 0; i < n; ++i) {
        const QVariant& v = params[i];
        // SQLite numbers its parameters from 1.
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, at);
        } else if (v.userType() == qMetaTypeId<Decimal>()) {
            rc = sqlite3_bind_double(st, at, v.value<Decimal>().toDouble());
        } else {
            switch (v.typeId()) {
                case QMetaType::Bool:
                    // Booleans bind as 0 or 1, the values that Logical fields take from SQL.
                    rc = sqlite3_bind_int(st, at, v.toBool() ? 1 : 0);
                    break;
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Long:
                case QMetaType::ULong:
                case QMetaType::Char:
                case QMetaType::SChar:
                case QMetaType::UChar:
                    rc = sqlite3_bind_int64(st, at, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(st, at, v.toDouble());
                    break;
                case QMetaType::QDate: {
                    const QDate d = v.toDate();
                    // An invalid date, time or timestamp binds as NULL rather than as malformed
                    // text.
                    if (!d.isValid()) {
                        rc = sqlite3_bind_null(st, at);
                        break;
                    }
                    const QByteArray s = isoDate(d);
                    rc = sqlite3_bind_text(st, at, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QTime: {
                    const QTime t = v.toTime();
                    if (!t.isValid()) {
                        rc = sqlite3_bind_null(st, at);
                        break;
                    }
                    const QByteArray s = isoTime(t);
                    rc = sqlite3_bind_text(st, at, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QDateTime: {
                    const QDateTime dt = v.toDateTime();
                    if (!dt.isValid()) {
                        rc = sqlite3_bind_null(st, at);
                        break;
                    }
                    const QByteArray s = isoDateTime(dt);
                    rc = sqlite3_bind_text(st, at, s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QByteArray: {
                    const QByteArray b = v.toByteArray();
                    // An empty array is bound through "" so that the pointer is not null: SQLite
                    // binds NULL for a null blob pointer, whereas this gives a zero-length blob.
                    rc = sqlite3_bind_blob(st, at, b.isEmpty() ? "" : b.constData(), int(b.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray s = v.toString().toUtf8();
                    // Any other type is bound by its string form. An empty string binds as ''
                    // rather than NULL, for the same reason as the blob case above.
                    rc = sqlite3_bind_text(st, at, s.isEmpty() ? "" : s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    break;
                }
            }
        }
        // The message is taken from the statement's own connection, and binding stops at the first
        // failing parameter.
        if (rc != SQLITE_OK) throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st))));
    }
}

}  // namespace wertal::data::paradox_sql
