#pragma once
#include <QString>
#include <QStringList>

namespace wertal::data {

// The tables an SQL statement names after FROM (and the commas of its list), JOIN, UPDATE
// and INTO, unquoted, in order of appearance, each once; a "main." schema is dropped, other
// schemas' tables are left out. Comments, string literals and subqueries' parentheses are
// skipped; it reads names, it does not check the statement.
QStringList tablesNamedBy(const QString& sql);

}  // namespace wertal::data
