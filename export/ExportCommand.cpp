/*
 * Answers every `wertal export` call, whatever its arguments, with app::badArgument's result for
 * one fixed message, so no export runs from the command line.
 */
#include "export/ExportCommand.h"

#include "app/HeadlessRun.h"

namespace wertal::exporting {

int runExportCommand(const QStringList&) {
    return app::badArgument(QStringLiteral("Eksport bez okien nie jest jeszcze dostępny"));
}

}  // namespace wertal::exporting
