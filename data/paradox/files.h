#pragma once
// Internal: finding the files of one table beside each other, whatever their case, and what
// every reader of a table needs from them.
#include <QString>
#include <QStringList>

#include "data/paradox/format.h"

namespace wertal::paradox::detail {
// The existing file in dir whose name equals base + "." + ext without regard to case;
// empty when none.
QString siblingFile(const QString& dbPath, const QString& ext);
// Secondary index files of the table: pairs (X file, Y file) found in its directory.
QList<QPair<QString, QString>> secondaryIndexFiles(const QString& dbPath);
// Fields (0-based) of each secondary index of a table with header h, in the index's order.
QVector<QVector<int>> secondaryIndexFieldsOf(const Header& h, const QString& dbPath);
// Reads the table's memo file (.MB) whole, decrypted with the table's key.
void loadMb(MbFile& mb, const QString& dbPath, quint32 key);
// The code page text is decoded with: the override, else the table's own (the header's, or
// its language driver's) when supported, else 1252.
int effectiveCodePage(const Header& h, const OpenOptions& o);
// Why the table's text cannot be decoded faithfully; empty when it can (or the user chose).
QString codePageRemark(const Header& h, const OpenOptions& o, const QString& dbPath);
// The remark on a file whose last block is short on disk by missing bytes.
QString shortBlockRemark(const QString& path, int missing);
// The table's memo file, or where it belongs when it is missing.
QString memoFilePath(const QString& dbPath);
}  // namespace wertal::paradox::detail
