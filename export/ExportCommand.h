#pragma once
#include <QStringList>

namespace wertal::exporting {

// `wertal export`: the selection of `wertal check`, then the export run; gives the exit code.
int runExportCommand(const QStringList& args);

}  // namespace wertal::exporting
