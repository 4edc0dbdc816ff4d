#pragma once
#include <QStringList>
#include <istream>

namespace wertal::exporting {

// `wertal history [--windir DIR]`: every export and restore, numbered, with its figures and copy.
int runHistoryCommand(const QStringList& args);

// `wertal restore N --user NAME [--dry-run]`: the login of `wertal export` (password on
// standard input), then entry N put back, or with --dry-run the rows it would change. Gives 0
// when restored (or listed), 3 when refused (nothing written), 1 on a database error, 2 for
// bad arguments.
int runRestoreCommand(const QStringList& args);
int runRestoreCommand(const QStringList& args, std::istream& passwordInput);

}  // namespace wertal::exporting
