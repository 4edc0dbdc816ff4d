#pragma once
// Internal: finding the files of one table beside each other, whatever their case.
#include <QString>
#include <QStringList>

namespace wertal::paradox::detail {
// The existing file in dir whose name equals base + "." + ext without regard to case;
// empty when none.
QString siblingFile(const QString& dbPath, const QString& ext);
// Secondary index files of the table: pairs (X file, Y file) found in its directory.
QList<QPair<QString, QString>> secondaryIndexFiles(const QString& dbPath);
}  // namespace wertal::paradox::detail
