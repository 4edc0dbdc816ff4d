#include "export/ExportEngine.h"
#include "data/TableNames.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <optional>

#include "config/Interruption.h"
#include "data/Connection.h"
#include "session/ExportSide.h"
#include "domain/BudgetTerms.h"
#include "export/ExportRecords.h"
#include "export/ReportingUsers.h"
#include "data/FieldNames.h"
#include "platform/FileOwnership.h"

namespace wertal::exporting {

using data::DatabaseError;

namespace {

const QString kSavepoint = QStringLiteral("WERTAL_VERSION_RESET");

// What a watching window says while a step of the run blocks without a count.
const QString kCheckingTables = QStringLiteral("Sprawdzanie tabel sprawozdań...");
const QString kCopying = QStringLiteral("Kopiowanie zmienianych danych do historii eksportu...");
const QString kCheckingReports = QStringLiteral("Sprawdzanie stanu sprawozdań...");
const QString kCommitting = QStringLiteral("Zatwierdzanie eksportu...");
const QString kCommitNotStoppable = QStringLiteral("Zapis rozpoczęty – eksportu nie można już przerwać.");
const QString kCompleting = QStringLiteral("Zapisywanie historii eksportu...");

struct Statements {
    QString table, insert, valueUpdate, zeroUpdate;
};

const QVector<Statements>& statements() {
    static const QVector<Statements> all = {
        {table::D2,
         QStringLiteral(
             "INSERT INTO D2(IDSPRAW,ID_JST,REGON,WK,PK,GK,GT,PT,ROK,KWARTAL,DAT_SKW,DZIAL,ROZDZIAL,STATUS,PAR,PAR4,R1 "
             " ,R2,R3,R4,R9,R10, R5,R6,R7,R8,R11,R11Z,R11R)VALUES "
             "(:IDSPRAW,:ID_JST,:REGON,:WK,:PK,:GK,:GT,:PT,:ROK,:KWARTAL,:DAT_SKW,:DZIAL,:ROZDZIAL,:STATUS,:PAR,:PAR4,:"
             "R1,0,0,0,0,0,0,0,0,0,0,0,0)"),
         QStringLiteral("UPDATE D2 SET R1=:PLANPOZ WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (DZIAL=:DZIAL) "
                        "AND (ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR)AND (PAR4=:PAR4)"),
         QStringLiteral("UPDATE D2 SET R1=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (DZIAL=:DZIAL) AND "
                        "(ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR)AND (PAR4=:PAR4)")},
        {table::W2,
         QStringLiteral("INSERT INTO "
                        "W2(IDSPRAW,ID_JST,REGON,WK,PK,GK,GT,PT,ROK,KWARTAL,DAT_SKW,DZIAL,ROZDZIAL,STATUS,PAR,PAR4,R1,"
                        "R10,R4,R11,R12,R9,R12U,R12B)VALUES "
                        "(:IDSPRAW,:ID_JST,:REGON,:WK,:PK,:GK,:GT,:PT,:ROK,:KWARTAL,:DAT_SKW,:DZIAL,:ROZDZIAL,:STATUS,:"
                        "PAR,:PAR4,:R1,0,0,0,0,0,0,0)"),
         QStringLiteral("UPDATE W2 SET R1=:PLANPOZ WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (DZIAL=:DZIAL) "
                        "AND (ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR) AND (PAR4=:PAR4)"),
         QStringLiteral("UPDATE W2 SET R1=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (DZIAL=:DZIAL) AND "
                        "(ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR) AND (PAR4=:PAR4)")},
        {table::JBD2,
         QStringLiteral("INSERT INTO "
                        "JBD2(IDSPRAW,ID_JST,ID_JB,REGON,WK,PK,GK,GT,PT,ROK,KWARTAL,DAT_SKW,DZIAL,ROZDZIAL,STATUS,PAR,"
                        "PAR4,R1,R2,R3,R4,R9,R10, R5,R6,R7,R8,R11,R11Z,R11R)VALUES "
                        "(:IDSPRAW,:ID_JST,:ID_JB,:REGON,:WK,:PK,:GK,:GT,:PT,:ROK,:KWARTAL,:DAT_SKW,:DZIAL,:ROZDZIAL,:"
                        "STATUS,:PAR,:PAR4,:R1,0,0,0,0,0,0,0,0,0,0,0,0)"),
         QStringLiteral("UPDATE JBD2 SET R1=:PLANPOZ WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB)  "
                        "AND (DZIAL=:DZIAL) AND (ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR) AND (PAR4=:PAR4)"),
         QStringLiteral("UPDATE JBD2 SET R1=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB)  AND "
                        "(DZIAL=:DZIAL) AND (ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR) AND (PAR4=:PAR4)")},
        {table::JBW2,
         QStringLiteral("INSERT INTO "
                        "JBW2(IDSPRAW,ID_JST,ID_JB,REGON,WK,PK,GK,GT,PT,ROK,KWARTAL,DAT_SKW,DZIAL,ROZDZIAL,STATUS,PAR,"
                        "PAR4,R1,R10,R4,R11,R12,R9,R12U,R12B)VALUES "
                        "(:IDSPRAW,:ID_JST,:ID_JB,:REGON,:WK,:PK,:GK,:GT,:PT,:ROK,:KWARTAL,:DAT_SKW,:DZIAL,:ROZDZIAL,:"
                        "STATUS,:PAR,:PAR4,:R1,0,0,0,0,0,0,0)"),
         QStringLiteral("UPDATE JBW2 SET R1=:PLANPOZ WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB) "
                        "AND (DZIAL=:DZIAL) AND (ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR)AND (PAR4=:PAR4)"),
         QStringLiteral("UPDATE JBW2 SET R1=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB) AND "
                        "(DZIAL=:DZIAL) AND (ROZDZIAL=:ROZDZIAL) AND (PAR=:PAR)AND (PAR4=:PAR4)")},
    };
    return all;
}

const Statements& statementsOf(const QString& table) {
    for (const Statements& s : statements())
        if (s.table == table) return s;
    throw DatabaseError(QStringLiteral("Nieznana tabela eksportu: %1").arg(table));
}

const QString kResetHeader = QStringLiteral(
    "UPDATE Sprawozd SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ROK=:ROK) AND (OKRES=:OKRES) AND "
    "(OKRES2=:OKRES2)");
const QString kResetList = QStringLiteral(
    "UPDATE SprawAkt SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ROK=:ROK) AND (OKRES=:OKRES) AND "
    "(OKRES2=:OKRES2)");
const QString kResetUnitHeader = QStringLiteral(
    "UPDATE JBSprawozd SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB) AND (ROK=:ROK) "
    "AND (OKRES=:OKRES) AND (OKRES2=:OKRES2)");
const QString kResetUnitList = QStringLiteral(
    "UPDATE JBSprawAkt SET WERSJA=0 WHERE (IDSPRAW=:IDSPRAW) AND (ID_JST=:ID_JST) AND (ID_JB=:ID_JB) AND (ROK=:ROK) "
    "AND (OKRES=:OKRES) AND (OKRES2=:OKRES2)");

// A Paradox table keeps an empty text as a blank field, which SQL reads as NULL, and a server
// table may hold either: a key part given empty matches both, so a position whose key has an
// empty part finds its row on every kind of reporting database.
QString blankTolerant(QString sql, const QStringList& emptyParts) {
    for (const QString& f : emptyParts)
        sql.replace(QStringLiteral("(%1=:%1)").arg(f), QStringLiteral("(%1=:%1 OR %1 IS NULL)").arg(f));
    return sql;
}

QString keyPart(const QString& v) { return v.isEmpty() ? QStringLiteral("(puste)") : v; }

}  // namespace

QStringList touchedTables(const QVector<ReportSummary>& reports) {
    QStringList tables;
    for (const ReportSummary& r : reports) {
        if (!tables.contains(r.table)) tables << r.table;
        if (r.versionReset)
            for (const QString& t : table::versionTables(r.idJb != 0))
                if (!tables.contains(t)) tables << t;
    }
    return tables;
}

QString ExportEngine::insertStatement(const QString& table) { return statementsOf(table).insert; }
QString ExportEngine::valueUpdateStatement(const QString& table) { return statementsOf(table).valueUpdate; }
QString ExportEngine::zeroUpdateStatement(const QString& table) { return statementsOf(table).zeroUpdate; }

ExportEngine::ExportEngine(ExportSide& side)
    : exportStatement(QStringLiteral("exportStatement"), side.reporting()), m_dm(side) {}

void ExportEngine::setProgress(int position, int maximum) {
    m_position = position;
    m_maximum = maximum;
    if (onProgress) onProgress(m_position, m_maximum);
}

void ExportEngine::step() {
    setProgress(m_position + 1, m_maximum);
    // Often enough for a bar and for "Anuluj" to answer at once, seldom enough to cost nothing.
    if ((m_position & 511) == 0) reportProgress();
}

void ExportEngine::setProgressSink(ProgressSink* sink, const QString& label) {
    m_sink = sink;
    m_sinkLabel = label;
    m_sinkMaximum = -1;
}

void ExportEngine::tellBusy(const QString& label) {
    m_sink->setLabel(label);
    // A bar left at a count turns busy (one never told a count is busy already); the walk that
    // follows tells its own label and range again.
    if (m_sinkMaximum > 0) m_sink->setRange(0);
    m_sinkMaximum = -1;
}

void ExportEngine::blocking(const QString& label, const std::function<void()>& step, bool stoppable) {
    if (!m_sink) {
        step();
        return;
    }
    if (stoppable && m_sink->cancelRequested()) throw OperationCancelled();
    if (!label.isEmpty()) tellBusy(label);
    data::Connection* db = m_dm.reporting();
    const std::function<void()> cancel = [db, stoppable] {
        if (stoppable) db->cancelRunning();
    };
    m_sink->runBlocking(step, cancel);
    if (stoppable && m_sink->cancelRequested()) throw OperationCancelled();
}

void ExportEngine::reportProgress() {
    if (!m_sink) return;
    if (m_sink->cancelRequested()) throw OperationCancelled();
    // The walk that only plans the run is part of it: it stops with it, but the bar is the run's.
    if (m_planOnly) return;
    if (m_sinkMaximum != m_maximum) {
        if (m_sinkMaximum < 0 && !m_sinkLabel.isEmpty()) m_sink->setLabel(m_sinkLabel);
        m_sinkMaximum = m_maximum;
        m_sink->setRange(m_maximum);
    }
    m_sink->setValue(m_position);
    // The sink may have learnt of the stop while it showed the position.
    if (m_sink->cancelRequested()) throw OperationCancelled();
}

ReportSummary& ExportEngine::summaryFor(const QString& table, const QString& name, int idSpraw, int idJb) {
    for (ReportSummary& r : m_reports)
        if (r.table == table && r.idSpraw == idSpraw && r.idJb == idJb) return r;
    ReportSummary r;
    r.table = table;
    r.name = name;
    r.idSpraw = idSpraw;
    r.idJb = idJb;
    m_reports << r;
    return m_reports.last();
}

void ExportEngine::execute() {
    if (!m_planOnly) exportStatement.execSql();
}

void ExportEngine::checkInterruption() {
    if (interruptRequested()) throw ExportInterrupted(texts::kInterrupted);
}

void ExportEngine::walk() {
    if (m_dm.context().byJst()) {
        exportJstReports();
    } else {
        setProgress(0, m_dm.exportedRows(CheckMethod::ByUnits, Flow::Income).size() +
                           m_dm.exportedRows(CheckMethod::ByUnits, Flow::Expense).size());
        reportProgress();
        for (const ListedReport& report : listedUnitReports()) {
            if (!report.ticked) continue;
            if (exportUnitReport(report)) resetUnitReportVersion(report);
            reportProgress();
        }
    }
}

QVector<ExportEngine::ListedReport> ExportEngine::listedUnitReports() {
    const ReportChoiceList& list = m_dm.reportChoice(CheckMethod::ByUnits);
    QVector<ListedReport> out;
    out.reserve(list.size());
    for (int row = 0; row < list.size(); ++row) {
        const ReportChoice& c = list[row];
        ListedReport r;
        r.row = row;
        r.ticked = c.ticked;
        r.unit = c.unitId;
        r.idSpraw = c.id;
        r.name = c.name;
        r.versionText = c.versionText;
        out << r;
    }
    return out;
}

QString ExportEngine::versionTextNow(const ListedReport& report) {
    if (!m_headersWritten.contains(report.idSpraw)) return report.versionText;
    return m_dm.reportChoice(CheckMethod::ByUnits).value(report.row).versionText;
}

// The report list is shown from headers read earlier; the reporting program may have approved
// a report since. The headers are read again here, inside the run's transaction, so what is
// written is never an approved report.
void ExportEngine::refuseApprovedReports(const QVector<ReportSummary>& planned) {
    QVector<int> ids;
    for (const ReportChoice& c : m_dm.reportChoice(m_dm.context().method()))
        if (c.ticked) ids << c.id;
    QSet<int> listed(ids.begin(), ids.end());
    for (const ReportSummary& r : planned)
        if (!listed.contains(r.idSpraw)) {
            ids << r.idSpraw;
            listed.insert(r.idSpraw);
        }
    bool approved = false;
    data::Connection* db = m_dm.reporting();
    const bool units = !m_dm.context().byJst();
    const QString rok = m_dm.context().year().code();
    blocking(
        kCheckingReports, [&] { approved = approvedAsStored(*db, units, rok, ids); }, true);
    if (approved) throw ExportRefused(texts::kApprovedReport);
}

bool approvedAsStored(data::Connection& db, bool unitReports, const QString& rok, const QVector<int>& ids) {
    if (ids.isEmpty()) return false;
    // One statement for the year instead of one per report: with thousands of unit reports the
    // statements cost more than the headers they read.
    const QString headers = db.tableReference(table::reportHeaders(unitReports));
    const QSet<int> wanted(ids.begin(), ids.end());
    QSet<int> seen;
    bool approved = false;
    db.forEachRow(QStringLiteral("SELECT IDSPRAW, WERSJA, DATAZAK FROM %1 WHERE ROK=?").arg(headers), {rok},
                  [&](const QVector<data::ColumnInfo>&, QVector<QVariant>& row) {
                      const int id = row[0].toInt();
                      if (approved || row[0].isNull() || !wanted.contains(id) || seen.contains(id)) return;
                      seen.insert(id);
                      if (reportTexts(true, row[1], row[2]).statusSpraw == QLatin1String("Zatwierdzone"))
                          approved = true;
                  });
    // A report without a header of the year reads as no header does.
    return approved || (seen.size() < wanted.size() &&
                        reportTexts(false, QVariant(), QVariant()).statusSpraw == QLatin1String("Zatwierdzone"));
}

// A table whose files fail the check of `wertal table --check` is never written: a damaged
// key order or index would send the run's rows where they do not belong.
void ExportEngine::refuseDamagedTables(const QVector<ReportSummary>& planned) {
    if (planned.isEmpty()) return;
    std::optional<data::TableDamage> damage;
    data::Connection* db = m_dm.reporting();
    const QStringList tables = touchedTables(planned);
    // Reads the tables' files whole: the longest wait before the first figure on Paradox.
    blocking(
        kCheckingTables, [&] { damage = db->damagedTable(tables); }, true);
    if (damage) {
        const QFileInfo file(damage->file);
        throw ExportRefused(
            QStringLiteral("Tabela %1 jest uszkodzona: %2 (plik %3).\nEksportu nie wykonano, nic nie zapisano. "
                           "Odbuduj tabelę %1 w programie sprawozdawczym (Olmara lub Pezlin) albo odtwórz jej pliki "
                           "z kopii zapasowej, a potem wykonaj eksport ponownie.\nSzczegóły: %4")
                .arg(file.completeBaseName(), damage->fault.isEmpty() ? damage->problem : damage->fault,
                     QDir::toNativeSeparators(file.absoluteFilePath()), damage->problem));
    }
}

void ExportEngine::run() {
    // A stop asked for during the run is honoured before the commit and waits for the commit
    // and the history line once it has begun.
    writingBegins();
    m_rows.clear();
    m_reports.clear();
    m_unitRows.clear();
    m_recordError.clear();
    m_ownerChanges.clear();
    m_backupDir.clear();
    m_headersWritten.clear();
    m_tablesStarted.clear();
    m_sinkMaximum = -1;
    m_current = nullptr;
    data::Connection* db = m_dm.reporting();
    if (!db) throw DatabaseError(QStringLiteral("Brak połączenia z bazą danych programu sprawozdawczego"));
    exportStatement.setConnection(db);
    checkInterruption();
    // The export writes what the comparison page shows (exportedRows: the display filter in force).
    if (m_dm.comparedPlanEmpty()) throw ExportRefused(texts::kEmptyPlan);

    // What the run will touch, without a statement: the tables to check and to copy.
    ExportEngine plan(m_dm);
    plan.m_planOnly = true;
    plan.m_sink = m_sink;
    try {
        plan.walk();
    } catch (const OperationCancelled&) {
        m_rows.clear();
        m_reports.clear();
        throw;
    }
    refuseDamagedTables(plan.reports());
    // The entry names only the reports the run changes; a run that changes none has no entry.
    const QVector<ReportSummary> changing = changedReports(plan.reports());
    std::unique_ptr<HistoryEntryInMaking> entry;
    if (!dryRun && keepRecords && !changing.isEmpty()) {
        // What the run is about to change is copied first; without the copy nothing is written.
        entry = std::make_unique<HistoryEntryInMaking>(m_dm);
        HistoryEntryInMaking* making = entry.get();
        const QVector<ExportedRow>* planned = &plan.rows();
        // Stopped here, the entry is never listed and its copy goes with it.
        blocking(
            kCopying, [&] { making->makeCopy(changing, planned, userName); }, true);
        m_backupDir = entry->copyDir();
    }
    // The planned rows served the copy; at capital size they are a hundred megabytes the run
    // itself does not need.
    plan.m_rows = QVector<ExportedRow>();

    // Owners of the table files before the run: in a group-shared directory the commit makes the
    // exporting user the owner of the files it writes, which the result tells.
    QVector<QPair<QString, platform::FileOwnership>> owners;
    if (db->keepsTablesInFiles())
        for (const QString& f : db->tableFiles(touchedTables(plan.reports())))
            owners.append({f, platform::ownershipOf(f)});

    if (db->inTransaction())
        throw DatabaseError(QStringLiteral("Eksport nie może rozpocząć transakcji: inna transakcja jest w toku"));
    db->startTransaction();
    try {
        refuseApprovedReports(plan.reports());
        walk();
        reportProgress();
        checkInterruption();
        if (dryRun) {
            blocking(
                {}, [db] { db->rollback(); }, false);
        } else {
            // The last moment "Anuluj" takes everything back; from the commit on the run goes to
            // its end, and a watching window says so.
            if (m_sink) {
                if (m_sink->cancelRequested()) throw OperationCancelled();
                tellBusy(kCommitting);
                m_sink->forbidCancel(kCommitNotStoppable);
            }
            // Listed before the commit: a run that ends between the commit and its completion
            // leaves a pending entry, settled from the tables later, never an unlisted change.
            if (entry && !changedReports(m_reports).isEmpty())
                entry->logExportPending(userName, changedReports(m_reports));
            blocking(
                {}, [db] { db->commit(); }, false);
        }
    } catch (...) {
        if (db->inTransaction()) {
            // Taking back a large run takes a while on a server: a watching window stays live.
            try {
                blocking(
                    {}, [db] { db->rollback(); }, false);
            } catch (const std::exception&) {
                // The run's own error (or the stop) is the one the user needs to see.
            }
        }
        // What a stopped run found is no figure of the export.
        m_rows.clear();
        m_reports.clear();
        m_current = nullptr;
        // A statement cut short by the signal fails in its own words; the user asked to stop.
        if (interruptRequested()) throw ExportInterrupted(texts::kInterrupted);
        throw;
    }
    for (const auto& [file, before] : owners) {
        const platform::FileOwnership now = platform::ownershipOf(file);
        if (!before.exists || !now.exists || now.owner == before.owner) continue;
        m_ownerChanges << QStringLiteral("%1: właściciel %2 zamiast %3 (grupa %4 i prawa %5 zachowane)")
                              .arg(QFileInfo(file).fileName(), platform::userName(now.owner),
                                   platform::userName(before.owner), platform::groupName(now.group),
                                   QString::number(now.mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    }
    // A walk that changed nothing after all never logged its entry, whose copy goes with it.
    if (entry && entry->logged()) {
        reachRecordStep(RecordStep::Committed);
        // The reports are written and the entry listed; one that cannot be completed now stays
        // pending and is completed from the tables at the next start.
        try {
            HistoryEntryInMaking* written = entry.get();
            const QStringList owners = m_ownerChanges;
            blocking(
                kCompleting, [&] { written->complete(owners); }, false);
        } catch (const std::exception& e) {
            m_recordError =
                QStringLiteral(
                    "Plan zapisano w sprawozdaniach, ale zapisu pozycji nr %1 w historii eksportu nie dokończono: %2. "
                    "Pozycja jest w historii jako oczekująca i zostanie dokończona przy następnym uruchomieniu.")
                    .arg(entry->number())
                    .arg(QString::fromUtf8(e.what()));
        }
    }
}

void ExportEngine::exportJstReports() {
    const struct {
        const QString& name;
        ShownRows rows;
        QString table;
    } flows[] = {{kIncomesReport, m_dm.exportedRows(CheckMethod::ByJst, Flow::Income), table::D2},
                 {kExpensesReport, m_dm.exportedRows(CheckMethod::ByJst, Flow::Expense), table::W2}};
    setProgress(0, flows[0].rows.size() + flows[1].rows.size());
    for (const auto& f : flows) {
        // The first report of the list with the flow's name, ticked or not.
        const ReportChoiceList& list = m_dm.reportChoice(CheckMethod::ByJst);
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const ReportChoice& c) { return c.name == f.name; });
        if (found == list.end()) continue;
        const int listRow = int(found - list.begin());
        const int idSpraw = found->id;
        m_current = &summaryFor(f.table, f.name, idSpraw, 0);
        if (!f.rows.empty()) resetReportVersion(listRow);
        m_rows.reserve(m_rows.size() + f.rows.size());
        reportProgress();
        for (const ComparisonRow& row : f.rows) {
            applyRowRule(row, f.table, idSpraw, 0);
            step();
        }
    }
    m_current = nullptr;
}

bool ExportEngine::exportUnitReport(const ListedReport& report) {
    const QString& name = report.name;
    const int idSpraw = report.idSpraw, unit = report.unit;
    Flow flow;
    QString table;
    if (name == kIncomesReport) {
        flow = Flow::Income;
        table = table::JBD2;
    } else if (name == kExpensesReport) {
        flow = Flow::Expense;
        table = table::JBW2;
    } else {
        return false;
    }
    const ShownRows rows = m_dm.exportedRows(CheckMethod::ByUnits, flow);
    m_current = &summaryFor(table, name, idSpraw, unit);
    // The shown rows of each unit are found in one pass over the table, not one per report:
    // with thousands of unit reports a pass per report costs more than the whole export.
    UnitRows& byUnit = m_unitRows[table];
    if (!byUnit.built) {
        for (int row = 0; row < rows.size(); ++row) byUnit.rows[rows[row].unitId.value_or(0)] << row;
        byUnit.built = true;
    }
    const QVector<int> unitRows = byUnit.rows.value(unit);
    const bool unitHasRows = !unitRows.isEmpty();
    for (int row : unitRows) {
        applyRowRule(rows[row], table, idSpraw, unit);
        step();
    }
    if (!unitHasRows) {
        m_reports.removeIf([&](const ReportSummary& r) { return &r == m_current; });
        m_current = nullptr;
    }
    // m_current stays on the report for the version reset that follows.
    return unitHasRows;
}

void ExportEngine::bindInsertParams(const QString& table) {
    const ComparisonRow& row = *m_row;
    const CheckContext& ctx = m_dm.context();
    const bool unit = table.startsWith(QLatin1String("JB"));
    exportStatement.setParam(field::ID_JST, ctx.jst().id);
    if (unit) exportStatement.setParam(field::ID_JB, row.unitId.value_or(0));
    for (const auto& [f, v] :
         {std::pair{field::REGON, &ctx.jst().regon}, std::pair{field::WK, &ctx.jst().wk},
          std::pair{field::PK, &ctx.jst().pk}, std::pair{field::GK, &ctx.jst().gk}, std::pair{field::GT, &ctx.jst().gt},
          std::pair{field::PT, &ctx.jst().pt}, std::pair{field::ROK, &ctx.year().code()}})
        exportStatement.setParam(f, *v);
    exportStatement.setParam(QStringLiteral("KWARTAL"), ctx.period().code);
    exportStatement.setParam(field::DAT_SKW, QDate::currentDate());
    exportStatement.setParam(field::STATUS, QStringLiteral("0"));
    for (const auto& [f, v] : {std::pair{"DZIAL", &row.key.dzial}, std::pair{"ROZDZIAL", &row.key.rozdzial},
                               std::pair{"PAR", &row.key.par}, std::pair{"PAR4", &row.key.par4}})
        exportStatement.setParam(QString::fromLatin1(f), *v);
    // The amount goes in exactly, as the currency type of the report tables holds it.
    exportStatement.setParam(field::R1, QVariant::fromValue(row.plan.value_or(Decimal())));
}

void ExportEngine::applyRowRule(const ComparisonRow& row, const QString& table, int idSpraw, int unit) {
    const bool isPlan = row.inPlan;
    const bool isJST = row.inReport;
    if (!isPlan && !isJST) return;
    const Statements& s = statementsOf(table);
    ExportedRow out;
    out.table = table;
    out.idSpraw = idSpraw;
    out.idJb = unit;
    out.dzial = row.key.dzial;
    out.rozdzial = row.key.rozdzial;
    out.par = row.key.par;
    out.par4 = row.key.par4;

    if (isPlan && !isJST) {
        out.action = RowAction::Insert;
        out.value = row.plan.value_or(Decimal());
    } else {
        out.action = isPlan ? RowAction::SetToPlan : RowAction::SetToZero;
        out.value = isPlan ? row.plan.value_or(Decimal()) : Decimal();
    }
    // The plan-only walk records what it would write: the statement is bound only to be run.
    if (!m_planOnly) {
        checkInterruption();
        QStringList emptyParts;
        for (const auto& [name, value] : {std::pair{"DZIAL", &out.dzial}, std::pair{"ROZDZIAL", &out.rozdzial},
                                          std::pair{"PAR", &out.par}, std::pair{"PAR4", &out.par4}})
            if (value->isEmpty()) emptyParts << QString::fromLatin1(name);
        // The statement text is set again only when it changes, so it is parsed once per run of equal rows.
        const QString& text = out.action == RowAction::Insert ? s.insert : isPlan ? s.valueUpdate : s.zeroUpdate;
        const QString sql = out.action == RowAction::Insert ? text : blankTolerant(text, emptyParts);
        if (exportStatement.sql().size() != 1 || exportStatement.sql().constFirst() != sql)
            exportStatement.setSql({sql});
        m_row = &row;
        exportStatement.clearParams();
        exportStatement.setParam(field::IDSPRAW, idSpraw);
        if (out.action == RowAction::Insert) {
            bindInsertParams(table);
        } else {
            exportStatement.setParam(field::ID_JST, m_dm.context().jst().id);
            if (unit) exportStatement.setParam(field::ID_JB, unit);
            exportStatement.setParam(field::DZIAL, out.dzial);
            exportStatement.setParam(field::ROZDZIAL, out.rozdzial);
            exportStatement.setParam(field::PAR, out.par);
            exportStatement.setParam(field::PAR4, out.par4);
            // Exact amount rather than a binary double: R1 must equal the plan to the last grosz.
            if (isPlan) exportStatement.setParam(field::PLANPOZ, QVariant::fromValue(out.value));
        }
        int changed = 0;
        // The first statement on a table reads the table's files before it writes (Paradox):
        // a watching window stays live and "Anuluj" answers meanwhile.
        if (!m_tablesStarted.contains(table)) {
            m_tablesStarted.insert(table);
            blocking(
                {}, [&] { changed = exportStatement.execSql(); }, true);
        } else {
            changed = exportStatement.execSql();
        }
        m_row = nullptr;
        // The comparison paired this position with one report row (or none, for an insert):
        // anything else means the report is not what was compared, and nothing may stand.
        if (changed != 1) {
            QString report = QStringLiteral("\"%1\" (IDSPRAW %2").arg(m_current ? m_current->name : table).arg(idSpraw);
            if (unit) report += QStringLiteral(", jednostka %1").arg(unit);
            report += QLatin1Char(')');
            const QString found =
                changed == 0
                    ? QStringLiteral("nie znaleziono w tabeli %1 wiersza tej pozycji").arg(table)
                    : QStringLiteral("w tabeli %1 jest %2 wierszy tej pozycji zamiast jednego").arg(table).arg(changed);
            throw DatabaseError(
                QStringLiteral(
                    "Sprawozdanie %1, pozycja %2 %3 %4 %5: %6. Eksport wycofano, sprawozdania są takie jak przed "
                    "eksportem. "
                    "Wykonaj porównanie ponownie; jeśli błąd się powtórzy, sprawdź tę pozycję w programie Olmara.")
                    .arg(report, keyPart(out.dzial), keyPart(out.rozdzial), keyPart(out.par), keyPart(out.par4),
                         found));
        }
    }
    m_rows << out;
    if (m_current) {
        if (out.action == RowAction::Insert)
            ++m_current->inserted;
        else if (out.action == RowAction::SetToPlan)
            ++m_current->setToPlan;
        else
            ++m_current->setToZero;
    }
}

bool ExportEngine::resetVersion(const QString& header, const QString& list, int unit, int idSpraw,
                                const QString& versionText) {
    if (versionText != QLatin1String("Brak")) return true;
    if (m_current) m_current->versionReset = true;
    if (m_planOnly) return true;
    checkInterruption();
    m_headersWritten.insert(idSpraw);
    const CheckContext& ctx = m_dm.context();
    QStringList emptyParts;
    if (ctx.year().isEmpty()) emptyParts << field::ROK;
    if (ctx.period().code.isEmpty()) emptyParts << field::OKRES;
    const auto bind = [&] {
        exportStatement.clearParams();
        exportStatement.setParam(field::IDSPRAW, idSpraw);
        exportStatement.setParam(field::ID_JST, ctx.jst().id);
        if (unit) exportStatement.setParam(field::ID_JB, unit);
        exportStatement.setParam(field::ROK, ctx.year().code());
        exportStatement.setParam(field::OKRES, ctx.period().code);
        exportStatement.setParam(field::OKRES2, ctx.period().subNumber);
    };
    // Where the database has savepoints the pair is one unit inside the run's transaction: a
    // failure takes back the header's change too.
    data::Connection* db = m_dm.reporting();
    try {
        db->setSavepoint(kSavepoint);
        exportStatement.setSql({blankTolerant(header, emptyParts)});
        bind();
        exportStatement.execSql();
        exportStatement.setSql({blankTolerant(list, emptyParts)});
        bind();
        exportStatement.execSql();
        db->releaseSavepoint(kSavepoint);
    } catch (const DatabaseError&) {
        try {
            db->rollbackToSavepoint(kSavepoint);
        } catch (const DatabaseError&) {
            // Nothing more can be taken back here; the run's commit decides.
        }
        if (m_current) m_current->versionReset = false;
        return false;
    }
    return true;
}

bool ExportEngine::resetReportVersion(int row) {
    // The version as the header holds it now, read again if anything was written since.
    const ReportChoice report = m_dm.reportChoice(CheckMethod::ByJst).value(row);
    return resetVersion(kResetHeader, kResetList, 0, report.id, report.versionText);
}

bool ExportEngine::resetUnitReportVersion(const ListedReport& report) {
    return resetVersion(kResetUnitHeader, kResetUnitList, report.unit, report.idSpraw, versionTextNow(report));
}

bool approvedReportTicked(ExportSide& side) {
    const ReportChoiceList& list = side.reportChoice(side.context().method());
    return std::any_of(list.begin(), list.end(), [](const ReportChoice& c) { return c.ticked && c.approved(); });
}

QStringList summaryLines(const QVector<ReportSummary>& reports) {
    QStringList out;
    for (const ReportSummary& r : reports) {
        QString line = QStringLiteral("%1 (IDSPRAW %2").arg(r.table).arg(r.idSpraw);
        if (r.idJb) line += QStringLiteral(", jednostka %1").arg(r.idJb);
        line += QStringLiteral(", %1): dopisane %2, ustawione na plan %3, wyzerowane %4")
                    .arg(r.name)
                    .arg(r.inserted)
                    .arg(r.setToPlan)
                    .arg(r.setToZero);
        if (r.versionReset) line += QStringLiteral(", wersja ustawiona na 0");
        out << line;
    }
    return out;
}

}  // namespace wertal::exporting
