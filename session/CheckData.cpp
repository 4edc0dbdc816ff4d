/*
 * Holds the session's access to the reporting program's data. It defines the catalogue statements,
 * connects them to the reporting database, and connects the plan side to a read-only Firebird
 * database. The reporting database is a directory of Paradox tables, or Firebird when a GDB path
 * is given. It also owns the check context that the plan, mapping and comparison objects were
 * built over. open() must run before any statement is read: it finds both installations, hands out
 * the connections, then fills the context with the latest year, its first period and that period's
 * JST. Every change of year, period or whole context ends in contextChanged. Header texts and type
 * names are cached between reads.
 */
#include "session/CheckData.h"

#include <QDir>
#include <QFileInfo>

#include "config/Installation.h"
#include "config/WindowsPaths.h"
#include "platform/AdapterAddress.h"
#include "data/ParadoxConnection.h"
#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

using data::DatabaseError;
using data::FieldType;

namespace {

// The fields both report lists declare, in one order; only the unit list adds ID_JB, right after
// ID_JST.
void addReportListFields(data::Query& q, bool unit) {
    q.addField(field::ID_JST, FieldType::Integer);
    if (unit) q.addField(field::ID_JB, FieldType::Integer);
    q.addField(field::ROK, FieldType::Text, 2);
    q.addField(field::OKRES, FieldType::Text, 1);
    q.addField(field::OKRES2, FieldType::Integer);
    q.addField(field::TYPSPR, FieldType::Text, 4);
    q.addField(field::PODTYP, FieldType::Integer);
    q.addField(field::WERSJA, FieldType::Integer);
    q.addField(field::IDSPRAW, FieldType::Integer);
    q.addField(field::DAT_SKW, FieldType::Date);
    q.addField(field::PRZEKAZ, FieldType::Text, 1);
    q.addField(field::OBOW, FieldType::Text, 1);
    q.addField(field::PRZEKPUSTE, FieldType::Text, 1);
}

}  // namespace

// Only Params.DB is named as a table here, and its real name is set from the connection later. The
// other statements get their SQL from defineReportingCatalogue, and none can run until open()
// gives them a connection.
CheckData::CheckData(UserInterface& ui, Settings settings)
    : reportingParams(QStringLiteral("reportingParams"), nullptr, QStringLiteral("Params.DB")),
      years(QStringLiteral("years")),
      yearPeriods(QStringLiteral("yearPeriods")),
      periods(QStringLiteral("periods")),
      reportingJst(QStringLiteral("reportingJst")),
      jstReports(QStringLiteral("jstReports")),
      jstReportHeaders(QStringLiteral("jstReportHeaders")),
      reportTypes(QStringLiteral("reportTypes")),
      unitReports(QStringLiteral("unitReports")),
      unitReportHeaders(QStringLiteral("unitReportHeaders")),
      m_plan(m_context, m_progress),
      m_mapping(m_context, m_plan),
      m_comparison({m_context, m_jstReportChoice, m_unitReportChoice, m_mapping.rows()}, m_plan, m_progress),
      m_ui(ui),
      m_settings(std::move(settings)) {
    defineReportingCatalogue();
}

CheckData::~CheckData() = default;

// Only defines the statements. Their parameters are filled later: :ROK, :ID_JST, :IDJST, :DPOCZ,
// :DKON and the period pair are set by open(), readPeriodsOfYear and contextChanged.
void CheckData::defineReportingCatalogue() {
    reportingParams.addField(field::IdJST, FieldType::Integer);

    years.setSql(
        {QStringLiteral("select distinct ROK"), QStringLiteral("from OKRESD"), QStringLiteral("order by rok")});
    years.addField(field::ROK, FieldType::Text, 2);

    yearPeriods.setSql({QStringLiteral("select *"), QStringLiteral("from OKRESD"), QStringLiteral("where (ROK=:ROK)"),
                        QStringLiteral("order by ROK, OKRES")});

    // Ordering by OKRES then OKRES2 puts a quarter's row (OKRES2 0) before its months. m_periodRow
    // indexes the rows in this order.
    periods.setSql({QStringLiteral("select *"), QStringLiteral("from OkresD"), QStringLiteral("where (ROK=:ROK)"),
                    QStringLiteral("order by ROK, OKRES,OKRES2")});
    periods.addField(field::Rok, FieldType::Text, 2);
    periods.addField(field::Okres, FieldType::Text, 1);
    periods.addField(field::Okres2, FieldType::Integer);
    periods.addField(field::OpZam, FieldType::Text, 4);
    periods.addField(field::OpOtw, FieldType::Text, 4);

    // Picks the JST whose validity covers the whole period: started on or before its first day and
    // ended on or after its last.
    reportingJst.setSql({QStringLiteral("select * "), QStringLiteral("from S_JstWyk"),
                         QStringLiteral("where (DATA_ROZ<=:DPOCZ) and (DATA_ZAK>=:DKON)  and ID_JST=:IDJST"),
                         QStringLiteral("order by WK,PK,GK,GT")});

    // Shared by both lists, so the JST list and the unit list select by the same four parameters
    // that contextChanged sets.
    const QStringList reportWhere = {
        QStringLiteral("where (ID_JST=:ID_JST) and"), QStringLiteral("         (ROK=:ROK) and"),
        QStringLiteral("         (OKRES=:OKRES) and"), QStringLiteral("         (OKRES2=:OKRES2)")};
    jstReports.setSql(QStringList{QStringLiteral("select * "), QStringLiteral("from SPRAWAKT")} + reportWhere +
                      QStringList{QStringLiteral("order by TYPSPR"), QString()});
    addReportListFields(jstReports, false);

    jstReportHeaders.setSql(
        {QStringLiteral("select * "), QStringLiteral("from SPRAWOZD"), QStringLiteral("order by IDSPRAW")});

    reportTypes.setSql(
        {QStringLiteral("select * "), QStringLiteral("from S_TYPSPR"), QStringLiteral("order by TYPSPR")});
    reportTypes.addField(field::TYPSPR, FieldType::Text, 4);
    reportTypes.addField(field::NazwaS, FieldType::Text, 40);

    unitReports.setSql(QStringList{QStringLiteral("select * "), QStringLiteral("from JBSPRAWAKT")} + reportWhere +
                       QStringList{QStringLiteral("order by TYPSPR")});
    addReportListFields(unitReports, true);

    unitReportHeaders.setSql(
        {QStringLiteral("select * "), QStringLiteral("from JBSPRAWOZD"), QStringLiteral("order by IDSPRAW")});
}

// Version and status texts of a report row, read from its header as stored. The headers are
// read again whenever anything was written to the reporting database since the last read, so no
// write of this program is ever missed; between those, one read serves every row.
ReportHeaderTexts CheckData::headerTexts(HeaderCache& cache, data::Query& headers, const QVariant& id,
                                         const QString& rok) {
    // With no reporting connection the generation reads as 0. A count different from the cached
    // one means something was written since the last fill, so the whole header table is read
    // again. The statement is closed before and after, so each refill runs it anew and it stays
    // closed between refills.
    const quint64 writes = m_db ? m_db->writeGeneration() : 0;
    if (cache.writes != writes) {
        headers.close();
        cache.rows = reportHeadersOf(headers);
        headers.close();
        cache.writes = writes;
    }
    // A report with no header row still gets texts: reportTexts is told it was not found and is
    // given null values.
    const auto it = cache.rows.constFind(reportHeaderKey(id, rok));
    const bool found = it != cache.rows.cend();
    return reportTexts(found, found ? it->wersja : QVariant(), found ? it->dataZak : QVariant());
}

const QHash<QString, QString>& CheckData::reportTypeNames() {
    // Read on the first call only; unlike the headers, later writes never refresh the type names.
    if (!m_reportTypeNames) {
        reportTypes.close();
        m_reportTypeNames = reportTypeNamesOf(reportTypes);
        reportTypes.close();
    }
    return *m_reportTypeNames;
}

// ---- Installation discovery and connections ----

bool CheckData::readReportingInstallation() {
    const ReportingInstallation inst = discoverReportingInstallation(m_ini, platform::adapterAddress());
    // A unit-level installation fixes the method on units before anything else is read, and
    // records that the method is fixed.
    if (inst.unitLevel) {
        m_methodFixedOnUnits = true;
        m_context.setMethod(CheckMethod::ByUnits);
    }
    // Warnings are shown before the ok check, so they appear even when the installation is then
    // refused.
    for (const QString& w : inst.warnings) m_ui.showMessage(w);
    if (!inst.ok) {
        m_ui.showMessage(inst.message);
        return false;
    }
    // May throw DatabaseError; open() catches it and ends the start-up as failed.
    connectReportingDatabase(inst.dataPath, inst.gdbPath);
    return true;
}

void CheckData::connectReportingDatabase(const QString& dataPath, const QString& gdbPath) {
    // The case of a path that exists as a file is tested first, so it gets its own message rather
    // than the general one below.
    if (!dataPath.isEmpty() && QFileInfo::exists(dataPath) && !QFileInfo(dataPath).isDir())
        throw DatabaseError(QStringLiteral("Katalog danych programu sprawozdawczego \"%1\" jest plikiem, a nie "
                                           "katalogiem. Popraw ścieżkę PathData w pliku konfiguracyjnym programu "
                                           "sprawozdawczego tak, by wskazywała katalog z tabelami.")
                                .arg(dataPath));
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir())
        throw DatabaseError(
            QStringLiteral("Katalog danych programu sprawozdawczego \"%1\" nie istnieje").arg(dataPath));
    m_reportingDataDir = dataPath;

    // An empty GDB path selects the Paradox tables in the data directory.
    if (gdbPath.isEmpty()) {
        // The session password opens password-protected tables.
        paradox::OpenOptions session;
        session.password = m_settings.sessionPassword();
        session.codePageOverride = m_settings.paradoxCodePage();
        m_reporting = std::make_unique<data::ParadoxConnection>(dataPath, session);
        m_db = m_reporting.get();
        // Both branches set Params.DB's name as this connection spells it, before open() runs that
        // statement.
        reportingParams.setTableName(m_db->tableName(QStringLiteral("Params.DB")));
        return;
    }
    data::FirebirdSettings s;
    // "host:path" goes to the client as it is; a local Windows path is found through Wine.
    s.database =
        isWindowsPath(gdbPath) && gdbPath.size() > 1 && gdbPath[1] == QLatin1Char(':')
            ? resolveWindowsPath(gdbPath, m_ini.windowsDir().isEmpty() ? windowsDirectory() : m_ini.windowsDir())
            : gdbPath;
    s.user = m_settings.adminUser();
    s.password = m_settings.adminPassword();
    s.charset = m_settings.firebirdCharset();
    // Connected before being stored. If connect() throws, the new connection is destroyed and
    // m_reporting and m_db keep what they held.
    auto fb = std::make_unique<data::FirebirdConnection>(s);
    fb->connect();
    m_reporting = std::move(fb);
    m_db = m_reporting.get();
    reportingParams.setTableName(m_db->tableName(QStringLiteral("Params.DB")));
}

bool CheckData::readPlanInstallation() {
    const PlanInstallation p = discoverPlanInstallation(m_ini);
    // Unlike the reporting installation, a refused plan installation shows only its message, not
    // its warnings.
    if (!p.ok) {
        m_ui.showMessage(p.message);
        return false;
    }
    for (const QString& w : p.warnings) m_ui.showMessage(w);
    data::FirebirdSettings s;
    s.host = p.dbHost.trimmed();
    s.database = p.database();
    s.user = m_settings.adminUser();
    s.password = m_settings.adminPassword();
    s.charset = m_settings.firebirdCharset();
    s.readOnly = true;  // the plan is only read
    m_planDatabase = std::make_unique<data::FirebirdConnection>(s);
    m_planDatabase->disconnect();
    m_planDatabase->connect();
    return true;
}

// ---- Context ----

void CheckData::setMethod(CheckMethod method) { m_context.setMethod(method); }

// Replaces the whole context, JST and method included, then passes it on like any other change.
void CheckData::setContext(const CheckContext& context) {
    m_context = context;
    contextChanged();
}

// Replaces the period list and selects its first row, or no row (-1) when the year has no periods.
void CheckData::readPeriodsOfYear(const QVariant& rok) {
    periods.close();
    periods.setParam(field::ROK, rok);
    m_periods = cataloguePeriodsOf(periods);
    periods.close();
    m_periodRow = m_periods.isEmpty() ? -1 : 0;
}

// Must follow every change of m_context: otherwise the report-list parameters and the mapping keep
// the old values.
void CheckData::contextChanged() {
    // Statements read by the context take its values on their next run; the report lists are
    // read afresh whenever a report page fills them.
    for (data::Query* q : {&jstReports, &unitReports}) {
        q->setParam(field::ID_JST, m_context.jst().id);
        q->setParam(field::ROK, m_context.year().code());
        q->setParam(field::OKRES, m_context.period().code);
        q->setParam(field::OKRES2, m_context.period().subNumber);
    }
    m_mapping.contextChanged();
}

const CataloguePeriod* CheckData::chosenPeriod() const {
    // Null when no period is chosen (row -1) or the row lies outside the current list.
    return m_periodRow >= 0 && m_periodRow < m_periods.size() ? &m_periods[m_periodRow] : nullptr;
}

QString CheckData::periodText() const {
    const CataloguePeriod* p = chosenPeriod();
    return p ? p->text() : QString();
}

QString CheckData::chosenPeriodCode() const {
    const CataloguePeriod* p = chosenPeriod();
    // With no chosen period, the code is whatever periodCode gives for an empty quarter and month
    // 0.
    return p ? p->code() : periodCode(QString(), 0);
}

void CheckData::chooseYear(const QString& rok) {
    m_context.setYear(BudgetYear(rok));
    // The period list follows a listed year; the context takes the list's first period.
    if (m_years.contains(rok))
        readPeriodsOfYear(rok);
    else
        m_periodRow = m_periods.isEmpty() ? -1 : 0;
    const CataloguePeriod* p = chosenPeriod();
    // The sub-number is always 0 here, and the period's key is the row's opZam, empty when there
    // is no period.
    m_context.setPeriod({chosenPeriodCode(), 0, p ? p->opZam : QString()});
    contextChanged();
}

void CheckData::choosePeriod(const QString& opZam) {
    // The key is kept as given; the code is the period list's row found by it.
    for (int r = 0; r < m_periods.size(); ++r)
        if (m_periods[r].opZam == opZam) {
            m_periodRow = r;
            break;
        }
    m_context.setPeriod({chosenPeriodCode(), 0, opZam});
    contextChanged();
}

// ---- Start-up ----

CheckData::Startup CheckData::open() {
    // Settings that could not be used are told once, with what was used instead.
    for (const QString& p : m_settings.problems()) m_ui.showMessage(p);
    // An installation check that fails shows its message and returns Closing. Anything thrown
    // after this point, connection errors included, becomes Failed, with its message kept in
    // m_startupError and shown.
    try {
        if (!readReportingInstallation()) return Startup::Closing;
        if (!readPlanInstallation()) return Startup::Closing;

        // Connections are handed out only after both installations succeeded, since those steps
        // create m_db and m_planDatabase.
        for (data::Query* q : {&years, &yearPeriods, &periods, &reportingJst, &jstReports, &jstReportHeaders,
                               &reportTypes, &unitReports, &unitReportHeaders})
            q->setConnection(m_db);
        reportingParams.setConnection(m_db);
        m_mapping.setConnection(m_db);
        m_comparison.setConnection(m_db);
        m_plan.setConnection(m_planDatabase.get());

        // The latest year, its first period and the JST of that year's first period.
        m_years = catalogueYearsOf(years);
        years.close();
        // The years come ordered by ROK, so the last is the latest, e.g. "24" after "23"; with no
        // years the value is a null QVariant.
        const QVariant lastYear = m_years.isEmpty() ? QVariant() : QVariant(m_years.last());
        reportingParams.open();
        yearPeriods.setParam(field::ROK, lastYear);
        // Read through a second statement so the first period's dates are at hand for the JST
        // look-up while periods serves the period list. yearsFirst points into this local vector
        // and is used only inside this block.
        const QVector<CataloguePeriod> yearsPeriods = cataloguePeriodsOf(yearPeriods);
        yearPeriods.close();
        const CataloguePeriod* yearsFirst = yearsPeriods.isEmpty() ? nullptr : &yearsPeriods.first();
        readPeriodsOfYear(lastYear);
        // The JST id comes from Params.DB. The JST must be valid over the whole of the latest
        // year's first period.
        reportingJst.setParam(field::IDJST, reportingParams.integer(field::IdJST));
        reportingJst.setParam(field::DPOCZ, yearsFirst ? yearsFirst->start : QDate());
        reportingJst.setParam(field::DKON, yearsFirst ? yearsFirst->end : QDate());
        m_context.setJst(reportingJstOf(reportingJst));
        reportingJst.close();
        m_plan.openJst();

        // The year is the one the first period row names; it is empty when the catalogue has no
        // periods.
        m_context.setYear(BudgetYear(yearsFirst ? yearsFirst->rok : QString()));
        const CataloguePeriod* p = chosenPeriod();
        const QString okres = p ? p->okres : QString();
        const int okres2 = p ? p->okres2 : 0;
        // Unlike chooseYear, which always passes 0, the start-up period carries periodSubNumber of
        // its quarter and month.
        m_context.setPeriod({periodCode(okres, okres2), periodSubNumber(okres, okres2), p ? p->opZam : QString()});
        contextChanged();

        m_plan.readResolutions();
        m_plan.unitTypes().open();
        m_mapping.storedMapping().open();
        m_comparison.forgetComparedReports();
    } catch (const std::exception& e) {
        m_startupError = QString::fromUtf8(e.what());
        m_ui.showError(m_startupError);
        return Startup::Failed;
    }
    return Startup::Ready;
}

ShownRows CheckData::exportedRows(CheckMethod method, Flow flow) {
    // Turns the comparison filters on when they are off and leaves them on, so the rows handed out
    // are the filtered ones.
    if (!m_comparison.comparisonFiltersOn()) m_comparison.setComparisonFilters(true);
    return m_comparison.table(method == CheckMethod::ByUnits, flow).shown();
}

void CheckData::rebuildAfterExport(bool reloadPlanPositions) {
    // Told first, before anything is read: a watching window paints over the closed dialog now.
    m_progress.begin(QStringLiteral("Porównywanie planu ze sprawozdaniami..."), 0);
    // Plan positions are reloaded only on request, for the context's JST-or-units choice.
    if (reloadPlanPositions) m_plan.loadPlanPositions(m_context.byJst());
    // The comparison reads the report lists' texts: the export may have reset versions.
    reportTextsUpToDate();
    // The last cancellation check before the comparison is rebuilt by the context's method, by JST
    // or by units.
    m_progress.checkCancelled();
    // Each comparison keeps its class filter, applied once to the rows when they are all in.
    if (m_context.byJst())
        m_comparison.buildJstComparisonGuarded();
    else
        m_comparison.runUnitComparisonGuarded();
}

}  // namespace wertal
