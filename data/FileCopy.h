#pragma once
#include <QString>
#include <QVariant>

namespace wertal::data {

// Why a file operation failed, in words the user can act on.
QString fileErrorReason(int err);

// Copies one file; a failure (a full disk, no rights) throws std::runtime_error naming the
// file and the reason, and leaves no partial copy behind.
void copyFile(const QString& from, const QString& to);

// Appends one CSV cell: exact amounts and dates in their stored form, text quoted when needed.
void appendCsvCell(QString& out, const QVariant& v);

}  // namespace wertal::data
