/*
 * Runs SQL over a directory of Paradox tables through an in-memory SQLite database, where each
 * table appears as a virtual table of the "paradox" module. prepare() turns each table a statement
 * names into such a virtual table the first time it is seen, and caches prepared statements by
 * their exact text. run() binds the parameters, steps the statement, converts each row for a
 * visitor and ends every statement through finishStatement() with its outcome. Explicit
 * transactions are paradox::Transaction objects over the same directory. Copying, checking and
 * restoring tables work on the table files in that directory.
 */
#include "data/ParadoxConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include "data/FileCopy.h"
#include "data/ParadoxTables.h"
#include "data/ParadoxValues.h"
#include "data/ParadoxVirtualTable.h"
#include "data/SqlTableNames.h"

namespace wertal::data {

using namespace paradox_sql;

namespace {

// A name as SQLite matches table names: ASCII letters without regard to case, others exactly.
QString sqlName(const QString& name) {
    // Only code points below 0x80 are upper-cased, so "klienci" and "KLIENCI" give the same key
    // while "ł" and "Ł" stay distinct.
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 0x80) c = c.toUpper();
    return out;
}

}  // namespace

// ---------------------------------------------------------------- statements

ParadoxConnection::Impl::~Impl() {
    tx.reset();  // an open transaction is discarded
    // Cached statements are finalized before the database is closed, because sqlite3_close refuses
    // to close a connection that still has unfinalized statements.
    for (sqlite3_stmt* st : std::as_const(statements)) sqlite3_finalize(st);
    statements.clear();
    if (db) sqlite3_close(db);
}

void ParadoxConnection::Impl::attachTable(const QString& name) {
    auto entry = entryFor(name);  // a missing table fails here, with the engine's message
    QString file = entry->fileName;
    // Single quotes are doubled because the path goes inside an SQL string literal: a file
    // O'Neil.DB is written as 'O''Neil.DB'.
    file.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QByteArray ddl =
        "CREATE VIRTUAL TABLE main." + quoteIdentifier(name) + " USING paradox('" + file.toUtf8() + "')";
    // Cleared so that a message the module reports during this CREATE can be told apart from one
    // left by an earlier statement.
    callbackError.clear();
    char* err = nullptr;
    if (sqlite3_exec(db, ddl.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The module's own message is preferred, since SQLite's text for a failed virtual-table
        // constructor is more general.
        QString msg = callbackError.isEmpty() ? QString::fromUtf8(err ? err : sqlite3_errmsg(db)) : callbackError;
        sqlite3_free(err);
        throw DatabaseError(msg);
    }
    // The name is recorded only after a successful CREATE, so a table that failed to attach is
    // tried again by the next statement that names it.
    attachedNames.insert(sqlName(name));
}

sqlite3_stmt* ParadoxConnection::Impl::prepare(const QString& sql) {
    // A cache hit skips attaching, because the tables this exact text names were attached when it
    // was first prepared.
    auto it = statements.constFind(sql);
    if (it != statements.constEnd()) return *it;
    // Each table the statement names becomes a virtual table before SQLite reads it. A name
    // no table file answers may still be SQLite's own (sqlite_master, a WITH name): it is
    // told as missing only when the statement then fails.
    QString missing;
    for (const QString& name : tablesNamedBy(sql)) {
        if (attachedNames.contains(sqlName(name))) continue;
        try {
            database->resolve(name);
        } catch (const paradox::Error& e) {
            // Only the first unresolved name is kept, and the loop goes on so that the names after
            // it still get attached.
            if (missing.isEmpty()) missing = e.message();
            continue;
        }
        attachTable(name);
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // When preparing fails after some name did not resolve, that name's message is thrown instead
    // of SQLite's, since the missing table is the likely cause.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, &tail) != SQLITE_OK) {
        if (!missing.isEmpty()) throw DatabaseError(missing);
        throw DatabaseError(QStringLiteral("Błąd w poleceniu SQL: %1\n%2").arg(sqliteMessage(), sql));
    }
    // SQLite prepares no statement for text that holds only whitespace or comments.
    if (!st) throw DatabaseError(QStringLiteral("Puste polecenie SQL"));
    const QByteArray rest = tail ? QByteArray(tail).trimmed() : QByteArray();
    // Anything after the first statement other than a single ";" is refused. "SELECT 1;" passes,
    // but "SELECT 1; SELECT 2" is finalized and rejected.
    if (!rest.isEmpty() && rest != ";") {
        sqlite3_finalize(st);
        throw DatabaseError(QStringLiteral("Można wykonać tylko jedno polecenie SQL naraz:\n%1").arg(sql));
    }
    // The cache is bounded. When it reaches 256 entries, all of them are finalized and dropped,
    // and the new statement then becomes the only entry. Attached virtual tables stay registered.
    if (statements.size() >= 256) {
        for (sqlite3_stmt* s : std::as_const(statements)) sqlite3_finalize(s);
        statements.clear();
    }
    statements.insert(sql, st);
    return st;
}

QVector<ColumnInfo> ParadoxConnection::Impl::run(const QString& sql, const QVector<QVariant>& params, int* changes,
                                                 const RowVisitor* each) {
    sqlite3_stmt* st = prepare(sql);
    try {
        // Bindings that were partly set are cleared on failure, so the cached statement starts
        // clean the next time it is used.
        bindParameters(st, params);
    } catch (...) {
        sqlite3_clear_bindings(st);
        throw;
    }
    callbackError.clear();
    // This per-statement state starts empty for each statement, before any row is stepped.
    undo.clear();
    insertedInStatement = false;
    QVector<ColumnInfo> columns;
    // The columns are described before stepping, so a query that returns no rows still reports its
    // columns.
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
        ColumnInfo c = columnFromDecl(sqlite3_column_decltype(st, i));
        c.name = QString::fromUtf8(sqlite3_column_name(st, i));
        columns << c;
    }
    int rc;
    try {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Without a visitor, the rows are still stepped to the end, so the whole statement
            // runs.
            if (!each) continue;
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i) row[i] = resultValue(st, i, columns[i]);
            (*each)(columns, row);
        }
    } catch (...) {
        // The caller gave up on the rows: the statement ends as a failed one.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // The statement is ended as a failed one, in the same way as a failure reported by SQLite.
        finishStatement(false);
        throw;
    }
    // The message is taken before sqlite3_reset and sqlite3_clear_bindings, because those calls
    // can change the connection's last error text.
    const QString message = rc == SQLITE_DONE ? QString() : callbackError.isEmpty() ? sqliteMessage() : callbackError;
    // A read-only statement reports 0 because sqlite3_changes keeps the count of the last write. A
    // SELECT run after an UPDATE of 5 rows would otherwise report 5.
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

// ---------------------------------------------------------------- the connection

ParadoxConnection::ParadoxConnection(const QString& dir, const paradox::OpenOptions& options)
    : d(std::make_unique<Impl>()) {
    // The options are kept for the transactions and table checks that later open the same files.
    d->options = options;
    try {
        // Errors from the Paradox layer leave the constructor as DatabaseError, like every other
        // failure of this connection.
        d->database = std::make_unique<paradox::Database>(dir, options);
    } catch (const paradox::Error& e) {
        throw DatabaseError(e.message());
    }
    // The directory is taken as the database resolved it, and transactions, file listings and
    // copies use that path.
    d->dir = d->database->dirPath();
    // One connection, used by one thread at a time: SQLite's own locking is not needed.
    if (sqlite3_open_v2(":memory:", &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Nie można uruchomić silnika SQL: %1").arg(d->sqliteMessage()));
    // The Impl pointer is the module's client data, which is how each virtual table reaches this
    // connection's state. No destructor is given, since the Impl outlives the SQLite database it
    // closes.
    if (sqlite3_create_module_v2(d->db, "paradox", &virtualTableModule(), d.get(), nullptr) != SQLITE_OK)
        throw DatabaseError(QStringLiteral("Nie można uruchomić silnika SQL: %1").arg(d->sqliteMessage()));
    // Text compares exactly, LIKE included.
    sqlite3_exec(d->db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
}

// The Impl destructor discards any open transaction, finalizes the cached statements and closes
// SQLite, in that order.
ParadoxConnection::~ParadoxConnection() = default;

// SQLite stops between the steps of its program; a table being read whole is read to its end first.
void ParadoxConnection::cancelRunning() { sqlite3_interrupt(d->db); }

QString ParadoxConnection::directory() const { return d->dir; }

QString ParadoxConnection::description() const { return QDir::toNativeSeparators(d->dir); }

ParadoxConnection::ReadStats ParadoxConnection::readStats() const { return d->stats; }

ResultSet ParadoxConnection::query(const QString& sql, const QVector<QVariant>& params) {
    ResultSet rs;
    // Each visited row is moved into the result rather than copied.
    const RowVisitor keep = [&](const QVector<ColumnInfo>&, QVector<QVariant>& row) { rs.rows << std::move(row); };
    rs.columns = d->run(sql, params, nullptr, &keep);
    return rs;
}

QVector<ColumnInfo> ParadoxConnection::forEachRow(const QString& sql, const QVector<QVariant>& params,
                                                  const RowVisitor& each) {
    return d->run(sql, params, nullptr, &each);
}

int ParadoxConnection::execute(const QString& sql, const QVector<QVariant>& params) {
    // The generation is bumped before the statement runs, so a failed write counts too.
    ++m_writeGeneration;
    int changes = 0;
    d->run(sql, params, &changes, nullptr);
    return changes;
}

void ParadoxConnection::startTransaction() {
    // Explicit transactions do not nest: a second start throws and leaves the running transaction
    // as it is.
    if (d->explicitTx) throw DatabaseError(QStringLiteral("Transakcja jest już rozpoczęta"));
    d->tx = std::make_unique<paradox::Transaction>(d->dir, d->options);
    d->explicitTx = true;
    // Every new transaction starts not doomed. A doomed one can only be rolled back, as commit()
    // shows.
    d->doomed = false;
}

void ParadoxConnection::commit() {
    if (!d->explicitTx) return;
    // A doomed transaction is never committed. It is rolled back and ended, and commit() reports
    // the failure.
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
        // A failed commit still ends the transaction, so afterwards inTransaction() is false and a
        // new one can start.
        d->endTransaction(false);
        throw DatabaseError(e.message());
    }
    d->endTransaction(true);
}

void ParadoxConnection::rollback() {
    // Commit and rollback without an explicit transaction do nothing.
    if (!d->explicitTx) return;
    d->tx->rollback();
    d->endTransaction(false);
}

bool ParadoxConnection::inTransaction() const { return d->explicitTx; }

QString ParadoxConnection::tableReference(const QString& tableName) const {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QByteArray utf8 = tableName.toUtf8();
    // A name stays bare only if it is a plain identifier that is not an SQLite keyword. KLIENCI
    // stays bare, while ORDER and "Klient 2" are quoted.
    if (plain.match(tableName).hasMatch() && !sqlite3_keyword_check(utf8.constData(), int(utf8.size())))
        return tableName;
    return QString::fromUtf8(quoteIdentifier(tableName));
}

QStringList ParadoxConnection::primaryKey(const QString& tableName) {
    auto e = d->entryFor(tableName);
    QStringList out;
    // The key is the first keyFields fields in table order, capped at the number of fields.
    for (int i = 0; i < e->keyFields && i < e->fields.size(); ++i) out << e->fields[i].name;
    return out;
}

QString ParadoxConnection::kind() const { return QStringLiteral("paradox"); }

// Table names are the file names as given, unchanged.
QString ParadoxConnection::tableName(const QString& fileName) const { return fileName; }

// A failed statement is taken back by itself (see run()); there is nothing else to go back to.
void ParadoxConnection::setSavepoint(const QString&) {}
void ParadoxConnection::releaseSavepoint(const QString&) {}
void ParadoxConnection::rollbackToSavepoint(const QString&) {}

bool ParadoxConnection::keepsTablesInFiles() const { return true; }

QStringList ParadoxConnection::tableFiles(const QStringList& tables) const {
    QStringList out;
    const QDir dir(d->dir);
    // A file belongs to a table when its name without the last extension matches the table in any
    // case, so KLIENT.DB, KLIENT.PX and KLIENT.MB are all listed for "klient".
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (file.endsWith(QLatin1String(".wnew"))) continue;  // a commit's file not yet in place
        if (tables.contains(QFileInfo(file).completeBaseName(), Qt::CaseInsensitive)) out << dir.filePath(file);
    }
    return out;
}

// The remarks gathered so far are handed over, and the list is left empty.
QStringList ParadoxConnection::takeReadingRemarks() { return std::exchange(d->remarks, {}); }

std::optional<TableDamage> ParadoxConnection::damagedTable(const QStringList& tables) {
    const QDir dir(d->dir);
    // Only the data files (.DB) are inspected. The first one with a problem is reported, and
    // nullopt means every listed table passed.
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
    // The key column and keys do not narrow the copy: whole files are copied.
    const QDir dir(d->dir), target(targetDir);
    for (const QString& file : dir.entryList(QDir::Files)) {
        if (!tables.contains(QFileInfo(file).completeBaseName(), Qt::CaseInsensitive)) continue;
        copyFile(dir.filePath(file), target.filePath(file));
    }
}

void ParadoxConnection::restoreCopy(const QString& copyDir, const QStringList& files,
                                    const QHash<QString, QByteArray>& expectedNow, const std::function<void()>&) {
    // Every copy is read into memory first, so a copy that cannot be read throws before any file
    // in the directory is replaced.
    QVector<paradox::FileImage> images;
    const QDir copy(copyDir);
    for (const QString& name : files) {
        QFile f(copy.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Nie można odczytać kopii %1: %2").arg(f.fileName(), f.errorString()).toStdString());
        // expectedNow gives an empty QByteArray for a file it does not name.
        images << paradox::FileImage{name, f.readAll(), expectedNow.value(name)};
    }
    // All the images are handed to replaceFiles together, in a single call.
    paradox::replaceFiles(d->dir, images);
}

}  // namespace wertal::data
