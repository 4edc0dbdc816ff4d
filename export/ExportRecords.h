#pragma once
#include <QString>
#include <QVector>

#include "export/ExportEngine.h"

namespace wertal::exporting {

// Where the export keeps its records: beside the reporting program's data directory, never
// inside it (the reporting program owns that directory).
QString exportRecordsDir(const CheckData& dm);

// Copies what a run is about to change into a new dated folder (WERTAL_KOPIE/yyyyMMdd-HHmmss):
// the touched tables' files of a Paradox directory, or the touched reports' rows of an
// InterBase database as text. With the rows the run will write, the folder also gets the
// manifest of the export's history entry (the rows as they stand now). Gives the folder;
// throws std::runtime_error when it cannot.
QString backupBeforeExport(CheckData& dm, const QVector<ReportSummary>& reports,
                           const QVector<ExportedRow>* rows = nullptr);

// One line per written report appended to WERTAL_EKSPORT.LOG: date, system user, reporting
// user, JST, year, period, report and counts. Never a password. With the run's copy folder:
// the rows as the run left them go into its manifest, the line names the entry's number and
// copy, and copies beyond the kept number (setting KeepExportCopies) are removed.
void appendExportLog(CheckData& dm, const QString& reportingUser, const QVector<ReportSummary>& reports,
                     const QString& backupDir = {});

}  // namespace wertal::exporting
