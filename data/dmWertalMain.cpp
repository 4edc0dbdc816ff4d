/*
 * Builds and drives the data layer that sets the reporting program's data beside the plan data.
 * The constructor only defines queries, tables and in-memory tables; DataModuleCreate later
 * connects them and opens them in a fixed order. Reporting-side queries run on the connection held
 * in DB, which connectReportingDatabase makes over either a Paradox directory or a Firebird
 * database. Plan-side queries run on DB_Firb, opened read-only. The single-row memMain holds the
 * chosen context of unit, year and period; it is the master of several report and mapping queries,
 * and the year and period handlers keep it in step with qrRok, qrOkres and qrOkresD. Calculated
 * fields and filters are lambdas routed to member handlers, and the report-list calculations share
 * cached header reads through headerTexts.
 */
#include "data/dmWertalMain.h"

#include <QDir>
#include <QFileInfo>

#include "config/Installation.h"
#include "config/WindowsPaths.h"
#include "platform/AdapterAddress.h"
#include "data/ParadoxConnection.h"
#include "domain/zWertal_Utils.h"

namespace wertal {

using data::DatabaseError;
using data::Dataset;
using data::FieldDef;
using data::FieldKind;
using data::FieldType;

namespace {

// Shared display mask of every amount column in the four comparison tables.
const QString kAmountFormat = QStringLiteral("### ### ### ##0.00");

// Sets caption and display width together and returns the same field, so one more member can be
// assigned in the chain. A call without a width resets displayWidth to 0 rather than keeping an
// earlier width.
FieldDef& labelled(FieldDef& f, const QString& label, int width = 0) {
    f.label = label;
    f.displayWidth = width;
    return f;
}

// Builds a lookup field whose key has the same name in both datasets. The row's value of key is
// matched against the same-named field of source, and result is read from the matching row. Only
// the pointer to source is stored, so source must outlive the dataset that gets this field.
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

// Shared field list of the JST (unit false) and unit (unit true) report lists. The unit form adds
// ID_JB, keeps the report-type name to 20 characters and has no Uwagi column. The JST form allows
// 250 characters and shows the name 40 wide. TypSprNazwaS looks up NazwaS in typeNames by TYPSPR,
// so typeNames must define both fields.
void addReportListFields(data::Query& q, bool unit, Dataset& typeNames) {
    q.addField(QStringLiteral("ID_JST"), FieldType::Integer);
    if (unit) q.addField(QStringLiteral("ID_JB"), FieldType::Integer);
    q.addField(QStringLiteral("ROK"), FieldType::Text, 2);
    q.addField(QStringLiteral("OKRES"), FieldType::Text, 1);
    q.addField(QStringLiteral("OKRES2"), FieldType::Integer);
    q.addField(QStringLiteral("TYPSPR"), FieldType::Text, 4);
    q.addField(QStringLiteral("PODTYP"), FieldType::Integer);
    q.addField(QStringLiteral("WERSJA"), FieldType::Integer);
    q.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    q.addField(QStringLiteral("DAT_SKW"), FieldType::Date);
    q.addField(QStringLiteral("PRZEKAZ"), FieldType::Text, 1);
    q.addField(QStringLiteral("OBOW"), FieldType::Text, 1);
    q.addField(QStringLiteral("PRZEKPUSTE"), FieldType::Text, 1);
    FieldDef& lk = q.addField(lookupField(QStringLiteral("TypSprNazwaS"), FieldType::Text, unit ? 20 : 250, &typeNames,
                                          QStringLiteral("TYPSPR"), QStringLiteral("NazwaS")));
    if (!unit) lk.displayWidth = 40;
    q.addField(QStringLiteral("WersjaSlownie"), FieldType::Text, 20, FieldKind::Calculated);
    q.addField(QStringLiteral("StatusSpraw"), FieldType::Text, 20, FieldKind::Calculated);
    // Only the JST list carries Uwagi, and only qrSprawAktCalcFields fills it; the unit handler
    // never touches it.
    if (!unit) q.addField(QStringLiteral("Uwagi"), FieldType::Text, 2048, FieldKind::Calculated);
}

// Calculated captions for the status and type of a resolution. Both resolution queries fill them
// through qryPB_UCHWALYCalcFields, so any query given these fields must also define STATUS, TYPSPR
// and PODTYP.
void addResolutionTexts(data::Query& q) {
    FieldDef& s = q.addField(QStringLiteral("s_STATUS"), FieldType::Text, 20, FieldKind::Calculated);
    s.label = QStringLiteral("Status");
    FieldDef& t = q.addField(QStringLiteral("s_TYP"), FieldType::Text, 30, FieldKind::Calculated);
    t.label = QStringLiteral("Typ");
}

// Columns of a summed plan position. With unit=true, ID_JB comes after PAR4, which is the column
// order of qryPlanJBPoz's select list.
void addPlanPositionFields(data::Query& q, bool unit) {
    q.addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
    q.addField(QStringLiteral("ROZDZIAL"), FieldType::Text, 5);
    q.addField(QStringLiteral("PAR"), FieldType::Text, 3);
    q.addField(QStringLiteral("PAR4"), FieldType::Text, 1);
    if (unit) q.addField(QStringLiteral("ID_JB"), FieldType::Integer);
    q.addField(QStringLiteral("PRZEPLYW"), FieldType::Text, 1);
    q.addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
}

// Defines one of the four comparison tables: unit picks the per-unit layout, and incomes picks the
// incomes variant over the expenditures one. Plan value, other-side value and their difference all
// use the amount mask. The unit layout uses narrower amount columns (12 instead of 25, and 12
// instead of 27 for the difference) and adds the unit's name and hidden id.
void addComparisonFields(data::MemTable& t, bool unit, bool incomes) {
    FieldDef& dz = t.addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
    dz.label = QStringLiteral("DZIAŁ");
    if (unit && incomes) dz.displayWidth = 3;
    t.addField(QStringLiteral("ROZDZIAL"), FieldType::Text, 5).label = QStringLiteral("ROZDZIAŁ");
    // PAR is 7 characters here, while the plan-position queries declare PAR with 3.
    FieldDef& par = t.addField(QStringLiteral("PAR"), FieldType::Text, 7);
    if (unit) par.displayWidth = 7;
    t.addField(QStringLiteral("PAR4"), FieldType::Text, 1);
    // Hidden flags that mark which side a row came from; they are never shown in a grid.
    t.addField(QStringLiteral("isPlan"), FieldType::Boolean).visible = false;
    t.addField(QStringLiteral("isJST"), FieldType::Boolean).visible = false;
    const int w = unit ? 12 : 25;
    FieldDef& plan = t.addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
    // The incomes table of the JST method has always been labelled without the accent.
    labelled(plan, (!unit && incomes) ? QStringLiteral("Wartośc planu Orvel") : QStringLiteral("Wartość planu Orvel"),
             w)
        .displayFormat = kAmountFormat;
    FieldDef& value = t.addField(QStringLiteral("WARTOSC"), FieldType::Decimal);
    labelled(value, QStringLiteral("Plan Olmara"), w).displayFormat = kAmountFormat;
    // POROWNANIE is not stored; kbmPorownanieCalcFields, attached in defineWorkingTables, fills
    // it.
    FieldDef& diff = t.addField(QStringLiteral("POROWNANIE"), FieldType::Decimal, 0, FieldKind::Calculated);
    labelled(diff, unit ? QStringLiteral("Różnica planów") : QStringLiteral("Różnica Planów"), unit ? 12 : 27)
        .displayFormat = kAmountFormat;
    // In the unit layout ID_JBJst leads the index, so all rows of one unit sort together and then
    // by classification.
    if (unit) {
        labelled(t.addField(QStringLiteral("NAZWAJst"), FieldType::Text, 200), QStringLiteral("Nazwa jednostki"), 50);
        t.addField(QStringLiteral("ID_JBJst"), FieldType::Integer).visible = false;
        t.setIndex({QStringLiteral("ID_JBJst"), QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"),
                    QStringLiteral("PAR"), QStringLiteral("PAR4")});
    } else {
        t.setIndex(
            {QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"), QStringLiteral("PAR"), QStringLiteral("PAR4")});
    }
}

}  // namespace

// Each member gets its component name, and the two parameter tables also get a table name.
// tblParams's name is replaced by the connection's own name once a reporting database is
// connected. The define steps run in this order because the working tables look up calculated
// fields of qrSprawAkt and qrJBSprawAkt that defineReportingCatalogue creates.
TdtmWertalMain::TdtmWertalMain(UserInterface& ui, Settings settings)
    : tblParams(QStringLiteral("tblParams"), nullptr, QStringLiteral("Params.DB")),
      qrRok(QStringLiteral("qrRok")),
      qrOkres(QStringLiteral("qrOkres")),
      qrOkresD(QStringLiteral("qrOkresD")),
      qrJSTWyk(QStringLiteral("qrJSTWyk")),
      qrSprawAkt(QStringLiteral("qrSprawAkt")),
      qrSprawozd(QStringLiteral("qrSprawozd")),
      qrS_TypSpr(QStringLiteral("qrS_TypSpr")),
      qryD2(QStringLiteral("qryD2")),
      qryW2(QStringLiteral("qryW2")),
      qrJBobs(QStringLiteral("qrJBobs")),
      qrJBSprawAkt(QStringLiteral("qrJBSprawAkt")),
      qrJBSprawozd(QStringLiteral("qrJBSprawozd")),
      qryWertalMapJB(QStringLiteral("qryWertalMapJB")),
      qrRoboczy(QStringLiteral("qrRoboczy")),
      qryS_JSTWYK(QStringLiteral("qryS_JSTWYK")),
      tblParamsFirb(QStringLiteral("tblParamsFirb"), nullptr, QStringLiteral("PARAMS")),
      qryPB_UCHWALY(QStringLiteral("qryPB_UCHWALY")),
      qryPlanPoz(QStringLiteral("qryPlanPoz")),
      qryUCHWALY_akt(QStringLiteral("qryUCHWALY_akt")),
      qryS_JB(QStringLiteral("qryS_JB")),
      qryS_JB_TYPY(QStringLiteral("qryS_JB_TYPY")),
      qryPlanJBPoz(QStringLiteral("qryPlanJBPoz")),
      memMain(QStringLiteral("memMain")),
      memSelectSpraw(QStringLiteral("memSelectSpraw")),
      memSelectSprawJB(QStringLiteral("memSelectSprawJB")),
      kbmPlanPoz(QStringLiteral("kbmPlanPoz")),
      kbmPorownanieD(QStringLiteral("kbmPorownanieD")),
      kbmPorownanieW(QStringLiteral("kbmPorownanieW")),
      kbmPorownanieD_JB(QStringLiteral("kbmPorownanieD_JB")),
      kbmPorownanieW_JB(QStringLiteral("kbmPorownanieW_JB")),
      kbmMapowanieJB(QStringLiteral("kbmMapowanieJB")),
      kbmJbobs(QStringLiteral("kbmJbobs")),
      kbmLookup(QStringLiteral("kbmLookup")),
      m_ui(ui),
      m_settings(std::move(settings)) {
    defineReportingCatalogue();
    definePlanCatalogue();
    defineWorkingTables();
}

// The six queries cleared are exactly those given a master in defineReportingCatalogue; any new
// master link needs adding to this list.
TdtmWertalMain::~TdtmWertalMain() {
    // Details let go of their masters before the working tables they listen to are destroyed.
    for (data::Query* q : {&qrOkres, &qrOkresD, &qrSprawAkt, &qrJBobs, &qrJBSprawAkt, &qryWertalMapJB})
        q->setMaster(nullptr);
}

// Defines the reporting-side queries; nothing is connected or opened here. Queries given a master
// use parameter names that are fields of that master: :ROK of qrRok, and :ID_JST, :ROK, :OKRES and
// :OKRES2 of memMain. qrJSTWyk has no master, and DataModuleCreate sets its parameters itself.
void TdtmWertalMain::defineReportingCatalogue() {
    tblParams.addField(QStringLiteral("IdJST"), FieldType::Integer);

    qrRok.setSql(
        {QStringLiteral("select distinct ROK"), QStringLiteral("from OKRESD"), QStringLiteral("order by rok")});
    qrRok.addField(QStringLiteral("ROK"), FieldType::Text, 2);
    // Filled by qrRokCalcFields from the two-character ROK.
    qrRok.addField(QStringLiteral("RokFull"), FieldType::Integer, 0, FieldKind::Calculated);
    qrRok.onCalcFields = [this](Dataset& d) { qrRokCalcFields(d); };

    qrOkres.setSql({QStringLiteral("select *"), QStringLiteral("from OKRESD"), QStringLiteral("where (ROK=:ROK)"),
                    QStringLiteral("order by ROK, OKRES")});
    qrOkres.setMaster(&qrRok);
    // Every event except closing re-derives the context year and period from qrOkres. Opening
    // qrOkres during start-up therefore already writes memMain.
    qrOkres.addListener([this](Dataset&, Dataset::Event e) {
        if (e != Dataset::Event::Closed) srcQrOkresDataChange();
    });

    qrOkresD.setSql({QStringLiteral("select *"), QStringLiteral("from OkresD"), QStringLiteral("where (ROK=:ROK)"),
                     QStringLiteral("order by ROK, OKRES,OKRES2")});
    qrOkresD.setMaster(&qrRok);
    qrOkresD.addField(QStringLiteral("Rok"), FieldType::Text, 2);
    qrOkresD.addField(QStringLiteral("Okres"), FieldType::Text, 1);
    qrOkresD.addField(QStringLiteral("Okres2"), FieldType::Integer);
    qrOkresD.addField(QStringLiteral("OpZam"), FieldType::Text, 4);
    qrOkresD.addField(QStringLiteral("OpOtw"), FieldType::Text, 4);
    qrOkresD.addField(QStringLiteral("OkresTekst"), FieldType::Text, 20, FieldKind::Calculated);
    qrOkresD.onCalcFields = [this](Dataset& d) { qrOkresDCalcFields(d); };

    // Lists the units whose validity covers the whole period: started on or before :DPOCZ and
    // ending on or after :DKON, for one JST id.
    qrJSTWyk.setSql({QStringLiteral("select * "), QStringLiteral("from S_JstWyk"),
                     QStringLiteral("where (DATA_ROZ<=:DPOCZ) and (DATA_ZAK>=:DKON)  and ID_JST=:IDJST"),
                     QStringLiteral("order by WK,PK,GK,GT")});
    qrJSTWyk.addListener([this](Dataset&, Dataset::Event e) {
        if (e != Dataset::Event::Closed) srcQrJstWykDataChange();
    });

    // Four-key WHERE clause shared by the report lists; each key is a field of memMain.
    const QStringList reportWhere = {
        QStringLiteral("where (ID_JST=:ID_JST) and"), QStringLiteral("         (ROK=:ROK) and"),
        QStringLiteral("         (OKRES=:OKRES) and"), QStringLiteral("         (OKRES2=:OKRES2)")};
    qrSprawAkt.setSql(QStringList{QStringLiteral("select * "), QStringLiteral("from SPRAWAKT")} + reportWhere +
                      QStringList{QStringLiteral("order by TYPSPR"), QString()});
    qrSprawAkt.setMaster(&memMain);
    qrSprawAkt.setRequestLive(true);
    addReportListFields(qrSprawAkt, false, qrS_TypSpr);
    qrSprawAkt.onCalcFields = [this](Dataset& d) { qrSprawAktCalcFields(d); };

    // No WHERE clause: headerTexts reads the whole header table once and indexes it by report id
    // and year.
    qrSprawozd.setSql(
        {QStringLiteral("select * "), QStringLiteral("from SPRAWOZD"), QStringLiteral("order by IDSPRAW")});

    qrS_TypSpr.setSql(
        {QStringLiteral("select * "), QStringLiteral("from S_TYPSPR"), QStringLiteral("order by TYPSPR")});
    qrS_TypSpr.addField(QStringLiteral("TYPSPR"), FieldType::Text, 4);
    qrS_TypSpr.addField(QStringLiteral("NazwaS"), FieldType::Text, 40);

    // Never run as stored: the comparisons replace both statements before every open.
    qryD2.setSql({QStringLiteral("select * from D2"), QStringLiteral("where IDSPRAW=:IDSPRAW")});
    qryW2.setSql({QStringLiteral("select * from JBW2"), QStringLiteral("where IDSPRAW=:IDSPRAW")});

    // Unit observations of the context year and period; memMain is the master.
    qrJBobs.setSql({QStringLiteral("select *"), QStringLiteral("from JBOBS"),
                    QStringLiteral("where (ROK=:ROK) and (OKRES=:OKRES) ")});
    qrJBobs.setMaster(&memMain);
    qrJBobs.setRequestLive(true);
    for (const auto& [n, t, s] :
         std::initializer_list<std::tuple<const char*, FieldType, int>>{{"ID_JB", FieldType::Integer, 0},
                                                                        {"TYP_JB", FieldType::Text, 1},
                                                                        {"NAZWA", FieldType::Text, 252},
                                                                        {"WK", FieldType::Text, 2},
                                                                        {"PK", FieldType::Text, 2},
                                                                        {"GK", FieldType::Text, 2},
                                                                        {"GT", FieldType::Text, 1},
                                                                        {"REGON", FieldType::Text, 9},
                                                                        {"ROK", FieldType::Text, 2},
                                                                        {"OKRES", FieldType::Text, 1},
                                                                        {"ID_JST", FieldType::Integer, 0},
                                                                        {"IDWYK", FieldType::Text, 2},
                                                                        {"PT", FieldType::Text, 1}})
        qrJBobs.addField(QString::fromLatin1(n), t, s);

    qrJBSprawAkt.setSql(QStringList{QStringLiteral("select * "), QStringLiteral("from JBSPRAWAKT")} + reportWhere +
                        QStringList{QStringLiteral("order by TYPSPR")});
    qrJBSprawAkt.setMaster(&memMain);
    qrJBSprawAkt.setRequestLive(true);
    addReportListFields(qrJBSprawAkt, true, qrS_TypSpr);
    qrJBSprawAkt.onCalcFields = [this](Dataset& d) { qrJBSprawAktCalcFields(d); };
    qrJBSprawAkt.onFilterRecord = [this](Dataset& d) { return qrJBSprawAktFilterRecord(d); };
    // Rows reach the grid only through qrJBSprawAktFilterRecord.
    qrJBSprawAkt.setFiltered(true);

    qrJBSprawozd.setSql(
        {QStringLiteral("select * "), QStringLiteral("from JBSPRAWOZD"), QStringLiteral("order by IDSPRAW")});

    // WERTALMAP rows are picked by the same four context keys as the report lists.
    qryWertalMapJB.setSql(QStringList{QStringLiteral("select * from WERTALMAP")} + reportWhere.mid(0, 1) +
                          reportWhere.mid(1));
    qryWertalMapJB.sql()[1] = QStringLiteral("where (ID_JST=:ID_JST) and");
    qryWertalMapJB.setMaster(&memMain);
    qryWertalMapJB.setRequestLive(true);

    // Sixteen branches, one per period in calendar order; the three parameters bind once each.
    QStringList roboczy;
    // PeriodOrder must supply at least sixteen characters. Branch k tests OKRES against its k-th
    // character and tags the rows it returns with ID_OKRES k. For k=1 the lines are "select 1 as
    // ID_OKRES ...", the shared where line and a test against the first character; every later
    // branch is preceded by a "union" line.
    const QString order = QString(PeriodOrder);
    for (int k = 1; k <= 16; ++k) {
        if (k > 1) roboczy << QStringLiteral("union");
        roboczy << QStringLiteral("select %1 as ID_OKRES, okres  from WertalMap").arg(k)
                << QStringLiteral("where (ID_JST=:ID_JST) and(ROK=:ROK) ")
                << QStringLiteral(" and (OKRES2=:OKRES2) and(OKRES='%1')").arg(order[k - 1]);
    }
    roboczy << QString() << QString();
    qrRoboczy.setSql(roboczy);
}

// Defines the plan-side queries. DataModuleCreate binds them to the read-only plan connection.
void TdtmWertalMain::definePlanCatalogue() {
    qryS_JSTWYK.setSql({QStringLiteral("select *from S_JSTWYK"), QStringLiteral("where ID_JST= :IDJST"),
                        QStringLiteral("order by WK,PK,GK,GT")});
    // The plan-side JST id read at start-up to bind qryS_JSTWYK.
    tblParamsFirb.addField(QStringLiteral("IDJST"), FieldType::Integer).required = true;

    // PB resolutions of one year. :ROKB expects the four-digit year that memMainCalcFields and
    // DataModuleCreate build from the two-character ROK.
    qryPB_UCHWALY.setSql({QStringLiteral("select * from PB_UCHWALY "),
                          QStringLiteral("where ROKB=:ROKB and TYPSPR='PB' and PODTYP=8"),
                          QStringLiteral("order by DATA_U")});
    labelled(qryPB_UCHWALY.addField(QStringLiteral("DATAROZP"), FieldType::Date), QStringLiteral("Data Roz"));
    qryPB_UCHWALY.addField(QStringLiteral("ID_UCHWALY"), FieldType::Integer).required = true;
    qryPB_UCHWALY.addField(QStringLiteral("ROKB"), FieldType::Text, 4);
    qryPB_UCHWALY.addField(QStringLiteral("STATUS"), FieldType::Integer);
    qryPB_UCHWALY.addField(QStringLiteral("TYPSPR"), FieldType::Text, 4);
    qryPB_UCHWALY.addField(QStringLiteral("PODTYP"), FieldType::Integer);
    qryPB_UCHWALY.addField(QStringLiteral("DATAZATW"), FieldType::Date);
    qryPB_UCHWALY.addField(QStringLiteral("DATA_U"), FieldType::Date);
    addResolutionTexts(qryPB_UCHWALY);
    qryPB_UCHWALY.onCalcFields = [this](Dataset& d) { qryPB_UCHWALYCalcFields(d); };

    // No statement is set here, only the columns and the flow filter.
    addPlanPositionFields(qryPlanPoz, false);
    // The filter keeps positions with flow D or W; any other value, including an empty one, is
    // hidden.
    qryPlanPoz.onFilterRecord = [this](Dataset& d) { return qryPlanPozFilterRecord(d); };
    qryPlanPoz.setFiltered(true);

    // Resolutions of the year dated no later than :DATA_U with STATUS 9, in date order.
    // qryUCHWALY_akt reuses the PB handler for its texts.
    qryUCHWALY_akt.setSql({QStringLiteral("select *"), QStringLiteral("from PB_UCHWALY"),
                           QStringLiteral("where ROKB=:ROK and (DATA_U <=:DATA_U)"), QStringLiteral("and STATUS=9"),
                           QStringLiteral("order by DATA_U")});
    qryUCHWALY_akt.addField(QStringLiteral("ID_UCHWALY"), FieldType::Integer).required = true;
    qryUCHWALY_akt.addField(QStringLiteral("ROKB"), FieldType::Text, 4);
    qryUCHWALY_akt.addField(QStringLiteral("STATUS"), FieldType::Integer);
    qryUCHWALY_akt.addField(QStringLiteral("TYPSPR"), FieldType::Text, 4);
    qryUCHWALY_akt.addField(QStringLiteral("PODTYP"), FieldType::Integer);
    qryUCHWALY_akt.addField(QStringLiteral("DATA_U"), FieldType::Date);
    addResolutionTexts(qryUCHWALY_akt);
    qryUCHWALY_akt.onCalcFields = [this](Dataset& d) { qryPB_UCHWALYCalcFields(d); };

    // Only units of type 'U' are listed, ordered by the four territorial codes and then by id and
    // REGON.
    qryS_JB.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,NAZWA,REGON,WK,PK,GK,GT"),
                    QStringLiteral(" from PB_S_JB where TYP_JB in ('U')"),
                    QStringLiteral("order by WK,PK,GK,GT,ID_JB,REGON")});
    qryS_JB.addField(QStringLiteral("ID_JB"), FieldType::Integer).required = true;
    for (const auto& [n, s] : std::initializer_list<std::pair<const char*, int>>{{"KOD_JB", 6},
                                                                                 {"TYP_JB", 2},
                                                                                 {"SKROT", 25},
                                                                                 {"NAZWA", 200},
                                                                                 {"REGON", 9},
                                                                                 {"WK", 2},
                                                                                 {"PK", 2},
                                                                                 {"GK", 2},
                                                                                 {"GT", 1}})
        qryS_JB.addField(QString::fromLatin1(n), FieldType::Text, s);

    qryS_JB_TYPY.setSql({QStringLiteral("select * from PB_S_JB_TYPY")});
    FieldDef& kod =
        labelled(qryS_JB_TYPY.addField(QStringLiteral("TYP_JB"), FieldType::Text, 2), QStringLiteral("Kod"), 5);
    kod.required = true;
    labelled(qryS_JB_TYPY.addField(QStringLiteral("NAZWA"), FieldType::Text, 40), QStringLiteral("Typ jednostki"));

    // Sums WARTOSC per classification and flow for one unit. A budget row counts when it has
    // STATUS 9 in year :ROK, belongs to another resolution than :ID_UCHWALY and that resolution is
    // dated no later than :DATA_U. It also counts when it has STATUS 9 and belongs to :ID_UCHWALY
    // itself, provided that resolution is of type PB.
    qryPlanJBPoz.setSql({QStringLiteral("SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
                         QStringLiteral(" bj.ID_JB, poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ"),
                         QStringLiteral("FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj"),
                         QStringLiteral("JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY"),
                         QStringLiteral("WHERE (poz.IDSPRAW = bj.IDSPRAW) AND (bj.ID_JB=:ID_JB)"),
                         QStringLiteral("AND (((bj.STATUS = 9)"), QStringLiteral("AND bj.ROK=:ROK"),
                         QStringLiteral("AND bj.ID_UCHWALY<>:ID_UCHWALY"), QStringLiteral("AND u.DATA_U <=:DATA_U)"),
                         QStringLiteral("OR"), QStringLiteral(" (u.TYPSPR='PB'"),
                         QStringLiteral(" AND bj.ID_UCHWALY=:ID_UCHWALY"), QStringLiteral(" AND bj.STATUS=9))"),
                         QStringLiteral("GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
                         QStringLiteral("      bj.ID_JB, poz.PRZEPLYW"), QStringLiteral(" ")});
    addPlanPositionFields(qryPlanJBPoz, true);
}

// Defines the in-memory tables. The four comparison tables are opened at the end, and memMain is
// opened in DataModuleCreate.
void TdtmWertalMain::defineWorkingTables() {
    // The single context row: unit identity, two-character year, period code and its second part,
    // and the period's OpZam text.
    memMain.addField(QStringLiteral("ID_JST"), FieldType::Integer);
    memMain.addField(QStringLiteral("ROK"), FieldType::Text, 2);
    memMain.addField(QStringLiteral("OKRES"), FieldType::Text, 1);
    memMain.addField(QStringLiteral("OKRES2"), FieldType::Integer);
    memMain.addField(QStringLiteral("NAZWA"), FieldType::Text, 252);
    memMain.addField(QStringLiteral("TYP"), FieldType::Text, 8);
    memMain.addField(QStringLiteral("WK"), FieldType::Text, 2);
    memMain.addField(QStringLiteral("PK"), FieldType::Text, 2);
    memMain.addField(QStringLiteral("GK"), FieldType::Text, 2);
    memMain.addField(QStringLiteral("GT"), FieldType::Text, 1);
    memMain.addField(QStringLiteral("PT"), FieldType::Text, 1);
    memMain.addField(QStringLiteral("REGON"), FieldType::Text, 20);
    // Text here, while qrRok's RokFull is an integer; memMainCalcFields writes "20" followed by
    // ROK.
    memMain.addField(QStringLiteral("RokFull"), FieldType::Text, 4, FieldKind::Calculated);
    memMain.addField(QStringLiteral("OkresOkres2"), FieldType::Text, 20);
    memMain.onCalcFields = [this](Dataset& d) { memMainCalcFields(d); };

    // Selection list of JST reports. Only IDSPRAW and SELEKCJA are stored; name, version, status
    // and date are looked up in qrSprawAkt by IDSPRAW, three of them from its calculated columns.
    memSelectSpraw.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    labelled(memSelectSpraw.addField(QStringLiteral("SELEKCJA"), FieldType::Boolean), QStringLiteral(" "), 3);
    labelled(memSelectSpraw.addField(lookupField(QStringLiteral("SprawNazwa"), FieldType::Text, 40, &qrSprawAkt,
                                                 QStringLiteral("IDSPRAW"), QStringLiteral("TypSprNazwaS"))),
             QStringLiteral("Nazwa sprawozdania"));
    labelled(memSelectSpraw.addField(lookupField(QStringLiteral("WersjaSlownie"), FieldType::Text, 20, &qrSprawAkt,
                                                 QStringLiteral("IDSPRAW"), QStringLiteral("WersjaSlownie"))),
             QStringLiteral("Wersja dok."), 12);
    memSelectSpraw
        .addField(lookupField(QStringLiteral("Status"), FieldType::Text, 20, &qrSprawAkt, QStringLiteral("IDSPRAW"),
                              QStringLiteral("StatusSpraw")))
        .displayWidth = 12;
    memSelectSpraw
        .addField(lookupField(QStringLiteral("Data"), FieldType::Date, 0, &qrSprawAkt, QStringLiteral("IDSPRAW"),
                              QStringLiteral("DAT_SKW")))
        .displayWidth = 12;

    // The unit counterpart reads from qrJBSprawAkt and also stores the unit id and name of each
    // selected report.
    memSelectSprawJB.addField(QStringLiteral("IDSPRAW"), FieldType::Integer);
    labelled(memSelectSprawJB.addField(QStringLiteral("SELEKCJA"), FieldType::Boolean), QStringLiteral(" "), 3);
    labelled(memSelectSprawJB.addField(lookupField(QStringLiteral("SprawNazwa"), FieldType::Text, 30, &qrJBSprawAkt,
                                                   QStringLiteral("IDSPRAW"), QStringLiteral("TypSprNazwaS"))),
             QStringLiteral("Nazwa Sprawozdania"));
    labelled(memSelectSprawJB.addField(lookupField(QStringLiteral("WersjaSlownie"), FieldType::Text, 20, &qrJBSprawAkt,
                                                   QStringLiteral("IDSPRAW"), QStringLiteral("WersjaSlownie"))),
             QStringLiteral("Wersja dok."));
    memSelectSprawJB.addField(lookupField(QStringLiteral("Status"), FieldType::Text, 20, &qrJBSprawAkt,
                                          QStringLiteral("IDSPRAW"), QStringLiteral("StatusSpraw")));
    memSelectSprawJB
        .addField(lookupField(QStringLiteral("Data"), FieldType::Text, 15, &qrJBSprawAkt, QStringLiteral("IDSPRAW"),
                              QStringLiteral("DAT_SKW")))
        .displayWidth = 12;
    memSelectSprawJB.addField(QStringLiteral("ID_JBJst"), FieldType::Integer);
    labelled(memSelectSprawJB.addField(QStringLiteral("NAZWAJst"), FieldType::Text, 200),
             QStringLiteral("Nazwa jednostki"), 100);

    // Plan positions keyed by classification alone; PRZEPLYW is carried but is not part of the
    // index.
    kbmPlanPoz.addField(QStringLiteral("DZIAL"), FieldType::Text, 3);
    kbmPlanPoz.addField(QStringLiteral("ROZDZIAL"), FieldType::Text, 5);
    kbmPlanPoz.addField(QStringLiteral("PAR"), FieldType::Text, 3);
    kbmPlanPoz.addField(QStringLiteral("PAR4"), FieldType::Text, 1);
    kbmPlanPoz.addField(QStringLiteral("PRZEPLYW"), FieldType::Text, 1);
    kbmPlanPoz.addField(QStringLiteral("PLANPOZ"), FieldType::Decimal);
    kbmPlanPoz.setIndex(
        {QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"), QStringLiteral("PAR"), QStringLiteral("PAR4")});

    addComparisonFields(kbmPorownanieD, false, true);
    addComparisonFields(kbmPorownanieW, false, false);
    addComparisonFields(kbmPorownanieD_JB, true, true);
    addComparisonFields(kbmPorownanieW_JB, true, false);

    // Pairs a plan-side unit (the Plan columns) with a reporting-side unit (the Jst columns),
    // flagged for choice and mapping, and indexed by the plan unit id.
    kbmMapowanieJB.addField(QStringLiteral("WybraneJB"), FieldType::Boolean).label = QStringLiteral(" ");
    kbmMapowanieJB.addField(QStringLiteral("ID_JBPlan"), FieldType::Integer);
    kbmMapowanieJB.addField(QStringLiteral("KOD_JBPlan"), FieldType::Text, 6);
    kbmMapowanieJB.addField(QStringLiteral("TYP_JBPlan"), FieldType::Text, 2);
    labelled(kbmMapowanieJB.addField(QStringLiteral("NAZWAPlan"), FieldType::Text, 200),
             QStringLiteral("Nazwa jednostki Orvel"), 47);
    kbmMapowanieJB.addField(QStringLiteral("ID_JBJst"), FieldType::Integer);
    kbmMapowanieJB.addField(QStringLiteral("TYP_JBJst"), FieldType::Text, 1);
    labelled(kbmMapowanieJB.addField(QStringLiteral("NAZWAJst"), FieldType::Text, 200),
             QStringLiteral("Nazwa Jednostki Olmara"), 47);
    kbmMapowanieJB.addField(QStringLiteral("Mapowanie"), FieldType::Boolean);
    kbmMapowanieJB.addField(QStringLiteral("REGON"), FieldType::Text, 20);
    kbmMapowanieJB.setIndex({QStringLiteral("ID_JBPlan")});

    kbmJbobs.addField(QStringLiteral("ID_JB"), FieldType::Integer);
    kbmJbobs.addField(QStringLiteral("REGON"), FieldType::Text, 9);
    kbmJbobs.addField(QStringLiteral("NAZWA"), FieldType::Text, 252);
    kbmJbobs.addField(QStringLiteral("TYP_JB"), FieldType::Text, 1);

    kbmLookup.addField(QStringLiteral("ID_JBPJst"), FieldType::Integer);

    // All four comparison tables share one calculation handler and one filter handler, and each
    // handler works on the dataset it is given.
    for (data::MemTable* t : {&kbmPorownanieD, &kbmPorownanieW, &kbmPorownanieD_JB, &kbmPorownanieW_JB}) {
        t->onCalcFields = [this](Dataset& d) { kbmPorownanieCalcFields(d); };
        t->onFilterRecord = [this](Dataset& d) { return kbmPorownanieW_JBFilterRecord(d); };
    }
    kbmMapowanieJB.onFilterRecord = [this](Dataset& d) { return kbmMapowanieJBFilterRecord(d); };

    // The four comparison tables are open from the start.
    kbmPorownanieD.open();
    kbmPorownanieW.open();
    kbmPorownanieD_JB.open();
    kbmPorownanieW_JB.open();
}

// ---- Calculated fields and filters ----

void TdtmWertalMain::qrRokCalcFields(Dataset& d) {
    // Derives RokFull from the two-character ROK of the current row through RokFull().
    d.setValue(QStringLiteral("RokFull"), RokFull(d.text(QStringLiteral("ROK"))));
}

// Builds the period caption from the code and its second part.
void TdtmWertalMain::qrOkresDCalcFields(Dataset& d) {
    d.setValue(QStringLiteral("OkresTekst"),
               OkresTekst(d.text(QStringLiteral("Okres")), d.value(QStringLiteral("Okres2"))));
}

void TdtmWertalMain::memMainCalcFields(Dataset& d) {
    // Year "21" gives "2021". The same value becomes the ROKB parameter on every calculation, so
    // the last calculated context row decides the year of the next resolution query.
    const QString full = QStringLiteral("20") + d.text(QStringLiteral("ROK"));
    d.setValue(QStringLiteral("RokFull"), full);
    // The query is not re-run here; its next open uses the year of the context.
    qryPB_UCHWALY.setParam(QStringLiteral("ROKB"), full);
}

// Version and status texts of a report row, read from its header as stored. The headers are
// read again whenever the report list was opened anew or anything was written to the
// reporting database since the last read, so no write of this program is ever missed; between
// those, one read serves every row instead of one per row.
ReportHeaderTexts TdtmWertalMain::headerTexts(HeaderCache& cache, data::Query& headers, Dataset& report,
                                              const QString& rok, QString* uwagi) {
    // Before any reporting connection exists the write count is taken as 0.
    const quint64 writes = DB ? DB->writeGeneration() : 0;
    // The cache is rebuilt when it was filled for a different report dataset, when the report was
    // reopened, when anything was written, or when the header query is closed. Each report list
    // passes its own cache, so working with one list does not invalidate the other's cache.
    if (cache.report != &report || cache.reportOpen != report.openGeneration() || cache.writes != writes ||
        !headers.active()) {
        headers.close();
        headers.open();
        cache.report = &report;
        cache.reportOpen = report.openGeneration();
        cache.writes = writes;
        cache.rows.clear();
        // Keys join report id and year with '|': report 17 in year "21" gives "17|21".
        const int id = headers.fieldIndex(QStringLiteral("IDSPRAW")), year = headers.fieldIndex(QStringLiteral("ROK"));
        // The first row of a key wins, as a locate from the top would find it.
        for (int r = headers.visibleCount() - 1; r >= 0; --r)
            cache.rows.insert(
                headers.valueAt(r, id).toString() + QLatin1Char('|') + headers.valueAt(r, year).toString(), r);
    }
    // The key uses the report's IDSPRAW with the context year passed in; a missing key gives -1.
    const int row = cache.rows.value(report.value(QStringLiteral("IDSPRAW")).toString() + QLatin1Char('|') + rok, -1);
    const bool found = row >= 0;
    // Yields a null value when the report was not found or the header table lacks the field, so
    // ReportTexts receives found=false and null values.
    const auto field = [&](const char* name) {
        const int i = headers.fieldIndex(QString::fromLatin1(name));
        return found && i >= 0 ? headers.valueAt(row, i) : QVariant();
    };
    // uwagi is written only for a found header; otherwise the caller's string is left as it was.
    if (found && uwagi) *uwagi = field("UWAGI").toString();
    return ReportTexts(found, field("WERSJA"), field("DATAZAK"));
}

// The JST list also takes the remarks text of the header into its Uwagi column.
void TdtmWertalMain::qrSprawAktCalcFields(Dataset& d) {
    QString uwagi;
    const ReportHeaderTexts t =
        headerTexts(m_sprawozdCache, qrSprawozd, d, memMain.text(QStringLiteral("ROK")), &uwagi);
    d.setValue(QStringLiteral("WersjaSlownie"), t.wersjaSlownie);
    d.setValue(QStringLiteral("StatusSpraw"), t.statusSpraw);
    d.setValue(QStringLiteral("Uwagi"), uwagi);
}

// Unit reports get version and status only; no remarks are passed.
void TdtmWertalMain::qrJBSprawAktCalcFields(Dataset& d) {
    const ReportHeaderTexts t =
        headerTexts(m_jbSprawozdCache, qrJBSprawozd, d, memMain.text(QStringLiteral("ROK")), nullptr);
    d.setValue(QStringLiteral("WersjaSlownie"), t.wersjaSlownie);
    d.setValue(QStringLiteral("StatusSpraw"), t.statusSpraw);
}

// Shared by qryPB_UCHWALY and qryUCHWALY_akt, whose fields for it are defined the same way.
void TdtmWertalMain::qryPB_UCHWALYCalcFields(Dataset& d) {
    d.setValue(QStringLiteral("s_STATUS"), ResolutionStatusText(d.value(QStringLiteral("STATUS"))));
    d.setValue(QStringLiteral("s_TYP"),
               ResolutionTypeText(d.text(QStringLiteral("TYPSPR")), d.integer(QStringLiteral("PODTYP"))));
}

// Only report types D and W stay visible; every other type, including an empty one, is hidden.
bool TdtmWertalMain::qrJBSprawAktFilterRecord(Dataset& d) {
    const QString t = d.text(QStringLiteral("TYPSPR"));
    return t == QLatin1String("D") || t == QLatin1String("W");
}

bool TdtmWertalMain::qryPlanPozFilterRecord(Dataset& d) {
    const QString t = d.text(QStringLiteral("PRZEPLYW"));
    return t == QLatin1String("D") || t == QLatin1String("W");
}

// ---- Installation discovery and connections ----

bool TdtmWertalMain::ReadReportingInstallation() {
    // A unit-level installation fixes the method on units and turns JST comparison off before ok
    // is checked, so this holds even when the installation is then rejected.
    const ReportingInstallation inst = discoverReportingInstallation(Ini, platform::adapterAddress());
    if (inst.unitLevel) {
        MethodFixedOnUnits = true;
        CompareByJst = false;
    }
    // Warnings are shown before the ok test, so they appear on failure too; ReadPlanInstallation
    // shows its warnings only on success.
    for (const QString& w : inst.warnings) m_ui.showMessage(w);
    if (!inst.ok) {
        m_ui.showMessage(inst.message);
        return false;
    }
    // May throw DatabaseError or a connection error; DataModuleCreate catches both.
    connectReportingDatabase(inst.dataPath, inst.gdbPath);
    return true;
}

void TdtmWertalMain::connectReportingDatabase(const QString& dataPath, const QString& gdbPath) {
    // An empty path or anything that is not a directory stops the connection before any state is
    // changed.
    if (dataPath.isEmpty() || !QFileInfo(dataPath).isDir())
        throw DatabaseError(
            QStringLiteral("Katalog danych programu sprawozdawczego \"%1\" nie istnieje").arg(dataPath));
    ReportingDataDir = dataPath;

    // An empty gdbPath selects the Paradox tables in dataPath; any other value selects Firebird.
    if (gdbPath.isEmpty()) {
        // The session password opens password-protected tables.
        paradox::OpenOptions session;
        session.password = m_settings.sessionPassword();
        session.codePageOverride = m_settings.paradoxCodePage();
        m_reporting = std::make_unique<data::ParadoxConnection>(dataPath, session);
        DB = m_reporting.get();
        // The table is addressed by the name the connection gives for Params.DB, not by the
        // literal set in the constructor.
        tblParams.setTableName(DB->tableName(QStringLiteral("Params.DB")));
        return;
    }
    data::FirebirdSettings s;
    // "host:path" goes to the client as it is; a local Windows path is found through Wine.
    s.database = isWindowsPath(gdbPath) && gdbPath.size() > 1 && gdbPath[1] == QLatin1Char(':')
                     ? resolveWindowsPath(gdbPath, Ini.windowsDir().isEmpty() ? WindowsDirectory() : Ini.windowsDir())
                     : gdbPath;
    s.user = m_settings.adminUser();
    s.password = m_settings.adminPassword();
    s.charset = m_settings.firebirdCharset();
    // connect() runs before ownership is taken, so a failing connect throws and leaves m_reporting
    // and DB as they were.
    auto fb = std::make_unique<data::FirebirdConnection>(s);
    fb->connect();
    m_reporting = std::move(fb);
    DB = m_reporting.get();
    tblParams.setTableName(DB->tableName(QStringLiteral("Params.DB")));
}

// A failed discovery shows only its message and no warnings, and no connection is created.
bool TdtmWertalMain::ReadPlanInstallation() {
    const PlanInstallation p = discoverPlanInstallation(Ini);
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
    // The plan connection is opened read-only.
    s.readOnly = true;  // the plan is only read
    DB_Firb = std::make_unique<data::FirebirdConnection>(s);
    DB_Firb->disconnect();
    // The new connection is disconnected first and then connected.
    DB_Firb->connect();
    return true;
}

// ---- Context ----

void TdtmWertalMain::editContext() {
    // Puts memMain into editing its first row and opens memMain when needed; callers then set
    // fields and post.
    if (!memMain.active()) memMain.open();
    memMain.first();
    memMain.edit();  // an empty table starts its one row
}

// Period code of the row qrOkresD stands on, combined from Okres and Okres2 by PeriodLetter.
QString TdtmWertalMain::chosenPeriodCode() const {
    return PeriodLetter(qrOkresD.text(QStringLiteral("Okres")), qrOkresD.integer(QStringLiteral("Okres2")));
}

// Copies the identity of the current qrJSTWyk unit into the context. TYPJST goes into TYP, and the
// row is posted and made current again.
void TdtmWertalMain::srcQrJstWykDataChange() {
    editContext();
    memMain.setValue(QStringLiteral("ID_JST"), qrJSTWyk.integer(QStringLiteral("ID_JST")));
    for (const char* f : {"WK", "PK", "GK", "PT", "GT", "REGON", "NAZWA"})
        memMain.setValue(QString::fromLatin1(f), qrJSTWyk.text(QString::fromLatin1(f)));
    memMain.setValue(QStringLiteral("TYP"), qrJSTWyk.text(QStringLiteral("TYPJST")));
    memMain.post();
    memMain.first();
}

void TdtmWertalMain::srcQrOkresDataChange() {
    // qrOkresD is reopened on every change so that it follows the year qrRok stands on.
    qrOkresD.close();
    qrOkresD.open();
    // When the context already holds this year, the chosen period is kept. Only a change of year
    // resets OKRES, OKRES2 and OkresOkres2 from the row qrOkresD stands on.
    if (memMain.active() && memMain.recordCount() > 0 &&
        memMain.text(QStringLiteral("ROK")) == qrOkres.text(QStringLiteral("ROK")))
        return;
    editContext();
    memMain.setValue(QStringLiteral("ROK"), qrOkres.text(QStringLiteral("ROK")));
    const QString okres = qrOkresD.text(QStringLiteral("Okres"));
    const int okres2 = qrOkresD.integer(QStringLiteral("Okres2"));
    memMain.setValue(QStringLiteral("OKRES"), PeriodLetter(okres, okres2));
    memMain.setValue(QStringLiteral("OKRES2"), PeriodOkres2(okres, okres2));
    memMain.setValue(QStringLiteral("OkresOkres2"), qrOkresD.text(QStringLiteral("OpZam")));
    memMain.first();  // moving to the row posts it
}

// Resets the period to the first one of the year. A pending edit is first posted with the code of
// qrOkresD's current row; then qrOkresD moves to its first row, and the context takes that row's
// code and OpZam. OKRES2 is written as 0 in both posts, whereas start-up and srcQrOkresDataChange
// derive it with PeriodOkres2.
void TdtmWertalMain::lcRokClick() {
    const auto state = memMain.state();
    if (state == Dataset::State::Edit || state == Dataset::State::Insert) {
        memMain.setValue(QStringLiteral("OKRES"), chosenPeriodCode());
        memMain.setValue(QStringLiteral("OKRES2"), 0);
        memMain.post();
    }
    memMain.edit();
    qrOkresD.first();
    memMain.setValue(QStringLiteral("OKRES"), chosenPeriodCode());
    memMain.setValue(QStringLiteral("OKRES2"), 0);
    memMain.setValue(QStringLiteral("OkresOkres2"), qrOkresD.text(QStringLiteral("OpZam")));
    memMain.post();
}

// Acts only while the context row is being edited or inserted; otherwise the click changes
// nothing.
void TdtmWertalMain::lcOkresClick() {
    const auto state = memMain.state();
    if (state != Dataset::State::Edit && state != Dataset::State::Insert) return;
    memMain.setValue(QStringLiteral("OKRES"), chosenPeriodCode());
    memMain.setValue(QStringLiteral("OKRES2"), 0);
    memMain.post();
}

// Sets the year in the context and moves qrRok, the master of qrOkres and qrOkresD, to it. Then it
// runs the year-click logic, which posts the first period of that year.
void TdtmWertalMain::ChooseYear(const QString& rok) {
    memMain.edit();
    memMain.setValue(QStringLiteral("ROK"), rok);
    qrRok.locate(QStringLiteral("ROK"), {rok});
    lcRokClick();
}

// memMain is put into editing first, because lcOkresClick does nothing outside editing.
void TdtmWertalMain::ChoosePeriod(const QString& opZam) {
    memMain.edit();
    memMain.setValue(QStringLiteral("OkresOkres2"), opZam);
    qrOkresD.locate(QStringLiteral("OpZam"), {opZam});
    lcOkresClick();
}

// ---- Start-up ----

TdtmWertalMain::Startup TdtmWertalMain::DataModuleCreate() {
    // Settings that could not be used are told once, with what was used instead.
    for (const QString& p : m_settings.problems()) m_ui.showMessage(p);
    // Exceptions from any step, such as a missing data directory or a failed connection, give
    // Startup::Failed. A false from either installation step gives Closing with its message
    // already shown, and the plan installation is read only after the reporting one succeeded.
    try {
        if (!ReadReportingInstallation()) return Startup::Closing;
        if (!ReadPlanInstallation()) return Startup::Closing;

        // Reporting-side datasets use DB, plan-side ones DB_Firb. A new query must be added to the
        // right list before anything opens it.
        for (data::Dataset* q : std::initializer_list<data::Dataset*>{
                 &qrRok, &qrOkres, &qrOkresD, &qrJSTWyk, &qrSprawAkt, &qrSprawozd, &qrS_TypSpr, &qryD2, &qryW2,
                 &qrJBobs, &qrJBSprawAkt, &qrJBSprawozd, &qryWertalMapJB, &qrRoboczy})
            static_cast<data::Query*>(q)->setConnection(DB);
        tblParams.setConnection(DB);
        for (data::Query* q :
             {&qryS_JSTWYK, &qryPB_UCHWALY, &qryPlanPoz, &qryUCHWALY_akt, &qryS_JB, &qryS_JB_TYPY, &qryPlanJBPoz})
            q->setConnection(DB_Firb.get());
        tblParamsFirb.setConnection(DB_Firb.get());

        qrRok.open();      // 3
        memMain.open();    // 4
        // qrRok is ordered by year, so its last row is the latest year.
        qrRok.last();      // 5
        tblParams.open();  // 6
        qrOkres.open();    // 7: its data-change handler starts the context row
        qrOkresD.open();   // 8
        // qrJSTWyk is bound by hand: the JST id from the parameter table, and DPOCZ and DKON from
        // the current qrOkres row. Opening it fires srcQrJstWykDataChange.
        qrJSTWyk.setParam(QStringLiteral("IDJST"), tblParams.integer(QStringLiteral("IdJST")));  // 9
        qrJSTWyk.setParam(QStringLiteral("DPOCZ"), qrOkres.date(QStringLiteral("DPOCZ")));
        qrJSTWyk.setParam(QStringLiteral("DKON"), qrOkres.date(QStringLiteral("DKON")));
        qrJSTWyk.open();
        // The plan side takes its JST id from its own parameter table, not from tblParams.
        tblParamsFirb.open();  // 10
        qryS_JSTWYK.setParam(QStringLiteral("IDJST"), tblParamsFirb.integer(QStringLiteral("IDJST")));
        qryS_JSTWYK.open();

        // Fills every context field explicitly, whatever the handlers fired by the opens above had
        // written, then posts and returns to the row.
        editContext();  // 11
        memMain.setValue(QStringLiteral("ID_JST"), qrJSTWyk.integer(QStringLiteral("ID_JST")));
        for (const char* f : {"WK", "PK", "GK", "GT", "PT", "REGON", "NAZWA"})
            memMain.setValue(QString::fromLatin1(f), qrJSTWyk.text(QString::fromLatin1(f)));
        memMain.setValue(QStringLiteral("TYP"), qrJSTWyk.text(QStringLiteral("TYPJST")));
        memMain.setValue(QStringLiteral("ROK"), qrOkres.text(QStringLiteral("ROK")));
        const QString okres = qrOkresD.text(QStringLiteral("Okres"));
        const int okres2 = qrOkresD.integer(QStringLiteral("Okres2"));
        memMain.setValue(QStringLiteral("OKRES"), PeriodLetter(okres, okres2));
        memMain.setValue(QStringLiteral("OKRES2"), PeriodOkres2(okres, okres2));
        memMain.setValue(QStringLiteral("OkresOkres2"), qrOkresD.text(QStringLiteral("OpZam")));
        memMain.post();
        memMain.first();

        // Binds the four-digit year, "21" giving "2021", the same value memMainCalcFields sets.
        qryPB_UCHWALY.setParam(QStringLiteral("ROKB"),
                               QStringLiteral("20") + memMain.text(QStringLiteral("ROK")));  // 12
        qryPB_UCHWALY.open();
        qryS_JB_TYPY.open();          // 13
        qryWertalMapJB.open();        // 14
        ComparedReportLines.clear();  // 15
        // Marks the compared-lines list as prepared after emptying it.
        ComparedReportLinesCreated = true;
    } catch (const std::exception& e) {
        // The message is kept for later callers and is read from what() as UTF-8.
        m_startupError = QString::fromUtf8(e.what());
        m_ui.showError(m_startupError);
        return Startup::Failed;
    }
    return Startup::Ready;
}

// Without a progress sink every progress call is a no-op, the cancel check included. With one, a
// pending cancel throws OperationCancelled before the label changes.
void TdtmWertalMain::progressBegin(const QString& label, int maximum) {
    if (!m_progress) return;
    checkCancelled();
    m_progress->setLabel(label);
    m_progress->setRange(maximum);
    m_progress->setValue(0);
}

// Each step reported here is also a point where cancellation can end the operation.
void TdtmWertalMain::progressAt(int value) {
    if (!m_progress) return;
    checkCancelled();
    m_progress->setValue(value);
}

// Cancellation is noticed only at these progress calls, so work between two calls runs to its end.
void TdtmWertalMain::checkCancelled() {
    if (m_progress && m_progress->cancelRequested()) throw OperationCancelled();
}

}  // namespace wertal
