/*
 * Implements the Connection interface over the Firebird 3 object interfaces of the client loaded
 * at run time. FirebirdConnection keeps its state in Impl: the attachment, an optional explicit
 * transaction, a codec chosen from the character-set setting, and a cache of prepared statements
 * keyed by SQL text. A query or write runs through connect, a transaction (the explicit one or one
 * of its own), prepare and bindInput, then either a cursor read through outColumns and readRow or
 * a plain execute. All of this happens inside a Status, which counts as a client call for the exit
 * coordination. Handles are held by unique_ptrs whose deleters end them quietly, and every
 * FbException leaves as a DatabaseError that leads with a Polish explanation.
 */
#include "data/FirebirdConnection.h"

#include <atomic>

#include <firebird/Interface.h>

#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QHash>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "data/Decimal.h"
#include "data/FirebirdClient.h"
#include "data/FileCopy.h"
#include "data/codepage.h"

using namespace Firebird;

namespace wertal::data {
namespace {

// Built once under the language's thread-safe static initialisation; keepFirebirdClientOnSignals
// runs first, so the signal refusal is in place before any master interface exists, and if either
// throws, initialisation is tried again at the next call.
IMaster* fbMaster() {
    static IMaster* m = [] {
        keepFirebirdClientOnSignals();
        return firebirdClient().getMasterInterface();
    }();
    return m;
}

// The commonest failures in words an accountant can act on; empty for the rest.
QString plainReason(const IStatus* status) {
    const intptr_t* v = const_cast<IStatus*>(status)->getErrors();
    QVector<intptr_t> codes;
    QStringList strings;
    int osError = 0;
    // The status vector is a run of tag and value pairs ending in isc_arg_end; isc_arg_cstring
    // alone carries two values, a length and a pointer, hence the step of 3 below.
    while (v && v[0] != isc_arg_end) {
        if (v[0] == isc_arg_gds)
            codes << v[1];
        else if (v[0] == isc_arg_string || v[0] == isc_arg_interpreted)
            strings << QString::fromLatin1(reinterpret_cast<const char*>(v[1]));
        else if (v[0] == isc_arg_unix)
            osError = int(v[1]);
        v += v[0] == isc_arg_cstring ? 3 : 2;
    }
    // Another engine holding the file comes as an I/O error on its lock: the cause is the other program.
    if (codes.contains(isc_already_opened))
        return QStringLiteral(
            "Plik bazy danych jest już otwarty przez inny program pracujący bez serwera Firebird "
            "(na przykład drugą kopię Wertala). Zamknij tamten program i spróbuj ponownie.");
    // Codes are tried in the order the server gave them, and the first one with a known meaning
    // decides the sentence; unknown codes fall through to an empty result.
    for (const intptr_t code : codes) {
        switch (code) {
            case isc_login:
                return QStringLiteral("Serwer bazy danych odrzucił nazwę użytkownika lub hasło.");
            case isc_network_error:
            case isc_net_connect_err:
            case isc_net_lookup_err:
                return QStringLiteral("Serwer bazy danych nie działa lub jest nieosiągalny.");
            case isc_net_read_err:
            case isc_net_write_err:
            case isc_conn_lost:
            case isc_lost_db_connection:
            case isc_att_shutdown:
            case isc_shutdown:
                return QStringLiteral(
                    "Utracono połączenie z serwerem bazy danych. "
                    "Zmiany niezatwierdzone przed utratą połączenia nie zostały zapisane.");
            case isc_lock_dir_access:
            case isc_no_lock_mgr:
                return QStringLiteral(
                    "Firebird nie ma dostępu do swojego katalogu blokad. Poproś administratora o sprawdzenie "
                    "uprawnień do niego.");
            case isc_no_priv:
                // The privilege error for opening a read-only file carries the string read-write,
                // which tells it apart from a missing SQL grant.
                if (strings.contains(QLatin1String("read-write")))
                    return QStringLiteral(
                        "Plik bazy danych jest tylko do odczytu albo nie masz prawa zapisu do niego. Firebird "
                        "otwiera taki plik tylko wtedy, gdy sama baza jest w trybie tylko do odczytu: nadaj "
                        "prawo zapisu do pliku albo przestaw bazę w ten tryb (gfix -mode read_only).");
                return QStringLiteral("Użytkownik bazy danych nie ma uprawnień do tych danych.");
            case isc_read_only_database:
                return QStringLiteral(
                    "Baza danych jest w trybie tylko do odczytu, więc nie można w niej niczego zapisać.");
            case isc_lock_conflict:
            case isc_deadlock:
            case isc_update_conflict:
            case isc_lock_timeout:
                return QStringLiteral(
                    "Dane są właśnie zmieniane przez innego użytkownika lub program (blokada). "
                    "Spróbuj ponownie za chwilę.");
            case isc_io_error:
                // The operating system's errno comes under isc_arg_unix; without a known one, a
                // string containing lock still marks another program holding the file.
                if (osError == ENOENT) return QStringLiteral("Nie znaleziono pliku bazy danych.");
                if (osError == EACCES || osError == EPERM || osError == EROFS)
                    return QStringLiteral(
                        "Brak uprawnień do pliku bazy danych (albo leży on na dysku tylko do odczytu).");
                if (osError == ENOSPC) return QStringLiteral("Na dysku z bazą danych zabrakło miejsca.");
                if (strings.contains(QLatin1String("lock")))
                    return QStringLiteral(
                        "Plik bazy danych jest zablokowany przez inny program. Zamknij tamten program i "
                        "spróbuj ponownie.");
                return QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych.");
            default:
                break;
        }
    }
    return {};
}

// A Polish sentence (the caller's, the reason's, or both), then the server's own text.
QString statusText(const IStatus* status, const QString& sentence = QString()) {
    char buf[2048];
    fbMaster()->getUtilInterface()->formatStatus(buf, sizeof buf, const_cast<IStatus*>(status));
    const QByteArray bytes(buf);
    // Server messages are ASCII or, for names, in the connection character set.
    QString s = QString::fromUtf8(bytes);
    // A replacement character means the bytes were not valid UTF-8, so the same bytes are read
    // again as code page 1250.
    if (s.contains(QChar(0xFFFD))) s = codepage::decode(bytes, 1250);
    s = s.trimmed();
    QString lead = sentence;
    const QString reason = plainReason(status);
    // A caller sentence and a plain reason are joined by a space; with neither, a generic sentence
    // stands in, so the text always leads with Polish before the server's details.
    if (!reason.isEmpty()) lead = lead.isEmpty() ? reason : lead + QLatin1Char(' ') + reason;
    if (lead.isEmpty()) lead = QStringLiteral("Baza danych Firebird zgłosiła błąd.");
    return lead + QStringLiteral("\nSzczegóły: ") + s;
}

// Each FbException caught in this file leaves it only as a DatabaseError; the context, when given,
// comes before the plain reason.
[[noreturn]] void rethrow(const FbException& e, const QString& context = QString()) {
    throw DatabaseError(statusText(e.getStatus(), context));
}

// A status for one call sequence, given back to the client library at the end of the scope.
// It also marks the sequence as a call of the client, which a stop of the program waits for.
class Status : private FirebirdClientCall, public ThrowStatusWrapper {
public:
    // The private FirebirdClientCall base is built before the status is taken, so a thread held by
    // a stop waits before touching the client; destruction runs the other way, disposing the
    // status before the call is counted out.
    Status() : ThrowStatusWrapper(fbMaster()->getStatus()) {}
    ~Status() { dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// Ends a handle whose last call (detach, rollback, free, close) releases it on success; when
// that call fails the handle is released as it is. Never throws: it runs while errors unwind.
template <class T, class End>
void endQuietly(T* handle, End end) noexcept {
    // This Status is nested inside the caller's whenever one is in scope, so it never waits on a
    // stop; if even a Status cannot be had, for instance because the client does not load, the
    // outer catch keeps the function noexcept.
    try {
        Status st;
        try {
            end(handle, &st);
        } catch (...) {
            handle->release();
        }
    } catch (...) {
        // No status to be had: the handle is left to the client library.
    }
}

// Release and Dispose suit objects that are only reference-counted or disposed, with no server
// call to end them.
template <class T>
struct Release {
    void operator()(T* p) const noexcept { p->release(); }
};
template <class T>
struct Dispose {
    void operator()(T* p) const noexcept { p->dispose(); }
};
// Detach, RollBack, Free, CloseCursor and CloseBlob make the server call that ends their handle
// through endQuietly, so a unique_ptr can end the handle while an exception unwinds.
struct Detach {
    void operator()(IAttachment* p) const noexcept {
        endQuietly(p, [](IAttachment* a, ThrowStatusWrapper* st) { a->detach(st); });
    }
};
struct RollBack {
    void operator()(ITransaction* p) const noexcept {
        endQuietly(p, [](ITransaction* t, ThrowStatusWrapper* st) { t->rollback(st); });
    }
};
struct Free {
    void operator()(IStatement* p) const noexcept {
        endQuietly(p, [](IStatement* s, ThrowStatusWrapper* st) { s->free(st); });
    }
};
struct CloseCursor {
    void operator()(IResultSet* p) const noexcept {
        endQuietly(p, [](IResultSet* r, ThrowStatusWrapper* st) { r->close(st); });
    }
};
struct CloseBlob {
    void operator()(IBlob* p) const noexcept {
        endQuietly(p, [](IBlob* b, ThrowStatusWrapper* st) { b->close(st); });
    }
};

// Owners of the client library's handles. A handle whose last call succeeded (commit, close,
// detach) is let go of with release(): the call already gave it back.
using AttachmentOwner = std::unique_ptr<IAttachment, Detach>;
using TransactionOwner = std::unique_ptr<ITransaction, RollBack>;  // rolled back unless committed
using StatementOwner = std::unique_ptr<IStatement, Free>;
using CursorOwner = std::unique_ptr<IResultSet, CloseCursor>;
using BlobOwner = std::unique_ptr<IBlob, CloseBlob>;
using MetadataOwner = std::unique_ptr<IMessageMetadata, Release<IMessageMetadata>>;
using BuilderOwner = std::unique_ptr<IMetadataBuilder, Release<IMetadataBuilder>>;
using ProviderOwner = std::unique_ptr<IProvider, Release<IProvider>>;
using XpbOwner = std::unique_ptr<IXpbBuilder, Dispose<IXpbBuilder>>;

// Encoding of text on the wire for a connection character set.
struct TextCodec {
    bool utf8 = false;
    int cp = 1250;
    // describeColumns divides byte lengths by this, so a UTF8 VARCHAR(10), described as 40 bytes,
    // gets size 10.
    int maxBytesPerChar() const { return utf8 ? 4 : 1; }
    QString decode(const char* p, int n) const { return utf8 ? QString::fromUtf8(p, n) : codepage::decode(p, n, cp); }
    // Throws DatabaseError when the code page cannot hold a character, before anything reaches the
    // server.
    QByteArray encode(const QString& s) const {
        if (utf8) return s.toUtf8();
        auto b = codepage::encode(s, cp);
        if (!b)
            throw DatabaseError(QStringLiteral("Tekst \"%1\" zawiera znaki spoza strony kodowej %2").arg(s).arg(cp));
        return *b;
    }
};

// Trimmed and compared in capitals: UTF8 and UNICODE_FSS select UTF-8, WIN1250 gives code page
// 1250, DOS852 gives 852, and any other name falls to 1250.
TextCodec codecFor(const QString& charset) {
    TextCodec c;
    const QString cs = charset.trimmed().toUpper();
    if (cs == QLatin1String("UTF8") || cs == QLatin1String("UNICODE_FSS")) {
        c.utf8 = true;
    } else if (cs.startsWith(QLatin1String("WIN"))) {
        c.cp = cs.mid(3).toInt();
    } else if (cs.startsWith(QLatin1String("DOS"))) {
        c.cp = cs.mid(3).toInt();
    } else {
        c.cp = 1250;  // NONE: bytes as stored, which the sibling programs write in 1250
    }
    // A code page that codepage cannot handle, such as one from a malformed name, also falls back
    // to 1250.
    if (!c.utf8 && !codepage::isSupported(c.cp)) c.cp = 1250;
    return c;
}

// Unsigned copies of the SQL type codes. The low bit of a described type marks a nullable column,
// so the code masks it with & ~1u to compare types and sets it with | 1 on every bound parameter.
constexpr unsigned kText = SQL_TEXT, kVarying = SQL_VARYING, kShort = SQL_SHORT, kLong = SQL_LONG, kInt64 = SQL_INT64,
                   kFloat = SQL_FLOAT, kDouble = SQL_DOUBLE, kDFloat = SQL_D_FLOAT, kTimestamp = SQL_TIMESTAMP,
                   kDate = SQL_TYPE_DATE, kTime = SQL_TYPE_TIME, kBlob = SQL_BLOB, kBoolean = SQL_BOOLEAN,
                   kNull = SQL_NULL;

// Ten to the power n; zero or a negative n gives 1, so pow10i(2) is 100 and pow10i(-3) is 1.
std::int64_t pow10i(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

// An empty host gives the bare database path for a local open; otherwise host and path are joined,
// so server and /data/a.fdb become server:/data/a.fdb.
QString FirebirdSettings::connectString() const {
    if (host.trimmed().isEmpty()) return database;
    return host.trimmed() + QLatin1Char(':') + database;
}

namespace {
// Cancels what the attachment runs now, from any thread.
void cancelOperationOf(IAttachment* att) {
    // Not a Status: the calls of the program are what this one waits for.
    ThrowStatusWrapper cancelStatus(fbMaster()->getStatus());
    // fb_cancel_raise makes the request running on the attachment fail in its own thread, whose
    // owners then unwind it.
    try {
        att->cancelOperation(&cancelStatus, fb_cancel_raise);
    } catch (...) {
        // Nothing in hand to cancel.
    }
    // Disposed by hand, since this wrapper is not a Status.
    cancelStatus.dispose();
}
}  // namespace

struct FirebirdConnection::Impl {
    // Declared in the order they end in reverse: statements, then the transaction, then the attachment.
    AttachmentOwner att;
    TransactionOwner tra;  // explicit transaction, if any
    TextCodec codec;
    // Set at construction; forEachRow and startTransaction then ask for read-only transactions,
    // while execute always asks for a writing one.
    bool readOnly = false;
    struct Cached {
        StatementOwner stmt;
        // The useCounter value at the last prepare or cache hit; the smallest is evicted first.
        quint64 lastUse;
    };
    // Keyed by the exact SQL text, so the same statement written with different spacing is
    // prepared and cached separately.
    std::unordered_map<QString, Cached> statements;
    quint64 useCounter = 0;

    // 0 means none is registered, since registered ids start at 1.
    int canceller = 0;  // registered while the attachment lives
    // The attachment as another thread may read it to cancel what it runs.
    std::atomic<IAttachment*> running{nullptr};

    ~Impl() { releaseAll(); }

    void releaseAll() {
        // running is cleared and the canceller unregistered before anything ends; once unregister
        // returns, a stop holding the canceller list can no longer cancel this attachment, and
        // cancelRunning finds null.
        running.store(nullptr);
        if (canceller) unregisterFirebirdCanceller(canceller);
        canceller = 0;
        statements.clear();
        // The explicit transaction, if any, is rolled back by its deleter after the statements are
        // freed and before the attachment is detached.
        tra.reset();
        att.reset();
    }

    TransactionOwner startTra(ThrowStatusWrapper& st, bool write) {
        const XpbOwner tpb(fbMaster()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0));
        // A connection that only reads asks for read-only transactions, which a database in
        // read-only mode (the only kind Firebird opens from a read-only file) accepts; a
        // statement that writes always asks for a writing one.
        tpb->insertTag(&st, write ? isc_tpb_write : isc_tpb_read);
        // Read committed with record versions reads the latest committed row without waiting on
        // uncommitted changes; a conflicting write waits, but for at most 15 seconds, then fails
        // with a lock timeout that plainReason turns into the blocking message.
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_wait);
        tpb->insertInt(&st, isc_tpb_lock_timeout, 15);
        // The TPB builder is disposed at the end of this scope; the transaction belongs to the
        // returned owner, which rolls it back unless it is committed and released.
        return TransactionOwner(att->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st)));
    }

    IStatement* prepare(ThrowStatusWrapper& st, ITransaction* t, const QString& sql) {
        auto it = statements.find(sql);
        if (it != statements.end()) {
            it->second.lastUse = ++useCounter;
            return it->second.stmt.get();
        }
        // A literal that the connection's code page cannot hold throws DatabaseError here, before
        // the server sees the statement.
        const QByteArray text = codec.encode(sql);
        StatementOwner stmt(
            att->prepare(&st, t, text.size(), text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA));
        // At 64 entries a linear scan finds the smallest lastUse, and its owner frees that
        // statement before the new one goes in, so the cache never holds more than 64; a failed
        // prepare above leaves the cache untouched.
        if (statements.size() >= 64) {
            auto oldest = statements.begin();
            for (auto i = statements.begin(); i != statements.end(); ++i)
                if (i->second.lastUse < oldest->second.lastUse) oldest = i;
            statements.erase(oldest);
        }
        IStatement* out = stmt.get();
        statements.emplace(sql, Cached{std::move(stmt), ++useCounter});
        return out;
    }

    // Builds the input message, choosing for each value a wire type the server converts from.
    MetadataOwner bindInput(ThrowStatusWrapper& st, IStatement* stmt, const QVector<QVariant>& params,
                            QByteArray& buffer) {
        MetadataOwner described(stmt->getInputMetadata(&st));
        const unsigned count = described->getCount(&st);
        // The parameter count must match the placeholders exactly; a mismatch throws before any
        // type is chosen.
        if (count != unsigned(params.size())) {
            throw DatabaseError(QStringLiteral("Liczba parametrów (%1) nie zgadza się z poleceniem (%2)")
                                    .arg(params.size())
                                    .arg(count));
        }
        // A statement without parameters sends no message: the empty buffer tells the callers to
        // pass a null pointer.
        if (count == 0) {
            buffer.clear();
            return described;
        }
        // The builder starts from the described types, and the loop overrides each parameter's
        // type; the server converts from the chosen wire type to the column's own.
        const BuilderOwner b(described->getBuilder(&st));
        // Encoded text is kept here between the type pass and the fill pass, because its length
        // sets the message layout.
        QVector<QByteArray> texts(count);
        for (unsigned i = 0; i < count; ++i) {
            const QVariant& v = params[int(i)];
            const unsigned type = described->getType(&st, i) & ~1u;
            const int scale = described->getScale(&st, i);
            // A null keeps the described type, made nullable; a parameter the server could not
            // type (SQL_NULL, as in ? IS NULL) gets a nullable one-byte VARCHAR instead.
            if (!v.isValid() || v.isNull()) {
                if (type == kNull)
                    b->setType(&st, i, kVarying | 1), b->setLength(&st, i, 1);
                else
                    b->setType(&st, i, type | 1);
                continue;
            }
            const int vt = v.userType();
            const bool isText = vt == QMetaType::QString || vt == QMetaType::QByteArray;
            const bool isDecimal = vt == qMetaTypeId<Decimal>();
            const bool isDate = vt == QMetaType::QDate, isDateTime = vt == QMetaType::QDateTime,
                       isTime = vt == QMetaType::QTime, isBool = vt == QMetaType::Bool;
            const bool isFloat = vt == QMetaType::Double || vt == QMetaType::Float;
            const bool describedText = type == kText || type == kVarying || type == kBlob;
            const bool describedInt = type == kShort || type == kLong || type == kInt64;
            // The slot is at least 1 byte long, so empty text still gets a valid VARCHAR; text
            // bound to a non-text column is sent with character set 0, NONE.
            auto asText = [&](const QString& s) {
                texts[int(i)] = codec.encode(s);
                b->setType(&st, i, kVarying | 1);
                b->setLength(&st, i, std::max<unsigned>(1u, unsigned(texts[int(i)].size())));
                if (!describedText) b->setCharSet(&st, i, 0);
            };
            // Text goes as text to text, date, time and untyped parameters, leaving the server to
            // parse it.
            if (isText) {
                if (describedText || type == kNull || type == kDate || type == kTimestamp || type == kTime)
                    asText(v.toString());
                else if (describedInt || type == kFloat || type == kDouble) {
                    auto d = Decimal::parse(v.toString());
                    if (!d) throw DatabaseError(QStringLiteral("Wartość \"%1\" nie jest liczbą").arg(v.toString()));
                    b->setType(&st, i, kInt64 | 1);
                    b->setScale(&st, i, -Decimal::kScale);
                    b->setLength(&st, i, 8);
                } else if (type == kBoolean) {
                    b->setType(&st, i, kBoolean | 1);
                    b->setLength(&st, i, 1);
                } else {
                    asText(v.toString());
                }
            } else if (isDate || isDateTime) {
                // A date goes to a text column as yyyy-MM-dd, and a date-time as yyyy-MM-dd
                // HH:mm:ss.
                if (describedText)
                    asText(isDate ? v.toDate().toString(Qt::ISODate)
                                  : v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                else {
                    // A QDateTime, or any date bound to a TIMESTAMP, goes as a timestamp; a plain
                    // date bound to anything else goes as DATE.
                    const unsigned t = (type == kTimestamp || isDateTime) ? kTimestamp : kDate;
                    b->setType(&st, i, t | 1);
                    b->setLength(&st, i, t == kTimestamp ? 8 : 4);
                }
            } else if (isTime) {
                b->setType(&st, i, kTime | 1);
                b->setLength(&st, i, 4);
            } else if (isBool && type == kBoolean) {
                // A bool goes as BOOLEAN only to a BOOLEAN column; to a text column it goes as its
                // text, and elsewhere it takes the integer branch and becomes 0 or 1.
                b->setType(&st, i, kBoolean | 1);
                b->setLength(&st, i, 1);
            } else if (describedText) {
                asText(isDecimal ? v.value<Decimal>().toString() : v.toString());
            } else if (isFloat && !describedInt) {
                // A double bound to an integer column skips this branch and goes as a scaled INT64
                // instead.
                b->setType(&st, i, kDouble | 1);
                b->setLength(&st, i, 8);
            } else {
                // Whole numbers and exact amounts travel as a scaled 64-bit integer.
                b->setType(&st, i, kInt64 | 1);
                b->setLength(&st, i, 8);
                // An integer column with a negative scale (NUMERIC or DECIMAL) keeps that scale,
                // so no rescaling happens; otherwise a Decimal or a double carries Decimal::kScale
                // places and a whole number carries scale 0.
                b->setScale(&st, i,
                            (describedInt && scale < 0) ? scale : (isDecimal || isFloat ? -Decimal::kScale : 0));
            }
        }
        // Offsets and the message length are fixed only now, after every type is set.
        MetadataOwner meta(b->getMetadata(&st));

        // The buffer starts zeroed, so the data slot of a null parameter stays zero.
        buffer = QByteArray(int(meta->getMessageLength(&st)), '\0');
        char* buf = buffer.data();
        IUtil* util = fbMaster()->getUtilInterface();
        for (unsigned i = 0; i < count; ++i) {
            const QVariant& v = params[int(i)];
            // The null flag is -1 for null and 0 for a value.
            short* nullFlag = reinterpret_cast<short*>(buf + meta->getNullOffset(&st, i));
            char* p = buf + meta->getOffset(&st, i);
            if (!v.isValid() || v.isNull()) {
                *nullFlag = -1;
                continue;
            }
            *nullFlag = 0;
            // The type is read back from the built metadata, which is what the layout follows.
            const unsigned type = meta->getType(&st, i) & ~1u;
            const int scale = meta->getScale(&st, i);
            switch (type) {
                case kVarying: {
                    const QByteArray& t = texts[int(i)];
                    // A VARCHAR slot is a 2-byte length followed by the bytes, sized in the first
                    // pass to this exact text.
                    const auto len = static_cast<unsigned short>(t.size());
                    std::memcpy(p, &len, 2);
                    std::memcpy(p + 2, t.constData(), t.size());
                    break;
                }
                case kInt64: {
                    Decimal d;
                    // Decimals, numeric strings (already checked by Decimal::parse in the first
                    // pass), doubles and bools go through Decimal::toScaled at the message's
                    // scale.
                    if (v.userType() == qMetaTypeId<Decimal>())
                        d = v.value<Decimal>();
                    else if (v.typeId() == QMetaType::QString)
                        d = *Decimal::parse(v.toString());
                    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                        d = Decimal::fromDouble(v.toDouble());
                    else if (v.typeId() == QMetaType::Bool)
                        d = Decimal::fromInt(v.toBool() ? 1 : 0);
                    else {
                        // Other whole numbers are scaled up by hand: 12 bound to scale -2 becomes
                        // 1200.
                        const std::int64_t x = v.toLongLong() * pow10i(-scale);
                        std::memcpy(p, &x, 8);
                        break;
                    }
                    const std::int64_t x = d.toScaled(-scale);
                    std::memcpy(p, &x, 8);
                    break;
                }
                case kDouble: {
                    const double x =
                        v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toDouble() : v.toDouble();
                    std::memcpy(p, &x, 8);
                    break;
                }
                case kDate: {
                    const QDate dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
                    // The date is split into year, month and day, and the client encodes them into
                    // its own date number.
                    const ISC_DATE x = util->encodeDate(unsigned(dt.year()), unsigned(dt.month()), unsigned(dt.day()));
                    std::memcpy(p, &x, 4);
                    break;
                }
                case kTimestamp: {
                    // A bare date bound to a TIMESTAMP is taken at midnight.
                    const QDateTime dt =
                        v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                    ISC_TIMESTAMP x;
                    x.timestamp_date = util->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                                        unsigned(dt.date().day()));
                    // Firebird time fractions are tenths of a millisecond, hence msec * 10: 250 ms
                    // becomes 2500, and readRow divides by 10 on the way back.
                    x.timestamp_time = util->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                                        unsigned(dt.time().second()), unsigned(dt.time().msec() * 10));
                    std::memcpy(p, &x, 8);
                    break;
                }
                case kTime: {
                    const QTime t = v.toTime();
                    const ISC_TIME x = util->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                                        unsigned(t.msec() * 10));
                    std::memcpy(p, &x, 4);
                    break;
                }
                case kBoolean: {
                    // Text for a BOOLEAN counts as true only when it is true or 1, in any case;
                    // anything else sends false.
                    const QString s = v.toString().toLower();
                    *p = (v.typeId() == QMetaType::Bool ? v.toBool()
                                                        : (s == QLatin1String("true") || s == QLatin1String("1")))
                             ? 1
                             : 0;
                    break;
                }
                default:
                    break;
            }
        }
        return meta;
    }

    // Reads the whole blob into memory within transaction t, the one whose row carried the id.
    QByteArray readBlob(ThrowStatusWrapper& st, ITransaction* t, ISC_QUAD id) {
        BlobOwner blob(att->openBlob(&st, t, &id, 0, nullptr));
        QByteArray out;
        char seg[32768];
        for (;;) {
            unsigned len = 0;
            const int rc = blob->getSegment(&st, sizeof seg, seg, &len);
            // RESULT_SEGMENT means the segment was larger than the buffer and more of it follows,
            // so it is appended like RESULT_OK; any other result, such as no more data, ends the
            // loop.
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                out.append(seg, int(len));
            else
                break;
        }
        // Closed explicitly so that a failure to close throws; if anything throws earlier, the
        // owner closes the blob quietly.
        blob->close(&st);
        (void)blob.release();  // closed, which gave the handle back
        return out;
    }

    void describeColumns(ThrowStatusWrapper& st, IMessageMetadata* out, QVector<ColumnInfo>& cols) {
        const unsigned n = out->getCount(&st);
        for (unsigned i = 0; i < n; ++i) {
            ColumnInfo c;
            c.name = QString::fromUtf8(out->getAlias(&st, i)).trimmed();
            // An expression without an alias falls back to its field name.
            if (c.name.isEmpty()) c.name = QString::fromUtf8(out->getField(&st, i)).trimmed();
            const unsigned type = out->getType(&st, i) & ~1u;
            const int scale = out->getScale(&st, i);
            switch (type) {
                case kText:
                case kVarying:
                    c.type = FieldType::Text;
                    // The described length is in bytes, so it is turned into characters for the
                    // column size.
                    c.size = int(out->getLength(&st, i)) / codec.maxBytesPerChar();
                    break;
                case kShort:
                case kLong:
                case kInt64:
                    // A negative scale marks NUMERIC or DECIMAL stored as an integer, which the
                    // program treats as an exact amount.
                    c.type = scale < 0 ? FieldType::Decimal : FieldType::Integer;
                    break;
                case kFloat:
                case kDouble:
                case kDFloat:
                    c.type = FieldType::Float;
                    break;
                case kDate:
                    c.type = FieldType::Date;
                    break;
                case kTimestamp:
                    c.type = FieldType::DateTime;
                    break;
                case kTime:
                    c.type = FieldType::Time;
                    break;
                case kBlob:
                    // Subtype 1 is a text blob, read back as text; any other subtype is raw bytes.
                    c.type = out->getSubType(&st, i) == 1 ? FieldType::Memo : FieldType::Blob;
                    break;
                case kBoolean:
                    c.type = FieldType::Boolean;
                    break;
                default:
                    c.type = FieldType::Unknown;
                    break;
            }
            cols << c;
        }
    }

    // Where and how each column of an output message lies, asked of the metadata once per query
    // rather than once per row.
    struct OutColumn {
        unsigned type, length, nullOffset, offset;
        int scale, subType;
    };
    // Asked once per query, so readRow does no metadata calls for each row.
    QVector<OutColumn> outColumns(ThrowStatusWrapper& st, IMessageMetadata* out) {
        const unsigned n = out->getCount(&st);
        QVector<OutColumn> cols(static_cast<qsizetype>(n));
        for (unsigned i = 0; i < n; ++i)
            cols[int(i)] = {out->getType(&st, i) & ~1u, out->getLength(&st, i), out->getNullOffset(&st, i),
                            out->getOffset(&st, i),     out->getScale(&st, i),  out->getSubType(&st, i)};
        return cols;
    }

    QVector<QVariant> readRow(ThrowStatusWrapper& st, ITransaction* t, const QVector<OutColumn>& cols,
                              const char* buf) {
        const int n = int(cols.size());
        QVector<QVariant> row(n);
        IUtil* util = fbMaster()->getUtilInterface();
        for (int i = 0; i < n; ++i) {
            const OutColumn& c = cols[i];
            // A column whose null flag is set is left as an invalid QVariant.
            if (*reinterpret_cast<const short*>(buf + c.nullOffset)) continue;
            const char* p = buf + c.offset;
            const unsigned type = c.type;
            const int scale = c.scale;
            switch (type) {
                case kText: {
                    // CHAR columns come blank-padded; the program compares their text without the padding.
                    int len = int(c.length);
                    while (len > 0 && p[len - 1] == ' ') --len;
                    // With a CHAR(5) holding AB and three blanks, len falls from 5 to 2 before
                    // decoding.
                    row[i] = codec.decode(p, len);
                    break;
                }
                case kVarying: {
                    unsigned short len;
                    std::memcpy(&len, p, 2);
                    // The 2-byte length prefix counts bytes, and exactly those bytes are decoded.
                    row[i] = codec.decode(p + 2, len);
                    break;
                }
                case kShort:
                case kLong:
                case kInt64: {
                    // All three integer widths are widened to 64 bits before scaling.
                    std::int64_t x;
                    if (type == kShort) {
                        short s;
                        std::memcpy(&s, p, 2);
                        x = s;
                    } else if (type == kLong) {
                        qint32 l;
                        std::memcpy(&l, p, 4);
                        x = l;
                    } else
                        std::memcpy(&x, p, 8);
                    // A negative scale keeps the value exact: 1234 at scale -2 becomes a Decimal
                    // standing for 12.34; otherwise SMALLINT and INTEGER come back as int and
                    // BIGINT as qlonglong.
                    if (scale < 0)
                        row[i] = QVariant::fromValue(Decimal::fromScaled(x, scale));
                    else if (type == kInt64)
                        row[i] = qlonglong(x * pow10i(scale));
                    else
                        row[i] = int(x * pow10i(scale));
                    break;
                }
                case kFloat: {
                    float f;
                    std::memcpy(&f, p, 4);
                    row[i] = double(f);
                    break;
                }
                case kDouble:
                case kDFloat: {
                    double f;
                    std::memcpy(&f, p, 8);
                    row[i] = f;
                    break;
                }
                case kDate: {
                    ISC_DATE x;
                    std::memcpy(&x, p, 4);
                    unsigned y, m, d;
                    util->decodeDate(x, &y, &m, &d);
                    row[i] = QDate(int(y), int(m), int(d));
                    break;
                }
                case kTimestamp: {
                    ISC_TIMESTAMP x;
                    std::memcpy(&x, p, 8);
                    unsigned y, m, d, h, mi, s, f;
                    util->decodeDate(x.timestamp_date, &y, &m, &d);
                    util->decodeTime(x.timestamp_time, &h, &mi, &s, &f);
                    row[i] = QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(f / 10)));
                    break;
                }
                case kTime: {
                    ISC_TIME x;
                    std::memcpy(&x, p, 4);
                    unsigned h, mi, s, f;
                    util->decodeTime(x, &h, &mi, &s, &f);
                    row[i] = QTime(int(h), int(mi), int(s), int(f / 10));
                    break;
                }
                case kBlob: {
                    ISC_QUAD id;
                    std::memcpy(&id, p, sizeof id);
                    // The blob is read in the cursor's transaction while the cursor is still open,
                    // one read per blob column per row.
                    const QByteArray bytes = readBlob(st, t, id);
                    if (c.subType == 1)
                        row[i] = codec.decode(bytes.constData(), int(bytes.size()));
                    else
                        row[i] = bytes;
                    break;
                }
                case kBoolean:
                    row[i] = *p != 0;
                    break;
                default:
                    break;
            }
        }
        return row;
    }
};

FirebirdConnection::FirebirdConnection(const FirebirdSettings& settings)
    : d(std::make_unique<Impl>()), m_settings(settings) {
    // The codec follows the same charset setting that connect sends as lc_ctype, so the text
    // encoded here matches what the server expects; nothing is attached until connect.
    d->codec = codecFor(settings.charset);
    d->readOnly = settings.readOnly;
}

FirebirdConnection::~FirebirdConnection() = default;

QString FirebirdConnection::description() const { return m_settings.connectString(); }

bool FirebirdConnection::connected() const { return d->att != nullptr; }

// Does nothing when already attached, so callers may call it before each use.
void FirebirdConnection::connect() {
    if (d->att) return;
    try {
        Status st;
        IUtil* util = fbMaster()->getUtilInterface();
        const XpbOwner dpb(util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
        if (!m_settings.user.isEmpty()) dpb->insertString(&st, isc_dpb_user_name, m_settings.user.toUtf8().constData());
        if (!m_settings.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, m_settings.password.toUtf8().constData());
        // An empty charset is sent as NONE, which codecFor reads as code page 1250.
        const QString cs =
            m_settings.charset.trimmed().isEmpty() ? QStringLiteral("NONE") : m_settings.charset.trimmed();
        dpb->insertString(&st, isc_dpb_lc_ctype, cs.toLatin1().constData());
        dpb->insertInt(&st, isc_dpb_sql_dialect, m_settings.dialect);
        const QByteArray name = m_settings.connectString().toUtf8();
        // The dispatcher provider is needed only for the attach and is released at the end of the
        // block.
        const ProviderOwner prov(fbMaster()->getDispatcher());
        // If attachDatabase throws, att stays empty, no canceller is registered and connected()
        // stays false.
        d->att.reset(prov->attachDatabase(&st, name.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st)));
        // A stop of the program cancels what this attachment is doing, from another thread.
        IAttachment* att = d->att.get();
        d->running.store(att);
        // The lambda keeps the raw handle; releaseAll unregisters it before the attachment is
        // detached.
        d->canceller = registerFirebirdCanceller([att] { cancelOperationOf(att); });
    } catch (const FbException& e) {
        rethrow(e, QStringLiteral("Nie można połączyć się z bazą danych %1.").arg(m_settings.connectString()));
    }
}

std::unique_ptr<FirebirdConnection> FirebirdConnection::create(const FirebirdSettings& settings,
                                                               const QString& defaultCharset) {
    auto c = std::make_unique<FirebirdConnection>(settings);
    // Quotes inside the values are doubled for the SQL literal, so a'b becomes 'a''b'.
    QString sql = QStringLiteral("CREATE DATABASE '%1'")
                      .arg(settings.connectString().replace(QLatin1Char('\''), QStringLiteral("''")));
    if (!settings.user.isEmpty())
        sql +=
            QStringLiteral(" USER '%1'").arg(QString(settings.user).replace(QLatin1Char('\''), QStringLiteral("''")));
    if (!settings.password.isEmpty())
        sql += QStringLiteral(" PASSWORD '%1'")
                   .arg(QString(settings.password).replace(QLatin1Char('\''), QStringLiteral("''")));
    // defaultCharset is appended as given, without quoting.
    sql += QStringLiteral(" PAGE_SIZE 8192 DEFAULT CHARACTER SET ") + defaultCharset;
    try {
        Status st;
        const QByteArray text = sql.toUtf8();
        // executeCreateDatabase leaves an attachment to the new database; it is detached at once,
        // and connect then attaches afresh and registers the canceller.
        AttachmentOwner att(
            fbMaster()->getUtilInterface()->executeCreateDatabase(&st, text.size(), text.constData(), 3, nullptr));
        att->detach(&st);
        (void)att.release();  // detached, which gave the handle back
    } catch (const FbException& e) {
        rethrow(e, QStringLiteral("Nie można utworzyć bazy danych %1.").arg(settings.connectString()));
    }
    // If this attach fails, the exception leaves and the new object is destroyed.
    c->connect();
    return c;
}

// An open explicit transaction is rolled back; a later query or execute attaches again by itself.
void FirebirdConnection::disconnect() { d->releaseAll(); }

// A second connection with the same settings that attaches at its first use and keeps transactions
// of its own.
std::unique_ptr<Connection> FirebirdConnection::openAlongside() const {
    return std::make_unique<FirebirdConnection>(m_settings);
}

// Meant for another thread; running is null while no attachment exists.
void FirebirdConnection::cancelRunning() {
    if (IAttachment* att = d->running.load()) cancelOperationOf(att);
}

// Collects every row into memory; the visitor moves each row in rather than copying it.
ResultSet FirebirdConnection::query(const QString& sql, const QVector<QVariant>& params) {
    ResultSet rs;
    rs.columns =
        forEachRow(sql, params, [&](const QVector<ColumnInfo>&, QVector<QVariant>& row) { rs.rows << std::move(row); });
    return rs;
}

QVector<ColumnInfo> FirebirdConnection::forEachRow(const QString& sql, const QVector<QVariant>& params,
                                                   const RowVisitor& each) {
    // Attaches lazily at the first query.
    if (!d->att) connect();
    QVector<ColumnInfo> columns;
    try {
        // Everything below ends with the block, whichever way it is left: an open cursor is
        // closed and a transaction of the statement's own is rolled back unless committed.
        Status st;
        // Declared after st, so it is rolled back before the status is given back.
        TransactionOwner own;
        ITransaction* t = d->tra.get();
        if (!t) {
            // The statement's own transaction writes unless the settings are read-only.
            own = d->startTra(st, !d->readOnly);
            t = own.get();
        }
        IStatement* stmt = d->prepare(st, t, sql);
        QByteArray in;
        const MetadataOwner inMeta = d->bindInput(st, stmt, params, in);
        const MetadataOwner outMeta(stmt->getOutputMetadata(&st));
        d->describeColumns(st, outMeta.get(), columns);
        QByteArray out(int(outMeta->getMessageLength(&st)), '\0');
        // A statement without parameters passes a null input buffer, since bindInput left it
        // empty.
        CursorOwner cursor(
            stmt->openCursor(&st, t, inMeta.get(), in.isEmpty() ? nullptr : in.data(), outMeta.get(), 0));
        const QVector<Impl::OutColumn> cols = d->outColumns(st, outMeta.get());
        // The loop ends at the first result other than RESULT_OK, which after the last row is no
        // more data; the visitor gets the row by reference and may move it.
        while (cursor->fetchNext(&st, out.data()) == IStatus::RESULT_OK) {
            QVector<QVariant> row = d->readRow(st, t, cols, out.constData());
            each(columns, row);
        }
        // The cursor belongs to the transaction, so it is closed before the commit.
        cursor->close(&st);
        (void)cursor.release();  // closed, which gave the handle back
        if (own) {
            own->commit(&st);
            (void)own.release();  // committed, which gave the handle back
        }
    } catch (const FbException& e) {
        // A statement that failed is dropped from the cache and freed by its owner, so the next
        // use prepares it afresh; a DatabaseError from the program's own checks leaves the cache
        // as it is.
        d->statements.erase(sql);
        rethrow(e);
    }
    return columns;
}

int FirebirdConnection::execute(const QString& sql, const QVector<QVariant>& params) {
    if (!d->att) connect();
    // Counted before the statement runs, so a failed write still moves the generation.
    ++m_writeGeneration;
    int affected = 0;
    try {
        Status st;
        TransactionOwner own;  // rolled back unless committed, whichever way the block is left
        ITransaction* t = d->tra.get();
        if (!t) {
            // Always a writing transaction, even on a read-only connection.
            own = d->startTra(st, true);
            t = own.get();
        }
        IStatement* stmt = d->prepare(st, t, sql);
        QByteArray in;
        const MetadataOwner inMeta = d->bindInput(st, stmt, params, in);
        stmt->execute(&st, t, inMeta.get(), in.isEmpty() ? nullptr : in.data(), nullptr, nullptr);
        // The count of rows the statement changed, as the server reports it.
        affected = int(stmt->getAffectedRecords(&st));
        if (own) {
            own->commit(&st);
            (void)own.release();  // committed, which gave the handle back
        }
    } catch (const FbException& e) {
        d->statements.erase(sql);
        rethrow(e);
    }
    return affected;
}

void FirebirdConnection::startTransaction() {
    if (!d->att) connect();
    // Only one explicit transaction at a time; a second start throws without touching the first.
    if (d->tra) throw DatabaseError(QStringLiteral("Transakcja jest już rozpoczęta"));
    try {
        Status st;
        d->tra = d->startTra(st, !d->readOnly);
    } catch (const FbException& e) {
        rethrow(e);
    }
}

void FirebirdConnection::commit() {
    // Without an explicit transaction, commit does nothing.
    if (!d->tra) return;
    try {
        Status st;
        // On failure the handle stays in d->tra, so inTransaction stays true and a later rollback
        // ends it.
        d->tra->commit(&st);
        (void)d->tra.release();  // committed, which gave the handle back
    } catch (const FbException& e) {
        rethrow(e);
    }
}

void FirebirdConnection::rollback() {
    if (!d->tra) return;
    // The transaction is over whatever the server answers: a failed rollback releases the handle.
    ITransaction* t = d->tra.release();
    try {
        Status st;
        try {
            // If the server refuses, the handle is released here and the error goes up as
            // DatabaseError; either way d->tra is already empty.
            t->rollback(&st);
        } catch (const FbException&) {
            t->release();
            throw;
        }
    } catch (const FbException& e) {
        rethrow(e);
    }
}

bool FirebirdConnection::inTransaction() const { return d->tra != nullptr; }

void FirebirdConnection::readTogether(const std::function<void()>& reads) {
    if (!d->att) connect();
    // Inside an explicit transaction, the reads simply join it.
    if (d->tra) {
        reads();
        return;
    }
    // Starting and committing a transaction of its own cost each of a capital's hundreds of
    // report reads more than the read; one read-only transaction serves them all.
    try {
        Status st;
        // Read-only, so the reads must not write: execute would use this transaction and the
        // server would refuse the write.
        d->tra = d->startTra(st, false);
    } catch (const FbException& e) {
        rethrow(e);
    }
    try {
        reads();
    } catch (...) {
        // rollback releases the handle even when it fails, so the connection is left with no
        // transaction.
        try {
            rollback();
        } catch (const DatabaseError&) {
            // The reads' own error is the one to tell.
        }
        throw;
    }
    // A failed commit throws and leaves d->tra set, as commit does.
    commit();
}

QString FirebirdConnection::kind() const { return QStringLiteral("firebird"); }

QString FirebirdConnection::tableName(const QString& fileName) const {
    // The reporting program's server database names a table after its Paradox file, without
    // the extension and in capitals; USER, a reserved word of Firebird SQL, becomes USER_.
    QString name = fileName;
    // konta.db becomes KONTA, and user.DB becomes USER, then USER_.
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) name.chop(3);
    name = name.toUpper();
    if (name == QLatin1String("USER")) name += QLatin1Char('_');
    return name;
}

// Savepoints go through execute, so they act on the explicit transaction only while one is open;
// otherwise execute's own transaction ends with the statement. The name is inserted as given.
void FirebirdConnection::setSavepoint(const QString& name) { execute(QStringLiteral("SAVEPOINT ") + name, {}); }

void FirebirdConnection::releaseSavepoint(const QString& name) {
    execute(QStringLiteral("RELEASE SAVEPOINT ") + name, {});
}

void FirebirdConnection::rollbackToSavepoint(const QString& name) {
    execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name, {});
}

// The server holds the tables, so there are no table files to name, check or restore.
bool FirebirdConnection::keepsTablesInFiles() const { return false; }

QStringList FirebirdConnection::tableFiles(const QStringList&) const { return {}; }

// The server keeps its tables whole itself.
std::optional<TableDamage> FirebirdConnection::damagedTable(const QStringList&) { return std::nullopt; }

void FirebirdConnection::copyTables(const QString& dir, const QStringList& tables, const QString& keyColumn,
                                    const QVector<QVariant>& keys) {
    copyTablesHandingRows(dir, tables, keyColumn, keys, {});
}

// The rows as text, one file per table: a header line, then a line per row, each row written
// as it comes.
void FirebirdConnection::copyTablesHandingRows(const QString& dir, const QStringList& tables, const QString& keyColumn,
                                               const QVector<QVariant>& keys, const CopiedRowVisitor& rowCopied) {
    // One CSV file per table, named after the table, in dir; an existing file is replaced.
    const QDir target(dir);
    // Firebird tests each row against the whole IN list value by value: short lists read a
    // run over thousands of unit reports fastest.
    constexpr int kMostValues = 25;
    // Each table's whole text is built in memory before its file is written.
    for (const QString& table : tables) {
        QString text;
        bool headed = false;
        const auto head = [&](const QVector<ColumnInfo>& columns) {
            for (int c = 0; c < columns.size(); ++c) {
                if (c) text += QLatin1Char(';');
                text += columns[c].name;
            }
            text += QLatin1String("\r\n");
            headed = true;
        };
        // Keys go in batches of kMostValues, so 60 keys make three queries of 25, 25 and 10
        // values; the from == 0 test runs the body once even when keys is empty.
        for (int from = 0; from < keys.size() || from == 0; from += kMostValues) {
            const QVector<QVariant> some = keys.mid(from, kMostValues);
            QStringList marks;
            // One placeholder per key of this batch; the key values travel as parameters, not in
            // the SQL text.
            for (int i = 0; i < some.size(); ++i) marks << QStringLiteral("?");
            const QVector<ColumnInfo> columns =
                forEachRow(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)")
                               .arg(tableReference(table), keyColumn, marks.join(QLatin1Char(','))),
                           some, [&](const QVector<ColumnInfo>& columns, QVector<QVariant>& row) {
                               // The header comes from the first row's columns, so it is written
                               // only once per table.
                               if (!headed) head(columns);
                               for (int c = 0; c < row.size(); ++c) {
                                   if (c) text += QLatin1Char(';');
                                   appendCsvCell(text, row[c]);
                               }
                               text += QLatin1String("\r\n");
                               if (rowCopied) rowCopied(table, columns, row);
                           });
            // When a query returns no rows, the header comes from the columns forEachRow returns.
            if (!headed) head(columns);
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a
        // failure leaves any earlier file whole.
        QSaveFile f(target.filePath(table + QStringLiteral(".csv")));
        // errno is cleared first, so the reason reflects this attempt rather than an older error.
        errno = 0;
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
            const int err = errno;
            // A failed write ends the copy with std::runtime_error, leaving the tables not yet
            // written without a file.
            throw std::runtime_error(
                QStringLiteral("Nie można zapisać kopii tabeli %1: %2").arg(table, fileErrorReason(err)).toStdString());
        }
    }
}

// A copy of rows goes back through the caller's statements.
void FirebirdConnection::restoreCopy(const QString&, const QStringList&, const QHash<QString, QByteArray>&,
                                     const std::function<void()>& putBackRows) {
    // The directory, tables and saved files are not used: putBackRows does all the work.
    putBackRows();
}

QString FirebirdConnection::tableReference(const QString& tableName) const {
    // A plain identifier is used as is; any other name is quoted with its quotes doubled, so my
    // table becomes "my table" and a"b becomes "a""b".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (plain.match(tableName).hasMatch()) return tableName;
    return QLatin1Char('"') + QString(tableName).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The table name is compared in capitals, and the key's columns come in their position order
// within the index.
QStringList FirebirdConnection::primaryKey(const QString& tableName) {
    const ResultSet rs = query(QStringLiteral("SELECT s.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS c "
                                              "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                                              "WHERE c.RDB$RELATION_NAME = ? AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                              "ORDER BY s.RDB$FIELD_POSITION"),
                               {tableName.toUpper()});
    QStringList out;
    // System table names are fixed-width, so each name is trimmed.
    for (const auto& r : rs.rows) out << r.value(0).toString().trimmed();
    return out;
}

void FirebirdConnection::executeScript(const QString& script) {
    QString current;
    const auto flush = [&] {
        const QString s = current.trimmed();
        current.clear();
        if (!s.isEmpty()) execute(s, {});
    };
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // A line whose trimmed text starts with -- is skipped whole.
        if (t.startsWith(QLatin1String("--"))) continue;
        // A statement ends at a line whose trimmed text ends in a semicolon, and everything before
        // that line's last semicolon is kept: CREATE TABLE T ( and A INT); run as one statement
        // without the semicolon.
        if (t.endsWith(QLatin1Char(';'))) {
            current += line.left(line.lastIndexOf(QLatin1Char(';'))) + QLatin1Char('\n');
            flush();
        } else {
            current += line + QLatin1Char('\n');
        }
    }
    // A last statement without a semicolon still runs; blank statements are skipped by flush.
    flush();
}

}  // namespace wertal::data
