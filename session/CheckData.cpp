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
using data::Dataset;
using data::FieldDef;
using data::FieldKind;
using data::FieldType;

namespace {

FieldDef lookupField(const QString& name, FieldType type, int size, Dataset* source, const QString& key,
                     const QString& result) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.kind = FieldKind::Lookup;
    f.lookupDataset = source;
    f.keyFields = key;
    f.lookupKeyFields = key;
    f.lookupResultField = result;
    return f;
}

void addReportListFields(data::Query& q, bool unit, Dataset& typeNames) {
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
    FieldDef& lk = q.addField(
        lookupField(field::TypSprNazwaS, FieldType::Text, unit ? 20 : 250, &typeNames, field::TYPSPR, field::NazwaS));
    if (!unit) lk.displayWidth = 40;
    q.addField(field::WersjaSlownie, FieldType::Text, 20, FieldKind::Calculated);
    q.addField(field::StatusSpraw, FieldType::Text, 20, FieldKind::Calculated);
    if (!unit) q.addField(field::Uwagi, FieldType::Text, 2048, FieldKind::Calculated);
}

}  // namespace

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

CheckData::~CheckData() {
    // Details let go of their master before the year list they listen to is destroyed.
    for (data::Query* q : {&yearPeriods, &periods}) q->setMaster(nullptr);
}

void CheckData::defineReportingCatalogue() {
    reportingParams.addField(field::IdJST, FieldType::Integer);

    years.setSql(
        {QStringLiteral("select distinct ROK"), QStringLiteral("from OKRESD"), QStringLiteral("order by rok")});
    years.addField(field::ROK, FieldType::Text, 2);
    years.addField(field::RokFull, FieldType::Integer, 0, FieldKind::Calculated);
    years.calculateFields = [this](Dataset& d) { calculateYearFields(d); };

    yearPeriods.setSql({QStringLiteral("select *"), QStringLiteral("from OKRESD"), QStringLiteral("where (ROK=:ROK)"),
                        QStringLiteral("order by ROK, OKRES")});
    yearPeriods.setMaster(&years);
    yearPeriods.addListener([this](Dataset&, Dataset::Event e) {
        if (e != Dataset::Event::Closed) periodRowChanged();
    });

    periods.setSql({QStringLiteral("select *"), QStringLiteral("from OkresD"), QStringLiteral("where (ROK=:ROK)"),
                    QStringLiteral("order by ROK, OKRES,OKRES2")});
    periods.setMaster(&years);
    periods.addField(field::Rok, FieldType::Text, 2);
    periods.addField(field::Okres, FieldType::Text, 1);
    periods.addField(field::Okres2, FieldType::Integer);
    periods.addField(field::OpZam, FieldType::Text, 4);
    periods.addField(field::OpOtw, FieldType::Text, 4);
    periods.addField(field::OkresTekst, FieldType::Text, 20, FieldKind::Calculated);
    periods.calculateFields = [this](Dataset& d) { calculatePeriodFields(d); };

    reportingJst.setSql({QStringLiteral("select * "), QStringLiteral("from S_JstWyk"),
                         QStringLiteral("where (DATA_ROZ<=:DPOCZ) and (DATA_ZAK>=:DKON)  and ID_JST=:IDJST"),
                         QStringLiteral("order by WK,PK,GK,GT")});
    reportingJst.addListener([this](Dataset&, Dataset::Event e) {
        if (e != Dataset::Event::Closed) reportingJstChanged();
    });

    const QStringList reportWhere = {
        QStringLiteral("where (ID_JST=:ID_JST) and"), QStringLiteral("         (ROK=:ROK) and"),
        QStringLiteral("         (OKRES=:OKRES) and"), QStringLiteral("         (OKRES2=:OKRES2)")};
    jstReports.setSql(QStringList{QStringLiteral("select * "), QStringLiteral("from SPRAWAKT")} + reportWhere +
                      QStringList{QStringLiteral("order by TYPSPR"), QString()});
    jstReports.setRequestLive(true);
    addReportListFields(jstReports, false, reportTypes);
    jstReports.calculateFields = [this](Dataset& d) { calculateJstReportFields(d); };

    jstReportHeaders.setSql(
        {QStringLiteral("select * "), QStringLiteral("from SPRAWOZD"), QStringLiteral("order by IDSPRAW")});

    reportTypes.setSql(
        {QStringLiteral("select * "), QStringLiteral("from S_TYPSPR"), QStringLiteral("order by TYPSPR")});
    reportTypes.addField(field::TYPSPR, FieldType::Text, 4);
    reportTypes.addField(field::NazwaS, FieldType::Text, 40);

    unitReports.setSql(QStringList{QStringLiteral("select * "), QStringLiteral("from JBSPRAWAKT")} + reportWhere +
                       QStringList{QStringLiteral("order by TYPSPR")});
    unitReports.setRequestLive(true);
    addReportListFields(unitReports, true, reportTypes);
    unitReports.calculateFields = [this](Dataset& d) { calculateUnitReportFields(d); };
    unitReports.filterRow = [this](Dataset& d) { return unitReportShown(d); };
    unitReports.setFiltered(true);

    unitReportHeaders.setSql(
        {QStringLiteral("select * "), QStringLiteral("from JBSPRAWOZD"), QStringLiteral("order by IDSPRAW")});
}

// ---- Calculated fields and filters ----

void CheckData::calculateYearFields(Dataset& d) { d.setValue(field::RokFull, fullYear(d.text(field::ROK))); }

void CheckData::calculatePeriodFields(Dataset& d) {
    d.setValue(field::OkresTekst, wertal::periodText(d.text(field::Okres), d.value(field::Okres2)));
}

// Version and status texts of a report row, read from its header as stored. The headers are
// read again whenever the report list was opened anew or anything was written to the
// reporting database since the last read, so no write of this program is ever missed; between
// those, one read serves every row instead of one per row.
ReportHeaderTexts CheckData::headerTexts(HeaderCache& cache, data::Query& headers, const Dataset* report,
                                         const QVariant& id, const QString& rok, QString* uwagi) {
    const quint64 writes = m_db ? m_db->writeGeneration() : 0;
    if ((report && (cache.report != report || cache.reportOpen != report->openGeneration())) ||
        cache.writes != writes || !headers.active()) {
        headers.close();
        headers.open();
        cache.report = report;
        cache.reportOpen = report ? report->openGeneration() : 0;
        cache.writes = writes;
        cache.rows.clear();
        const int id = headers.fieldIndex(field::IDSPRAW), year = headers.fieldIndex(field::ROK);
        // The first row of a key wins, as a locate from the top would find it.
        for (int r = headers.visibleCount() - 1; r >= 0; --r)
            cache.rows.insert(
                headers.valueAt(r, id).toString() + QLatin1Char('|') + headers.valueAt(r, year).toString(), r);
    }
    const int row = cache.rows.value(id.toString() + QLatin1Char('|') + rok, -1);
    const bool found = row >= 0;
    const auto field = [&](const char* name) {
        const int i = headers.fieldIndex(QString::fromLatin1(name));
        return found && i >= 0 ? headers.valueAt(row, i) : QVariant();
    };
    if (found && uwagi) *uwagi = field("UWAGI").toString();
    return reportTexts(found, field("WERSJA"), field("DATAZAK"));
}

void CheckData::calculateJstReportFields(Dataset& d) {
    QString uwagi;
    const ReportHeaderTexts t =
        headerTexts(m_sprawozdCache, jstReportHeaders, &d, d.value(field::IDSPRAW), m_context.year().code(), &uwagi);
    d.setValue(field::WersjaSlownie, t.wersjaSlownie);
    d.setValue(field::StatusSpraw, t.statusSpraw);
    d.setValue(field::Uwagi, uwagi);
}

void CheckData::calculateUnitReportFields(Dataset& d) {
    const ReportHeaderTexts t = headerTexts(m_jbSprawozdCache, unitReportHeaders, &d, d.value(field::IDSPRAW),
                                            m_context.year().code(), nullptr);
    d.setValue(field::WersjaSlownie, t.wersjaSlownie);
    d.setValue(field::StatusSpraw, t.statusSpraw);
}

bool CheckData::unitReportShown(Dataset& d) {
    const QString t = d.text(field::TYPSPR);
    return t == QLatin1String("D") || t == QLatin1String("W");
}

// ---- Installation discovery and connections ----

bool CheckData::readReportingInstallation() {
    const ReportingInstallation inst = discoverReportingInstallation(m_ini, platform::adapterAddress());
    if (inst.unitLevel) {
        m_methodFixedOnUnits = true;
        m_context.setMethod(CheckMethod::ByUnits);
    }
    for (const QString& w : inst.warnings) m_ui.showMessage(w);
    if (!inst.ok) {
        m_ui.showMessage(inst.message);
        return false;
    }
    connectReportingDatabase(inst.dataPath, inst.gdbPath);
    return true;
}

void CheckData::connectReportingDatabase(const QString& dataPath, const QString& gdbPath) {
    if (!dataPath.isEmpty() && QFileInfo::exists(dataPath) && !QFileInfo(dataPath).isDir())
        throw DatabaseError(QStringLiteral("Katalog danych programu sprawozdawczego \"%1\" jest plikiem, a nie "
                                           "katalogiem. Popraw ścieżkę PathData w pliku konfiguracyjnym programu "
                                           "sprawozdawczego tak, by wskazywała katalog z tabelami.")
                                .arg(dataPath));
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir())
        throw DatabaseError(
            QStringLiteral("Katalog danych programu sprawozdawczego \"%1\" nie istnieje").arg(dataPath));
    m_reportingDataDir = dataPath;

    if (gdbPath.isEmpty()) {
        // The session password opens password-protected tables.
        paradox::OpenOptions session;
        session.password = m_settings.sessionPassword();
        session.codePageOverride = m_settings.paradoxCodePage();
        m_reporting = std::make_unique<data::ParadoxConnection>(dataPath, session);
        m_db = m_reporting.get();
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
    auto fb = std::make_unique<data::FirebirdConnection>(s);
    fb->connect();
    m_reporting = std::move(fb);
    m_db = m_reporting.get();
    reportingParams.setTableName(m_db->tableName(QStringLiteral("Params.DB")));
}

bool CheckData::readPlanInstallation() {
    const PlanInstallation p = discoverPlanInstallation(m_ini);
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

void CheckData::setContext(const CheckContext& context) {
    m_context = context;
    contextChanged();
}

void CheckData::writePeriodToContext() {
    m_context.setYear(BudgetYear(yearPeriods.text(field::ROK)));
    const QString okres = periods.text(field::Okres);
    const int okres2 = periods.integer(field::Okres2);
    m_context.setPeriod({periodCode(okres, okres2), periodSubNumber(okres, okres2), periods.text(field::OpZam)});
}

void CheckData::writeJstToContext() {
    JstIdentity j;
    j.id = reportingJst.integer(field::ID_JST);
    j.name = reportingJst.text(field::NAZWA);
    j.type = reportingJst.text(field::TYPJST);
    j.wk = reportingJst.text(field::WK);
    j.pk = reportingJst.text(field::PK);
    j.gk = reportingJst.text(field::GK);
    j.gt = reportingJst.text(field::GT);
    j.pt = reportingJst.text(field::PT);
    j.regon = reportingJst.text(field::REGON);
    m_context.setJst(j);
}

void CheckData::contextChanged() {
    // The plan's resolutions are not read again here; their next open uses the year.
    m_plan.resolutions().setParam(field::ROKB, m_context.year().full());
    for (data::Query* q : {&jstReports, &unitReports}) {
        q->setParam(field::ID_JST, m_context.jst().id);
        q->setParam(field::ROK, m_context.year().code());
        q->setParam(field::OKRES, m_context.period().code);
        q->setParam(field::OKRES2, m_context.period().subNumber);
        if (q->active()) {
            q->close();
            q->open();
        }
    }
    m_mapping.contextChanged();
}

QString CheckData::periodText() const {
    const data::Query& o = periods;
    if (o.active() && !o.isEmpty() && !o.eof() && o.hasField(field::OkresTekst)) return o.text(field::OkresTekst);
    return QString();
}

QString CheckData::chosenPeriodCode() const {
    return periodCode(periods.text(field::Okres), periods.integer(field::Okres2));
}

void CheckData::reportingJstChanged() {
    writeJstToContext();
    contextChanged();
}

void CheckData::periodRowChanged() {
    periods.close();
    periods.open();
    if (!m_context.year().isEmpty() && m_context.year().code() == yearPeriods.text(field::ROK)) return;
    writePeriodToContext();
    contextChanged();
}

void CheckData::chooseYear(const QString& rok) {
    m_context.setYear(BudgetYear(rok));
    // The period lists follow the year list; the context takes the year's first period.
    years.locate(field::ROK, {rok});
    periods.first();
    m_context.setPeriod({chosenPeriodCode(), 0, periods.text(field::OpZam)});
    contextChanged();
}

void CheckData::choosePeriod(const QString& opZam) {
    // The key is kept as given; the code is the period list's row found by it.
    periods.locate(field::OpZam, {opZam});
    m_context.setPeriod({chosenPeriodCode(), 0, opZam});
    contextChanged();
}

// ---- Start-up ----

CheckData::Startup CheckData::open() {
    // Settings that could not be used are told once, with what was used instead.
    for (const QString& p : m_settings.problems()) m_ui.showMessage(p);
    try {
        if (!readReportingInstallation()) return Startup::Closing;
        if (!readPlanInstallation()) return Startup::Closing;

        for (data::Dataset* q :
             std::initializer_list<data::Dataset*>{&years, &yearPeriods, &periods, &reportingJst, &jstReports,
                                                   &jstReportHeaders, &reportTypes, &unitReports, &unitReportHeaders})
            static_cast<data::Query*>(q)->setConnection(m_db);
        reportingParams.setConnection(m_db);
        m_mapping.setConnection(m_db);
        m_comparison.setConnection(m_db);
        m_plan.setConnection(m_planDatabase.get());

        years.open();
        years.last();
        reportingParams.open();
        yearPeriods.open();  // its data-change handler writes the year and period into the context
        periods.open();
        reportingJst.setParam(field::IDJST, reportingParams.integer(field::IdJST));
        reportingJst.setParam(field::DPOCZ, yearPeriods.date(field::DPOCZ));
        reportingJst.setParam(field::DKON, yearPeriods.date(field::DKON));
        reportingJst.open();
        m_plan.openJst();

        writeJstToContext();
        writePeriodToContext();
        contextChanged();

        m_plan.resolutions().open();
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
    if (!m_comparison.comparisonFiltersOn()) m_comparison.setComparisonFilters(true);
    return m_comparison.table(method == CheckMethod::ByUnits, flow).shown();
}

void CheckData::rebuildAfterExport(bool reloadPlanPositions) {
    // Told first, before anything is read: a watching window paints over the closed dialog now.
    m_progress.begin(QStringLiteral("Porównywanie planu ze sprawozdaniami..."), 0);
    if (reloadPlanPositions) m_plan.loadPlanPositions(m_context.byJst());
    // The comparison reads the report lists' texts: the export may have reset versions.
    reportTextsUpToDate();
    m_progress.checkCancelled();
    // Each comparison keeps its class filter, applied once to the rows when they are all in.
    if (m_context.byJst())
        m_comparison.buildJstComparisonGuarded();
    else
        m_comparison.runUnitComparisonGuarded();
}

}  // namespace wertal
