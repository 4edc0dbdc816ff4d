/*
 * Keeps the record of one export or restore in an SQLite file inside the entry's copy folder. The
 * JSON record of earlier versions is read into an in-memory database of the same schema, so both
 * kinds are read alike. makeFile builds a record under a temporary name and renames it into place
 * once filled; create writes the schema and a first record through it. open checks the file's
 * application id and format version before anything is read. Writes go through transact, which
 * wraps putRecord, putKeys and putRows in one immediate transaction, and Statement sends each
 * SQLite error to a callback that throws.
 */
#include "export/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sqlite3.h>
#include <cstring>
#include <stdexcept>

#include "export/HistoryLog.h"
#include "export/HistoryPaths.h"
#include "platform/DurableFiles.h"
#include "platform/LinkSafeFiles.h"

namespace wertal::exporting {

namespace {

// Marked noreturn, so a switch case ending in it needs no break, and callers may carry on as if
// the check had passed.
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Tells our records from any other SQLite file ("WRTL").
constexpr int kApplicationId = 0x5752544c;
// Must equal the user_version the schema sets; open refuses a store of any other version as
// damaged.
constexpr int kFormatVersion = 1;

// Run by create, and by open for an in-memory record. The application_id written here is
// kApplicationId in decimal, which the assertion below holds. row_group.seq, position.grp and
// row_set.grp are a group's index in ChangeRecord::groups, and row_set.side is RowSide's value (0
// before, 1 after).
const char* const kSchema =
    "PRAGMA application_id=1465013324;"
    "PRAGMA user_version=1;"
    "CREATE TABLE entry(number INTEGER NOT NULL, kind TEXT NOT NULL, restores INTEGER NOT NULL,"
    " reporting TEXT NOT NULL, made TEXT, system_user TEXT, user_name TEXT, id_jst INTEGER, rok TEXT,"
    " okres TEXT, method TEXT, complete INTEGER NOT NULL);"
    "CREATE TABLE report(seq INTEGER PRIMARY KEY, table_name TEXT NOT NULL, name TEXT, id_spraw INTEGER,"
    " id_jb INTEGER, inserted INTEGER, set_to_plan INTEGER, set_to_zero INTEGER, version_reset INTEGER);"
    "CREATE TABLE row_group(seq INTEGER PRIMARY KEY, table_name TEXT NOT NULL, label TEXT,"
    " where_columns BLOB, where_values BLOB, key_columns BLOB, columns BLOB);"
    "CREATE TABLE position(grp INTEGER PRIMARY KEY, keys BLOB NOT NULL);"
    "CREATE TABLE row_set(grp INTEGER NOT NULL, side INTEGER NOT NULL, rows BLOB NOT NULL,"
    " PRIMARY KEY(grp, side));"
    "CREATE TABLE file_hash(role TEXT NOT NULL, name TEXT NOT NULL, sha256 BLOB NOT NULL,"
    " PRIMARY KEY(role, name)) WITHOUT ROWID;";

static_assert(kApplicationId == 1465013324, "the schema's application id");

// The role column of file_hash, one for each of ChangeRecord's three hash maps.
const QString kFilesBefore = QStringLiteral("before"), kFilesAfter = QStringLiteral("after"),
              kRowCopies = QStringLiteral("rows");
const QString kParadox = QStringLiteral("paradox"), kFirebird = QStringLiteral("firebird");

QString databaseText(CopiedDatabase d) { return d == CopiedDatabase::Paradox ? kParadox : kFirebird; }

// One prepared statement; a failure is told by the store that made it.
class Statement {
public:
    // Every callback given in this file throws. A statement that fails to prepare, bind or step is
    // therefore never used further, and its error never goes unnoticed.
    Statement(sqlite3* db, const char* sql, const std::function<void()>& onError) : m_onError(onError) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) onError();
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, int v) {
        check(sqlite3_bind_int(m_stmt, i, v));
        return *this;
    }
    // A null QString is bound as SQL NULL, and text() gives a null QString back for it, so null
    // and empty stay apart across a round trip. SQLITE_TRANSIENT makes SQLite copy the UTF-8
    // bytes, because `u` ends with this call.
    Statement& bind(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        check(v.isNull() ? sqlite3_bind_null(m_stmt, i)
                         : sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Not copied: every statement runs within the expression that binds it, while `v` lives (a
    // report's rows are tens of MB).
    Statement& bind(int i, const QByteArray& v) {
        check(sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_STATIC));
        return *this;
    }
    // True while a row is there to read.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) m_onError();
        return false;
    }
    // Reset and cleared so the same prepared statement can take the next row's values, as
    // putRecord's insert loops do. A step error has already thrown through the callback.
    void run() {
        step();
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    int integer(int c) const { return sqlite3_column_int(m_stmt, c); }
    // A NULL column gives a null QString rather than an empty one, matching how bind writes a null
    // QString.
    QString text(int c) const {
        if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL) return {};
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c));
    }
    QByteArray blob(int c) const {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, c));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, c));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) m_onError();
    }
    sqlite3_stmt* m_stmt = nullptr;
    std::function<void()> m_onError;
};

// `ok` only ever turns false, so a caller can unpack several lists and test once: one bad blob
// among four still marks the group damaged.
QStringList listFrom(const QByteArray& blob, bool& ok) {
    bool good = false;
    const QStringList l = unpackRow(blob, &good);
    ok = ok && good;
    return l;
}

QString storePath(const QString& copyDir) { return QDir(copyDir).filePath(kStoreName); }
QString landedPath(const QString& copyDir) { return QDir(copyDir).filePath(kLandedManifestName); }

}  // namespace

ChangeStore::ChangeStore() = default;

// Closing a null handle does nothing in SQLite.
ChangeStore::~ChangeStore() { sqlite3_close(m_db); }

// Throws with the file's name and the copy folder; every read check of this file ends here.
void ChangeStore::damaged() const {
    fail(QStringLiteral("plik %1 w kopii %2 jest uszkodzony").arg(QFileInfo(m_filePath).fileName(), m_copyDir));
}

void ChangeStore::exec(const char* sql) const {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) damaged();
}

// True when either record, the store or the older JSON one, exists as any kind of name. A link or
// a directory under that name counts too.
bool ChangeStore::exists(const QString& copyDir) {
    return platform::nameKind(storePath(copyDir)) != platform::NameKind::Missing ||
           platform::nameKind(landedPath(copyDir)) != platform::NameKind::Missing;
}

// With `replacing` false, an existing store name is refused; with it true, the new file is renamed
// over the old one, as saveAs needs.
void ChangeStore::makeFile(const QString& copyDir, bool replacing, const std::function<void(ChangeStore&)>& fill) {
    const QString path = storePath(copyDir);
    if (!replacing && platform::nameKind(path) != platform::NameKind::Missing)
        fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: plik już istnieje").arg(kStoreName, copyDir));
    // Made under another name and renamed when whole: a run that ends meanwhile leaves no record
    // that reads as damaged, only a file that is no record.
    const QString making = path + QStringLiteral("-nowy");
    // A temporary file left by a run that ended mid-write is removed first, so SQLite does not
    // open it as an existing database. Anything under that name that is not a plain file stays in
    // place.
    if (platform::nameKind(making) == platform::NameKind::RegularFile) QFile::remove(making);
    {
        // The store lives only in this scope. Its destructor closes the database before the rename
        // below, so the renamed file is complete and no longer held open.
        std::unique_ptr<ChangeStore> s(new ChangeStore);
        s->m_copyDir = copyDir;
        s->m_filePath = making;
        const auto cannot = [&] {
            fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                     .arg(kStoreName, copyDir, QString::fromUtf8(sqlite3_errmsg(s->m_db))));
        };
        // SQLITE_OPEN_NOFOLLOW makes the open fail when the name is a symbolic link, so nothing is
        // written through a link.
        if (sqlite3_open_v2(QFile::encodeName(making).constData(), &s->m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            cannot();
        // Defensive mode turns off SQLite features that can corrupt a database file.
        // trusted_schema=OFF stops views and triggers in the file from calling functions with side
        // effects.
        sqlite3_db_config(s->m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        if (sqlite3_exec(s->m_db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) cannot();
        // A throw from fill skips the rename, so the record's real name never holds a half-filled
        // store. The next makeFile removes the leftover temporary file.
        fill(*s);
    }
    QString why;
    // QFile::rename does not overwrite an existing name, which backs the existence check when not
    // replacing. `why` is filled only by renameReplacing.
    if (replacing ? !platform::renameReplacing(making, path, &why) : !QFile::rename(making, path))
        fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2 %3")
                 .arg(kStoreName, QDir::toNativeSeparators(copyDir), why));
}

// The schema and the stub go in one transaction, so the file holds both or the rename never
// happens. The result is then opened afresh, so a new record passes the same id and version checks
// as any other.
std::unique_ptr<ChangeStore> ChangeStore::create(const QString& copyDir, const ChangeRecord& stub) {
    makeFile(copyDir, false, [&](ChangeStore& s) {
        s.transact([&] {
            if (sqlite3_exec(s.m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
                fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                         .arg(kStoreName, copyDir, QString::fromUtf8(sqlite3_errmsg(s.m_db))));
            s.putRecord(stub);
        });
    });
    return open(copyDir);
}

// A JSON record lives in memory and is never written back, so it counts as read-only even though
// its in-memory database accepts writes.
bool ChangeStore::writable() const { return !m_landed && sqlite3_db_readonly(m_db, "main") == 0; }

// The store wins whenever its name exists; the JSON file is used only when the store is missing
// and the JSON file is present. With neither, the store's path is given, so the open fails naming
// the missing store.
QString ChangeStore::recordPath(const QString& copyDir) {
    return platform::nameKind(storePath(copyDir)) == platform::NameKind::Missing &&
                   platform::nameKind(landedPath(copyDir)) != platform::NameKind::Missing
               ? landedPath(copyDir)
               : storePath(copyDir);
}

namespace {

// A record written by the versions before the store, read whole by the JSON library into a
// store in memory.
void readLanded(ChangeStore& store, const QByteArray& text, const std::function<void()>& damaged) {
    // The callback throws, so a parse error, a non-object document, or an unknown kind or database
    // stops here. Other missing fields read as zero, empty or false.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) damaged();
    const QJsonObject o = doc.object();
    const auto strings = [](const QJsonValue& v) {
        QStringList out;
        for (const QJsonValue& s : v.toArray()) out << (s.isNull() ? QString() : s.toString());
        return out;
    };
    const auto hashes = [](const QJsonValue& v) {
        QHash<QString, QByteArray> out;
        const QJsonObject h = v.toObject();
        for (auto it = h.constBegin(); it != h.constEnd(); ++it)
            out.insert(it.key(), QByteArray::fromHex(it.value().toString().toLatin1()));
        return out;
    };
    ChangeRecord r;
    r.number = o.value(QStringLiteral("number")).toInt();
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind != kindText(EntryKind::Export) && kind != kindText(EntryKind::Restore)) damaged();
    r.kind = kind == kindText(EntryKind::Restore) ? EntryKind::Restore : EntryKind::Export;
    r.restores = o.value(QStringLiteral("restores")).toInt();
    const QString database = o.value(QStringLiteral("database")).toString();
    if (database != kParadox && database != kFirebird) damaged();
    r.database = database == kParadox ? CopiedDatabase::Paradox : CopiedDatabase::Firebird;
    r.when = o.value(QStringLiteral("when")).toString();
    r.systemUser = o.value(QStringLiteral("systemUser")).toString();
    r.user = o.value(QStringLiteral("user")).toString();
    r.idJst = o.value(QStringLiteral("idJst")).toInt();
    r.rok = o.value(QStringLiteral("rok")).toString();
    r.okres = o.value(QStringLiteral("okres")).toString();
    // Any other method text, including none at all, leaves the method unset, as for entries logged
    // before it was recorded.
    const QString method = o.value(QStringLiteral("method")).toString();
    if (method == methodText(Method::ByJst))
        r.method = Method::ByJst;
    else if (method == methodText(Method::ByUnits))
        r.method = Method::ByUnits;
    r.complete = o.value(QStringLiteral("complete")).toBool();
    for (const QJsonValue& v : o.value(QStringLiteral("reports")).toArray()) {
        const QJsonObject ro = v.toObject();
        ReportSummary s;
        s.table = ro.value(QStringLiteral("table")).toString();
        s.name = ro.value(QStringLiteral("name")).toString();
        s.idSpraw = ro.value(QStringLiteral("idSpraw")).toInt();
        s.idJb = ro.value(QStringLiteral("idJb")).toInt();
        s.inserted = ro.value(QStringLiteral("inserted")).toInt();
        s.setToPlan = ro.value(QStringLiteral("setToPlan")).toInt();
        s.setToZero = ro.value(QStringLiteral("setToZero")).toInt();
        s.versionReset = ro.value(QStringLiteral("versionReset")).toBool();
        r.reports << s;
    }
    const QJsonArray groups = o.value(QStringLiteral("groups")).toArray();
    for (const QJsonValue& v : groups) {
        const QJsonObject go = v.toObject();
        RowGroup g;
        g.table = go.value(QStringLiteral("table")).toString();
        g.label = go.value(QStringLiteral("label")).toString();
        g.whereColumns = strings(go.value(QStringLiteral("whereColumns")));
        g.whereValues = strings(go.value(QStringLiteral("whereValues")));
        g.keyColumns = strings(go.value(QStringLiteral("keyColumns")));
        g.columns = strings(go.value(QStringLiteral("columns")));
        r.groups << g;
    }
    r.filesBefore = hashes(o.value(QStringLiteral("filesBefore")));
    r.filesAfter = hashes(o.value(QStringLiteral("filesAfter")));
    r.rowCopies = hashes(o.value(QStringLiteral("rowCopies")));
    // Writes the record, then each group's positions and rows under its index i, the same index
    // putRecord gives the group's seq, all in one transaction. Each side's JSON object maps a
    // position key to its row's values, which are packed here as the store keeps them.
    store.transact([&] {
        store.putRecord(r);
        for (int i = 0; i < groups.size(); ++i) {
            const QJsonObject go = groups[i].toObject();
            store.putKeys(i, strings(go.value(QStringLiteral("keys"))));
            for (const RowSide side : {RowSide::Before, RowSide::After}) {
                const QJsonObject rows =
                    go.value(side == RowSide::Before ? QStringLiteral("before") : QStringLiteral("after")).toObject();
                PackedRows packed;
                for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
                    packed.insert(it.key(), packRow(strings(it.value())));
                store.putRows(i, side, packed);
            }
        }
    });
}

}  // namespace

// Opens the store file, or parses the JSON file into memory. Either way the caller gets a store
// whose record and rows read the same.
std::unique_ptr<ChangeStore> ChangeStore::open(const QString& copyDir) {
    std::unique_ptr<ChangeStore> s(new ChangeStore);
    s->m_copyDir = copyDir;
    s->m_filePath = recordPath(copyDir);
    const bool landed = s->m_filePath == landedPath(copyDir);
    s->m_landed = landed;
    const QString name = landed ? kLandedManifestName : kStoreName;
    // The file itself, never what a link names; the engine is told to refuse a link too.
    QFile f;
    // For the JSON file, the content is read from this handle. For the store, the handle only
    // proves the name is a plain file; it is then closed, and SQLite opens the file again by name
    // with link following off.
    switch (platform::openWithoutLinks(f, s->m_filePath, QIODevice::ReadOnly)) {
        case platform::LinkSafeOpen::Opened:
            break;
        case platform::LinkSafeOpen::NotPlain:
            fail(QStringLiteral("plik %1 w kopii %2 nie jest zwykłym plikiem (dowiązanie lub urządzenie)")
                     .arg(name, copyDir));
        case platform::LinkSafeOpen::Failed:
            fail(QStringLiteral("brak pliku %1 w kopii %2").arg(kStoreName, copyDir));
    }
    if (landed) {
        const QByteArray text = f.readAll();
        f.close();
        // The in-memory database gets the schema before readLanded fills it. Its id and version
        // come from that schema, so they are not checked here.
        if (sqlite3_open_v2(":memory:", &s->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
            sqlite3_exec(s->m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
            s->damaged();
        readLanded(*s, text, [&] { s->damaged(); });
    } else {
        f.close();
        // Read-write where it may, so that a write cut short by a crash is rolled back from its journal.
        const QByteArray path = QFile::encodeName(s->m_filePath);
        if (sqlite3_open_v2(path.constData(), &s->m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
            SQLITE_OK) {
            // A failed open may still leave a handle, so it is closed before the read-only
            // attempt. This way a store in a folder that cannot be written to is still read.
            sqlite3_close(s->m_db);
            s->m_db = nullptr;
            if (sqlite3_open_v2(path.constData(), &s->m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) !=
                SQLITE_OK)
                s->damaged();
        }
        sqlite3_db_config(s->m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Waits up to 5 seconds for a lock another process holds before a statement fails as
        // damaged.
        sqlite3_busy_timeout(s->m_db, 5000);
        s->exec("PRAGMA trusted_schema=OFF");
        Statement id(s->m_db, "PRAGMA application_id", [&] { s->damaged(); });
        Statement version(s->m_db, "PRAGMA user_version", [&] { s->damaged(); });
        // An SQLite file that is not this program's record, or a record of another format version,
        // is refused as damaged before any table is read.
        if (!id.step() || id.integer(0) != kApplicationId || !version.step() || version.integer(0) != kFormatVersion)
            s->damaged();
    }
    return s;
}

// Example: for a folder named yyyyMMdd-HHmmss-7 whose store reads number 7, the result is 7. If
// the store is locked, damaged or has no entry row, the folder name still gives 7; a name without
// a number gives 0.
int ChangeStore::storedNumber(const QString& copyDir) {
    // Folders are named with their entry's number: a record of the versions before the store is
    // not read whole to learn it, and a record another process is writing still tells it.
    const int named = copyFolderNumber(QFileInfo(copyDir).fileName());
    // With no plain store file, a plain JSON record gives the folder name's number. No plain
    // record at all gives 0, so a folder without a record does not raise the next entry number.
    if (platform::nameKind(storePath(copyDir)) != platform::NameKind::RegularFile)
        return platform::nameKind(landedPath(copyDir)) == platform::NameKind::RegularFile ? named : 0;
    try {
        const auto s = open(copyDir);
        Statement q(s->m_db, "SELECT number FROM entry", [&] { s->damaged(); });
        return q.step() ? q.integer(0) : named;
    } catch (const std::exception&) {
        return named;
    }
}

// Reads the entry, then the reports and groups in seq order, then the file hashes, and throws as
// damaged on any shape putRecord never writes. Rows and positions are left for rows() and keys().
ChangeRecord ChangeStore::record() const {
    const auto bad = [this] { damaged(); };
    ChangeRecord r;
    {
        Statement q(m_db,
                    "SELECT number, kind, restores, reporting, made, system_user, user_name, id_jst, rok, okres, "
                    "method, complete FROM entry",
                    bad);
        if (!q.step()) damaged();
        r.number = q.integer(0);
        const QString kind = q.text(1), database = q.text(3), method = q.text(10);
        // A number of 0 or less, or a kind or database text other than the known ones, marks the
        // record damaged, because putRecord writes only those.
        if (r.number <= 0 || (kind != kindText(EntryKind::Export) && kind != kindText(EntryKind::Restore)) ||
            (database != kParadox && database != kFirebird))
            damaged();
        r.kind = kind == kindText(EntryKind::Restore) ? EntryKind::Restore : EntryKind::Export;
        r.restores = q.integer(2);
        r.database = database == kParadox ? CopiedDatabase::Paradox : CopiedDatabase::Firebird;
        r.when = q.text(4);
        r.systemUser = q.text(5);
        r.user = q.text(6);
        r.idJst = q.integer(7);
        r.rok = q.text(8);
        r.okres = q.text(9);
        if (method == methodText(Method::ByJst))
            r.method = Method::ByJst;
        else if (method == methodText(Method::ByUnits))
            r.method = Method::ByUnits;
        r.complete = q.integer(11) != 0;
        if (q.step()) damaged();  // one entry to a record
    }
    {
        Statement q(m_db,
                    "SELECT table_name, name, id_spraw, id_jb, inserted, set_to_plan, set_to_zero, version_reset "
                    "FROM report ORDER BY seq",
                    bad);
        while (q.step()) {
            ReportSummary s;
            s.table = q.text(0);
            s.name = q.text(1);
            s.idSpraw = q.integer(2);
            s.idJb = q.integer(3);
            s.inserted = q.integer(4);
            s.setToPlan = q.integer(5);
            s.setToZero = q.integer(6);
            s.versionReset = q.integer(7) != 0;
            r.reports << s;
        }
    }
    {
        Statement q(m_db,
                    "SELECT seq, table_name, label, where_columns, where_values, key_columns, columns FROM row_group "
                    "ORDER BY seq",
                    bad);
        while (q.step()) {
            // Groups must be numbered 0, 1, 2 and so on without gaps, because positions and rows
            // are found by that number. For example, seqs 0, 1, 3 fail at the third group, whose
            // seq 3 differs from its index 2.
            bool ok = q.integer(0) == r.groups.size();
            RowGroup g;
            g.table = q.text(1);
            g.label = q.text(2);
            g.whereColumns = listFrom(q.blob(3), ok);
            g.whereValues = listFrom(q.blob(4), ok);
            g.keyColumns = listFrom(q.blob(5), ok);
            g.columns = listFrom(q.blob(6), ok);
            // Every where column must have its value, and a group with no table name is damaged
            // too.
            if (!ok || g.table.isEmpty() || g.whereColumns.size() != g.whereValues.size()) damaged();
            r.groups << g;
        }
    }
    {
        Statement q(m_db, "SELECT role, name, sha256 FROM file_hash", bad);
        while (q.step()) {
            const QString role = q.text(0);
            // Any role other than before or after goes to rowCopies.
            auto& target = role == kFilesBefore ? r.filesBefore : role == kFilesAfter ? r.filesAfter : r.rowCopies;
            target.insert(q.text(1), q.blob(2));
        }
    }
    return r;
}

QStringList ChangeStore::keys(int group) const {
    Statement q(m_db, "SELECT keys FROM position WHERE grp=?", [this] { damaged(); });
    q.bind(1, group);
    // A group with no position row gives an empty list, which is what a single-row group has as
    // positions.
    if (!q.step()) return {};
    bool ok = true;
    const QStringList keys = listFrom(q.blob(0), ok);
    if (!ok) damaged();
    return keys;
}

PackedRows ChangeStore::rows(int group, RowSide side) const {
    Statement q(m_db, "SELECT rows FROM row_set WHERE grp=? AND side=?", [this] { damaged(); });
    q.bind(1, group).bind(2, int(side));
    PackedRows out;
    // A side with no stored rows reads as an empty hash.
    if (!q.step()) return out;
    QDataStream in(q.blob(0));
    in.setVersion(QDataStream::Qt_6_0);
    in >> out;
    // The blob must be read whole and without error; trailing bytes and a short stream both mean
    // the record is damaged.
    if (in.status() != QDataStream::Ok || !in.atEnd()) damaged();
    return out;
}

// BEGIN IMMEDIATE takes the write lock at once, so a writer in another process is met at the start
// rather than midway. Any exception from write, or a failed COMMIT thrown inside the try, rolls
// back before going on, so the file keeps no part of a failed write.
void ChangeStore::transact(const std::function<void()>& write) {
    const auto writeFailed = [this] {
        fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                 .arg(QFileInfo(m_filePath).fileName(), m_copyDir, QString::fromUtf8(sqlite3_errmsg(m_db))));
    };
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) writeFailed();
    try {
        write();
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) writeFailed();
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void ChangeStore::putRecord(const ChangeRecord& r) {
    const auto bad = [this] {
        fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                 .arg(kStoreName, m_copyDir, QString::fromUtf8(sqlite3_errmsg(m_db))));
    };
    // Rewriting the record clears the entry, reports, groups and hashes, but not positions and
    // rows. Those are kept by group number and replaced through putKeys and putRows.
    for (const char* sql :
         {"DELETE FROM entry", "DELETE FROM report", "DELETE FROM row_group", "DELETE FROM file_hash"})
        Statement(m_db, sql, bad).run();
    Statement(m_db,
              "INSERT INTO entry(number, kind, restores, reporting, made, system_user, user_name, id_jst, rok, okres, "
              "method, complete) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
              bad)
        .bind(1, r.number)
        .bind(2, kindText(r.kind))
        .bind(3, r.restores)
        .bind(4, databaseText(r.database))
        .bind(5, r.when)
        .bind(6, r.systemUser)
        .bind(7, r.user)
        .bind(8, r.idJst)
        .bind(9, r.rok)
        .bind(10, r.okres)
        .bind(11, r.method ? methodText(*r.method) : QString())
        .bind(12, r.complete ? 1 : 0)
        .run();
    Statement report(m_db,
                     "INSERT INTO report(seq, table_name, name, id_spraw, id_jb, inserted, set_to_plan, set_to_zero, "
                     "version_reset) VALUES (?,?,?,?,?,?,?,?,?)",
                     bad);
    // A report's seq is its index, and record() reads the reports back in that order.
    for (int i = 0; i < r.reports.size(); ++i) {
        const ReportSummary& s = r.reports[i];
        report.bind(1, i)
            .bind(2, s.table)
            .bind(3, s.name)
            .bind(4, s.idSpraw)
            .bind(5, s.idJb)
            .bind(6, s.inserted)
            .bind(7, s.setToPlan)
            .bind(8, s.setToZero)
            .bind(9, s.versionReset ? 1 : 0)
            .run();
    }
    Statement group(m_db,
                    "INSERT INTO row_group(seq, table_name, label, where_columns, where_values, key_columns, columns) "
                    "VALUES (?,?,?,?,?,?,?)",
                    bad);
    for (int i = 0; i < r.groups.size(); ++i) {
        const RowGroup& g = r.groups[i];
        group.bind(1, i)
            .bind(2, g.table)
            .bind(3, g.label)
            .bind(4, packRow(g.whereColumns))
            .bind(5, packRow(g.whereValues))
            .bind(6, packRow(g.keyColumns))
            .bind(7, packRow(g.columns))
            .run();
    }
    Statement file(m_db, "INSERT INTO file_hash(role, name, sha256) VALUES (?,?,?)", bad);
    const struct {
        const QString& role;
        const QHash<QString, QByteArray>& hashes;
    } roles[] = {{kFilesBefore, r.filesBefore}, {kFilesAfter, r.filesAfter}, {kRowCopies, r.rowCopies}};
    // Each map's keys are unique, so these inserts never break the (role, name) primary key.
    for (const auto& role : roles)
        for (auto it = role.hashes.constBegin(); it != role.hashes.constEnd(); ++it)
            file.bind(1, role.role).bind(2, it.key()).bind(3, it.value()).run();
}

// Replaces the group's positions if they are already stored, so putting a group twice keeps the
// last version.
void ChangeStore::putKeys(int group, const QStringList& keys) {
    Statement(m_db, "INSERT OR REPLACE INTO position(grp, keys) VALUES (?,?)", [this] { cannotWrite(); })
        .bind(1, group)
        .bind(2, packRow(keys))
        .run();
}

namespace {

// The rows as Qt 6's data stream writes the hash (its size, then each key as big-endian UTF-16
// and each row's bytes, a null one as 0xffffffff), straight into one buffer sized first.
QByteArray streamedRows(const PackedRows& rows) {
    // The exact size is counted up front: 4 bytes for the count, then for each row two 4-byte
    // lengths, two bytes per UTF-16 unit of the key, and the row's bytes. Example: one row keyed
    // "ab" with 3 bytes takes 4 + 8 + 4 + 3 = 19 bytes.
    qsizetype size = 4;
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) size += 8 + it.key().size() * 2 + it.value().size();
    // Written through a pointer into bytes sized once, not appended a byte at a time.
    QByteArray bytes(size, Qt::Uninitialized);
    char* at = bytes.data();
    const auto length = [&at](quint32 n) {
        *at++ = char(n >> 24);
        *at++ = char(n >> 16);
        *at++ = char(n >> 8);
        *at++ = char(n);
    };
    // The layout must be what rows() reads with a Qt 6 data stream: a 32-bit count and 32-bit
    // lengths, most significant byte first.
    length(quint32(rows.size()));
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        const QString& key = it.key();
        if (key.isNull()) {
            length(0xffffffffu);
        } else {
            length(quint32(key.size() * 2));
            for (const QChar c : key) {
                *at++ = char(c.unicode() >> 8);
                *at++ = char(c.unicode());
            }
        }
        const QByteArray& value = it.value();
        if (value.isNull()) {
            length(0xffffffffu);
        } else {
            length(quint32(value.size()));
            std::memcpy(at, value.constData(), std::size_t(value.size()));
            at += value.size();
        }
    }
    // Keeps only the bytes written; with the sizes counted above, these are all of them.
    bytes.truncate(at - bytes.constData());
    return bytes;
}

}  // namespace

// Replaces the rows of a group's side if they are already stored. The bytes are bound without a
// copy while `bytes` lives through the statement.
void ChangeStore::putRows(int group, RowSide side, const PackedRows& rows) {
    const QByteArray bytes = streamedRows(rows);
    Statement(m_db, "INSERT OR REPLACE INTO row_set(grp, side, rows) VALUES (?,?,?)", [this] { cannotWrite(); })
        .bind(1, group)
        .bind(2, int(side))
        .bind(3, bytes)
        .run();
}

// Used by the writes outside putRecord, with SQLite's own message added.
void ChangeStore::cannotWrite() const {
    fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
             .arg(kStoreName, m_copyDir, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

// Copies this store, whether a file or a JSON record held in memory, into copyDir's store file
// with SQLite's online backup. The object then works on that new file.
void ChangeStore::saveAs(const QString& copyDir) {
    const auto reopen = [&] {
        auto saved = open(copyDir);
        std::swap(m_db, saved->m_db);
        m_copyDir = copyDir;
        m_filePath = saved->m_filePath;
        m_landed = saved->m_landed;
    };
    try {
        makeFile(copyDir, true, [&](ChangeStore& target) {
            // A step of -1 copies every page at once, so SQLITE_DONE is the only success.
            sqlite3_backup* b = sqlite3_backup_init(target.m_db, "main", m_db, "main");
            const bool ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
            sqlite3_backup_finish(b);
            if (!ok)
                fail(QStringLiteral("Nie można zapisać pliku %1 w kopii %2: %3")
                         .arg(kStoreName, copyDir, QString::fromUtf8(sqlite3_errmsg(target.m_db))));
            // Closed before the new file takes its place: an open file is not replaced everywhere.
            sqlite3_close(m_db);
            m_db = nullptr;
        });
    } catch (...) {
        // If the failure came after the old handle was closed, the object takes a handle on
        // copyDir's record before the exception goes on, so it is not left without a database.
        if (!m_db && !m_landed) reopen();
        throw;
    }
    // Swaps in the freshly opened file's handle. The temporary object then closes the handle it
    // got in exchange, which here is null.
    reopen();
}

}  // namespace wertal::exporting
