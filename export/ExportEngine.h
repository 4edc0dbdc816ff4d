#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>
#include <stdexcept>

#include "data/Decimal.h"
#include "data/Query.h"
#include "domain/Progress.h"

namespace wertal {
class ExportSide;
struct ComparisonRow;
namespace data {
class Connection;
}
}  // namespace wertal

namespace wertal::exporting {

// What the row rule does with one shown comparison row.
enum class RowAction { Insert, SetToPlan, SetToZero };

// One statement of the row rule, as executed (or, in a dry run, as it would be).
struct ExportedRow {
    QString table;  // "D2", "W2", "JBD2", "JBW2"
    RowAction action = RowAction::Insert;
    int idSpraw = 0;
    int idJb = 0;  // 0 for the JST's reports
    QString dzial, rozdzial, par, par4;
    Decimal value;  // what R1 becomes
};

// What one export did to one report.
struct ReportSummary {
    QString table;
    QString name;  // the report type's name
    int idSpraw = 0;
    int idJb = 0;
    int inserted = 0, setToPlan = 0, setToZero = 0;
    bool versionReset = false;  // "Brak" report: WERSJA set to 0 in header and list
};

// The tables a run touches for these reports: rows, and headers and lists where a version is reset.
QStringList touchedTables(const QVector<ReportSummary>& reports);

// The export will not run and nothing was written: an empty plan, an approved report, a
// damaged table. The text says why and what the user can do.
class ExportRefused : public std::runtime_error {
public:
    explicit ExportRefused(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// SIGTERM or SIGINT came during the run; everything was taken back.
class ExportInterrupted : public std::runtime_error {
public:
    explicit ExportInterrupted(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The export engine behind the export dialog: writes the plan of the shown comparison rows
// into column R1 of the reports. Everything one run writes happens in one transaction of the
// reporting database, so a failure leaves the reports as they were (the reporting program's
// own engine would otherwise keep half a report).
class ExportEngine {
public:
    explicit ExportEngine(ExportSide& side);

    // Called with the progress bar's position and maximum whenever either changes.
    std::function<void(int position, int maximum)> onProgress;
    // The run (a dry run: the export dialog's figures) reports to `sink` under `label`: the
    // range once, the position between reports and every few hundred rows; when the sink asks
    // to stop, the run stops there with OperationCancelled, everything taken back (no copy, no
    // entry, the reports as they were). nullptr: nobody watches, nothing is cancelled.
    void setProgressSink(ProgressSink* sink, const QString& label = {});
    // A dry run is the real run taken back: the same checks and statements inside the
    // transaction, then a rollback, so its figures and its errors are those of the real run.
    bool dryRun = false;
    // Before a real run: a copy of what it is about to change; after it: a line per report in
    // the export log (with this reporting-program user's name).
    bool keepRecords = true;
    QString userName;
    QString backupDir() const { return m_backupDir; }
    // Why the export log could not be appended to after a written run; empty when it was.
    QString recordError() const { return m_recordError; }
    // Table files of a group-shared directory that the commit gave to this user as their new
    // owner (group and mode kept), one Polish line each; empty when no owner changed.
    const QStringList& ownerChanges() const { return m_ownerChanges; }

    // The work of "Wykonaj" for the method of the run. On a database error everything is
    // rolled back and the error (with the database's text) is rethrown. Refused (nothing
    // written) with ExportRefused when the plan is empty, a report to be written is approved
    // as stored right now, or a Paradox table to be written fails its check; an update that
    // finds no row of its position, or several, fails the run. A stop asked for by a signal
    // (see config/Interruption.h) is honoured between statements with ExportInterrupted.
    void run();

    void exportJstReports();
    // One row of the unit report list as the run reads it.
    struct ListedReport {
        int row = 0;  // row of the unit report list
        bool ticked = false;
        int unit = 0;  // ID_JBJst
        int idSpraw = 0;
        QString name, versionText;
    };
    // The unit report of `report`; true when the scanned comparison table holds a shown row of
    // its unit.
    bool exportUnitReport(const ListedReport& report);
    // Binds the parameters of the insert statement of table "D2", "W2", "JBD2" or "JBW2" from
    // the comparison row in hand.
    void bindInsertParams(const QString& table);
    // Version 0 for the JST list's report at row when it reads "Brak"; false after a database
    // error, which is swallowed and leaves the report's version as it was.
    bool resetReportVersion(int row);
    bool resetUnitReportVersion(const ListedReport& report);

    int progressPosition() const { return m_position; }
    int progressMaximum() const { return m_maximum; }
    const QVector<ExportedRow>& rows() const { return m_rows; }
    const QVector<ReportSummary>& reports() const { return m_reports; }

    // The statement texts, kept exactly as the reporting program's own export writes them.
    static QString insertStatement(const QString& table);
    static QString valueUpdateStatement(const QString& table);
    static QString zeroUpdateStatement(const QString& table);

    data::Query exportStatement;

private:
    void walk();
    // The unit report list read once: its texts come from the report headers, which a pass
    // per row would read again after every statement of the run.
    QVector<ListedReport> listedUnitReports();
    // The version text of a listed report now: read again only when the run reset a header of
    // the same report, as a look-up into the list would.
    QString versionTextNow(const ListedReport& report);
    void refuseApprovedReports(const QVector<ReportSummary>& planned);
    void refuseDamagedTables(const QVector<ReportSummary>& planned);
    void checkInterruption();
    // One step that blocks without reporting (a check of the tables' files, a statement over a
    // whole table, the copy, the rollback, the commit), run through the sink so a watching
    // window stays live; while `stoppable`, "Anuluj" cancels its statement in the database and
    // the run stops with OperationCancelled. `label`, when given, is shown with a busy bar.
    void blocking(const QString& label, const std::function<void()>& step, bool stoppable);
    // Tells the sink a step without a count under `label`.
    void tellBusy(const QString& label);
    void applyRowRule(const ComparisonRow& row, const QString& table, int idSpraw, int unit);
    void execute();
    bool resetVersion(const QString& header, const QString& list, int unit, int idSpraw, const QString& versionText);
    void setProgress(int position, int maximum);
    void step();
    // Tells the sink how far the run got (between reports, and every few hundred rows) and
    // stops the run when it asks.
    void reportProgress();
    ReportSummary& summaryFor(const QString& table, const QString& name, int idSpraw, int idJb);

    ExportSide& m_dm;
    const ComparisonRow* m_row = nullptr;  // the comparison row being written
    int m_position = 0, m_maximum = 0;
    QVector<ExportedRow> m_rows;
    QVector<ReportSummary> m_reports;
    ReportSummary* m_current = nullptr;
    QString m_backupDir, m_recordError;
    // The shown rows (0-based) of each reporting unit in a per-unit comparison table, by table.
    struct UnitRows {
        bool built = false;
        QHash<int, QVector<int>> rows;
    };
    QHash<QString, UnitRows> m_unitRows;
    QStringList m_ownerChanges;
    ProgressSink* m_sink = nullptr;
    QString m_sinkLabel;
    int m_sinkMaximum = -1;
    // Reports whose header this run has reset: their version text is read again.
    QSet<int> m_headersWritten;
    // Tables this run has written to: the first statement on each may read the table whole.
    QSet<QString> m_tablesStarted;
    // Walks the rows and counts what it would write without running a statement: what the
    // run will touch, known before the backup copy and the table check.
    bool m_planOnly = false;
};

// A ticked report of the current method reads "Zatwierdzone".
bool approvedReportTicked(ExportSide& side);

// One of the reports `ids` reads "Zatwierdzone" as its header is stored now (the JST's
// headers, or the units' with `unitReports`), for year `rok`: the headers of the year are read
// in one statement, the first row of a report counting, as a look-up of that report would find.
bool approvedAsStored(data::Connection& db, bool unitReports, const QString& rok, const QVector<int>& ids);

// "D2: 3 dopisane, 5 ustawione na plan, 1 wyzerowane" lines for the command line.
QStringList summaryLines(const QVector<ReportSummary>& reports);

}  // namespace wertal::exporting
