#pragma once
#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// The SQLite module "paradox": each virtual table is one table file of the directory, read
// and written through the connection's cache and transaction (its aux data is the
// ParadoxConnection::Impl).
namespace wertal::data::paradox_sql {

const sqlite3_module& virtualTableModule();

// An SQL identifier in double quotes.
QByteArray quoteIdentifier(const QString& name);

}  // namespace wertal::data::paradox_sql
