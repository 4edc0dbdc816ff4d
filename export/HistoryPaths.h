#pragma once
#include <QString>
#include <QStringList>

namespace wertal::exporting {

// Where the history's files are, from the folder that holds them (beside the data directory).
QString historyLogPath(const QString& recordsDir);
QString historyCopiesPath(const QString& recordsDir);

// The copy folders are named by their date and time (and entry number), nothing else: a name
// the log gives that is not of this form (a path, "..") is never used.
bool isCopyFolderName(const QString& name);
// The entry number a copy folder's name carries ("yyyyMMdd-HHmmss-N"); 0 when it has none.
int copyFolderNumber(const QString& name);
// The copy folders of the history by name: plain directories with a copy folder's name; none
// when the copies' folder is itself no plain directory (a link: nothing in it is ours).
QStringList copyFolders(const QString& copiesPath);

}  // namespace wertal::exporting
