/*
 * Exposes Paradox table entries to SQLite as virtual tables through the callbacks gathered in
 * kModule. xConnect turns the module argument into a table entry from the connection and declares
 * a schema of quoted field names with their declared types. Each VTab and each of its cursors
 * share that entry. xFilter fills a cursor's rows in one of three ways: from the table's blocks
 * through a keyed reader, from the index candidates among the cached rows, or from the whole
 * cached row set; xColumn and xRowid then read at pos. xUpdate converts SQL values to fields,
 * writes them through the connection's transaction and mirrors the stored result in the entry's
 * row lists and the undo list.
 */
#include "data/ParadoxVirtualTable.h"

#include <QString>

#include <utility>

#include "data/ParadoxIndexPlan.h"
#include "data/ParadoxTables.h"
#include "data/ParadoxValues.h"

namespace wertal::data::paradox_sql {

// Embedded double quotes are doubled, so a"b becomes "a""b" and cannot end the identifier early.
QByteArray quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return (QLatin1Char('"') + q + QLatin1Char('"')).toUtf8();
}

namespace {

// base comes first so the sqlite3_vtab pointer SQLite hands back to each callback casts straight
// back to the VTab.
struct VTab {
    sqlite3_vtab base{};
    ParadoxConnection::Impl* impl = nullptr;
    std::shared_ptr<TableEntry> entry;
};

// As in VTab, base comes first so the sqlite3_vtab_cursor pointer casts back to the Cursor.
struct Cursor {
    sqlite3_vtab_cursor base{};
    std::shared_ptr<TableEntry> entry;
    Rows rows;  // an implicitly shared copy: writes during the scan do not disturb it
    int pos = 0;
    // A lookup through an index: rows holds only the candidates, recnos their numbers.
    bool indexed = false;
    // When indexed, recnos[i] is the record number of rows[i], and it is what xRowid reports.
    QVector<int> recnos;
    // The rows were read from the table's blocks for this cursor alone: each is let go once
    // passed, so that a large range is not held beside the rows the caller collects.
    bool ownRows = false;
};

// Any earlier zErrMsg is freed before it is replaced. callbackError keeps the first message
// already recorded rather than the latest one.
int fail(sqlite3_vtab* vt, ParadoxConnection::Impl* impl, const QString& msg) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", msg.toUtf8().constData());
    if (impl && impl->callbackError.isEmpty()) impl->callbackError = msg;
    return SQLITE_ERROR;
}

// Runs a callback body; engine and conversion errors become SQLite errors with our text.
template <class F>
int guarded(sqlite3_vtab* vt, ParadoxConnection::Impl* impl, F&& body) {
    // paradox::Error and DatabaseError are caught before std::exception so that their own message
    // text is used rather than what().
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

// Serves as both xCreate and xConnect. argv[3] is the first argument written in the CREATE VIRTUAL
// TABLE statement, which is the table file.
int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* impl = static_cast<ParadoxConnection::Impl*>(aux);
    try {
        if (argc < 4) throw DatabaseError(QStringLiteral("Brak nazwy pliku tabeli Paradox"));
        QString file = QString::fromUtf8(argv[3]).trimmed();
        // A single-quoted argument is unquoted and its doubled quotes are collapsed, so
        // 'O''Neil.DB' becomes O'Neil.DB.
        if (file.size() >= 2 && file.startsWith(QLatin1Char('\'')) && file.endsWith(QLatin1Char('\'')))
            file = file.mid(1, file.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        auto entry = impl->entryFor(file);
        // SQLite ignores the table name in the declared schema, so the fixed name x is enough.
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

// Also serves as xDestroy. Only the VTab is freed, and with it this table's hold on the shared
// entry.
int xDisconnect(sqlite3_vtab* vt) {
    delete reinterpret_cast<VTab*>(vt);
    return SQLITE_OK;
}

// bestIndex chooses the plan, and the idxNum and idxStr it sets come back to xFilter.
int xBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
    return bestIndex(*reinterpret_cast<VTab*>(vt)->entry, info);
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

// SQLite may filter the same cursor again, for example as the inner side of a join, so every
// cursor field is reset first. An idxNum of 0 means a full scan. An idxNum of n above 0 means
// index n-1, with its constraint values taken from argv.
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
        // Without an index plan the range is Unknown, so indexed stays false and the whole cached
        // row set is used.
        const RangeFound found = idxNum > 0 ? readRange(e, idxNum - 1, idxStr, argc, argv, range) : RangeFound::Unknown;
        c->indexed = found != RangeFound::Unknown;
        // An Empty range means no row can match, so the cleared rows end the scan at once.
        if (found == RangeFound::Empty) return SQLITE_OK;
        // Until a statement needs the whole table, a lookup on the primary key reads its blocks.
        if (found == RangeFound::Range && idxNum == 1 && narrowsBlocks(e, range) && !impl.rowsHeld(e)) {
            if (const paradox::KeyedReader* reader = impl.readerFor(e)) {
                const bool read = lookupBlocks(e, *reader, range, c->rows, c->recnos, impl.stats.blocksRead,
                                               fieldsRead(e, idxStr));
                // The reader is released whether or not the block read succeeded.
                reader->release();
                c->ownRows = read;
                if (read) return SQLITE_OK;
                // If the block read failed, the reader is dropped and the partial results are
                // discarded, and the lookup falls back to the cached rows below.
                impl.dropReader(e);
                c->rows.clear();
                c->recnos.clear();
            }
        }
        const Rows& all = impl.rowsFor(e);
        if (!c->indexed) {
            // A full scan shares the cached rows, so xRowid's pos equals each row's index in them.
            c->rows = all;
            return SQLITE_OK;
        }
        // lookupRows returns indices into all, and the rows are appended in the same order so that
        // rows[i] matches recnos[i].
        lookupRows(e, all, idxNum - 1, range, c->recnos);
        c->rows.reserve(c->recnos.size());
        for (int r : std::as_const(c->recnos)) c->rows.append(all.at(r));
        return SQLITE_OK;
    });
}

int xNext(sqlite3_vtab_cursor* cur) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    // Only rows read for this cursor alone are cleared once passed. SQLite reads columns of the
    // current row only, so the row left behind is not needed again.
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
    // kinds follows the same field order as the schema declared in xConnect, so col indexes both.
    resultField(ctx, c->entry->kinds.at(col), c->rows.at(c->pos).at(col));
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
    auto* c = reinterpret_cast<Cursor*>(cur);
    *rowid = c->indexed ? c->recnos.at(c->pos) : c->pos;
    return SQLITE_OK;
}

// Follows SQLite's xUpdate convention: argc 1 is a DELETE and is refused. A null argv[0] is an
// INSERT. Otherwise it is an UPDATE of row argv[0] with the new rowid in argv[1], and the field
// values start at argv[2].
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
            // An INSERT that names its own rowid is refused, because the transaction assigns
            // record numbers.
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw DatabaseError(QStringLiteral("Tabela %1: nie można nadać numeru wiersza").arg(e.label));
            Row values(nf);
            for (int i = 0; i < nf; ++i) values[i] = toField(e.kinds[i], argv[i + 2], e.label, e.fields[i].name);
            const int recno = impl->tx->insert(e.fileName, values);
            impl->insertedInStatement = true;
            e.reordered = true;
            Rows& target = e.materialized ? e.pending : e.inserted;
            // The new number must equal the next slot of the list it joins. For example, with
            // txBase 100 and two rows already inserted, it must be 102. With materialized rows it
            // must equal pending's size.
            if (recno != (e.materialized ? 0 : e.txBase) + target.size())
                throw paradox::Error(QStringLiteral("Tabela %1: niespójna numeracja rekordów transakcji").arg(e.label));
            // The row is read back from the transaction so that the list holds the values as
            // stored, not as converted here.
            target.append(impl->tx->values(e.fileName, recno));
            *rowid = recno;
            return SQLITE_OK;
        }
        const sqlite3_int64 recno = sqlite3_value_int64(argv[0]);
        // materialize runs before the range check because that check and the read of before both
        // rely on pending.
        impl->materialize(e);
        // An UPDATE may not change the rowid: argv[1] must repeat argv[0].
        if (sqlite3_value_type(argv[1]) != SQLITE_INTEGER || sqlite3_value_int64(argv[1]) != recno)
            throw DatabaseError(QStringLiteral("Tabela %1: nie można zmienić numeru wiersza").arg(e.label));
        if (recno < 0 || recno >= e.pending.size())
            throw DatabaseError(QStringLiteral("Tabela %1 nie ma wiersza numer %2").arg(e.label).arg(recno));
        const Row before = e.pending.at(int(recno));
        Row values(nf);
        // Columns SQLite reports as unchanged keep their stored value. This pairs with the early
        // return in xColumn.
        for (int i = 0; i < nf; ++i)
            values[i] = sqlite3_value_nochange(argv[i + 2])
                            ? before[i]
                            : toField(e.kinds[i], argv[i + 2], e.label, e.fields[i].name);
        impl->tx->update(e.fileName, int(recno), values);
        // The previous row goes onto the connection's undo list before pending is overwritten.
        impl->undo.append({vt->entry, int(recno), before});
        Row after = impl->tx->values(e.fileName, int(recno));
        // A change to any of the leading keyFields fields marks the entry as reordered. The loop
        // stops at the first change it finds.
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

// Renaming always fails, so ALTER TABLE ... RENAME is refused for these tables.
int xRename(sqlite3_vtab* vtab, const char*) {
    auto* vt = reinterpret_cast<VTab*>(vtab);
    return fail(vtab, vt->impl, QStringLiteral("Nie można zmienić nazwy tabeli %1.").arg(vt->entry->label));
}

// Initialised positionally, so the order must match the fields of sqlite3_module. With iVersion 1,
// SQLite does not read the savepoint or xShadowName entries.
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

const sqlite3_module& virtualTableModule() { return kModule; }

}  // namespace wertal::data::paradox_sql
