/*
 * Copies files and writes CSV cells, reporting failures as std::runtime_error with Polish
 * messages. copyFile streams 64 KiB blocks into a file it must create itself, and removes the
 * partial copy on a read or write error; fileErrorReason turns the errno saved at each failure
 * into a short reason. appendCsvCell appends one value to a row text. Decimals, dates and integers
 * are written from stack buffers, and other text is quoted when it holds a separator, quote or
 * newline.
 */
#include "data/FileCopy.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "data/Decimal.h"
#include "data/IsoDate.h"

namespace wertal::data {

namespace {

// toStdString yields UTF-8, so what() carries the Polish text as UTF-8, which DatasetModel decodes
// with fromUtf8.
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

// errno 0 means no cause was recorded. Unlisted codes fall back to the C library's text, read in
// the local 8-bit encoding.
QString fileErrorReason(int err) {
    switch (err) {
        case ENOSPC:
#ifdef EDQUOT
        // Guarded because not every platform defines EDQUOT.
        case EDQUOT:
#endif
            return QStringLiteral("brak miejsca na dysku; zwolnij miejsce i spróbuj ponownie");
        case EACCES:
        case EPERM:
            return QStringLiteral("brak uprawnień do zapisu; poproś administratora o prawa do tego katalogu");
        case EROFS:
            return QStringLiteral("dysk jest tylko do odczytu");
        case ENOTDIR:
        case EEXIST:
            return QStringLiteral("w tym miejscu jest plik, a nie katalog");
        case 0:
            return QStringLiteral("nieznana przyczyna");
        default:
            return QString::fromLocal8Bit(std::strerror(err));
    }
}

void copyFile(const QString& from, const QString& to) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        // errno is copied at once, before building the message can change it.
        const int err = errno;
        fail(QStringLiteral("Nie można odczytać %1 do kopii: %2")
                 .arg(QDir::toNativeSeparators(from), fileErrorReason(err)));
    }
    // NewOnly makes the open fail when the target exists, so an existing file is not overwritten.
    // Unbuffered hands each block straight to the write, so a failure shows on that block.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const int err = errno;
        fail(QStringLiteral("Nie można utworzyć kopii %1: %2").arg(QDir::toNativeSeparators(to), fileErrorReason(err)));
    }
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            const int err = errno;
            // The incomplete target is removed before throwing, so a later attempt with NewOnly is
            // not refused because of it.
            out.remove();
            fail(QStringLiteral("Nie można odczytać %1 do kopii: %2")
                     .arg(QDir::toNativeSeparators(from), fileErrorReason(err)));
        }
        if (n == 0) break;
        // Reset so that a short write setting no code reports the unknown-cause text rather than a
        // stale code.
        errno = 0;
        if (out.write(buffer.constData(), n) != n) {
            const int err = errno;
            out.remove();
            fail(QStringLiteral("Nie można zapisać kopii %1: %2")
                     .arg(QDir::toNativeSeparators(to), fileErrorReason(err)));
        }
    }
}

void appendCsvCell(QString& out, const QVariant& v) {
    // Null writes nothing, leaving an empty cell between separators.
    if (v.isNull()) return;
    if (v.userType() == qMetaTypeId<Decimal>()) {
        char text[Decimal::kMaxChars];
        // The payload is read directly as a Decimal, which is valid because the type id was just
        // checked.
        out += QLatin1String(text, static_cast<const Decimal*>(v.constData())->toChars(text));
        return;
    }
    if (v.typeId() == QMetaType::QDate) {
        const QDate d = *static_cast<const QDate*>(v.constData());
        char text[10];
        // Uses the fast ISO writer when isoDateChars succeeds, and Qt's ISO format otherwise.
        if (isoDateChars(d, text))
            out += QLatin1String(text, 10);
        else
            out += d.toString(Qt::ISODate);
        return;
    }
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short: {
            // As QString::number writes them, without a string of their own.
            char text[24];
            // Int, LongLong and Short all widen to long long; 24 chars hold any 64-bit value with
            // its sign.
            const std::to_chars_result r = std::to_chars(text, text + sizeof text, v.toLongLong());
            out += QLatin1String(text, r.ptr - text);
            return;
        }
        default:
            break;
    }
    const QString s = v.toString();
    // A cell containing ';', a double quote or a newline is wrapped in quotes with inner quotes
    // doubled: a"b becomes "a""b".
    const auto quoted = [](QChar c) {
        return c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\n');
    };
    if (std::any_of(s.cbegin(), s.cend(), quoted)) {
        out += QLatin1Char('"');
        out += QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += QLatin1Char('"');
    } else {
        out += s;
    }
}

}  // namespace wertal::data
