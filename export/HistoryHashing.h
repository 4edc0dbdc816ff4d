#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace wertal::data {
class Connection;
}

namespace wertal::exporting {

// SHA-256 of one file of the history, read without following a link; empty when it cannot be read.
QByteArray historyFileHash(const QString& path);
// SHA-256 of the files that hold the given tables now, by file name; none for a server.
QHash<QString, QByteArray> tableFileHashes(const data::Connection& db, const QStringList& tables);
// SHA-256 of every copied table file of a copy folder (not the entry's record, not rows as text).
QHash<QString, QByteArray> copiedFileHashes(const QString& copyDir);
// SHA-256 of every copy of rows as text (a server's copy) of a copy folder.
QHash<QString, QByteArray> rowCopyHashes(const QString& copyDir);

}  // namespace wertal::exporting
