#pragma once
// Debian's pxlib as an independent reader of Paradox tables: what another program sees in the
// files, without our engine's help.
#include <QString>
#include <QStringList>
#include <optional>

namespace wertal::test {

// Every record of the .DB file as pxlib reads it, each as the hex of its bytes, sorted;
// nullopt when pxlib cannot open the table or read one of its records.
std::optional<QStringList> pxlibRecords(const QString& dbPath);

}  // namespace wertal::test
