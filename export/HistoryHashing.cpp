/*
 * Computes SHA-256 digests of history files through the open that refuses links, keyed by bare
 * file name so live table files and a copy folder's files can be compared name by name. A copy
 * folder's plain files split into two sets: copied table files, and row copies recognised by a
 * .csv ending. The entry's record and its journal are left out of both.
 */
#include "export/HistoryHashing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/Connection.h"
#include "data/Sha256.h"
#include "export/HistoryRecord.h"
#include "platform/LinkSafeFiles.h"

namespace wertal::exporting {

namespace {

// The plain files of a copy folder (never a link), by name.
QStringList plainFiles(const QString& dir) {
    QStringList out;
    const QDir d(dir);
    // Hidden and system files are listed too, and each is kept only when nameKind reports a
    // regular file, so links and directories drop out.
    for (const QString& file : d.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name))
        if (platform::nameKind(d.filePath(file)) == platform::NameKind::RegularFile) out << file;
    return out;
}

bool isRowCopy(const QString& file) { return file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive); }

// The entry's record and what its database engine keeps beside it (a journal) are no copy.
bool isRecord(const QString& file) {
    return file.startsWith(kStoreName, Qt::CaseInsensitive) || file == kLandedManifestName;
}

}  // namespace

QByteArray historyFileHash(const QString& path) {
    QFile f;
    // A link, a file that is not plain, or a file that cannot be opened gives an empty digest
    // instead of an error, which never equals a real 32-byte digest.
    if (platform::openWithoutLinks(f, path, QIODevice::ReadOnly) != platform::LinkSafeOpen::Opened) return {};
    data::Sha256 h;
    h.addData(&f);
    return h.result();
}

QHash<QString, QByteArray> tableFileHashes(const data::Connection& db, const QStringList& tables) {
    QHash<QString, QByteArray> out;
    for (const QString& path : db.tableFiles(tables)) out.insert(QFileInfo(path).fileName(), historyFileHash(path));
    return out;
}

QHash<QString, QByteArray> copiedFileHashes(const QString& copyDir) {
    QHash<QString, QByteArray> out;
    const QDir d(copyDir);
    for (const QString& file : plainFiles(copyDir))
        if (!isRecord(file) && !isRowCopy(file)) out.insert(file, historyFileHash(d.filePath(file)));
    return out;
}

QHash<QString, QByteArray> rowCopyHashes(const QString& copyDir) {
    QHash<QString, QByteArray> out;
    const QDir d(copyDir);
    for (const QString& file : plainFiles(copyDir))
        if (isRowCopy(file)) out.insert(file, historyFileHash(d.filePath(file)));
    return out;
}

}  // namespace wertal::exporting
