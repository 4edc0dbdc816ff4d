// The plan of the JST and of its units in force at the end of the period: the base resolution
// plus the corrections adopted by then.
#include "compare/PlanSide.h"
#include "data/TableNames.h"

#include <QSet>
#include <algorithm>
#include <utility>

#include "data/FieldNames.h"
#include "domain/BudgetTerms.h"

namespace wertal {

using data::FieldDef;
using data::FieldType;

PlanSide::PlanSide(CheckContext& context, ProgressTracker& progress)
    : m_context(context),
      m_progress(progress),
      m_planJst(QStringLiteral("planJst")),
      m_planParams(QStringLiteral("planParams"), nullptr, table::PARAMS),
      m_resolutionsOfYear(QStringLiteral("resolutions")),
      m_resolutionsInForceQuery(QStringLiteral("resolutionInForce")),
      m_planUnits(QStringLiteral("planUnits")),
      m_unitTypes(QStringLiteral("unitTypes")) {
    definePlanCatalogue();
}

void PlanSide::setConnection(data::Connection* db) {
    for (data::Query* q : {&m_planJst, &m_resolutionsOfYear, &m_resolutionsInForceQuery, &m_planUnits, &m_unitTypes})
        q->setConnection(db);
    m_planParams.setConnection(db);
    m_db = db;
}

void PlanSide::openJst() {
    m_planParams.open();
    m_planJst.setParam(field::IDJST, m_planParams.integer(field::IDJST));
    m_planJst.open();
}

void PlanSide::fitUnitTypeMarks(int count) {
    while (m_unitTypeMarks.size() < count) m_unitTypeMarks << QString();
    while (m_unitTypeMarks.size() > count) m_unitTypeMarks.removeLast();
}

void PlanSide::clearUnitTypeMarks() {
    m_unitTypeMarks.clear();
    m_context.setMarkedUnitTypes({});
}

void PlanSide::definePlanCatalogue() {
    m_planJst.setSql({QStringLiteral("select *from S_JSTWYK"), QStringLiteral("where ID_JST= :IDJST"),
                      QStringLiteral("order by WK,PK,GK,GT")});
    m_planParams.addField(field::IDJST, FieldType::Integer).required = true;

    m_resolutionsOfYear.setSql({QStringLiteral("select * from PB_UCHWALY "),
                                QStringLiteral("where ROKB=:ROKB and TYPSPR='PB' and PODTYP=8"),
                                QStringLiteral("order by DATA_U")});
    m_resolutionsInForceQuery.setSql({QStringLiteral("select *"), QStringLiteral("from PB_UCHWALY"),
                                      QStringLiteral("where ROKB=:ROK and (DATA_U <=:DATA_U)"),
                                      QStringLiteral("and STATUS=9"), QStringLiteral("order by DATA_U")});
    for (data::Query* q : {&m_resolutionsOfYear, &m_resolutionsInForceQuery}) {
        q->addField(field::ID_UCHWALY, FieldType::Integer).required = true;
        q->addField(field::ROKB, FieldType::Text, 4);
        q->addField(field::STATUS, FieldType::Integer);
        q->addField(field::TYPSPR, FieldType::Text, 4);
        q->addField(field::PODTYP, FieldType::Integer);
        q->addField(field::DATA_U, FieldType::Date);
    }

    m_planUnits.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,NAZWA,REGON,WK,PK,GK,GT"),
                        QStringLiteral(" from PB_S_JB where TYP_JB in ('U')"),
                        QStringLiteral("order by WK,PK,GK,GT,ID_JB,REGON")});
    m_planUnits.addField(field::ID_JB, FieldType::Integer).required = true;
    for (const auto& [n, s] : std::initializer_list<std::pair<const char*, int>>{{"KOD_JB", 6},
                                                                                 {"TYP_JB", 2},
                                                                                 {"SKROT", 25},
                                                                                 {"NAZWA", 200},
                                                                                 {"REGON", 9},
                                                                                 {"WK", 2},
                                                                                 {"PK", 2},
                                                                                 {"GK", 2},
                                                                                 {"GT", 1}})
        m_planUnits.addField(QString::fromLatin1(n), FieldType::Text, s);

    m_unitTypes.setSql({QStringLiteral("select * from PB_S_JB_TYPY")});
    m_unitTypes.addField(field::TYP_JB, FieldType::Text, 2).required = true;
    m_unitTypes.addField(field::NAZWA, FieldType::Text, 40);
}

void PlanSide::readResolutions() {
    m_resolutionsOfYear.close();
    m_resolutionsOfYear.setParam(field::ROKB, m_context.year().full());
    m_resolutions = budgetResolutionsOf(m_resolutionsOfYear);
    m_resolutionsOfYear.close();
}

void PlanSide::loadPlanPositions(bool byJst) {
    m_progress.begin(QStringLiteral("Wczytywanie planu..."), 0);
    readResolutions();
    const int baseResolution = m_resolutions.isEmpty() ? 0 : m_resolutions.first().id;
    const QString rok = m_context.year().full();
    const QDate periodEnd = m_context.period().endDate(m_context.year());

    if (byJst) {
        // The type codes reach the statement as bound parameters, and only codes the plan
        // database itself lists: a code with a quote can neither break nor change the query.
        QSet<QString> known;
        if (!m_unitTypes.active()) m_unitTypes.open();
        for (int i = 0; i < m_unitTypes.rowCount(); ++i)
            known.insert(m_unitTypes.valueAt(i, m_unitTypes.fieldIndex(field::TYP_JB)).toString());
        QVariantList codes;
        for (const QString& code : m_context.markedUnitTypes())
            if (known.contains(code)) codes << code;
        QVector<QVariant> params;
        const QString marks = data::bindList(params, codes, QStringLiteral("'-1'"));
        params << baseResolution << rok << baseResolution << periodEnd;
        // The units of the marked types are chosen inside the statement: a list of every unit's
        // id makes the server test each plan row against the whole list, which at a capital's
        // size costs most of the check. The "+0" keeps the server from reading the positions
        // through their document's key: with index statistics as old as the tables it read every
        // position of the database that way, which cost more than the rest of the statement;
        // from the year's documents to their positions it reads only those.
        m_jstPlanStatement =
            QStringList{QStringLiteral("SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
                        QStringLiteral("poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ"),
                        QStringLiteral("FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj"),
                        QStringLiteral("JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY"),
                        QStringLiteral("WHERE ((poz.IDSPRAW = bj.IDSPRAW+0)and (bj.ID_JB in(select jb.ID_JB from "
                                       "PB_S_JB jb where jb.TYP_JB in (") +
                            marks + QStringLiteral("))))"),
                        QStringLiteral("AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=? AND bj.STATUS=9)"),
                        QStringLiteral("OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=?) AND "
                                       "(bj.ID_UCHWALY<>?)AND (u.DATA_U <=?)))"),
                        QStringLiteral("GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW"),
                        QStringLiteral("ORDER BY poz.PRZEPLYW, poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4")}
                .join(QLatin1Char('\n'));
        // The longest single statement of a check: it may run on a thread of its own while the
        // window stays live, so it fills a list of its own, and "Anuluj" stops it on the server.
        QVector<PlanPosition> plan;
        data::Connection* db = m_db;
        m_progress.runBlocking(
            [&plan, db, &params, this] {
                db->forEachRow(m_jstPlanStatement, params,
                               [&plan](const QVector<data::ColumnInfo>&, QVector<QVariant>& r) {
                                   if (const auto p = planPositionOf(r, false)) plan << *p;
                               });
            },
            [db] { db->cancelRunning(); });
        m_jstPlan = std::move(plan);
    }

    m_resolutionsInForceQuery.close();
    m_resolutionsInForceQuery.setParam(field::ROK, rok);
    m_resolutionsInForceQuery.setParam(field::DATA_U, periodEnd);
    m_resolutionsInForce = budgetResolutionsOf(m_resolutionsInForceQuery);
    m_resolutionsInForceQuery.close();
}

void PlanSide::toggleUnitType(int row) {
    const int n = m_unitTypes.active() ? m_unitTypes.rowCount() : 0;
    while (m_unitTypeMarks.size() < n) m_unitTypeMarks << QString();
    if (row < 0 || row >= n) return;
    if (!m_unitTypeMarks[row].isEmpty())
        m_unitTypeMarks[row].clear();
    else
        m_unitTypeMarks[row] = m_unitTypes.valueAt(row, m_unitTypes.fieldIndex(field::TYP_JB)).toString();
    m_context.setMarkedUnitTypes(m_unitTypeMarks);
}

QHash<int, PlanSide::UnitPlan> PlanSide::loadUnitPlans(const QSet<int>& planUnitIds) {
    return startUnitPlans(planUnitIds)->take();
}

std::unique_ptr<PlanSide::PendingUnitPlans> PlanSide::startUnitPlans(const QSet<int>& planUnitIds) {
    return std::unique_ptr<PendingUnitPlans>(new PendingUnitPlans(*this, planUnitIds));
}

namespace {
// Below this many units to a range a connection more costs about what it spares.
constexpr int kUnitsPerRange = 200;
}  // namespace

PlanSide::PendingUnitPlans::PendingUnitPlans(PlanSide& side, QSet<int> planUnitIds)
    : m_side(side), m_planUnitIds(std::move(planUnitIds)) {
    if (!m_side.m_db) throw data::DatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
    if (m_planUnitIds.isEmpty()) return;
    std::vector<int> ids(m_planUnitIds.cbegin(), m_planUnitIds.cend());
    std::sort(ids.begin(), ids.end());
    int wanted = m_side.m_unitPlanReaders;
    if (wanted <= 0) {
        const int processors = int(std::thread::hardware_concurrency());
        wanted = std::clamp(processors, 1, 4);
        wanted = std::min(wanted, std::max(1, int(ids.size()) / kUnitsPerRange));
    }
    wanted = std::clamp(wanted, 1, int(ids.size()));
    m_ranges.resize(std::size_t(wanted));
    m_ranges[0].db = m_side.m_db;
    std::size_t count = 1;
    for (; count < m_ranges.size(); ++count) {
        m_ranges[count].own = m_side.m_db->openAlongside();
        if (!m_ranges[count].own) break;
        m_ranges[count].db = m_ranges[count].own.get();
    }
    m_ranges.resize(count);
    // Ranges of about as many units each, by their ids.
    for (std::size_t i = 0; i < count; ++i) {
        m_ranges[i].lowest = ids[i * ids.size() / count];
        m_ranges[i].highest = ids[(i + 1) * ids.size() / count - 1];
    }
    try {
        for (Range& range : m_ranges)
            range.reader = std::thread([this, &range] {
                try {
                    read(range);
                } catch (...) {
                    range.failure = std::current_exception();
                }
            });
    } catch (...) {
        // No thread to be had: those started are stopped before the ranges go.
        stopAll();
        joinAll();
        throw;
    }
}

PlanSide::PendingUnitPlans::~PendingUnitPlans() {
    bool running = false;
    for (const Range& range : m_ranges) running = running || range.reader.joinable();
    if (!running) return;
    stopAll();
    joinAll();
}

void PlanSide::PendingUnitPlans::stopAll() {
    // The flag ends a read whose statement had not yet begun when the server was told to stop.
    m_stop.store(true);
    for (Range& range : m_ranges) range.db->cancelRunning();
}

void PlanSide::PendingUnitPlans::joinAll() {
    for (Range& range : m_ranges)
        if (range.reader.joinable()) range.reader.join();
}

void PlanSide::PendingUnitPlans::read(Range& range) {
    // Every unit's plan in force of one range of units in one statement, grouped by unit as
    // the per-unit statement groups one unit's, and the chosen units picked here: a list of
    // their ids would make the server test each plan row against it. The "+0" as in the JST's
    // statement (loadPlanPositions).
    static const QString sql = QStringLiteral(
        "SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB,poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ "
        "FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY "
        "WHERE (poz.IDSPRAW = bj.IDSPRAW+0) AND (bj.ID_JB BETWEEN ? AND ?) "
        "AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=? AND bj.STATUS=9) "
        "OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=?) AND (bj.ID_UCHWALY<>?)AND (u.DATA_U <=?))) "
        "GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB, poz.PRZEPLYW");
    const QVariant base = m_side.m_resolutions.isEmpty() ? 0 : m_side.m_resolutions.first().id;
    const QString rok = m_side.m_context.year().full();
    const QDate periodEnd = m_side.m_context.period().endDate(m_side.m_context.year());
    range.db->forEachRow(sql, {range.lowest, range.highest, base, rok, base, periodEnd},
                         [this, &range](const QVector<data::ColumnInfo>&, QVector<QVariant>& r) {
                             if (m_stop.load(std::memory_order_relaxed)) throw OperationCancelled();
                             std::optional<PlanPosition> p = planPositionOf(r, true);
                             // Moved, not copied: half a million positions at capital size.
                             if (p && m_planUnitIds.contains(*p->unit)) range.plans[*p->unit] << std::move(*p);
                         });
}

QHash<int, PlanSide::UnitPlan> PlanSide::PendingUnitPlans::take() {
    m_side.m_progress.runBlocking([this] { joinAll(); }, [this] { stopAll(); });
    QHash<int, UnitPlan> plans;
    for (Range& range : m_ranges) {
        if (range.failure) std::rethrow_exception(range.failure);
        // The ranges hold different units.
        if (plans.isEmpty())
            plans = std::move(range.plans);
        else
            for (auto it = range.plans.begin(); it != range.plans.end(); ++it) plans.insert(it.key(), std::move(*it));
    }
    return plans;
}

}  // namespace wertal
