#include "data/ParadoxTables.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

#include "platform/FileKind.h"

namespace wertal::data {

using namespace paradox_sql;

namespace {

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

}  // namespace

// ---------------------------------------------------------------- tables and transactions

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
    for (const QString& r : layout.remarks)
        if (!remarked.contains(r)) {
            remarked.insert(r);
            remarks << r;
        }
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

}  // namespace wertal::data
