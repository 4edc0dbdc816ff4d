#include "data/ParadoxConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/Decimal.h"
#include "data/FileCopy.h"
#include "platform/FileKind.h"

namespace wertal::data {

namespace {

using Row = QVector<QVariant>;
using Rows = QVector<Row>;

// How a Paradox field looks in SQL.
enum class Kind { Text, Memo, Integer, Amount, Date, Time, Timestamp, Logical, Blob };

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
    return Kind::Blob;
}

// Declared column types of the virtual tables. They carry the field type to the result
// columns (sqlite3_column_decltype) and give SQLite the right affinity: the words hold
// "TEXT", "INT" or "REAL" on purpose, so that text fields never get numeric affinity.
QByteArray declaredType(const paradox::Field& f) {
    switch (kindOf(f.type)) {
        case Kind::Text:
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
            return "LOGICAL_INT";
        case Kind::Blob:
            return "BLOB";
    }
    return "BLOB";
}

// The result column type behind a declared type; Unknown for expressions.
ColumnInfo columnFromDecl(const char* decl) {
    ColumnInfo c;
    if (!decl) return c;
    const QByteArray d(decl);
    if (d.startsWith("CHAR(") && d.endsWith(")")) {
        c.type = FieldType::Text;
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

// UTF-8 bytes of a value; the text is fetched before its length, as SQLite asks.
struct Utf8 {
    const char* p;
    int n;
};
Utf8 utf8Of(sqlite3_value* v) {
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {p, sqlite3_value_bytes(v)};
}
Utf8 utf8Of(sqlite3_stmt* st, int i) {
    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return {p, sqlite3_column_bytes(st, i)};
}

// ISO texts are written and read by hand: this runs for every date of every scan.
void put2(char* p, int v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

int isoDateInto(char* p, const QDate& d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 0 || y > 9999) {
        const QByteArray s = d.toString(Qt::ISODate).toLatin1();
        std::memcpy(p, s.constData(), size_t(qMin<qsizetype>(s.size(), 16)));
        return int(qMin<qsizetype>(s.size(), 16));
    }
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
    char b[32];
    int n = isoDateInto(b, dt.date());
    b[n++] = ' ';
    n += isoTimeInto(b + n, dt.time());
    return QByteArray(b, n);
}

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
    if (n < 10 || (n > 10 && p[10] != ' ' && p[10] != 'T') || p[4] != '-' || p[7] != '-') return QDate();
    int y, m, d;
    if (!readNumber(p, 4, &y) || !readNumber(p + 5, 2, &m) || !readNumber(p + 8, 2, &d)) return QDate();
    return QDate(y, m, d);
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.ZZZ".
QTime parseTime(const char* p, int n) {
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
    if (n == 10) return QDateTime(d, QTime(0, 0));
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
    if (n <= 255 && !s.contains(QChar(0))) {
        char buf[255 * 3 + 1];
        int len = 0;
        const char16_t* u = reinterpret_cast<const char16_t*>(s.utf16());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = u[i];
            if (c < 0x80) {
                buf[len++] = char(c);
            } else if (c < 0x800) {
                buf[len++] = char(0xC0 | (c >> 6));
                buf[len++] = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c < 0xE000) {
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
            sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
            return;
        }
    }
    const QByteArray u8 = s.toUtf8();
    sqlite3_result_text(ctx, u8.constData(), int(u8.size()), SQLITE_TRANSIENT);
}

// Amounts are seen to four decimal places, as the reporting programs keep currency: a
// stored 0.30000000000000004 equals the parameter 0.3, and results convert exactly.
double presentAmount(double v) {
    if (!std::isfinite(v) || std::fabs(v) >= 9e14) return v;
    return Decimal::fromDouble(v).toDouble();
}

QString sqliteText(sqlite3_value* v) {
    const Utf8 u = utf8Of(v);
    return QString::fromUtf8(u.p, u.n);
}

struct FileStamp {
    qint64 inode = 0, size = -1, mtimeNs = 0;
    bool operator==(const FileStamp& o) const { return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

FileStamp stampOf(const QString& path) {
    FileStamp s;
    if (path.isEmpty()) return s;
    const platform::FileFacts f = platform::fileFacts(path);
    if (f.kind == platform::FileKind::Missing) return s;
    s.inode = f.fileId;
    s.size = f.size;
    s.mtimeNs = f.modifiedNanoseconds;
    return s;
}

// The file beside a table with the given extension, whatever its case; empty when none.
QString siblingFile(const QString& dbPath, const QString& ext) {
    const QFileInfo fi(dbPath);
    const QString want = fi.completeBaseName() + QLatin1Char('.') + ext;
    const QDir dir = fi.absoluteDir();
    if (QFileInfo::exists(dir.filePath(want))) return dir.filePath(want);
    for (const QString& n : dir.entryList(QDir::Files))
        if (n.compare(want, Qt::CaseInsensitive) == 0) return dir.filePath(n);
    return QString();
}

QString siblingMemoFile(const QString& dbPath) { return siblingFile(dbPath, QStringLiteral("MB")); }

bool sameFields(const QVector<paradox::Field>& a, const QVector<paradox::Field>& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].size != b[i].size) return false;
    return true;
}

// The rows of a table sorted by the values of one index's fields as SQL compares them,
// ties in scan order. It covers the first `covered` rows; rows whose indexed fields changed
// since (`stray`) and rows added after are put in their places before the next lookup.
struct KeyOrder {
    bool built = false;
    int covered = 0;
    QVector<int> order;
    QSet<int> stray;
};

// One table of the directory, shared by every SQL name that reaches it.
struct TableEntry {
    QString key;       // upper-case base name
    QString fileName;  // "RIGHTS.db" as on disk
    QString path;
    QString label;  // base name as on disk, for messages
    QString mbPath;
    QString pxPath;  // the primary index, empty when there is none
    bool hasBlob = false;
    QVector<paradox::Field> fields;
    QVector<Kind> kinds;
    int keyFields = 0;

    // Committed contents in scan order, valid while the files keep their stamps.
    Rows rows;
    bool fresh = false;
    int recordEstimate = 0;  // the header's count, while the rows are not read
    // Lookups on the primary key before the rows are read go through the .PX and read only
    // the blocks they need; the reader holds while the three files keep their stamps.
    std::unique_ptr<paradox::KeyedReader> reader;
    bool readerTried = false;
    FileStamp readerDb, readerPx, readerMb;
    quint64 lastUse = 0;
    FileStamp dbStamp, mbStamp;

    // Contents inside the open transaction, by the transaction's record numbers. They are
    // read only when a statement needs them: a run of plain inserts never reads the table.
    bool touched = false;
    bool reordered = false;  // an insert or a key change: the scan order on disk differs
    int txBase = 0;          // records when the transaction took the table
    bool materialized = false;
    Rows pending;
    Rows inserted;  // inserted before the contents were read

    // Fields of the primary key and of each secondary index that statements can look rows
    // up by, and their key orders over the rows statements read (built on first use).
    QVector<QVector<int>> indexes;
    QVector<KeyOrder> orders;
};

struct VTab {
    sqlite3_vtab base{};
    ParadoxConnection::Impl* impl = nullptr;
    std::shared_ptr<TableEntry> entry;
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    std::shared_ptr<TableEntry> entry;
    Rows rows;  // an implicitly shared copy: writes during the scan do not disturb it
    int pos = 0;
    // A lookup through an index: rows holds only the candidates, recnos their numbers.
    bool indexed = false;
    QVector<int> recnos;
    // The rows were read from the table's blocks for this cursor alone: each is let go once
    // passed, so that a large range is not held beside the rows the caller collects.
    bool ownRows = false;
};

}  // namespace

struct ParadoxConnection::Impl {
    QString dir;
    paradox::OpenOptions options;
    std::unique_ptr<paradox::Database> database;
    sqlite3* db = nullptr;
    QHash<QString, std::shared_ptr<TableEntry>> tables;  // by upper-case base name
    QHash<QString, sqlite3_stmt*> statements;            // by SQL text
    quint64 useCounter = 0;
    ParadoxConnection::ReadStats stats;

    std::unique_ptr<paradox::Transaction> tx;
    bool explicitTx = false;
    bool doomed = false;  // a failed statement left changes that cannot be taken back
    QVector<std::shared_ptr<TableEntry>> touched;

    // The statement being run: what its updates replaced, and the first error raised
    // inside a virtual-table callback (SQLite's own text loses nothing, but this is ours).
    struct Undo {
        std::shared_ptr<TableEntry> entry;
        int recno;
        Row before;
    };
    QVector<Undo> undo;
    bool insertedInStatement = false;
    QString callbackError;

    ~Impl();

    std::shared_ptr<TableEntry> entryFor(const QString& name);
    void describe(TableEntry& e);
    void load(TableEntry& e);
    // The committed rows are in memory and current, or the table is in the transaction.
    bool rowsHeld(const TableEntry& e) const;
    // The table's reader through its primary index, opened again when a file changed;
    // nullptr when the table cannot be read that way.
    const paradox::KeyedReader* readerFor(TableEntry& e);
    void dropReader(TableEntry& e);
    void ensureFresh(TableEntry& e);
    void trimCache(const TableEntry& keep);
    const Rows& rowsFor(TableEntry& e);
    void touch(TableEntry& e);
    void materialize(TableEntry& e);
    void endTransaction(bool committed);
    void finishStatement(bool ok);

    sqlite3_stmt* prepare(const QString& sql);
    void attachTable(const QString& name);
    void bind(sqlite3_stmt* st, const QVector<QVariant>& params);
    // Runs a statement; rows go to `each` when given, else are stepped over.
    QVector<ColumnInfo> run(const QString& sql, const QVector<QVariant>& params, int* changes,
                            const RowVisitor* each);
    bool readWholeTable(const QString& sql, ResultSet& out);
    QString sqliteMessage() const { return QString::fromUtf8(sqlite3_errmsg(db)); }
};

namespace {

// ---------------------------------------------------------------- value conversion

[[noreturn]] void badValue(const TableEntry& e, int field, const QString& why) {
    throw DatabaseError(QStringLiteral("Wartość pola %1 tabeli %2: %3").arg(e.fields[field].name, e.label, why));
}

// An SQL value as the engine takes it for one field.
QVariant toField(const TableEntry& e, int i, sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return QVariant();
    const Kind kind = e.kinds[i];
    // A blank text is a blank field of any type, as in the desktop engine.
    if (t == SQLITE_TEXT && kind != Kind::Text && kind != Kind::Memo && kind != Kind::Blob &&
        sqliteText(v).trimmed().isEmpty())
        return QVariant();
    switch (kind) {
        case Kind::Text:
        case Kind::Memo:
            if (t == SQLITE_INTEGER) return QString::number(sqlite3_value_int64(v));
            if (t == SQLITE_FLOAT) return QString::number(sqlite3_value_double(v), 'g', 15);
            return sqliteText(v);
        case Kind::Integer: {
            if (t == SQLITE_INTEGER) return qlonglong(sqlite3_value_int64(v));
            if (t == SQLITE_FLOAT) {
                const double d = sqlite3_value_double(v);
                if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15) return qlonglong(d);
                badValue(e, i, QStringLiteral("oczekiwano liczby całkowitej, podano %1").arg(d));
            }
            bool ok = false;
            const QString s = sqliteText(v);
            const qlonglong x = s.trimmed().toLongLong(&ok);
            if (!ok) badValue(e, i, QStringLiteral("oczekiwano liczby całkowitej, podano \"%1\"").arg(s));
            return x;
        }
        case Kind::Amount: {
            if (t == SQLITE_INTEGER) return double(sqlite3_value_int64(v));
            if (t == SQLITE_FLOAT) return sqlite3_value_double(v);
            const QString s = sqliteText(v);
            const auto d = Decimal::parse(s);
            if (!d) badValue(e, i, QStringLiteral("oczekiwano liczby, podano \"%1\"").arg(s));
            return d->toDouble();
        }
        case Kind::Date: {
            const QDate d = t == SQLITE_TEXT ? parseDate(utf8Of(v)) : QDate();
            if (!d.isValid())
                badValue(e, i, QStringLiteral("oczekiwano daty RRRR-MM-DD, podano \"%1\"").arg(sqliteText(v)));
            return d;
        }
        case Kind::Time: {
            const QTime tm = t == SQLITE_TEXT ? parseTime(utf8Of(v)) : QTime();
            if (!tm.isValid())
                badValue(e, i, QStringLiteral("oczekiwano czasu GG:MM:SS, podano \"%1\"").arg(sqliteText(v)));
            return tm;
        }
        case Kind::Timestamp: {
            const QDateTime dt = t == SQLITE_TEXT ? parseDateTime(utf8Of(v)) : QDateTime();
            if (!dt.isValid())
                badValue(e, i, QStringLiteral("oczekiwano daty i czasu, podano \"%1\"").arg(sqliteText(v)));
            return dt;
        }
        case Kind::Logical: {
            if (t == SQLITE_INTEGER) return sqlite3_value_int64(v) != 0;
            if (t == SQLITE_FLOAT) return sqlite3_value_double(v) != 0.0;
            const QString s = sqliteText(v).trimmed().toLower();
            if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t")) return true;
            if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("f")) return false;
            badValue(e, i, QStringLiteral("oczekiwano wartości logicznej, podano \"%1\"").arg(sqliteText(v)));
        }
        case Kind::Blob:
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
                const auto d = Decimal::parse(v.toString());
                if (d)
                    sqlite3_result_double(ctx, d->toDouble());
                else
                    sqlite3_result_null(ctx);
                return;
            }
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

QVariant integerValue(sqlite3_int64 x) {
    if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) return int(x);
    return qlonglong(x);
}

// A result value, typed by its column.
QVariant resultValue(sqlite3_stmt* st, int i, ColumnInfo& col) {
    const int t = sqlite3_column_type(st, i);
    if (t == SQLITE_NULL) return QVariant();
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
            if (t == SQLITE_INTEGER) return QVariant::fromValue(Decimal::fromInt(sqlite3_column_int64(st, i)));
            if (t == SQLITE_FLOAT) return QVariant::fromValue(Decimal::fromDouble(sqlite3_column_double(st, i)));
            break;
        case FieldType::Date:
            if (t == SQLITE_TEXT) {
                const QDate d = parseDate(utf8Of(st, i));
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

// ---------------------------------------------------------------- lookups through an index

// A field value as SQL compares it, for the kinds of field an index can serve: NULL before
// numbers, numbers before text, text by its code points (UTF-8 order: the BINARY collation).
struct SqlKey {
    enum Class { Null, Number, Text } cls = Null;
    bool isInt = false;
    qint64 i = 0;
    double d = 0;
    QString s;
};

bool indexableKind(Kind k) { return k == Kind::Text || k == Kind::Integer || k == Kind::Amount; }

// A stored value as resultField gives it to SQL. A blank text field is taken as the empty
// text: a lookup of '' then finds blank fields too, whichever of NULL or '' SQL sees for
// them (SQLite keeps only the rows that really match).
SqlKey rowKey(Kind kind, const QVariant& v) {
    SqlKey k;
    if (kind == Kind::Text) {
        k.cls = SqlKey::Text;
        if (v.isValid())
            k.s = v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : v.toString();
        return k;
    }
    if (!v.isValid()) return k;
    if (kind == Kind::Integer) {
        k.cls = SqlKey::Number;
        k.isInt = true;
        k.i = v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData()) : v.toLongLong();
        return k;
    }
    double d;
    if (v.typeId() == QMetaType::QString) {
        const auto dec = Decimal::parse(v.toString());
        if (!dec) return k;
        d = dec->toDouble();
    } else {
        d = presentAmount(v.typeId() == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble());
    }
    if (std::isnan(d)) return k;
    k.cls = SqlKey::Number;
    k.d = d;
    return k;
}

int compareKeys(const SqlKey& a, const SqlKey& b) {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    switch (a.cls) {
        case SqlKey::Null:
            return 0;
        case SqlKey::Number: {
            if (a.isInt && b.isInt) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            // long double holds every 64-bit integer and every double exactly.
            const long double x = a.isInt ? static_cast<long double>(a.i) : static_cast<long double>(a.d);
            const long double y = b.isInt ? static_cast<long double>(b.i) : static_cast<long double>(b.d);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case SqlKey::Text: {
            const int r = a.s.compare(b.s, Qt::CaseSensitive);
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
    }
    return 0;
}

// What a constraint's value selects in a field of the given kind.
enum class Probe { Value, Nothing, Unknown };

// The value as SQLite compares it with the field, after the field's affinity. A NULL
// matches nothing. A number against a text field is left to a scan: whether the text or
// the number gets converted depends on where the number comes from.
Probe probeKey(Kind kind, sqlite3_value* v, SqlKey& out) {
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return Probe::Nothing;
    if (t == SQLITE_BLOB) return Probe::Unknown;
    out = SqlKey();
    if (kind == Kind::Text) {
        if (t != SQLITE_TEXT) return Probe::Unknown;
        const Utf8 u = utf8Of(v);
        out.cls = SqlKey::Text;
        out.s = QString::fromUtf8(u.p, u.n);
        return Probe::Value;
    }
    sqlite3_value* num = nullptr;
    if (t == SQLITE_TEXT) {
        // Numeric affinity, as SQLite gives a text compared with a numeric field.
        num = sqlite3_value_dup(v);
        if (!num) return Probe::Unknown;
        t = sqlite3_value_numeric_type(num);
        v = num;
    }
    if (t == SQLITE_INTEGER) {
        out.cls = SqlKey::Number;
        out.isInt = true;
        out.i = sqlite3_value_int64(v);
    } else if (t == SQLITE_FLOAT) {
        out.cls = SqlKey::Number;
        out.d = sqlite3_value_double(v);
    } else {
        const Utf8 u = utf8Of(v);
        out.cls = SqlKey::Text;
        out.s = QString::fromUtf8(u.p, u.n);
    }
    sqlite3_value_free(num);
    if (out.cls == SqlKey::Number && !out.isInt && std::isnan(out.d)) return Probe::Unknown;
    return Probe::Value;
}

void buildOrder(const TableEntry& e, const QVector<int>& cols, const Rows& rows, KeyOrder& o) {
    const int n = int(rows.size()), m = int(cols.size());
    std::vector<SqlKey> keys(size_t(n) * size_t(m));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c)
            keys[size_t(r) * size_t(m) + size_t(c)] = rowKey(e.kinds[cols[c]], rows[r][cols[c]]);
    o.order.resize(n);
    for (int r = 0; r < n; ++r) o.order[r] = r;
    std::stable_sort(o.order.begin(), o.order.end(), [&](int a, int b) {
        for (int c = 0; c < m; ++c) {
            const int r = compareKeys(keys[size_t(a) * size_t(m) + size_t(c)], keys[size_t(b) * size_t(m) + size_t(c)]);
            if (r != 0) return r < 0;
        }
        return false;
    });
    o.covered = n;
    o.stray.clear();
    o.built = true;
}

// Puts the rows changed or added since the order was built in their places: a few binary
// searches and moves, where a run of inserts would otherwise make every later lookup
// return all of them.
void catchUp(const TableEntry& e, const QVector<int>& cols, const Rows& rows, KeyOrder& o) {
    auto less = [&](int a, int b) {
        for (int f : cols) {
            const int r = compareKeys(rowKey(e.kinds[f], rows[a][f]), rowKey(e.kinds[f], rows[b][f]));
            if (r != 0) return r < 0;
        }
        return a < b;
    };
    QVector<int> moved(o.stray.cbegin(), o.stray.cend());
    if (!moved.isEmpty())
        o.order.erase(std::remove_if(o.order.begin(), o.order.end(), [&](int r) { return o.stray.contains(r); }),
                      o.order.end());
    for (int r = o.covered; r < rows.size(); ++r) moved.append(r);
    std::sort(moved.begin(), moved.end());
    for (int r : std::as_const(moved)) o.order.insert(std::lower_bound(o.order.begin(), o.order.end(), r, less), r);
    o.stray.clear();
    o.covered = int(rows.size());
}

// A row changed in place: where its indexed fields changed, it is a candidate of every lookup.
void noteChange(TableEntry& e, int recno, const Row& before, const Row& after) {
    for (int x = 0; x < e.orders.size(); ++x) {
        KeyOrder& o = e.orders[x];
        if (!o.built || recno >= o.covered) continue;
        for (int f : e.indexes[x])
            if (before.value(f) != after.value(f)) {
                o.stray.insert(recno);
                break;
            }
    }
}

// The plan xBestIndex hands to xFilter in idxStr, one letter per argument: 'E' equality
// (the index's fields in turn), 'I' the values of an IN list, then on the next field
// '>' '}' (>=) '<' '{' (<=).
char planLetter(unsigned char op) {
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_GT:
            return '>';
        case SQLITE_INDEX_CONSTRAINT_GE:
            return '}';
        case SQLITE_INDEX_CONSTRAINT_LT:
            return '<';
        case SQLITE_INDEX_CONSTRAINT_LE:
            return '{';
        default:
            return 0;
    }
}

// The rows a plan's constraints select on one index: equality values for its leading fields
// (several for an IN list), then bounds on the next field. Every combination of the
// equality values is one range of the index's order.
struct KeyRange {
    struct Bound {
        char op;
        SqlKey key;
    };
    QVector<QVector<SqlKey>> eq;
    QVector<Bound> bounds;

    // Calls fn with each combination of the equality values.
    template <class F>
    void forEachPrefix(F&& fn) const {
        const int n = int(eq.size());
        QVector<int> pick(n, 0);
        QVector<SqlKey> prefix(n);
        for (;;) {
            for (int c = 0; c < n; ++c) prefix[c] = eq[c][pick[c]];
            fn(prefix);
            int c = n - 1;
            while (c >= 0 && ++pick[c] == eq[c].size()) pick[c--] = 0;
            if (c < 0) return;
        }
    }
    // Whether key values fall in the range: each equality field among its values, the next
    // field within the bounds. key(c) gives the value of the index's field c.
    template <class K>
    bool contains(K&& key) const {
        for (int c = 0; c < eq.size(); ++c) {
            const SqlKey k = key(c);
            const auto it = std::lower_bound(eq[c].cbegin(), eq[c].cend(), k,
                                             [](const SqlKey& x, const SqlKey& y) { return compareKeys(x, y) < 0; });
            if (it == eq[c].cend() || compareKeys(*it, k) != 0) return false;
        }
        if (bounds.isEmpty()) return true;
        const SqlKey k = key(int(eq.size()));
        for (const Bound& b : bounds) {
            const int cmp = compareKeys(k, b.key);
            if ((b.op == '>' && cmp <= 0) || (b.op == '}' && cmp < 0) || (b.op == '<' && cmp >= 0) ||
                (b.op == '{' && cmp > 0))
                return false;
        }
        return true;
    }
    // Where key values stand against one prefix and the bounds: -1 before the wanted ones, 0
    // among them, 1 after; monotonic along the index's order. key(c) gives the value of the
    // index's field c; only the first `fields` of them are looked at.
    template <class K>
    int place(const QVector<SqlKey>& prefix, K&& key, int fields) const {
        const int n = qMin(int(prefix.size()), fields);
        for (int c = 0; c < n; ++c) {
            const int cmp = compareKeys(key(c), prefix[c]);
            if (cmp != 0) return cmp;
        }
        if (!bounds.isEmpty() && fields > prefix.size()) {
            const SqlKey k = key(int(prefix.size()));
            for (const Bound& b : bounds) {
                const int cmp = compareKeys(k, b.key);
                if ((b.op == '>' && cmp <= 0) || (b.op == '}' && cmp < 0)) return -1;
                if ((b.op == '<' && cmp >= 0) || (b.op == '{' && cmp > 0)) return 1;
            }
        }
        return 0;
    }
};

enum class RangeFound { Range, Empty, Unknown };

// Reads the constraint values xBestIndex planned for index `index`. Empty: nothing can match
// (a NULL); Unknown: the index cannot tell which rows match (the caller scans).
RangeFound readRange(const TableEntry& e, int index, const char* plan, int argc, sqlite3_value** argv, KeyRange& out) {
    if (index < 0 || index >= e.indexes.size() || !plan || int(std::strlen(plan)) != argc) return RangeFound::Unknown;
    const QVector<int>& cols = e.indexes[index];
    int field = 0;
    for (int a = 0; a < argc; ++a) {
        const char letter = plan[a];
        if (field >= cols.size()) return RangeFound::Unknown;
        if (letter == 'E' || letter == 'I') {
            QVector<SqlKey> values;
            auto add = [&](sqlite3_value* v) {
                SqlKey k;
                const Probe p = probeKey(e.kinds[cols[field]], v, k);
                if (p == Probe::Unknown) return false;
                if (p == Probe::Value) values.append(k);
                return true;
            };
            sqlite3_value* item = nullptr;
            if (letter == 'I' && sqlite3_vtab_in_first(argv[a], &item) == SQLITE_OK) {
                int rc = SQLITE_OK;
                for (; rc == SQLITE_OK && item; rc = sqlite3_vtab_in_next(argv[a], &item))
                    if (!add(item)) return RangeFound::Unknown;
                if (rc != SQLITE_OK && rc != SQLITE_DONE) return RangeFound::Unknown;
            } else if (!add(argv[a])) {
                return RangeFound::Unknown;
            }
            if (values.isEmpty()) return RangeFound::Empty;  // only NULLs: nothing is equal
            std::sort(values.begin(), values.end(),
                      [](const SqlKey& x, const SqlKey& y) { return compareKeys(x, y) < 0; });
            out.eq.append(values);
            ++field;
        } else {
            SqlKey k;
            const Probe p = probeKey(e.kinds[cols[field]], argv[a], k);
            if (p == Probe::Nothing) return RangeFound::Empty;
            if (p == Probe::Value) out.bounds.append({letter, k});  // an unknown bound only widens
        }
    }
    const int neq = int(out.eq.size());
    if (neq > cols.size() || (!out.bounds.isEmpty() && neq >= cols.size())) return RangeFound::Unknown;
    return RangeFound::Range;
}

// Record numbers of the rows that may satisfy the range, in scan order, through the key
// order of the rows held in memory.
void lookupRows(TableEntry& e, const Rows& rows, int index, const KeyRange& range, QVector<int>& out) {
    const QVector<int>& cols = e.indexes[index];
    if (e.orders.size() != e.indexes.size()) e.orders = QVector<KeyOrder>(e.indexes.size());
    KeyOrder& o = e.orders[index];
    if (!o.built || o.covered > rows.size() || o.stray.size() > 1024 || rows.size() - o.covered > 1024)
        buildOrder(e, cols, rows, o);
    else if (!o.stray.isEmpty() || o.covered < rows.size())
        catchUp(e, cols, rows, o);

    const int fields = int(cols.size());
    QSet<int> found;
    range.forEachPrefix([&](const QVector<SqlKey>& prefix) {
        auto place = [&](int recno) {
            const Row& r = rows[recno];
            return range.place(
                prefix, [&](int c) { return rowKey(e.kinds[cols[c]], r[cols[c]]); }, fields);
        };
        const auto lo = std::partition_point(o.order.cbegin(), o.order.cend(), [&](int r) { return place(r) < 0; });
        const auto hi = std::partition_point(lo, o.order.cend(), [&](int r) { return place(r) <= 0; });
        for (auto it = lo; it != hi; ++it) found.insert(*it);
    });
    out = QVector<int>(found.cbegin(), found.cend());
    std::sort(out.begin(), out.end());
}

// Number and money keys sort in the files as SQL compares them; text keys follow the
// table's sort order, which need not be SQL's, so blocks are chosen by the leading number
// fields only.
bool ordersLikeSql(Kind k) { return k == Kind::Integer || k == Kind::Amount; }

// Whether the range narrows the primary key's blocks: its leading field is constrained and
// sorts as SQL compares it.
bool narrowsBlocks(const TableEntry& e, const KeyRange& range) {
    if (e.keyFields <= 0 || e.indexes.isEmpty()) return false;
    const int lead = e.indexes[0].value(0, -1);
    return lead >= 0 && ordersLikeSql(e.kinds[lead]) && (!range.eq.isEmpty() || !range.bounds.isEmpty());
}

// The rows of the primary key's range read through the .PX: the data blocks whose keys may
// fall in the range, each read once, and of their records those the range selects. False
// when a block no longer agrees with the index: the caller reads the table whole.
bool lookupBlocks(const TableEntry& e, const paradox::KeyedReader& reader, const KeyRange& range, Rows& rows,
                  QVector<int>& recnos, qint64& blocksRead) {
    const QVector<int>& cols = e.indexes[0];
    int ordered = 0;
    while (ordered < range.eq.size() && ordersLikeSql(e.kinds[cols[ordered]])) ++ordered;
    const bool boundsOrdered = ordered == range.eq.size() && !range.bounds.isEmpty() && ordered < cols.size() &&
                               ordersLikeSql(e.kinds[cols[ordered]]);
    const int blockFields = ordered + (boundsOrdered ? 1 : 0);
    const int n = reader.blockCount();
    QVector<bool> wanted(n, false);
    range.forEachPrefix([&](const QVector<SqlKey>& prefix) {
        auto place = [&](int block) {
            const QVector<QVariant>& first = reader.firstKey(block);
            return range.place(
                prefix, [&](int c) { return rowKey(e.kinds[cols[c]], first[cols[c]]); }, blockFields);
        };
        // The first block not before the range, and the first one after it.
        auto firstNot = [&](int from, auto&& pred) {
            int a = from, b = n;
            while (a < b) {
                const int m = (a + b) / 2;
                if (pred(m))
                    a = m + 1;
                else
                    b = m;
            }
            return a;
        };
        const int lo = firstNot(0, [&](int b) { return place(b) < 0; });
        const int hi = firstNot(lo, [&](int b) { return place(b) <= 0; });
        // The block before the first one in range may hold the range's first rows.
        for (int b = qMax(0, lo - 1); b < hi; ++b) wanted[b] = true;
    });
    Rows block;
    for (int b = 0; b < n; ++b) {
        if (!wanted[b]) continue;
        ++blocksRead;
        if (!reader.readBlock(b, block)) return false;
        for (int i = 0; i < block.size(); ++i) {
            const Row& r = block[i];
            const bool in = range.contains([&](int c) { return rowKey(e.kinds[cols[c]], r[cols[c]]); });
            if (!in) continue;
            rows.append(r);
            recnos.append(reader.firstRecno(b) + i);
        }
    }
    return true;
}

// ---------------------------------------------------------------- the virtual-table module

int fail(sqlite3_vtab* vt, ParadoxConnection::Impl* impl, const QString& msg) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", msg.toUtf8().constData());
    if (impl && impl->callbackError.isEmpty()) impl->callbackError = msg;
    return SQLITE_ERROR;
}

// Runs a callback body; engine and conversion errors become SQLite errors with our text.
template <class F>
int guarded(sqlite3_vtab* vt, ParadoxConnection::Impl* impl, F&& body) {
    try {
        return body();
    } catch (const paradox::Error& e) {
        return fail(vt, impl, e.message());
    } catch (const DatabaseError& e) {
        return fail(vt, impl, e.text());
    } catch (const std::exception& e) {
        return fail(vt, impl, QString::fromUtf8(e.what()));
    } catch (...) {
        return fail(vt, impl, QStringLiteral("Nieznany błąd silnika tabel Paradox"));
    }
}

QByteArray quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + q + QLatin1Char('"')).toUtf8();
}

int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* impl = static_cast<ParadoxConnection::Impl*>(aux);
    try {
        if (argc < 4) throw DatabaseError(QStringLiteral("Brak nazwy pliku tabeli Paradox"));
        QString file = QString::fromUtf8(argv[3]).trimmed();
        if (file.size() >= 2 && file.startsWith(QLatin1Char('\'')) && file.endsWith(QLatin1Char('\'')))
            file = file.mid(1, file.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        auto entry = impl->entryFor(file);
        QByteArray schema = "CREATE TABLE x(";
        for (int i = 0; i < entry->fields.size(); ++i) {
            if (i) schema += ", ";
            schema += quoteIdentifier(entry->fields[i].name) + ' ' + declaredType(entry->fields[i]);
        }
        schema += ")";
        const int rc = sqlite3_declare_vtab(db, schema.constData());
        if (rc != SQLITE_OK) throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        auto* vt = new VTab;
        vt->impl = impl;
        vt->entry = std::move(entry);
        *out = &vt->base;
        return SQLITE_OK;
    } catch (const std::exception& e) {
        const QString msg = dynamic_cast<const paradox::Error*>(&e) ? static_cast<const paradox::Error&>(e).message()
                                                                    : QString::fromUtf8(e.what());
        *err = sqlite3_mprintf("%s", msg.toUtf8().constData());
        if (impl->callbackError.isEmpty()) impl->callbackError = msg;
        return SQLITE_ERROR;
    }
}

int xDisconnect(sqlite3_vtab* vt) {
    delete reinterpret_cast<VTab*>(vt);
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
    auto* v = reinterpret_cast<VTab*>(vt);
    const double n = double(qMax(1, v->entry->fresh ? int(v->entry->rows.size()) : v->entry->recordEstimate));
    info->estimatedCost = n;
    info->estimatedRows = sqlite3_int64(n);
    // Equalities on the leading fields of an index, then a range on the next one. Every
    // constraint stays SQLite's to check (omit 0): the lookup only narrows the rows.
    const TableEntry& e = *v->entry;
    auto usable = [&](int c, int field) {
        const sqlite3_index_info::sqlite3_index_constraint& k = info->aConstraint[c];
        if (!k.usable || k.iColumn != field) return false;
        if (e.kinds[field] != Kind::Text) return true;
        const char* coll = sqlite3_vtab_collation(info, c);
        return !coll || sqlite3_stricmp(coll, "BINARY") == 0;
    };
    int best = -1, bestScore = 0;
    QVector<int> bestArgs;
    QByteArray bestPlan;
    for (int x = 0; x < e.indexes.size(); ++x) {
        const QVector<int>& cols = e.indexes[x];
        QVector<int> args;
        QByteArray plan;
        int eq = 0;
        for (; eq < cols.size() && indexableKind(e.kinds[cols[eq]]); ++eq) {
            int found = -1;
            for (int c = 0; c < info->nConstraint && found < 0; ++c)
                if (info->aConstraint[c].op == SQLITE_INDEX_CONSTRAINT_EQ && usable(c, cols[eq])) found = c;
            if (found < 0) break;
            args.append(found);
            // An IN list is taken whole, so that its rows still come in scan order.
            plan += sqlite3_vtab_in(info, found, -1) ? 'I' : 'E';
        }
        int ranges = 0;
        if (eq < cols.size() && indexableKind(e.kinds[cols[eq]])) {
            for (int c = 0; c < info->nConstraint; ++c) {
                const char letter = planLetter(info->aConstraint[c].op);
                if (letter && usable(c, cols[eq])) {
                    args.append(c);
                    plan += letter;
                    ++ranges;
                }
            }
        }
        const int score = eq * 4 + (ranges ? 1 : 0) + (eq == cols.size() ? 2 : 0);
        if (score > bestScore) {
            best = x;
            bestScore = score;
            bestArgs = args;
            bestPlan = plan;
        }
    }
    if (best < 0) return SQLITE_OK;
    for (int i = 0; i < bestArgs.size(); ++i) {
        info->aConstraintUsage[bestArgs[i]].argvIndex = i + 1;
        info->aConstraintUsage[bestArgs[i]].omit = 0;
        if (bestPlan[i] == 'I') sqlite3_vtab_in(info, bestArgs[i], 1);
    }
    info->idxNum = best + 1;
    info->idxStr = sqlite3_mprintf("%s", bestPlan.constData());
    info->needToFreeIdxStr = 1;
    const int eqFields = int(bestPlan.count('E') + bestPlan.count('I'));
    const double rows = qMax(1.0, n / std::pow(10.0, eqFields) / (eqFields < bestPlan.size() ? 4.0 : 1.0));
    info->estimatedRows = sqlite3_int64(rows);
    info->estimatedCost = std::log2(n + 1) + rows;
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
    auto* c = new Cursor;
    c->entry = reinterpret_cast<VTab*>(vt)->entry;
    *out = &c->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor* cur) {
    delete reinterpret_cast<Cursor*>(cur);
    return SQLITE_OK;
}

int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    auto* vt = reinterpret_cast<VTab*>(cur->pVtab);
    return guarded(cur->pVtab, vt->impl, [&] {
        TableEntry& e = *c->entry;
        ParadoxConnection::Impl& impl = *vt->impl;
        c->pos = 0;
        c->rows.clear();
        c->recnos.clear();
        c->ownRows = false;
        KeyRange range;
        const RangeFound found = idxNum > 0 ? readRange(e, idxNum - 1, idxStr, argc, argv, range) : RangeFound::Unknown;
        c->indexed = found != RangeFound::Unknown;
        if (found == RangeFound::Empty) return SQLITE_OK;
        // Until a statement needs the whole table, a lookup on the primary key reads its blocks.
        if (found == RangeFound::Range && idxNum == 1 && narrowsBlocks(e, range) && !impl.rowsHeld(e)) {
            if (const paradox::KeyedReader* reader = impl.readerFor(e)) {
                const bool read = lookupBlocks(e, *reader, range, c->rows, c->recnos, impl.stats.blocksRead);
                reader->release();
                c->ownRows = read;
                if (read) return SQLITE_OK;
                impl.dropReader(e);
                c->rows.clear();
                c->recnos.clear();
            }
        }
        const Rows& all = impl.rowsFor(e);
        if (!c->indexed) {
            c->rows = all;
            return SQLITE_OK;
        }
        lookupRows(e, all, idxNum - 1, range, c->recnos);
        c->rows.reserve(c->recnos.size());
        for (int r : std::as_const(c->recnos)) c->rows.append(all.at(r));
        return SQLITE_OK;
    });
}

int xNext(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    if (c->ownRows && c->pos < c->rows.size()) c->rows[c->pos] = Row();
    ++c->pos;
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    return c->pos >= c->rows.size();
}

int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
    // An UPDATE leaves the unchanged columns alone; xUpdate then keeps their stored values.
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
    auto* c = reinterpret_cast<Cursor*>(cur);
    resultField(ctx, c->entry->kinds.at(col), c->rows.at(c->pos).at(col));
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    *rowid = c->indexed ? c->recnos.at(c->pos) : c->pos;
    return SQLITE_OK;
}

int xUpdate(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    auto* vt = reinterpret_cast<VTab*>(vtab);
    auto* impl = vt->impl;
    return guarded(vtab, impl, [&] {
        TableEntry& e = *vt->entry;
        if (argc == 1)
            throw DatabaseError(QStringLiteral("Usuwanie wierszy z tabeli %1 nie jest obsługiwane.").arg(e.label));
        impl->touch(e);
        const int nf = int(e.fields.size());
        if (argc != nf + 2) throw DatabaseError(QStringLiteral("Tabela %1: niezgodna liczba pól").arg(e.label));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw DatabaseError(QStringLiteral("Tabela %1: nie można nadać numeru wiersza").arg(e.label));
            Row values(nf);
            for (int i = 0; i < nf; ++i) values[i] = toField(e, i, argv[i + 2]);
            const int recno = impl->tx->insert(e.fileName, values);
            impl->insertedInStatement = true;
            e.reordered = true;
            Rows& target = e.materialized ? e.pending : e.inserted;
            if (recno != (e.materialized ? 0 : e.txBase) + target.size())
                throw paradox::Error(QStringLiteral("Tabela %1: niespójna numeracja rekordów transakcji").arg(e.label));
            target.append(impl->tx->values(e.fileName, recno));
            *rowid = recno;
            return SQLITE_OK;
        }
        const sqlite3_int64 recno = sqlite3_value_int64(argv[0]);
        impl->materialize(e);
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != recno)
            throw DatabaseError(QStringLiteral("Tabela %1: nie można zmienić numeru wiersza").arg(e.label));
        if (recno < 0 || recno >= e.pending.size())
            throw DatabaseError(QStringLiteral("Tabela %1 nie ma wiersza numer %2").arg(e.label).arg(recno));
        const Row before = e.pending.at(int(recno));
        Row values(nf);
        for (int i = 0; i < nf; ++i)
            values[i] = sqlite3_value_nochange(argv[i + 2]) ? before[i] : toField(e, i, argv[i + 2]);
        impl->tx->update(e.fileName, int(recno), values);
        impl->undo.append({vt->entry, int(recno), before});
        Row after = impl->tx->values(e.fileName, int(recno));
        for (int k = 0; k < e.keyFields && !e.reordered; ++k)
            if (after[k] != before[k]) e.reordered = true;
        // Unchanged values share the earlier row's text rather than hold a second copy of it.
        for (int i = 0; i < nf; ++i)
            if (after[i] == before[i]) after[i] = before[i];
        noteChange(e, int(recno), before, after);
        e.pending[int(recno)] = std::move(after);
        return SQLITE_OK;
    });
}

int xBegin(sqlite3_vtab* vtab) {
    // Called before a writing statement reads anything: from here on it reads the
    // transaction's rows, whose numbers its updates refer to.
    auto* vt = reinterpret_cast<VTab*>(vtab);
    return guarded(vtab, vt->impl, [&] {
        vt->impl->touch(*vt->entry);
        return SQLITE_OK;
    });
}

int xNoop(sqlite3_vtab*) { return SQLITE_OK; }

int xRename(sqlite3_vtab* vtab, const char*) {
    auto* vt = reinterpret_cast<VTab*>(vtab);
    return fail(vtab, vt->impl, QStringLiteral("Nie można zmienić nazwy tabeli %1.").arg(vt->entry->label));
}

const sqlite3_module kModule = {
    1,         // iVersion
    xConnect,  // xCreate
    xConnect,  // xConnect
    xBestIndex,
    xDisconnect,  // xDisconnect
    xDisconnect,  // xDestroy: the files stay
    xOpen,       xClose,  xFilter, xNext,   xEof, xColumn, xRowid, xUpdate, xBegin,
    xNoop,                                   // xSync
    xNoop,                                   // xCommit: the connection commits after the statement
    xNoop,                                   // xRollback: likewise
    nullptr,                                 // xFindFunction
    xRename,     nullptr, nullptr, nullptr,  // savepoints
    nullptr,                                 // xShadowName
};

}  // namespace

// ---------------------------------------------------------------- tables and transactions

ParadoxConnection::Impl::~Impl() {
    tx.reset();  // an open transaction is discarded
    for (sqlite3_stmt* st : std::as_const(statements)) sqlite3_finalize(st);
    statements.clear();
    if (db) sqlite3_close(db);
}

std::shared_ptr<TableEntry> ParadoxConnection::Impl::entryFor(const QString& name) {
    QString path;
    try {
        path = database->resolve(name);
    } catch (const paradox::Error& e) {
        throw DatabaseError(e.message());
    }
    const QFileInfo fi(path);
    const QString key = fi.completeBaseName().toUpper();
    auto it = tables.constFind(key);
    if (it != tables.constEnd()) return *it;
    auto e = std::make_shared<TableEntry>();
    e->key = key;
    e->fileName = fi.fileName();
    e->path = path;
    e->label = fi.completeBaseName();
    try {
        describe(*e);
    } catch (const paradox::Error& err) {
        throw DatabaseError(err.message());
    }
    tables.insert(key, e);
    return e;
}

// What a statement needs before it reads rows: the fields, the key and the indexes, from the
// headers alone. The rows are read when a statement first needs them.
void ParadoxConnection::Impl::describe(TableEntry& e) {
    const paradox::TableLayout layout = paradox::readLayout(e.path, options);
    e.fields = layout.fields;
    e.kinds.clear();
    for (const paradox::Field& f : e.fields) {
        e.kinds.append(kindOf(f.type));
        if (kindOf(f.type) == Kind::Memo || kindOf(f.type) == Kind::Blob) e.hasBlob = true;
    }
    if (e.hasBlob) e.mbPath = siblingMemoFile(e.path);
    e.pxPath = siblingFile(e.path, QStringLiteral("PX"));
    e.keyFields = layout.keyFieldCount;
    e.indexes.clear();
    if (e.keyFields > 0) {
        QVector<int> key;
        for (int k = 0; k < e.keyFields; ++k) key.append(k);
        e.indexes.append(key);
    }
    e.indexes += layout.secondaryIndexFields;
    e.recordEstimate = layout.recordCount;
}

void ParadoxConnection::Impl::load(TableEntry& e) {
    if (e.hasBlob && e.mbPath.isEmpty()) e.mbPath = siblingMemoFile(e.path);
    const FileStamp dbStamp = stampOf(e.path), mbStamp = stampOf(e.mbPath);
    auto t = paradox::Table::open(e.path, options);
    if (!sameFields(e.fields, t->fields()))
        throw paradox::Error(
            QStringLiteral("Struktura tabeli %1 zmieniła się; połącz się z bazą ponownie.").arg(e.label));
    e.orders.clear();
    e.rows = t->readAll();
    ++stats.tablesReadWhole;
    e.recordEstimate = int(e.rows.size());
    e.dbStamp = dbStamp;
    e.mbStamp = mbStamp;
    e.fresh = true;
}

bool ParadoxConnection::Impl::rowsHeld(const TableEntry& e) const {
    if (e.touched) return true;
    return e.fresh && stampOf(e.path) == e.dbStamp && stampOf(e.mbPath) == e.mbStamp;
}

const paradox::KeyedReader* ParadoxConnection::Impl::readerFor(TableEntry& e) {
    e.lastUse = ++useCounter;
    const FileStamp db = stampOf(e.path), px = stampOf(e.pxPath), mb = stampOf(e.mbPath);
    if (e.readerTried && db == e.readerDb && px == e.readerPx && mb == e.readerMb) return e.reader.get();
    e.reader.reset();
    e.readerTried = false;
    auto reader = paradox::KeyedReader::open(e.path, options);
    if (reader && !sameFields(e.fields, reader->fields()))
        throw paradox::Error(
            QStringLiteral("Struktura tabeli %1 zmieniła się; połącz się z bazą ponownie.").arg(e.label));
    e.reader = std::move(reader);
    e.readerTried = true;
    e.readerDb = db;
    e.readerPx = px;
    e.readerMb = mb;
    if (e.reader) e.recordEstimate = e.reader->recordCount();
    return e.reader.get();
}

// A block that disagrees with the index: the table is read whole until its files change.
void ParadoxConnection::Impl::dropReader(TableEntry& e) {
    e.reader.reset();
    e.readerTried = true;
}

void ParadoxConnection::Impl::ensureFresh(TableEntry& e) {
    e.lastUse = ++useCounter;
    if (e.hasBlob && e.mbPath.isEmpty()) e.mbPath = siblingMemoFile(e.path);
    if (e.fresh && stampOf(e.path) == e.dbStamp && stampOf(e.mbPath) == e.mbStamp) return;
    load(e);
    trimCache(e);
}

// Tables read long ago give their rows back when the cache grows past a few million
// values; they are read again from the files when a statement next needs them.
void ParadoxConnection::Impl::trimCache(const TableEntry& keep) {
    constexpr qint64 kMaxValues = 4000000;
    auto total = [&] {
        qint64 n = 0;
        for (const auto& e : std::as_const(tables)) n += qint64(e->rows.size()) * e->fields.size();
        return n;
    };
    while (total() > kMaxValues) {
        TableEntry* oldest = nullptr;
        for (const auto& e : std::as_const(tables))
            if (e.get() != &keep && !e->touched && !e->rows.isEmpty() && (!oldest || e->lastUse < oldest->lastUse))
                oldest = e.get();
        if (!oldest) return;
        oldest->rows.clear();
        oldest->rows.squeeze();
        oldest->fresh = false;
    }
}

const Rows& ParadoxConnection::Impl::rowsFor(TableEntry& e) {
    if (e.touched) {
        materialize(e);
        return e.pending;
    }
    ensureFresh(e);
    return e.rows;
}

void ParadoxConnection::Impl::touch(TableEntry& e) {
    if (e.touched) return;
    if (!tx) {
        tx = std::make_unique<paradox::Transaction>(dir, options);
        explicitTx = false;
    }
    e.txBase = tx->recordCount(e.fileName);  // the transaction reads the table under the directory lock
    e.touched = true;
    e.materialized = false;
    e.reordered = false;
    e.pending.clear();
    e.inserted.clear();
    touched.append(tables.value(e.key));
}

// The rows seen inside the transaction must be the file's that the transaction read, in
// the same order, so that record numbers agree.
void ParadoxConnection::Impl::materialize(TableEntry& e) {
    if (e.materialized) return;
    ensureFresh(e);
    if (e.rows.size() != e.txBase) load(e);
    if (e.rows.size() != e.txBase)
        throw paradox::Error(QStringLiteral("Tabela %1 zmieniła się w trakcie zapisu; spróbuj ponownie.").arg(e.label));
    // Taken, not copied: a row the transaction changes is then held once. A rollback reads the
    // table again.
    e.pending = std::exchange(e.rows, Rows());
    e.fresh = false;
    e.pending += e.inserted;
    e.inserted.clear();
    e.materialized = true;
}

// Ends the open transaction (already committed or rolled back in the engine).
void ParadoxConnection::Impl::endTransaction(bool committed) {
    for (const auto& e : std::as_const(touched)) {
        if (committed && !e->reordered && e->materialized) {
            // Records kept their places: what the transaction saw is the new file's scan.
            e->rows = std::move(e->pending);
            if (e->hasBlob && e->mbPath.isEmpty()) e->mbPath = siblingMemoFile(e->path);
            e->dbStamp = stampOf(e->path);
            e->mbStamp = stampOf(e->mbPath);
            e->fresh = true;
        } else if (committed && e->reordered) {
            e->fresh = false;
            e->rows.clear();
        } else if (!committed) {
            e->orders.clear();  // they may have been built over the transaction's rows
            if (e->materialized) e->rows.clear();
        }
        e->pending.clear();
        e->inserted.clear();
        e->materialized = false;
        e->touched = false;
        e->reordered = false;
    }
    touched.clear();
    tx.reset();
    explicitTx = false;
    doomed = false;
}

// After a statement: outside an explicit transaction its own transaction commits or is
// discarded; inside one, a failed statement's updates are taken back.
void ParadoxConnection::Impl::finishStatement(bool ok) {
    if (!tx) return;
    if (!explicitTx) {
        if (!ok || touched.isEmpty()) {
            tx->rollback();
            endTransaction(false);
            return;
        }
        try {
            tx->commit();
        } catch (const paradox::Error& e) {
            endTransaction(false);
            throw DatabaseError(e.message());
        }
        endTransaction(true);
        return;
    }
    if (ok) return;
    if (insertedInStatement) doomed = true;
    try {
        for (int i = int(undo.size()) - 1; i >= 0; --i) {
            const Undo& u = undo[i];
            tx->update(u.entry->fileName, u.recno, u.before);
            Row restored = tx->values(u.entry->fileName, u.recno);
            noteChange(*u.entry, u.recno, u.entry->pending[u.recno], restored);
            u.entry->pending[u.recno] = std::move(restored);
        }
    } catch (const std::exception&) {
        doomed = true;
    }
}

// ---------------------------------------------------------------- statements

void ParadoxConnection::Impl::attachTable(const QString& name) {
    auto entry = entryFor(name);  // a missing table fails here, with the engine's message
    QString file = entry->fileName;
    file.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray ddl =
        "CREATE VIRTUAL TABLE main." + quoteIdentifier(name) + " USING paradox('" + file.toUtf8() + "')";
    callbackError.clear();
    char* err = nullptr;
    if (sqlite3_exec(db, ddl.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        QString msg = callbackError.isEmpty() ? QString::fromUtf8(err ? err : sqlite3_errmsg(db)) : callbackError;
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
}

sqlite3_stmt* ParadoxConnection::Impl::prepare(const QString& sql) {
    auto it = statements.constFind(sql);
    if (it != statements.constEnd()) return *it;
    const QByteArray text = sql.toUtf8();
    QStringList attached;
    for (;;) {
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, &tail);
        if (rc == SQLITE_OK) {
            if (!st) throw DatabaseError(QStringLiteral("Puste polecenie SQL"));
            const QByteArray rest = tail ? QByteArray(tail).trimmed() : QByteArray();
            if (!rest.isEmpty() && rest != ";") {
                sqlite3_finalize(st);
                throw DatabaseError(QStringLiteral("Można wykonać tylko jedno polecenie SQL naraz:\n%1").arg(sql));
            }
            if (statements.size() >= 256) {
                for (sqlite3_stmt* s : std::as_const(statements)) sqlite3_finalize(s);
                statements.clear();
            }
            statements.insert(sql, st);
            return st;
        }
        const QString msg = sqliteMessage();
        static const QLatin1String noTable("no such table: ");
        if (msg.startsWith(noTable)) {
            QString name = msg.mid(noTable.size());
            if (name.startsWith(QLatin1String("main."), Qt::CaseInsensitive)) name = name.mid(5);
            if (!attached.contains(name, Qt::CaseInsensitive)) {
                attachTable(name);
                attached << name;
                continue;
            }
        }
        throw DatabaseError(QStringLiteral("Błąd w poleceniu SQL: %1\n%2").arg(msg, sql));
    }
}

void ParadoxConnection::Impl::bind(sqlite3_stmt* st, const QVector<QVariant>& params) {
    const int n = sqlite3_bind_parameter_count(st);
    if (n != params.size())
        throw DatabaseError(QStringLiteral("Polecenie SQL ma %1 parametrów, podano %2:\n%3")
                                .arg(n)
                                .arg(params.size())
                                .arg(QString::fromUtf8(sqlite3_sql(st))));
    for (int i = 0; i < n; ++i) {
        const QVariant& v = params[i];
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, at);
        } else if (v.userType() == qMetaTypeId<Decimal>()) {
            rc = sqlite3_bind_double(st, at, v.value<Decimal>().toDouble());
        } else {
            switch (v.typeId()) {
                case QMetaType::Bool:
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
                    rc = sqlite3_bind_blob(st, at, b.isEmpty() ? "" : b.constData(), int(b.size()), SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray s = v.toString().toUtf8();
                    rc = sqlite3_bind_text(st, at, s.isEmpty() ? "" : s.constData(), int(s.size()), SQLITE_TRANSIENT);
                    break;
                }
            }
        }
        if (rc != SQLITE_OK) throw DatabaseError(sqliteMessage());
    }
}

QVector<ColumnInfo> ParadoxConnection::Impl::run(const QString& sql, const QVector<QVariant>& params, int* changes,
                                                 const RowVisitor* each) {
    sqlite3_stmt* st = prepare(sql);
    try {
        bind(st, params);
    } catch (...) {
        sqlite3_clear_bindings(st);
        throw;
    }
    callbackError.clear();
    undo.clear();
    insertedInStatement = false;
    QVector<ColumnInfo> columns;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
        ColumnInfo c = columnFromDecl(sqlite3_column_decltype(st, i));
        c.name = QString::fromUtf8(sqlite3_column_name(st, i));
        columns << c;
    }
    int rc;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!each) continue;
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) row[i] = resultValue(st, i, columns[i]);
            (*each)(columns, row);
        }
    } catch (...) {
        // The caller gave up on the rows: the statement ends as a failed one.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        finishStatement(false);
        throw;
    }
    const QString message = rc == SQLITE_DONE ? QString() : callbackError.isEmpty() ? sqliteMessage() : callbackError;
    if (changes) *changes = sqlite3_stmt_readonly(st) ? 0 : sqlite3_changes(db);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE) {
        finishStatement(false);
        throw DatabaseError(message);
    }
    finishStatement(true);
    return columns;
}

// "SELECT * FROM T" alone, as tables opened by name read themselves, is answered from the
// table's rows without the SQL engine, with the same columns and values as SQLite gives.
bool ParadoxConnection::Impl::readWholeTable(const QString& sql, ResultSet& out) {
    static const QRegularExpression plain(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(?:\"((?:[^\"]|\"\")+)\"|([A-Za-z_][A-Za-z0-9_]*))\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = plain.match(sql);
    if (!m.hasMatch()) return false;
    QString name;
    if (m.capturedLength(1)) {
        name = m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    } else {
        name = m.captured(2);
        const QByteArray u = name.toUtf8();
        if (sqlite3_keyword_check(u.constData(), int(u.size()))) return false;  // SQLite has its say
    }
    auto entry = entryFor(name);
    const Rows* rows = nullptr;
    try {
        rows = &rowsFor(*entry);
    } catch (const paradox::Error& e) {
        throw DatabaseError(e.message());
    }
    const int nf = int(entry->fields.size());
    out.columns.resize(nf);
    for (int c = 0; c < nf; ++c) {
        out.columns[c] = columnFromDecl(declaredType(entry->fields[c]).constData());
        out.columns[c].name = entry->fields[c].name;
    }
    out.rows.reserve(rows->size());
    for (const Row& r : *rows) {
        Row row(nf);
        for (int c = 0; c < nf; ++c) {
            const QVariant& v = r.at(c);
            if (!v.isValid()) continue;
            switch (entry->kinds.at(c)) {
                case Kind::Integer:
                    row[c] = integerValue(v.toLongLong());
                    break;
                case Kind::Amount:
                    if (v.typeId() == QMetaType::QString) {
                        const auto dec = Decimal::parse(v.toString());
                        if (dec) row[c] = QVariant::fromValue(Decimal::fromDouble(dec->toDouble()));
                    } else {
                        row[c] = QVariant::fromValue(Decimal::fromDouble(presentAmount(v.toDouble())));
                    }
                    break;
                case Kind::Date: {
                    const QDate d = v.toDate();
                    if (d.year() >= 0 && d.year() <= 9999) {
                        row[c] = d;
                    } else {
                        const QByteArray iso = isoDate(d);
                        const QDate back = parseDate(iso.constData(), int(iso.size()));
                        row[c] = back.isValid() ? QVariant(back) : QVariant(QString::fromLatin1(iso));
                    }
                    break;
                }
                case Kind::Logical:
                    row[c] = v.toBool();
                    break;
                default:
                    row[c] = v;
                    break;
            }
        }
        out.rows.append(std::move(row));
    }
    return true;
}

// ---------------------------------------------------------------- the connection

ParadoxConnection::ParadoxConnection(const QString& dir, const paradox::OpenOptions& options)
    : d(std::make_unique<Impl>()) {
    d->options = options;
    try {
        d->database = std::make_unique<paradox::Database>(dir, options);
    } catch (const paradox::Error& e) {
        throw DatabaseError(e.message());
    }
    d->dir = d->database->dirPath();
    // One connection, used by one thread at a time: SQLite's own locking is not needed.
    if (sqlite3_open_v2(":memory:", &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Nie można uruchomić silnika SQL: %1").arg(d->sqliteMessage()));
    if (sqlite3_create_module_v2(d->db, "paradox", &kModule, d.get(), nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Nie można uruchomić silnika SQL: %1").arg(d->sqliteMessage()));
    // Text compares exactly, LIKE included.
    sqlite3_exec(d->db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
}

ParadoxConnection::~ParadoxConnection() = default;

QString ParadoxConnection::directory() const { return d->dir; }

QString ParadoxConnection::description() const { return QDir::toNativeSeparators(d->dir); }

ParadoxConnection::ReadStats ParadoxConnection::readStats() const { return d->stats; }

ResultSet ParadoxConnection::query(const QString& sql, const QVector<QVariant>& params) {
    ResultSet rs;
    if (params.isEmpty() && d->readWholeTable(sql, rs)) return rs;
    const RowVisitor keep = [&](const QVector<ColumnInfo>&, QVector<QVariant>& row) { rs.rows << std::move(row); };
    rs.columns = d->run(sql, params, nullptr, &keep);
    return rs;
}

QVector<ColumnInfo> ParadoxConnection::forEachRow(const QString& sql, const QVector<QVariant>& params,
                                                  const RowVisitor& each) {
    return d->run(sql, params, nullptr, &each);
}

int ParadoxConnection::execute(const QString& sql, const QVector<QVariant>& params) {
    ++m_writeGeneration;
    int changes = 0;
    d->run(sql, params, &changes, nullptr);
    return changes;
}

void ParadoxConnection::startTransaction() {
    if (d->explicitTx) throw DatabaseError(QStringLiteral("Transakcja jest już rozpoczęta"));
    d->tx = std::make_unique<paradox::Transaction>(d->dir, d->options);
    d->explicitTx = true;
    d->doomed = false;
}

void ParadoxConnection::commit() {
    if (!d->explicitTx) return;
    if (d->doomed) {
        d->tx->rollback();
        d->endTransaction(false);
        throw DatabaseError(QStringLiteral("Transakcja została wycofana: jedno z jej poleceń nie powiodło się "
                                           "po częściowym zapisie w katalogu %1.")
                                .arg(description()));
    }
    try {
        d->tx->commit();
    } catch (const paradox::Error& e) {
        d->endTransaction(false);
        throw DatabaseError(e.message());
    }
    d->endTransaction(true);
}

void ParadoxConnection::rollback() {
    if (!d->explicitTx) return;
    d->tx->rollback();
    d->endTransaction(false);
}

bool ParadoxConnection::inTransaction() const { return d->explicitTx; }

QString ParadoxConnection::tableReference(const QString& tableName) const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QByteArray utf8 = tableName.toUtf8();
    if (plain.match(tableName).hasMatch() && !sqlite3_keyword_check(utf8.constData(), int(utf8.size())))
        return tableName;
    return QString::fromUtf8(quoteIdentifier(tableName));
}

QStringList ParadoxConnection::primaryKey(const QString& tableName) {
    auto e = d->entryFor(tableName);
    QStringList out;
    for (int i = 0; i < e->keyFields && i < e->fields.size(); ++i) out << e->fields[i].name;
    return out;
}

QString ParadoxConnection::kind() const { return QStringLiteral("paradox"); }

QString ParadoxConnection::tableName(const QString& fileName) const { return fileName; }

// A failed statement is taken back by itself (see run()); there is nothing else to go back to.
void ParadoxConnection::setSavepoint(const QString&) {}
void ParadoxConnection::releaseSavepoint(const QString&) {}
void ParadoxConnection::rollbackToSavepoint(const QString&) {}

bool ParadoxConnection::keepsTablesInFiles() const { return true; }

QStringList ParadoxConnection::tableFiles(const QStringList& tables) const {
    QStringList out;
    const QDir dir(d->dir);
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (file.endsWith(QLatin1String(".wnew"))) continue;  // a commit's file not yet in place
        if (tables.contains(QFileInfo(file).completeBaseName(), Qt::CaseInsensitive)) out << dir.filePath(file);
    }
    return out;
}

std::optional<TableDamage> ParadoxConnection::damagedTable(const QStringList& tables) {
    const QDir dir(d->dir);
    for (const QString& file : dir.entryList({QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files)) {
        if (!tables.contains(QFileInfo(file).completeBaseName(), Qt::CaseInsensitive)) continue;
        const paradox::TableCheck check = paradox::inspectTable(dir.filePath(file), d->options);
        if (!check.problem.isEmpty()) return TableDamage{check.file, check.problem, check.fault};
    }
    return std::nullopt;
}

// Every file of each table: data, primary and secondary indexes, memo.
void ParadoxConnection::copyTables(const QString& targetDir, const QStringList& tables, const QString&,
                                   const QVector<QVariant>&) {
    const QDir dir(d->dir), target(targetDir);
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (!tables.contains(QFileInfo(file).completeBaseName(), Qt::CaseInsensitive)) continue;
        copyFile(dir.filePath(file), target.filePath(file));
    }
}

void ParadoxConnection::restoreCopy(const QString& copyDir, const QStringList& files,
                                    const QHash<QString, QByteArray>& expectedNow, const std::function<void()>&) {
    QVector<paradox::FileImage> images;
    const QDir copy(copyDir);
    for (const QString& name : files) {
        QFile f(copy.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Nie można odczytać kopii %1: %2").arg(f.fileName(), f.errorString()).toStdString());
        images << paradox::FileImage{name, f.readAll(), expectedNow.value(name)};
    }
    paradox::replaceFiles(d->dir, images);
}

}  // namespace wertal::data
