#include "tests/fuzz/ParadoxExercise.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>

namespace wertal::fuzz {

using namespace wertal::paradox;

namespace {

// Thrown by the commit hook: the commit has built every file image and is about to write.
struct StopBeforeWrite {};

// A value of the field's type unlikely to be in the table, so that an insert passes the key
// check; blobs alternate between one that fits a shared .MB block and one that needs its own.
QVariant freshValue(const Field& f, int salt) {
    switch (f.type) {
        case FieldType::Alpha:
            return QStringLiteral("Fz%1").arg(salt).left(f.size);  // fits every code page
        case FieldType::Short:
            return 32000 - salt;
        case FieldType::Long:
        case FieldType::AutoInc:
            return 2000000000 - salt;
        case FieldType::Money:
        case FieldType::Number:
            return 1e9 + salt;
        case FieldType::Date:
            return QDate(2099, 1, 1 + salt % 28);
        case FieldType::Time:
            return QTime(23, 59, salt % 60);
        case FieldType::Timestamp:
            return QDateTime(QDate(2099, 1, 1), QTime(12, 0, salt % 60));
        case FieldType::Logical:
            return true;
        case FieldType::Bcd:
            return QStringLiteral("%1.5").arg(900 + salt);
        case FieldType::Bytes:
            return QByteArray(qMin(f.size, 3), char('a' + salt % 26));
        case FieldType::Memo:
        case FieldType::FmtMemo:
            return QString(salt % 2 ? 3000 : 300, QLatin1Char('m'));
        case FieldType::Blob:
        case FieldType::Ole:
        case FieldType::Graphic:
            return QByteArray(salt % 2 ? 5000 : 200, char(salt));
    }
    return QVariant();
}

void readTable(const QString& dbPath, const OpenOptions& options) {
    auto t = Table::open(dbPath, options);
    const int fields = int(t->fields().size());
    (void)t->recordCount();
    (void)t->keyFieldCount();
    for (const Field& f : t->fields()) (void)typeLetter(f.type);
    try {
        t->scan([](int, const QVector<QVariant>& values) {
            for (const QVariant& v : values) (void)v.toString();
            return true;
        });
    } catch (const Error&) {
    }
    // Lazy reads, last field first, so a damaged memo late in a record is reached too.
    t->scanRecords([&](const Table::Record& r) {
        for (int f = fields - 1; f >= 0; --f) {
            try {
                (void)r.value(f);
            } catch (const Error&) {
            }
        }
        (void)r.value(fields);
        return true;
    });
}

void writeTable(const QString& dbPath, const OpenOptions& options) {
    const QString dir = QFileInfo(dbPath).absolutePath();
    const QString table = QFileInfo(dbPath).completeBaseName();
    Database db(dir, options);
    Transaction tx(dir, options);
    const int count = tx.recordCount(table);
    auto t = db.openTable(table);
    const QVector<Field> fields = t->fields();
    const int keys = t->keyFieldCount();
    QVector<QVariant> first(fields.size());
    if (count > 0) {
        first = tx.values(table, 0);
        (void)tx.values(table, count - 1);
        if (keys > 0) (void)tx.find(table, first.mid(0, keys));
    }
    if (keys > 0) (void)tx.find(table, QVector<QVariant>(keys));
    try {
        QVector<QVariant> fresh = first;
        for (int i = 0; i < fields.size(); ++i)
            if (i < keys || i % 2 == 0 || count == 0) fresh[i] = freshValue(fields[i], i);
        tx.insert(table, fresh);
    } catch (const Error&) {
    }
    if (count > 0) {
        try {
            QVector<QVariant> changed = first;
            for (int i = keys; i < fields.size(); ++i) changed[i] = freshValue(fields[i], i + 1);
            tx.update(table, 0, changed);
        } catch (const Error&) {
        }
    }
    if (keys > 0 && count > 1) {
        // A new key moves the record: out of its block (which may empty and be freed) and in
        // elsewhere (which may split a block).
        try {
            QVector<QVariant> moved = tx.values(table, count - 1);
            for (int i = 0; i < keys; ++i) moved[i] = freshValue(fields[i], i + 7);
            tx.update(table, count - 1, moved);
        } catch (const Error&) {
        }
    }
    (void)tx.recordCount(table);
    try {
        tx.commit();
    } catch (const StopBeforeWrite&) {
    }
}

}  // namespace

void exerciseTable(const QString& dbPath, const OpenOptions& options, bool write) {
    static const bool hooked = [] {
        setSyncWrites(false);
        setCommitStepHook([](int) { throw StopBeforeWrite{}; });
        return true;
    }();
    (void)hooked;
    try {
        readTable(dbPath, options);
    } catch (const Error&) {
    }
    (void)checkTable(dbPath, options);
    if (!write) return;
    try {
        writeTable(dbPath, options);
    } catch (const Error&) {
    }
}

}  // namespace wertal::fuzz
