// Writing: transactions over the tables of one directory. Every touched table is held in
// memory (data blocks, memo file, secondary indexes); commit() rebuilds the indexes from the
// data, writes every changed file beside the original, and swaps them in under a journal.
#include "data/paradox/files.h"
#include "data/paradox/format.h"
#include "data/paradox/store.h"

#include "data/codepage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cstring>

#include "platform/DurableFiles.h"
#include "platform/FileLock.h"
#include "platform/FileOwnership.h"

#include <cerrno>

namespace wertal::paradox {

using namespace detail;

namespace {

// A hook for the whole process, called with a step number before each write and each rename in
// swapInFiles; by default it is empty.
std::function<void(int)>& stepHook() {
    static std::function<void(int)> hook;
    return hook;
}

// The journal file that lists the files of a commit being swapped in; its presence tells recovery
// to finish the swap.
const char kJournal[] = "WERTAL.WJN";
// Added to a file's name for its new image until the rename puts it in place; recovery also looks
// for this suffix.
const char kNewSuffix[] = ".wnew";

// Header block of a new memo file, as the desktop engine writes it.
QByteArray newMbHeader() {
    static const quint8 tpl[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02, 0x00, 0x29, 0x00,
                                 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08};
    // The memo image works in 4096-byte blocks, the same unit loadMb pads to, so the header block
    // is 4096 bytes and zero past the template.
    QByteArray h(4096, 0);
    std::memcpy(h.data(), tpl, sizeof tpl);
    return h;
}

// On by default. setSyncWrites(false) makes syncFile and writeFileDurably skip their sync to disk,
// while the writes and renames happen as before.
bool& syncWrites() {
    static bool on = true;
    return on;
}

void syncFile(const QString& path) {
    if (syncWrites()) platform::syncToDisk(path);
}

// Owner, group and mode of a file that a commit replaces: the new file takes them over,
// or the office's group would lose its rights after one user's export.
using Ownership = platform::FileOwnership;

// A file is replaced only by a user who may write it and its directory and whose new file can
// keep its group and mode (in a group-shared office the new file gets the writing user as its
// owner); otherwise the commit stops before its first write. Gives what the new file is given.
Ownership checkReplaceable(const QString& path) {
    using platform::ReplacementVerdict;
    // All the permission and ownership checks are done by platform::replacementOf; this function
    // turns its verdict into a result or a message.
    const platform::Replacement r = platform::replacementOf(path);
    const QString setUp = QStringLiteral(
        " Administrator powinien ustawić jednego właściciela plików tabel dla wszystkich, którzy wykonują "
        "eksport, albo wspólną grupę tych użytkowników z prawem zapisu do plików i katalogu danych "
        "(np. chgrp -R GRUPA katalog; chmod -R g+w katalog; chmod g+s katalog).");
    // Only Keep and TakeOwnership go ahead, giving the owner, group and mode the new file should
    // get. Every other verdict throws before anything is written.
    switch (r.verdict) {
        case ReplacementVerdict::Keep:
        case ReplacementVerdict::TakeOwnership:
            return r.after;
        case ReplacementVerdict::FileReadOnly:
            throw Error(QStringLiteral("Nie masz prawa zapisu do pliku %1, więc Wertal go nie zmieni; niczego nie "
                                       "zapisano.%2")
                            .arg(fileLabel(path), setUp));
        case ReplacementVerdict::DirReadOnly:
            throw Error(QStringLiteral("Nie masz prawa zapisu do katalogu pliku %1, a Wertal zapisuje tabelę jako nowy "
                                       "plik w tym katalogu; niczego nie zapisano.%2")
                            .arg(fileLabel(path), setUp));
        case ReplacementVerdict::StickyDir:
            throw Error(QStringLiteral("Plik %1 należy do użytkownika %2, a katalog danych pozwala podmieniać pliki "
                                       "tylko ich właścicielom (bit sticky); niczego nie zapisano. Administrator "
                                       "powinien zdjąć ten bit z katalogu danych (chmod -t katalog).")
                            .arg(fileLabel(path), platform::userName(r.before.owner)));
        case ReplacementVerdict::ForeignGroup:
            // For ForeignGroup the message differs by owner: when the running user owns the file,
            // only the group is named; otherwise the owner is named too.
            if (platform::isRunningUser(r.before.owner))
                throw Error(QStringLiteral("Plik %1 należy do grupy %2, do której nie należysz; nowy plik nie "
                                           "zachowałby tej grupy, więc niczego nie zapisano.%3")
                                .arg(fileLabel(path), platform::groupName(r.before.group), setUp));
            throw Error(QStringLiteral("Plik %1 należy do użytkownika %2 i do grupy %3, do której nie należysz; nowy "
                                       "plik nie zachowałby tej grupy, więc niczego nie zapisano.%4")
                            .arg(fileLabel(path), platform::userName(r.before.owner),
                                 platform::groupName(r.before.group), setUp));
    }
    // Reached only for a verdict the switch does not list; it is treated like the accepted cases.
    return r.after;
}

// Writes path whole, truncating any earlier content, then gives it the replaced file's ownership
// and syncs it when syncing is on.
void writeFileDurably(const QString& path, const QByteArray& content, const Ownership& keep = {}) {
    QFile f(path);
    // errno is cleared before opening so the failure reason reflects this open and nothing
    // earlier.
    errno = 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Nie można zapisać pliku %1: %2")
                        .arg(fileLabel(path), platform::writeFailureReason(path, errno, content.size())));
    // A short write or a failed flush both count as failure.
    if (f.write(content) != content.size() || !f.flush()) {
        // errno is saved before the message is built, because later calls may change it.
        const int err = errno;
        throw Error(QStringLiteral("Błąd zapisu pliku %1: %2")
                        .arg(fileLabel(path), platform::writeFailureReason(path, err, content.size())));
    }
    QString reason;
    // Ownership is applied before the sync, so the file that reaches disk already has its owner,
    // group and mode.
    if (keep.exists && !platform::applyOwnership(f, keep, &reason))
        throw Error(QStringLiteral("Nie można nadać plikowi %1 właściciela, grupy i praw pliku, który zastępuje: %2")
                        .arg(fileLabel(path), reason));
    if (syncWrites()) platform::syncToDisk(f);
    f.close();
}

// Exclusive lock of the directory for one Wertal writer at a time, on the directory itself,
// so that no lock file is left among the reporting program's tables.
class DirLock {
public:
    // Only CannotOpen throws. When the lock is simply held elsewhere the object is still made, and
    // callers must check held(); every caller here passes wait as false.
    explicit DirLock(const QString& dir, bool wait) {
        if (m_lock.take(dir, wait) == platform::DirectoryLock::Outcome::CannotOpen)
            throw Error(QStringLiteral("Nie można otworzyć katalogu %1: %2")
                            .arg(QDir::toNativeSeparators(dir), m_lock.errorText()));
    }
    bool held() const { return m_lock.held(); }

private:
    platform::DirectoryLock m_lock;
};

// The reporting program's engine marks a directory in use with PDOXUSRS.LCK / PARADOX.LCK
// and a table in use with <TABLE>.LCK.
void refuseWhenInUse(const QString& dir, const QString& table) {
    // Hidden files are listed as well, so lock files that are hidden are still found. The table's
    // lock file is matched as its base name plus ".LCK", without regard to case.
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    for (const QString& n : names) {
        if (n.compare(QLatin1String("PDOXUSRS.LCK"), Qt::CaseInsensitive) == 0 ||
            n.compare(QLatin1String("PARADOX.LCK"), Qt::CaseInsensitive) == 0 ||
            n.compare(table + QLatin1String(".LCK"), Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("Tabela %1 jest używana przez inny program (Olmara/Pezlin). "
                                       "Zamknij ten program i spróbuj ponownie.")
                            .arg(table));
    }
}

// Returns the block number unchanged; syncSecondary encodes it into the trailing field of each
// index record.
int shortHint(int block) { return block; }

}  // namespace

// Replaces the hook that swapInFiles calls before each step.
void setCommitStepHook(std::function<void(int)> hook) { stepHook() = std::move(hook); }
// Sets the flag read by syncFile and writeFileDurably.
void setSyncWrites(bool on) { syncWrites() = on; }

namespace {

// Recovery is needed when a journal exists or when any file ends in the new-file suffix.
bool needsRecovery(const QDir& dir) {
    if (QFileInfo::exists(dir.filePath(QLatin1String(kJournal)))) return true;
    for (const QString& n : dir.entryList(QDir::Files))
        if (n.endsWith(QLatin1String(kNewSuffix))) return true;
    return false;
}

// Called with the directory lock held.
void recoverLocked(const QString& dirPath) {
    const QDir dir(dirPath);
    const QString journal = dir.filePath(QLatin1String(kJournal));
    if (!needsRecovery(dir)) return;
    // A journal means the commit reached its swap. Each listed file that still has a new image is
    // renamed over its target, and names already swapped are skipped, so recovery can run again
    // after a crash in the middle of it.
    if (QFileInfo::exists(journal)) {
        // The journal is written only after every new file is complete: finish the swap.
        QFile j(journal);
        if (j.open(QIODevice::ReadOnly)) {
            const QStringList names = QString::fromUtf8(j.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            j.close();
            for (const QString& n : names) {
                const QString target = dir.filePath(n);
                const QString fresh = target + QLatin1String(kNewSuffix);
                if (QFileInfo::exists(fresh) && !platform::renameReplacing(fresh, target))
                    throw Error(QStringLiteral("Nie można dokończyć przerwanego zapisu pliku %1.").arg(n));
            }
        }
        // The directory is synced before the journal is removed, so the renames are on disk before
        // the record that would redo them disappears.
        syncFile(dirPath);
        QFile::remove(journal);
    }
    // New files without a journal belong to a commit that never reached its swap.
    for (const QString& n : dir.entryList(QDir::Files))
        if (n.endsWith(QLatin1String(kNewSuffix))) QFile::remove(dir.filePath(n));
    syncFile(dirPath);
}

}  // namespace

void recoverDirectory(const QString& dirPath) {
    // The cheap check comes first, so a plain read takes no lock when nothing is pending.
    if (!needsRecovery(QDir(dirPath))) return;
    DirLock lock(dirPath, false);
    if (!lock.held()) return;  // a writer is at work; it finishes its own commit
    recoverLocked(dirPath);
}

// ---------------------------------------------------------------- one table in memory

namespace {

// One secondary index under change: its .X as blocks in memory, the old .Y bytes used to rebuild
// it, the data fields it copies, and the comparator over its key fields.
struct SecIndex {
    QString xPath, yPath;
    BlockFile x;
    QByteArray yOld;
    QVector<int> dbFields;  // 0-based fields of the data record that lead the index record
    std::function<int(const char*, const char*)> cmp;
    int keyBytes = 0;
};

// One table held by a transaction: its data blocks, memo image, index paths and old index bytes,
// and record ids that stay valid while records move.
struct TableState {
    QString dbPath, name;
    BlockFile db;
    MbFile mb;
    bool hasBlob = false, keyed = false, dirty = false;
    int cp = 1252;
    QString pxPath;
    QByteArray pxOld;
    QVector<SecIndex> secs;
    std::function<int(const char*, const char*)> cmp;
    int kb = 0;
    QVector<int> offsets;
    // Record identity: keyed tables by key, unkeyed by place (records never move there).
    bool idsBuilt = false;
    // For a keyed table, id n is position n in idKey and holds that record's key bytes; keyToId
    // maps key bytes back to the id. Ids are given in chain order at build time, and inserts
    // append.
    QVector<QByteArray> idKey;
    QHash<QByteArray, int> keyToId;
    // For an unkeyed table the id is the record's (block, slot), which stays valid because records
    // there are only appended.
    QVector<QPair<int, int>> idPlace;
    int initialCount = 0;

    // The password is checked here as in the reader, and the whole table, its memo file and its
    // indexes are loaded before any change.
    void load(const QString& path, const OpenOptions& o) {
        dbPath = path;
        name = QFileInfo(path).completeBaseName();
        const QByteArray pw = o.password.toLatin1();
        db.load(path, &pw, true);
        if (db.h.fileType != 0 && db.h.fileType != 2) corrupt(path, QStringLiteral("to nie jest plik danych tabeli"));
        // Keyed means file type 0 with at least one key field.
        keyed = db.h.fileType == 0 && db.h.keyFields > 0;
        cp = effectiveCodePage(db.h, o);
        decodeFieldNames(db.h, cp);
        int pos = 0;
        for (const Field& f : db.h.fields) {
            offsets.append(pos);
            pos += fieldBytes(f);
            hasBlob |= isBlobType(f.type);
        }
        // A table with blob fields always ends up with a memo image. An existing file is loaded; a
        // missing one is replaced by a new header block only after refuseWithoutMemoFile finds no
        // record pointing into it.
        if (hasBlob) {
            loadMb(mb, path, db.key);
            mb.storedSize = 0;  // the image is whole blocks now, and objects are added past its end
            if (!mb.present) refuseWithoutMemoFile();
            if (!mb.present) {
                mb.path =
                    QFileInfo(path).absoluteDir().filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".MB"));
                mb.bytes = newMbHeader();
                mb.present = true;
                mb.key = db.key;
            }
        }
        // The key is the leading kb bytes of each record. An unkeyed table gets a comparator over
        // an empty field list.
        kb = keyBytes(db.h.fields, keyed ? db.h.keyFields : 0);
        cmp = keyComparator(db.h.fields.mid(0, keyed ? db.h.keyFields : 0), db.h.sortOrderName, cp);
        if (keyed) {
            // When no PX exists, the path for a new one is set and pxOld stays empty.
            pxPath = siblingFile(path, QStringLiteral("PX"));
            if (pxPath.isEmpty())
                pxPath = QFileInfo(path).absoluteDir().filePath(name + QStringLiteral(".PX"));
            else
                pxOld = readWholeFile(pxPath);
        }
        for (const auto& pair : secondaryIndexFiles(path)) {
            SecIndex s;
            s.xPath = pair.first;
            // Without a .Y partner the path is built from the .X name. Example: OSOBY.X02 gives
            // OSOBY.Y02.
            s.yPath = pair.second.isEmpty()
                          ? QFileInfo(pair.first)
                                .absoluteDir()
                                .filePath(QFileInfo(pair.first).completeBaseName() + QStringLiteral(".Y") +
                                          QFileInfo(pair.first).suffix().mid(1))
                          : pair.second;
            // The .X is loaded without a password and without a password check.
            s.x.load(s.xPath, nullptr, false);
            if (!pair.second.isEmpty()) s.yOld = readWholeFile(pair.second);
            // Secondary indexes of unkeyed tables, and indexes whose records hold no indexed
            // field, make the table unwritable.
            const int m = s.x.h.numFields - 1 - (keyed ? db.h.keyFields : 0);
            if (!keyed || m < 1)
                throw Error(QStringLiteral("Zapis do tabeli %1 nie jest obsługiwany: indeks wtórny %2 "
                                           "tabeli bez klucza.")
                                .arg(name, fileLabel(s.xPath)));
            // Index field numbers are 1-based data field numbers, and each must exist in the
            // table.
            for (int i = 0; i < m; ++i) {
                int fn = i < s.x.h.fieldNumbers.size() ? s.x.h.fieldNumbers[i] : 0;
                if (fn < 1 || fn > db.h.numFields) corrupt(s.xPath, QStringLiteral("nieprawidłowy numer pola indeksu"));
                s.dbFields.append(fn - 1);
            }
            // The index record repeats the indexed fields and the key, then the block number.
            QVector<Field> expect;
            for (int f : s.dbFields) expect.append(db.h.fields[f]);
            for (int k = 0; k < db.h.keyFields; ++k) expect.append(db.h.fields[k]);
            // The index record must match the data exactly: the indexed fields, then the key
            // fields, each with the same type and size, and finally one Short. Example: an index
            // on field 3 of a table keyed on field 1 has fields [f3, f1, Short]. The index's key
            // must cover at least one field and leave the trailing one out.
            bool same = s.x.h.fields.size() == expect.size() + 1 && s.x.h.fields.last().type == FieldType::Short;
            for (int k = 0; same && k < expect.size(); ++k)
                same = s.x.h.fields[k].type == expect[k].type && s.x.h.fields[k].size == expect[k].size;
            if (!same || s.x.h.keyFields < 1 || s.x.h.keyFields >= s.x.h.numFields)
                corrupt(s.xPath, QStringLiteral("pola indeksu nie odpowiadają polom tabeli"));
            s.keyBytes = keyBytes(s.x.h.fields, s.x.h.keyFields);
            s.cmp = keyComparator(s.x.h.fields.mid(0, s.x.h.keyFields), s.x.h.sortOrderName, cp);
            secs.append(std::move(s));
        }
        // The number of records when the table was loaded.
        for (int b : db.chain()) initialCount += db.count(b);
    }

    // A new memo file may be started only for a table none of whose records keeps a value in
    // the missing one: those values would be lost with the record's next write.
    void refuseWithoutMemoFile() const {
        for (int b : db.chain())
            for (int i = 0; i < db.count(b); ++i)
                for (int f = 0; f < db.h.fields.size(); ++f) {
                    const Field& field = db.h.fields[f];
                    if (!isBlobType(field.type)) continue;
                    // The last 10 bytes of a blob field are its leader: the memo offset at 0, the
                    // length at 4 and the modification number at 8. Both offset and length nonzero
                    // mean the value lives in the memo file.
                    const char* leader = db.rec(b, i) + offsets[f] + fieldBytes(field) - 10;
                    if (rd32(leader) != 0 && rd32(leader + 4) != 0)
                        throw Error(QStringLiteral("Brak pliku %1 z treścią pól memo tabeli %2: tabeli nie można "
                                                   "zapisać bez utraty tych treści.")
                                        .arg(fileLabel(memoFilePath(dbPath)), name));
                }
    }

    // Built lazily and only once, then kept up to date by insert and update.
    void buildIds() {
        if (idsBuilt) return;
        for (int b : db.chain()) {
            const int n = db.count(b);
            for (int i = 0; i < n; ++i) {
                if (keyed) {
                    keyToId.insert(QByteArray(db.rec(b, i), kb), int(idKey.size()));
                    idKey.append(QByteArray(db.rec(b, i), kb));
                } else {
                    idPlace.append({b, i});
                }
            }
        }
        idsBuilt = true;
    }

    // (block, slot) of a key, or (0, insertion slot) when absent.
    QPair<int, int> findKey(const char* key) const {
        // blockForKey picks the only block that can hold the key, and a binary search inside it
        // uses the table's comparator. This relies on each block being sorted by key; absence
        // gives (0, 0).
        const int target = db.blockForKey(key, cmp);
        if (!target) return {0, 0};
        int lo = 0, hi = db.count(target) - 1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const int r = cmp(db.rec(target, mid), key);
            if (r == 0) return {target, mid};
            if (r < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return {0, 0};
    }

    // Keyed records move when blocks are inserted or split, so the record is found again by its
    // key on every call; unkeyed records are looked up by their stored place.
    QPair<int, int> locate(int recno) {
        buildIds();
        const int n = keyed ? int(idKey.size()) : int(idPlace.size());
        if (recno < 0 || recno >= n)
            throw Error(QStringLiteral("Tabela %1 nie ma rekordu numer %2.").arg(name).arg(recno));
        if (!keyed) return idPlace[recno];
        // An id whose key entry is null is reported as a missing record.
        if (idKey[recno].isNull())
            throw Error(QStringLiteral("Tabela %1 nie ma rekordu numer %2.").arg(name).arg(recno));
        auto at = findKey(idKey[recno].constData());
        if (!at.first) corrupt(dbPath, QStringLiteral("nie znaleziono rekordu po kluczu"));
        return at;
    }

    // Decodes only the key fields, without the memo file, and joins them for error messages.
    QString keyText(const char* rec) const {
        QStringList parts;
        for (int i = 0; i < db.h.keyFields; ++i)
            parts << decodeValue(db.h.fields[i], rec + offsets[i], cp, nullptr, dbPath).toString();
        return parts.join(QStringLiteral(", "));
    }

    // ------------------------------------------------------------ memo storage

    void freeBlob(const char* fieldBytes, int leader) {
        // Reads the offset and length from the leader. Nothing is freed for an inline value
        // (offset or length 0), when there is no memo image, or when the block lies past the
        // image.
        const quint32 offset = rd32(fieldBytes + leader);
        const quint32 length = rd32(fieldBytes + leader + 4);
        if (offset == 0 || length == 0 || !mb.present) return;
        // The offset's high bytes give the 4 KB block and its low byte gives the entry. Example:
        // 0x3003F means block 0x30000, entry 63 of a suballocated block, while a low byte of 0xFF
        // means an object that fills whole blocks.
        const quint32 start = offset & 0xFFFFFF00u;
        if (qint64(start) + 4096 > mb.bytes.size()) return;
        char* p = mb.bytes.data() + start;
        // A whole-block object (type 2) is freed by marking its first block as type 4. Its size
        // field stays, so takeMbSpace skips the whole run as one.
        if ((offset & 0xFF) == 0xFF) {
            if (p[0] == 2) p[0] = 4;
        } else if (p[0] == 3) {
            std::memset(p + 12 + 5 * int(offset & 0xFF), 0, 5);
            bool any = false;
            for (int i = 0; i < 64; ++i)
                if (p[12 + 5 * i] != 0) any = true;
            if (!any) p[0] = 4;
        }
        mb.dirty = true;
    }

    // The counter is 16 bits at header offset 3 and wraps after 65535. Each stored object is
    // stamped with the new value.
    quint16 bumpModCount() {
        char* h = mb.bytes.data();
        quint16 m = quint16(rd16(h + 3) + 1);
        wr16(h + 3, m);
        return m;
    }

    // Offset of a free block of the .MB with room for chunks 4 KB chunks (the rest of a
    // larger one stays free), or the end of the file.
    qint64 takeMbSpace(int chunks) {
        // Walks the image from block 1 (block 0 is the header) by each block's size field,
        // treating a size of 0 as 1. It takes the first free block large enough that lies wholly
        // inside the image.
        for (qint64 start = 4096; start + 4096 <= mb.bytes.size();) {
            char* p = mb.bytes.data() + start;
            const int size = qMax(1, int(rd16(p + 1)));
            if (p[0] == 4 && size >= chunks && start + qint64(size) * 4096 <= mb.bytes.size()) {
                // The unused tail of a larger free run stays free with its own size. Example: a
                // free run of 5 with 2 needed leaves a type 4 block of size 3 at 8192 bytes past
                // the start.
                if (size > chunks) {
                    char* rest = p + qint64(chunks) * 4096;
                    rest[0] = 4;
                    wr16(rest + 1, quint16(size - chunks));
                }
                std::memset(p, 0, size_t(chunks) * 4096);
                return start;
            }
            start += qint64(size) * 4096;
        }
        // With no fit, the image is first padded to whole blocks, so the new space starts on a
        // block boundary.
        if (mb.bytes.size() % 4096) mb.bytes.append(QByteArray(4096 - mb.bytes.size() % 4096, 0));
        const qint64 start = mb.bytes.size();
        mb.bytes.append(QByteArray(qint64(chunks) * 4096, 0));
        return start;
    }

    // Stores data in the .MB; returns the record pointer (block offset | entry).
    quint32 storeBlob(const QByteArray& data, quint16 mod) {
        const int len = int(data.size());
        mb.dirty = true;
        if (len < 2048) {
            // Example: 100 bytes need (100 + 15) / 16 = 7 units.
            const int chunks = (len + 15) / 16;
            // A suballocated block with a free entry and room after its last allocation.
            for (qint64 start = 4096; start + 4096 <= mb.bytes.size();) {
                char* p = mb.bytes.data() + start;
                const int type = quint8(p[0]);
                const int size = qMax(1, int(rd16(p + 1)));
                if (type == 3) {
                    // Data starts at 0x150, the first 16-byte boundary after the 64 five-byte
                    // entries that begin at offset 12. An entry is free when its start or its
                    // last-unit byte count is 0. New data goes only after the highest end in use,
                    // so gaps between live entries are not reused.
                    int end = 0x150, freeEntry = -1;
                    for (int i = 63; i >= 0; --i) {
                        const char* e = p + 12 + 5 * i;
                        if (quint8(e[0]) == 0 || e[4] == 0) {
                            if (freeEntry < 0) freeEntry = i;
                        } else {
                            end = qMax(end, quint8(e[0]) * 16 + quint8(e[1]) * 16);
                        }
                    }
                    if (freeEntry >= 0 && end + chunks * 16 <= 4096) {
                        char* e = p + 12 + 5 * freeEntry;
                        // Each entry holds the start unit, the unit count, the modification
                        // number, and the bytes used in the last unit: for 100 bytes that is 100 -
                        // 6 * 16 = 4.
                        e[0] = char(end / 16);
                        e[1] = char(chunks);
                        wr16(e + 2, mod);
                        e[4] = char(len - (chunks - 1) * 16);
                        std::memcpy(p + end, data.constData(), size_t(len));
                        // The pointer is the block offset with the entry number in the low byte.
                        return quint32(start) | quint32(freeEntry);
                    }
                }
                start += qint64(size) * 4096;
            }
            // With no room in any suballocated block, a new one-block type 3 block is started, and
            // its entry 63 holds the data.
            const qint64 start = takeMbSpace(1);
            // The block offset must leave the low byte free for the entry, so offsets above
            // 0xFFFFFF00 cannot be stored.
            if (start > 0xFFFFFF00LL) throw Error(QStringLiteral("Plik memo tabeli %1 jest pełny.").arg(name));
            char* blk = mb.bytes.data() + start;
            blk[0] = 3;
            wr16(blk + 1, 1);
            char* e = blk + 12 + 5 * 63;
            e[0] = char(0x150 / 16);
            e[1] = char(chunks);
            wr16(e + 2, mod);
            e[4] = char(len - (chunks - 1) * 16);
            std::memcpy(blk + 0x150, data.constData(), size_t(len));
            return quint32(start) | 63u;
        }
        // A large object has a 9-byte header: type 2, block count, length and modification number.
        // Example: 10000 bytes take (10000 + 9 + 4095) / 4096 = 3 blocks.
        const int chunks = (len + 9 + 4095) / 4096;
        if (chunks > 0xFFFF) throw Error(QStringLiteral("Obiekt pola memo tabeli %1 jest za duży.").arg(name));
        const qint64 start = takeMbSpace(chunks);
        if (start > 0xFFFFFF00LL) throw Error(QStringLiteral("Plik memo tabeli %1 jest pełny.").arg(name));
        char* blk = mb.bytes.data() + start;
        blk[0] = 2;
        wr16(blk + 1, quint16(chunks));
        wr32(blk + 3, quint32(len));
        wr16(blk + 7, mod);
        std::memcpy(blk + 9, data.constData(), size_t(len));
        // The low byte 0xFF marks a whole-block object, the case freeBlob checks for.
        return quint32(start) | 0xFFu;
    }

    void writeBlobField(const Field& f, const QVariant& v, char* p) {
        // The leader is the field's last 10 bytes, and the bytes before it hold the start of the
        // value inline. Example: with fieldBytes 30, 20 bytes are inline and 10 form the leader.
        const int leader = fieldBytes(f) - 10;
        // A null, invalid or empty value leaves the field all zero.
        if (!v.isValid() || v.isNull()) return;
        QByteArray data = blobBytes(f, v, cp, name);
        if (data.isEmpty()) return;
        std::memcpy(p, data.constData(), size_t(qMin(leader, int(data.size()))));
        wr32(p + leader + 4, quint32(data.size()));
        // A value that fits inline gets only its length in the leader, with offset 0, and no memo
        // storage.
        if (data.size() <= leader) return;
        // A graphic is stored behind an 8-byte prefix that carries its length, and the leader's
        // length then counts the prefix too.
        if (f.type == FieldType::Graphic) {
            QByteArray prefixed(8, 0);
            prefixed[0] = 1;
            prefixed[3] = 1;
            wr32(prefixed.data() + 4, quint32(data.size()));
            data = prefixed + data;
            wr32(p + leader + 4, quint32(data.size()));
        }
        const quint16 mod = bumpModCount();
        wr32(p + leader, storeBlob(data, mod));
        wr16(p + leader + 8, mod);
    }

    // ------------------------------------------------------------ records

    QByteArray buildRecord(const QVector<QVariant>& values, const char* old) {
        const auto& fields = db.h.fields;
        // Every field needs a value, in field order.
        if (values.size() != fields.size())
            throw Error(QStringLiteral("Tabela %1 ma %2 pól, podano %3 wartości.")
                            .arg(name)
                            .arg(fields.size())
                            .arg(values.size()));
        // The record starts zeroed, so bytes that no value fills stay zero.
        QByteArray rec(db.recSize, 0);
        for (int i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            char* p = rec.data() + offsets[i];
            QVariant v = values[i];
            if (f.type == FieldType::AutoInc && (!v.isValid() || v.isNull())) {
                if (old) {  // an update without a value keeps the number the record has
                    std::memcpy(p, old + offsets[i], size_t(fieldBytes(f)));
                    continue;
                }
                // A new record with no AutoInc value gets the header counter plus one. Example:
                // counter 41 gives 42, and the check below raises the header to 42.
                const qint32 next = qint32(rd32(db.header.constData() + off::AutoInc)) + 1;
                v = next;
            }
            // An unchanged blob keeps its old bytes and storage. A changed one has its old storage
            // freed before the new value is written.
            if (isBlobType(f.type)) {
                if (old) {
                    const QVariant before = decodeValue(f, old + offsets[i], cp, &mb, dbPath);
                    if (before == v || (before.isNull() && (v.isNull() || !v.isValid()))) {
                        std::memcpy(p, old + offsets[i], size_t(fieldBytes(f)));
                        continue;
                    }
                    freeBlob(old + offsets[i], fieldBytes(f) - 10);
                }
                writeBlobField(f, v, p);
                continue;
            }
            encodeValue(f, v, p, cp, name);
            // An explicit AutoInc value above the counter raises the counter, so numbers made
            // later do not repeat it.
            if (f.type == FieldType::AutoInc && v.isValid() && !v.isNull()) {
                const qint32 cur = qint32(rd32(db.header.constData() + off::AutoInc));
                if (v.toInt() > cur) wr32(db.header.data() + off::AutoInc, quint32(v.toInt()));
            }
        }
        return rec;
    }

    int insert(const QVector<QVariant>& values) {
        // Ids are built first, so the new record's id comes after those of all existing records.
        buildIds();
        QByteArray rec = buildRecord(values, nullptr);
        if (keyed) {
            // A key already present is refused before the blocks change.
            if (findKey(rec.constData()).first)
                throw Error(QStringLiteral("Naruszenie klucza tabeli %1: rekord o kluczu (%2) już istnieje.")
                                .arg(name, keyText(rec.constData())));
            db.insertKeyed(rec, kb, cmp);
            // The id for a keyed record is its position in idKey, mapped from its key bytes.
            keyToId.insert(rec.left(kb), int(idKey.size()));
            idKey.append(rec.left(kb));
        } else {
            idPlace.append(db.append(rec));
        }
        dirty = true;
        return keyed ? int(idKey.size()) - 1 : int(idPlace.size()) - 1;
    }

    int find(const QVector<QVariant>& key) {
        if (!keyed) throw Error(QStringLiteral("Tabela %1 nie ma klucza.").arg(name));
        if (key.size() != db.h.keyFields)
            throw Error(QStringLiteral("Klucz tabeli %1 ma %2 pól, podano %3 wartości.")
                            .arg(name)
                            .arg(db.h.keyFields)
                            .arg(key.size()));
        // The key is encoded into a zeroed record. Key fields lead the record, so its first kb
        // bytes have the same form as a stored key and can be looked up directly; the result is -1
        // when the key is absent.
        QByteArray rec(db.recSize, 0);
        for (int i = 0; i < key.size(); ++i) encodeValue(db.h.fields[i], key[i], rec.data() + offsets[i], cp, name);
        buildIds();
        return keyToId.value(rec.left(kb), -1);
    }

    QVector<QVariant> values(int recno) {
        auto at = locate(recno);
        QVector<QVariant> v;
        // Sized once: a transaction keeps every row it wrote, and a row grown value by value
        // holds a quarter more room than its values (half a million rows in a capital's export).
        v.reserve(db.h.fields.size());
        const char* r = db.rec(at.first, at.second);
        for (int i = 0; i < db.h.fields.size(); ++i)
            v.append(decodeValue(db.h.fields[i], r + offsets[i], cp, mb.present ? &mb : nullptr, dbPath));
        return v;
    }

    void update(int recno, const QVector<QVariant>& values) {
        auto at = locate(recno);
        // The old bytes are copied first, because buildRecord reads them and a key change moves
        // the record.
        const QByteArray old(db.rec(at.first, at.second), db.recSize);
        QByteArray rec = buildRecord(values, old.constData());
        // When the key changes, a clash with another record is refused, and the record is removed
        // and inserted again in key order. The id stays and now maps to the new key. With the same
        // key the record is overwritten in place.
        if (keyed && cmp(rec.constData(), old.constData()) != 0) {
            if (findKey(rec.constData()).first)
                throw Error(QStringLiteral("Naruszenie klucza tabeli %1: rekord o kluczu (%2) już istnieje.")
                                .arg(name, keyText(rec.constData())));
            db.remove(at.first, at.second);
            db.insertKeyed(rec, kb, cmp);
            keyToId.remove(idKey[recno]);
            idKey[recno] = rec.left(kb);
            keyToId.insert(idKey[recno], recno);
        } else {
            std::memcpy(db.recw(at.first, at.second), rec.constData(), size_t(db.recSize));
        }
        dirty = true;
    }

    // ------------------------------------------------------------ indexes

    void syncSecondary(SecIndex& s) {
        // Expected index records: leading fields, the primary key, the data block number.
        QVector<QByteArray> want;
        // Every index record is rebuilt from the data, so changes to indexed fields and moves
        // between blocks both show up.
        const int xrs = s.x.recSize;
        for (int b : db.chain()) {
            const int n = db.count(b);
            for (int i = 0; i < n; ++i) {
                const char* r = db.rec(b, i);
                QByteArray x(xrs, 0);
                int pos = 0;
                for (int f : s.dbFields) {
                    const int w = fieldBytes(db.h.fields[f]);
                    std::memcpy(x.data() + pos, r + offsets[f], size_t(w));
                    pos += w;
                }
                std::memcpy(x.data() + pos, r, size_t(kb));
                pos += kb;
                // The indexed widths plus the key plus the 2-byte trailing field must equal the
                // index record size.
                if (pos + 2 != xrs) corrupt(s.xPath, QStringLiteral("rozmiar rekordu indeksu nie zgadza się z tabelą"));
                // The block number is stored high byte first with the top bit flipped. Example:
                // block 5 becomes 0x80, 0x05.
                x[pos] = char(((shortHint(b) >> 8) & 0xFF) ^ 0x80);
                x[pos + 1] = char(shortHint(b) & 0xFF);
                want.append(x);
            }
        }
        // Sorting by the index key lets it be merged against the current index, which is read in
        // chain order.
        std::sort(want.begin(), want.end(),
                  [&](const QByteArray& a, const QByteArray& b) { return s.cmp(a.constData(), b.constData()) < 0; });
        QVector<QByteArray> have;
        for (int b : s.x.chain()) {
            const int n = s.x.count(b);
            for (int i = 0; i < n; ++i) have.append(QByteArray(s.x.rec(b, i), xrs));
        }
        QVector<QByteArray> removeKeys, inserts, updates;
        int i = 0, j = 0;
        // A merge by index key only. Equal keys whose bytes differ, such as a changed block
        // number, become updates; keys only in the index are removed; keys only in the data are
        // inserted.
        while (i < have.size() || j < want.size()) {
            int r = i >= have.size() ? 1 : j >= want.size() ? -1 : s.cmp(have[i].constData(), want[j].constData());
            if (r == 0) {
                if (have[i] != want[j]) updates.append(want[j]);
                ++i;
                ++j;
            } else if (r < 0) {
                removeKeys.append(have[i++]);
            } else {
                inserts.append(want[j++]);
            }
        }
        // With no difference the index is left alone and not marked dirty, so its files are not
        // rewritten.
        if (removeKeys.isEmpty() && inserts.isEmpty() && updates.isEmpty()) return;
        // Finds an index record by binary search in the block blockForKey gives; a record that
        // cannot be found means the index is corrupt.
        auto find = [&](const QByteArray& key) -> QPair<int, int> {
            const int b = s.x.blockForKey(key.constData(), s.cmp);
            if (b) {
                int lo = 0, hi = s.x.count(b) - 1;
                while (lo <= hi) {
                    const int mid = (lo + hi) / 2;
                    const int r = s.cmp(s.x.rec(b, mid), key.constData());
                    if (r == 0) return {b, mid};
                    if (r < 0)
                        lo = mid + 1;
                    else
                        hi = mid - 1;
                }
            }
            corrupt(s.xPath, QStringLiteral("nie znaleziono rekordu indeksu"));
        };
        // Updates go first and overwrite in place. Removals are looked up one at a time, because
        // each removal shifts slots; inserts go last.
        for (const QByteArray& u : updates) {
            auto at = find(u);
            std::memcpy(s.x.recw(at.first, at.second), u.constData(), size_t(xrs));
        }
        for (const QByteArray& k : removeKeys) {
            auto at = find(k);
            s.x.remove(at.first, at.second);
        }
        for (const QByteArray& x : inserts) s.x.insertKeyed(x, s.keyBytes, s.cmp);
        s.x.refreshHeaderCounters();
        s.x.dirty = true;
    }

    // Final images of every file that changes: (path, bytes).
    QVector<QPair<QString, QByteArray>> images() {
        QVector<QPair<QString, QByteArray>> out;
        // An untouched table gives no files, even when it was read.
        if (!dirty) return out;
        // Header counters are refreshed before the data file is serialized.
        db.refreshHeaderCounters();
        out.append({dbPath, db.serialize()});
        // The primary index is rebuilt from the data chain on every commit.
        if (keyed) out.append({pxPath, buildIndexFile(db, db.h.keyFields, pxOld, pxPath, 0)});
        if (hasBlob && mb.dirty) {
            QByteArray m = mb.bytes;
            // The memo image is kept plain in memory; only the copy being written is encrypted.
            if (mb.key) encryptMb(m.data(), int(m.size() & ~qint64(255)), mb.key);
            out.append({mb.path, m});
        }
        for (SecIndex& s : secs) {
            syncSecondary(s);
            if (!s.x.dirty) continue;
            // A changed .X is written with a .Y rebuilt from its chain.
            out.append({s.xPath, s.x.serialize()});
            out.append({s.yPath, buildIndexFile(s.x, s.x.h.keyFields, s.yOld, s.yPath, 0)});
        }
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------- Transaction

struct Transaction::Impl {
    QString dir;
    OpenOptions options;
    std::unique_ptr<DirLock> lock;
    // Different spellings of one table share one state, keyed by the upper-case base name.
    QHash<QString, std::shared_ptr<TableState>> tables;  // by upper-case base name
    bool done = false;

    QHash<QString, QString> resolved;  // name as asked -> upper-case base name

    // Loads a table on first use. The first load also takes the directory lock and runs recovery.
    TableState& table(const QString& t) {
        if (done) throw Error(QStringLiteral("Transakcja została już zakończona."));
        auto known = resolved.constFind(t);
        // Names already asked for skip the directory lookup.
        if (known != resolved.constEnd()) return *tables[*known];
        Database db(dir, options);
        const QString path = db.resolve(t);
        const QString base = QFileInfo(path).completeBaseName();
        const QString id = base.toUpper();
        auto it = tables.find(id);
        if (it != tables.end()) {
            resolved.insert(t, id);
            return **it;
        }
        // The reporting program's lock files are checked before the first load.
        refuseWhenInUse(dir, base);
        // The lock is taken once, on the first table, without waiting. If another writer holds it,
        // the transaction keeps no lock and throws.
        if (!lock) {
            lock = std::make_unique<DirLock>(dir, false);
            if (!lock->held()) {
                lock.reset();
                throw Error(QStringLiteral("Tabela %1 jest właśnie zapisywana przez inny proces Wertal. "
                                           "Spróbuj ponownie za chwilę.")
                                .arg(base));
            }
            // Recovery runs under the lock before any load, so the loaded files are the ones an
            // interrupted commit left finished.
            recoverLocked(dir);
        }
        auto st = std::make_shared<TableState>();
        // The state is stored only after a successful load, so a failed load leaves no entry.
        st->load(path, options);
        tables.insert(id, st);
        resolved.insert(t, id);
        return *st;
    }

    void finish() {
        // Uncommitted changes are dropped with the states, then the lock is released; after this
        // every call is refused.
        tables.clear();
        lock.reset();
        done = true;
    }
};

// Construction touches no file and takes no lock.
Transaction::Transaction(const QString& dirPath, const OpenOptions& options) : d(std::make_unique<Impl>()) {
    d->dir = QDir(dirPath).absolutePath();
    d->options = options;
}

Transaction::~Transaction() {
    // A transaction dropped without commit is discarded like a rollback.
    if (!d->done) d->finish();
}

int Transaction::insert(const QString& table, const QVector<QVariant>& values) {
    return d->table(table).insert(values);
}

void Transaction::update(const QString& table, int recno, const QVector<QVariant>& values) {
    d->table(table).update(recno, values);
}

QVector<QVariant> Transaction::values(const QString& table, int recno) { return d->table(table).values(recno); }

int Transaction::find(const QString& table, const QVector<QVariant>& key) { return d->table(table).find(key); }

int Transaction::recordCount(const QString& table) {
    TableState& t = d->table(table);
    t.buildIds();
    // The count includes records inserted in this transaction.
    return t.keyed ? int(t.idKey.size()) : int(t.idPlace.size());
}

void Transaction::rollback() { d->finish(); }

namespace {

// Writes every image beside its file, then the journal, then swaps them in: a crash before the
// journal leaves the old files, one after it is finished by recovery. New files take the owner,
// group and mode of the ones they replace; a file the user may not replace is refused first.
void swapInFiles(const QString& dirPath, const QVector<QPair<QString, QByteArray>>& files) {
    const QDir dir(dirPath);
    QVector<Ownership> owners;
    // Every target is checked before the first write, so a refused file leaves the directory
    // untouched.
    for (const auto& f : files) owners.append(checkReplaceable(f.first));
    int step = 0;
    QStringList written;
    try {
        for (int i = 0; i < files.size(); ++i) {
            const auto& f = files[i];
            // Steps are numbered in order: writes of new files, then the journal, then renames.
            // Example: 3 files give steps 0–2 for writes, 3 for the journal and 4–6 for renames.
            if (stepHook()) stepHook()(step);
            ++step;
            const QString fresh = f.first + QLatin1String(kNewSuffix);
            // The name is recorded before writing, so a file left partly written is still removed
            // on failure.
            written << fresh;
            writeFileDurably(fresh, f.second, owners[i]);
        }
        if (stepHook()) stepHook()(step);
        ++step;
        QStringList names;
        // The journal holds names relative to the directory, and recovery resolves them against
        // it.
        for (const auto& f : files) names << dir.relativeFilePath(f.first);
        // The journal appears whole or not at all: one cut short by a crash would name only some
        // of the files, and recovery would then swap in half of a table.
        const QString journal = dir.filePath(QLatin1String(kJournal));
        written << journal + QLatin1String(kNewSuffix);
        writeFileDurably(journal + QLatin1String(kNewSuffix), names.join(QLatin1Char('\n')).toUtf8());
        QString reason;
        if (!platform::renameReplacing(journal + QLatin1String(kNewSuffix), journal, &reason))
            throw Error(QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileLabel(journal), reason));
        // The directory is synced so the journal's rename is on disk before any swap starts.
        syncFile(dirPath);
    } catch (...) {
        // Before the journal is in place a failure removes every new file and the journal; the
        // originals stay as they were.
        for (const QString& w : written) QFile::remove(w);
        QFile::remove(dir.filePath(QLatin1String(kJournal)));
        throw;
    }
    // From here on the journal makes the commit complete even after a crash.
    for (const auto& f : files) {
        if (stepHook()) stepHook()(step);
        ++step;
        const QString fresh = f.first + QLatin1String(kNewSuffix);
        QString reason;
        // A failure here throws with the journal still present, so the next recovery completes the
        // swap.
        if (!platform::renameReplacing(fresh, f.first, &reason))
            throw Error(QStringLiteral("Nie można podmienić pliku %1: %2").arg(fileLabel(f.first), reason));
    }
    // The renames are synced before the journal is removed.
    syncFile(dirPath);
    QFile::remove(dir.filePath(QLatin1String(kJournal)));
}

}  // namespace

void Transaction::commit() {
    if (d->done) throw Error(QStringLiteral("Transakcja została już zakończona."));
    // The reporting program may have opened a table since the transaction began.
    for (auto& t : d->tables)
        if (t->dirty) refuseWhenInUse(d->dir, t->name);
    QVector<QPair<QString, QByteArray>> files;
    // Building the images also brings the secondary indexes up to date.
    for (auto& t : d->tables) files += t->images();
    // A transaction that changed nothing writes nothing, and it is still finished.
    if (files.isEmpty()) {
        d->finish();
        return;
    }
    try {
        swapInFiles(d->dir, files);
    } catch (...) {
        // Success or failure, the transaction ends and its lock is released.
        d->finish();
        throw;
    }
    d->finish();
}

namespace {

// The SHA-256 of the bytes, used to compare a file with the copy its image was made from.
QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

}  // namespace

void replaceFiles(const QString& dirPath, const QVector<FileImage>& images) {
    const QString dirAbs = QDir(dirPath).absolutePath();
    const QDir dir(dirAbs);
    // The lock is not waited for; a busy directory is refused at once.
    DirLock lock(dirAbs, false);
    if (!lock.held())
        throw Error(
            QStringLiteral("Katalog %1 jest właśnie zapisywany przez inny proces Wertal. Spróbuj ponownie za chwilę.")
                .arg(QDir::toNativeSeparators(dirAbs)));
    // Recovery runs first, so the hashes are checked against files from a finished commit.
    recoverLocked(dirAbs);
    QVector<QPair<QString, QByteArray>> files;
    for (const FileImage& f : images) {
        refuseWhenInUse(dirAbs, QFileInfo(f.name).completeBaseName());
        const QString path = dir.filePath(f.name);
        // Checked under the lock: no other writer of ours can change the file between here and the swap.
        const bool exists = QFileInfo::exists(path);
        // An empty expected hash means the file must not exist yet, and a non-empty one means it
        // must exist with that hash. Example: a file expected to be new that has appeared since is
        // refused.
        if (exists != !f.expectedSha256.isEmpty() || (exists && sha256(readWholeFile(path)) != f.expectedSha256))
            throw Error(QStringLiteral("Plik %1 zmienił się od chwili zapisania jego kopii; nic nie zapisano.")
                            .arg(fileLabel(path)));
        files.append({path, f.bytes});
    }
    // The lock is still held while the images are swapped in.
    swapInFiles(dirAbs, files);
}

}  // namespace wertal::paradox
