#pragma once
#include <QString>
#include <QVector>

#include "export/ExportEngine.h"

namespace wertal::exporting {

// Where the export keeps its records: beside the reporting program's data directory, never
// inside it (the reporting program owns that directory).
QString exportRecordsDir(const TdtmWertalMain& dm);

// Copies what a run is about to change into a new dated folder (WERTAL_KOPIE/yyyyMMdd-HHmmss):
// the touched tables' files of a Paradox directory, or the touched reports' rows of an
// InterBase database as text. Gives the folder; throws std::runtime_error when it cannot.
QString backupBeforeExport(TdtmWertalMain& dm, const QVector<ReportSummary>& reports);

// One line per written report appended to WERTAL_EKSPORT.LOG: date, system user, reporting
// user, JST, year, period, report and counts. Never a password.
void appendExportLog(TdtmWertalMain& dm, const QString& reportingUser, const QVector<ReportSummary>& reports);

}  // namespace wertal::exporting
