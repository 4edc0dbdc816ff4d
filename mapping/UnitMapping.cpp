// The correspondence of plan units to reporting units, stored per JST, year and period.
#include "mapping/UnitMapping.h"

#include <algorithm>

#include <QSet>

#include "compare/PlanSide.h"
#include "data/FieldNames.h"
#include "domain/BudgetTerms.h"
#include "mapping/MappingRows.h"

namespace wertal {

using data::FieldType;

// Only statements, field lists and live mode are set here; no query is opened and no parameter
// bound, which contextChanged and the load methods do later.
UnitMapping::UnitMapping(const CheckContext& context, PlanSide& plan)
    : m_context(context),
      m_plan(plan),
      m_reportingUnits(QStringLiteral("reportingUnits")),
      m_storedMapping(QStringLiteral("storedMapping")),
      m_mappedPeriods(QStringLiteral("mappedPeriods")) {
    m_reportingUnits.setSql({QStringLiteral("select *"), QStringLiteral("from JBOBS"),
                             QStringLiteral("where (ROK=:ROK) and (OKRES=:OKRES) ")});
    m_reportingUnits.setRequestLive(true);
    // Each tuple is a field name, its type and its size; the integer fields take size 0.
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
        m_reportingUnits.addField(QString::fromLatin1(n), t, s);

    m_storedMapping.setSql({QStringLiteral("select * from WERTALMAP"), QStringLiteral("where (ID_JST=:ID_JST) and"),
                            QStringLiteral("         (ROK=:ROK) and"), QStringLiteral("         (OKRES=:OKRES) and"),
                            QStringLiteral("         (OKRES2=:OKRES2)")});
    m_storedMapping.setRequestLive(true);

    // Sixteen branches, one per period in calendar order; the three parameters bind once each.
    QStringList roboczy;
    const QString order = QString(PeriodOrder);
    for (int k = 1; k <= 16; ++k) {
        if (k > 1) roboczy << QStringLiteral("union");
        // Branch k returns the constant k as ID_OKRES for each stored row of the period
        // order[k-1], so order must hold at least sixteen characters; copyPreviousMappingFromStore
        // subtracts one from these values to find the period's place in order.
        roboczy << QStringLiteral("select %1 as ID_OKRES, okres  from WertalMap").arg(k)
                << QStringLiteral("where (ID_JST=:ID_JST) and(ROK=:ROK) ")
                << QStringLiteral(" and (OKRES2=:OKRES2) and(OKRES='%1')").arg(order[k - 1]);
    }
    roboczy << QString() << QString();
    m_mappedPeriods.setSql(roboczy);
}

UnitMapping::~UnitMapping() = default;

// Rebinds the parameters from the context and reopens only queries already open; closed ones stay
// closed until a load opens them.
void UnitMapping::contextChanged() {
    m_reportingUnits.setParam(field::ROK, m_context.year().code());
    m_reportingUnits.setParam(field::OKRES, m_context.period().code);
    m_storedMapping.setParam(field::ID_JST, m_context.jst().id);
    // Once loadUnitMapping has bound the stored mapping's year and period, only the JST follows
    // the context; m_periodBound is never reset.
    if (!m_periodBound) {
        m_storedMapping.setParam(field::ROK, m_context.year().code());
        m_storedMapping.setParam(field::OKRES, m_context.period().code);
        m_storedMapping.setParam(field::OKRES2, m_context.period().subNumber);
    }
    for (data::Query* q : {&m_reportingUnits, &m_storedMapping})
        if (q->active()) {
            q->close();
            q->open();
        }
}

void UnitMapping::openWatched(data::Query& q) {
    // The step touches only this query and its connection; the cancel is never asked for, as the
    // sink offers none (the opening changes the working rows as it goes).
    data::Connection* db = m_db;
    // The first function opens the query as the blocking step; the second, called for cancelling,
    // asks the connection captured when the step began to stop its running statement.
    m_progress.runBlocking([&q] { q.open(); },
                           [db] {
                               if (db) db->cancelRunning();
                           });
}

void UnitMapping::setConnection(data::Connection* db) {
    // saveUnitMapping uses this same pointer for its transaction, so a non-null connection must be
    // set before saving.
    m_db = db;
    for (data::Query* q : {&m_reportingUnits, &m_storedMapping, &m_mappedPeriods}) q->setConnection(db);
}

ShownMappingRows UnitMapping::shown() const {
    ShownMappingRows v;
    v.m_rows = &m_rows;
    v.m_all = !m_mappedOnly;
    // Example: with mappedOnly on and rows 0 and 3 mapped, the index is [0, 3], size() is 2 and
    // rowIndex(1) is 3.
    if (m_mappedOnly)
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows[r].mapped) v.m_index << r;
    return v;
}

void UnitMapping::setMappedOnly(bool on) {
    // Setting the same value tells no listener.
    if (on == m_mappedOnly) return;
    m_mappedOnly = on;
    changed();
}

void UnitMapping::pickUnit(std::optional<int> reportingUnitId) {
    // Listeners are told even when the same unit is picked again; rowsVersion does not move.
    m_picked = reportingUnitId;
    changed();
}

int UnitMapping::addChangeListener(std::function<void()> listener) {
    // Ids start at 1 and only grow, so 0 never names a listener.
    const int id = m_nextListener++;
    m_listeners.insert(id, std::move(listener));
    return id;
}

void UnitMapping::removeChangeListener(int id) { m_listeners.remove(id); }

UnitMapping::Batch::~Batch() {
    // Nested batches count up; only the end of the outermost tells the listeners, and only if a
    // change came meanwhile.
    if (--m_m.m_batching == 0 && m_m.m_changedInBatch) m_m.changed();
}

void UnitMapping::rowsChanged() {
    // Bumped before the listeners run, even inside a batch, so a caller comparing versions sees
    // every change.
    ++m_rowsVersion;
    changed();
}

void UnitMapping::changed() {
    if (m_batching > 0) {
        m_changedInBatch = true;
        return;
    }
    m_changedInBatch = false;
    // A listener may remove itself (a dialog letting go): tell a copy.
    const auto listeners = m_listeners;
    for (const auto& l : listeners) l();
}

bool UnitMapping::loadUnitMapping() {
    // The batch holds back the rowsChanged below until the stored mapping is applied, so listeners
    // are told once, with the finished rows.
    Batch batch(*this);
    data::Query& planUnits = m_plan.planUnits();
    planUnits.close();
    // The plan side's query is reused with this statement, which has no parameters.
    planUnits.clearParams();
    planUnits.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,REGON,NAZWA,WK,PK,GK,GT"),
                      QStringLiteral("from PB_S_JB "), QStringLiteral("order by WK,PK,GK,GT,ID_JB")});
    planUnits.open();
    MappingRows rows = planUnitRowsOf(planUnits);
    planUnits.close();
    // The working table has always kept its rows in ID_JBPlan order, the statement's order
    // among equal ids.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MappingRow& a, const MappingRow& b) { return a.planId < b.planId; });
    m_rows = std::move(rows);
    m_rowOfPlanUnit.clear();
    // Walking backwards lets the first row win for a repeated plan id: with id 7 at rows 2 and 5,
    // row 5 is inserted and then replaced by row 2.
    for (int r = int(m_rows.size()) - 1; r >= 0; --r) m_rowOfPlanUnit.insert(m_rows[r].planId, r);
    rowsChanged();

    m_storedMapping.close();
    // The stored mapping is read for the context's period with OKRES2 0, the same values
    // saveUnitMapping writes.
    m_storedMapping.setParam(field::OKRES, m_context.period().code);
    m_storedMapping.setParam(field::OKRES2, 0);
    m_storedMapping.setParam(field::ROK, m_context.year().code());
    // From here on contextChanged no longer rebinds the year and period.
    m_periodBound = true;
    openWatched(m_storedMapping);
    for (const StoredMapping& s : storedMappingsOf(m_storedMapping)) {
        const int r = rowOfPlanUnit(s.planId);
        // Plan units no longer listed are skipped, as is a reporting id of 0, which
        // saveUnitMapping writes for a withdrawn mapping.
        if (r < 0 || s.reportingId == 0) continue;
        setMapping(m_rows[r], s.reportingId, s.reportingType, s.reportingName);
        m_rows[r].regon = s.regon.left(MappingRow::kRegonChars);
    }
    m_storedMapping.close();
    // Every path returns true.
    return true;
}

bool UnitMapping::loadReportingUnits() {
    m_reportingUnits.close();
    openWatched(m_reportingUnits);
    m_reportingUnitList = reportingUnitsOf(m_reportingUnits);
    // Only changed(), not rowsChanged(): rowsVersion stays, so reloading the list does not make
    // the dialog dirty.
    changed();
    return true;
}

// Names are cut to the row's field widths, and a new mapping is ticked for comparison at once.
void UnitMapping::setMapping(MappingRow& row, int reportingUnitId, const QString& type, const QString& name) {
    row.reportingId = reportingUnitId;
    row.reportingType = type.left(MappingRow::kReportingTypeChars);
    row.reportingName = name.left(MappingRow::kNameChars);
    row.mapped = true;
    row.ticked = true;
}

void UnitMapping::clearMapping(MappingRow& row) {
    row.reportingId.reset();
    row.reportingType = QString();
    row.reportingName = QString();
    row.mapped = false;
    // The regon is left as it was.
    row.ticked = false;
}

void UnitMapping::assignUnit(int row, int reportingUnitId, const QString& type, const QString& name) {
    // An out-of-range row is ignored without telling anyone.
    if (row < 0 || row >= m_rows.size()) return;
    setMapping(m_rows[row], reportingUnitId, type, name);
    rowsChanged();
}

void UnitMapping::unassignUnit(int row) {
    if (row < 0 || row >= m_rows.size()) return;
    clearMapping(m_rows[row]);
    rowsChanged();
}

void UnitMapping::setTicked(int row, bool ticked) {
    // Only a mapped unit can be compared; a tick means nothing on any other.
    if (row < 0 || row >= m_rows.size() || !m_rows[row].mapped || m_rows[row].ticked == ticked) return;
    m_rows[row].ticked = ticked;
    rowsChanged();
}

void UnitMapping::saveUnitMapping() {
    // Reopened with its current parameters, which after loadUnitMapping are the context's period,
    // so the existing rows of that period are matched.
    m_storedMapping.close();
    m_storedMapping.open();
    QHash<int, int> storedRow;  // plan unit -> its first stored row
    {
        const QVector<StoredMapping> stored = storedMappingsOf(m_storedMapping);
        // Walks backwards so the first stored row of a plan unit wins.
        for (int i = int(stored.size()) - 1; i >= 0; --i) storedRow.insert(stored[i].planId, i);
    }
    // One transaction: the stored mapping changes all at once or not at all.
    m_db->startTransaction();
    try {
        for (const MappingRow& r : m_rows) {
            const QVariant id = r.reportingId ? QVariant(*r.reportingId) : QVariant();
            int at = storedRow.value(r.planId, -1);
            // A row neither mapped nor stored is not written at all; a mapped row without a stored
            // one is appended with all its fields.
            if (at < 0 && r.mapped) {
                m_storedMapping.append();
                m_storedMapping.setValue(field::ROK, m_context.year().code());
                m_storedMapping.setValue(field::OKRES, m_context.period().code);
                m_storedMapping.setValue(field::OKRES2, 0);
                m_storedMapping.setValue(field::ID_JST, m_context.jst().id);
                m_storedMapping.setValue(field::ID_JBjb, id);
                m_storedMapping.setValue(field::TYP_JBjb, r.reportingType);
                m_storedMapping.setValue(field::NAZWA_jb, r.reportingName);
                m_storedMapping.setValue(field::REGON, r.regon);
                m_storedMapping.setValue(field::ID_JBplan, r.planId);
                m_storedMapping.setValue(field::NAZWAplan, r.planName);
                m_storedMapping.setValue(field::KOD_JBPlan, r.planCode);
                m_storedMapping.setValue(field::TYP_JBPlan, r.planType);
                m_storedMapping.post();
                // The statement's rows have no order of their own: a posted row is the last.
                at = m_storedMapping.rowCount() - 1;
                storedRow.insert(r.planId, at);
            }
            // Every row that has a stored row is rewritten, a newly posted one included; an
            // unmapped row keeps its stored row, with reporting id 0 and empty type and name.
            if (at >= 0) {
                // moveTo is given a 1-based position, one above the index used here.
                m_storedMapping.moveTo(at + 1);
                m_storedMapping.edit();
                m_storedMapping.setValue(field::ID_JBjb, r.reportingId ? id : QVariant(0));
                m_storedMapping.setValue(field::TYP_JBjb, r.reportingType);
                m_storedMapping.setValue(field::NAZWA_jb, r.reportingName);
                m_storedMapping.post();
            }
        }
        m_db->commit();
    } catch (...) {
        // A failing rollback is swallowed, the query is closed, and the save's own exception is
        // rethrown.
        try {
            m_db->rollback();
        } catch (const std::exception&) {
            // The save's own error is the one the user needs to see.
        }
        m_storedMapping.close();
        throw;
    }
    m_storedMapping.close();
}

void UnitMapping::copyPreviousMappingFromStore() {
    m_mappedPeriods.close();
    // Lists which periods of the JST's year have stored rows with OKRES2 0.
    m_mappedPeriods.setParam(field::ID_JST, m_context.jst().id);
    m_mappedPeriods.setParam(field::ROK, m_context.year().code());
    m_mappedPeriods.setParam(field::OKRES2, 0);
    openWatched(m_mappedPeriods);
    // The current period is the one the stored mapping is bound to, not the context's; when that
    // is empty nothing is copied.
    const QString current = m_storedMapping.param(field::OKRES).toString();
    if (current.isEmpty()) return;
    m_storedMapping.close();
    const QString order = QString(PeriodOrder);
    int p = order.indexOf(current);
    // An unknown or multi-character period sets p to 16, so every listed period counts as earlier.
    if (p < 0 || current.size() != 1) p = 16;
    int previous = -1;
    // Picks the latest listed period before p. Example: p is 5 and periods 2, 4 and 7 are listed;
    // positions 1, 3 and 6 give previous 3, so order[3] is read.
    for (const int position : mappedPeriodsOf(m_mappedPeriods)) {
        const int pos = position - 1;
        if (pos < p && pos > previous) previous = pos;
    }
    // With no earlier period, the first one in order is read.
    if (previous < 0) previous = 0;
    m_storedMapping.setParam(field::OKRES, QString(order[previous]));
    m_storedMapping.setParam(field::OKRES2, 0);
    openWatched(m_storedMapping);
    QSet<QString> names;  // the reporting units' names, exactly as listed
    // Only stored mappings whose reporting name is still in the reporting unit list, compared
    // exactly, are copied.
    for (const ReportingUnit& u : m_reportingUnitList) names.insert(u.name);
    {
        Batch batch(*this);
        for (const StoredMapping& s : storedMappingsOf(m_storedMapping)) {
            const int r = rowOfPlanUnit(s.planId);
            // While mappedOnly is on, only rows already mapped are overwritten.
            if (r < 0 || (m_mappedOnly && !m_rows[r].mapped)) continue;
            if (!names.contains(s.reportingName)) continue;
            assignUnit(r, s.reportingId, s.reportingType, s.reportingName);
        }
        // Bumps rowsVersion even when nothing was copied, so the dialog counts the copy as a
        // change; the batch tells the listeners once.
        rowsChanged();
    }
    // Rebinds the stored mapping to the context's period so the next save writes there.
    m_storedMapping.close();
    m_storedMapping.setParam(field::OKRES, m_context.period().code);
    m_storedMapping.setParam(field::OKRES2, 0);
    openWatched(m_storedMapping);
}

}  // namespace wertal
