// The correspondence of plan units to reporting units, stored per JST, year and period.
#include "mapping/UnitMapping.h"

#include "compare/PlanSide.h"
#include "data/FieldNames.h"
#include "domain/BudgetTerms.h"

namespace wertal {

using data::ControlsSuspended;
using data::Dataset;
using data::FieldType;
using data::labelled;

UnitMapping::UnitMapping(const CheckContext& context, PlanSide& plan)
    : m_context(context),
      m_plan(plan),
      m_reportingUnits(QStringLiteral("reportingUnits")),
      m_storedMapping(QStringLiteral("storedMapping")),
      m_mappedPeriods(QStringLiteral("mappedPeriods")),
      m_unitMapping(QStringLiteral("unitMapping")),
      m_reportingUnitList(QStringLiteral("reportingUnitList")),
      m_mappingLookup(QStringLiteral("mappingLookup")) {
    m_reportingUnits.setSql({QStringLiteral("select *"), QStringLiteral("from JBOBS"),
                             QStringLiteral("where (ROK=:ROK) and (OKRES=:OKRES) ")});
    m_reportingUnits.setRequestLive(true);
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
        roboczy << QStringLiteral("select %1 as ID_OKRES, okres  from WertalMap").arg(k)
                << QStringLiteral("where (ID_JST=:ID_JST) and(ROK=:ROK) ")
                << QStringLiteral(" and (OKRES2=:OKRES2) and(OKRES='%1')").arg(order[k - 1]);
    }
    roboczy << QString() << QString();
    m_mappedPeriods.setSql(roboczy);

    m_unitMapping.addField(field::WybraneJB, FieldType::Boolean).label = QStringLiteral(" ");
    m_unitMapping.addField(field::ID_JBPlan, FieldType::Integer);
    m_unitMapping.addField(field::KOD_JBPlan, FieldType::Text, 6);
    m_unitMapping.addField(field::TYP_JBPlan, FieldType::Text, 2);
    labelled(m_unitMapping.addField(field::NAZWAPlan, FieldType::Text, 200), QStringLiteral("Nazwa jednostki Orvel"),
             47);
    m_unitMapping.addField(field::ID_JBJst, FieldType::Integer);
    m_unitMapping.addField(field::TYP_JBJst, FieldType::Text, 1);
    labelled(m_unitMapping.addField(field::NAZWAJst, FieldType::Text, 200), QStringLiteral("Nazwa Jednostki Olmara"),
             47);
    m_unitMapping.addField(QStringLiteral("Mapowanie"), FieldType::Boolean);
    m_unitMapping.addField(field::REGON, FieldType::Text, 20);
    m_unitMapping.setIndex({field::ID_JBPlan});

    m_reportingUnitList.addField(field::ID_JB, FieldType::Integer);
    m_reportingUnitList.addField(field::REGON, FieldType::Text, 9);
    m_reportingUnitList.addField(field::NAZWA, FieldType::Text, 252);
    m_reportingUnitList.addField(field::TYP_JB, FieldType::Text, 1);

    m_mappingLookup.addField(field::ID_JBPJst, FieldType::Integer);

    m_unitMapping.filterRow = [this](Dataset& d) { return mappingRowShown(d); };
}

UnitMapping::~UnitMapping() = default;

void UnitMapping::contextChanged() {
    m_reportingUnits.setParam(field::ROK, m_context.year().code());
    m_reportingUnits.setParam(field::OKRES, m_context.period().code);
    m_storedMapping.setParam(field::ID_JST, m_context.jst().id);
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

void UnitMapping::setConnection(data::Connection* db) {
    m_db = db;
    for (data::Query* q : {&m_reportingUnits, &m_storedMapping, &m_mappedPeriods}) q->setConnection(db);
}

bool UnitMapping::mappingRowShown(Dataset& d) { return d.boolean(QStringLiteral("Mapowanie")); }

bool UnitMapping::loadUnitMapping() {
    data::Query& planUnits = m_plan.planUnits();
    planUnits.close();
    planUnits.clearParams();
    planUnits.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,REGON,NAZWA,WK,PK,GK,GT"),
                      QStringLiteral("from PB_S_JB "), QStringLiteral("order by WK,PK,GK,GT,ID_JB")});
    planUnits.open();
    if (!m_mappingLookup.active()) m_mappingLookup.open();
    m_unitMapping.close();
    m_unitMapping.open();
    {
        ControlsSuspended suspended(m_unitMapping);
        for (planUnits.first(); !planUnits.eof(); planUnits.next())
            m_unitMapping.appendRow({{field::ID_JBPlan, planUnits.integer(field::ID_JB)},
                                     {field::KOD_JBPlan, planUnits.text(field::KOD_JB)},
                                     {field::TYP_JBPlan, planUnits.text(field::TYP_JB)},
                                     {field::NAZWAPlan, planUnits.text(field::NAZWA)},
                                     {field::REGON, planUnits.text(field::REGON)},
                                     {QStringLiteral("Mapowanie"), false},
                                     {field::WybraneJB, false}});
        planUnits.close();

        m_storedMapping.close();
        m_storedMapping.setParam(field::OKRES, m_context.period().code);
        m_storedMapping.setParam(field::OKRES2, 0);
        m_storedMapping.setParam(field::ROK, m_context.year().code());
        m_periodBound = true;
        m_storedMapping.open();
        for (m_storedMapping.first(); !m_storedMapping.eof(); m_storedMapping.next()) {
            const int row = m_unitMapping.findRow(field::ID_JBPlan, {m_storedMapping.integer(field::ID_JBplan)});
            if (row < 0 || m_storedMapping.integer(field::ID_JBjb) == 0) continue;
            m_unitMapping.setRowValue(row, field::ID_JBJst, m_storedMapping.integer(field::ID_JBjb));
            m_unitMapping.setRowValue(row, field::NAZWAJst, m_storedMapping.text(field::NAZWA_jb));
            m_unitMapping.setRowValue(row, field::TYP_JBJst, m_storedMapping.text(field::TYP_JBjb));
            m_unitMapping.setRowValue(row, field::REGON, m_storedMapping.text(field::REGON));
            m_unitMapping.setRowValue(row, QStringLiteral("Mapowanie"), true);
            m_unitMapping.setRowValue(row, field::WybraneJB, true);
        }
        m_storedMapping.close();
    }
    m_unitMapping.refresh();
    m_unitMapping.first();
    return true;
}

bool UnitMapping::loadReportingUnits() {
    m_reportingUnits.close();
    m_reportingUnits.open();
    m_reportingUnitList.close();
    m_reportingUnitList.open();
    {
        ControlsSuspended suspended(m_reportingUnitList);
        for (m_reportingUnits.first(); !m_reportingUnits.eof(); m_reportingUnits.next())
            m_reportingUnitList.appendRow({{field::ID_JB, m_reportingUnits.integer(field::ID_JB)},
                                           {field::TYP_JB, m_reportingUnits.text(field::TYP_JB)},
                                           {field::NAZWA, m_reportingUnits.text(field::NAZWA)},
                                           {field::REGON, m_reportingUnits.text(field::REGON)}});
    }
    m_reportingUnitList.refresh();
    m_reportingUnitList.first();
    return true;
}

void UnitMapping::assignUnit(int reportingUnitId, const QString& type, const QString& name) {
    m_unitMapping.edit();
    m_unitMapping.setValue(field::ID_JBJst, reportingUnitId);
    m_unitMapping.setValue(field::TYP_JBJst, type);
    m_unitMapping.setValue(field::NAZWAJst, name);
    m_unitMapping.setValue(QStringLiteral("Mapowanie"), true);
    m_unitMapping.setValue(field::WybraneJB, true);
    m_unitMapping.post();
}

void UnitMapping::unassignUnit() {
    if (m_reportingUnitList.active()) m_reportingUnitList.locate(field::ID_JB, {m_unitMapping.value(field::ID_JBJst)});
    m_unitMapping.edit();
    m_unitMapping.setValue(field::ID_JBJst, QVariant());
    m_unitMapping.setValue(field::TYP_JBJst, QString());
    m_unitMapping.setValue(field::NAZWAJst, QString());
    m_unitMapping.setValue(QStringLiteral("Mapowanie"), false);
    m_unitMapping.setValue(field::WybraneJB, false);
    m_unitMapping.post();
}

void UnitMapping::saveUnitMapping() {
    ControlsSuspended suspended(m_unitMapping);
    m_storedMapping.close();
    m_storedMapping.open();
    // One transaction: the stored mapping changes all at once or not at all.
    m_db->startTransaction();
    try {
        for (int r = 0; r < m_unitMapping.rowCount(); ++r) {
            const QVariant planId = m_unitMapping.rowValue(r, field::ID_JBPlan);
            bool stored = m_storedMapping.locate(field::ID_JBplan, {planId});
            if (!stored && m_unitMapping.rowValue(r, QStringLiteral("Mapowanie")).toBool()) {
                m_storedMapping.append();
                m_storedMapping.setValue(field::ROK, m_context.year().code());
                m_storedMapping.setValue(field::OKRES, m_context.period().code);
                m_storedMapping.setValue(field::OKRES2, 0);
                m_storedMapping.setValue(field::ID_JST, m_context.jst().id);
                m_storedMapping.setValue(field::ID_JBjb, m_unitMapping.rowValue(r, field::ID_JBJst));
                m_storedMapping.setValue(field::TYP_JBjb, m_unitMapping.rowValue(r, field::TYP_JBJst));
                m_storedMapping.setValue(field::NAZWA_jb, m_unitMapping.rowValue(r, field::NAZWAJst));
                m_storedMapping.setValue(field::REGON, m_unitMapping.rowValue(r, field::REGON));
                m_storedMapping.setValue(field::ID_JBplan, planId);
                m_storedMapping.setValue(field::NAZWAplan, m_unitMapping.rowValue(r, field::NAZWAPlan));
                m_storedMapping.setValue(field::KOD_JBPlan, m_unitMapping.rowValue(r, field::KOD_JBPlan));
                m_storedMapping.setValue(field::TYP_JBPlan, m_unitMapping.rowValue(r, field::TYP_JBPlan));
                m_storedMapping.post();
                stored = m_storedMapping.locate(field::ID_JBplan, {planId});
            }
            if (stored) {
                const QVariant id = m_unitMapping.rowValue(r, field::ID_JBJst);
                m_storedMapping.edit();
                m_storedMapping.setValue(field::ID_JBjb, id.isNull() || !id.isValid() ? QVariant(0) : id);
                m_storedMapping.setValue(field::TYP_JBjb, m_unitMapping.rowValue(r, field::TYP_JBJst).toString());
                m_storedMapping.setValue(field::NAZWA_jb, m_unitMapping.rowValue(r, field::NAZWAJst).toString());
                m_storedMapping.post();
            }
        }
        m_db->commit();
    } catch (...) {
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
    m_mappedPeriods.setParam(field::ID_JST, m_context.jst().id);
    m_mappedPeriods.setParam(field::ROK, m_context.year().code());
    m_mappedPeriods.setParam(field::OKRES2, 0);
    m_mappedPeriods.open();
    const QString current = m_storedMapping.param(field::OKRES).toString();
    if (current.isEmpty()) return;
    m_storedMapping.close();
    const QString order = QString(PeriodOrder);
    int p = order.indexOf(current);
    if (p < 0 || current.size() != 1) p = 16;
    int previous = -1;
    for (m_mappedPeriods.first(); !m_mappedPeriods.eof(); m_mappedPeriods.next()) {
        const int pos = m_mappedPeriods.integer(field::ID_OKRES) - 1;
        if (pos < p && pos > previous) previous = pos;
    }
    if (previous < 0) previous = 0;
    m_storedMapping.setParam(field::OKRES, QString(order[previous]));
    m_storedMapping.setParam(field::OKRES2, 0);
    m_storedMapping.open();
    for (m_storedMapping.first(); !m_storedMapping.eof(); m_storedMapping.next()) {
        const QString name = m_storedMapping.text(field::NAZWA_jb);
        if (!m_unitMapping.locate(field::ID_JBPlan, {m_storedMapping.value(field::ID_JBplan)})) continue;
        if (m_reportingUnitList.findRow(field::NAZWA, {name}) < 0) continue;
        assignUnit(m_storedMapping.integer(field::ID_JBjb), m_storedMapping.text(field::TYP_JBjb), name);
    }
    m_reportingUnitList.refresh();
    m_unitMapping.refresh();
    m_storedMapping.close();
    m_storedMapping.setParam(field::OKRES, m_context.period().code);
    m_storedMapping.setParam(field::OKRES2, 0);
    m_storedMapping.open();
}

}  // namespace wertal
