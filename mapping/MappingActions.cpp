#include "mapping/MappingActions.h"

#include "compare/PlanSide.h"
#include "mapping/UnitMapping.h"
#include "data/FieldNames.h"

namespace wertal::mapping {

void prepareMappingDialog(UnitMapping& mapping) {
    mapping.unitMapping().setFiltered(false);
    mapping.loadUnitMapping();
    mapping.loadReportingUnits();
    if (mapping.mappingLookup().active())
        mapping.mappingLookup().emptyTable();
    else
        mapping.mappingLookup().open();
    mapping.unitMapping().first();
    mapping.copyPreviousMappingFromStore();
}

void pickReportingUnit(UnitMapping& mapping, const QVariant& reportingUnitId) {
    if (!mapping.mappingLookup().active()) mapping.mappingLookup().open();
    mapping.mappingLookup().first();
    mapping.mappingLookup().edit();  // on the empty scratch table this starts its one row
    mapping.mappingLookup().setValue(field::ID_JBPJst, reportingUnitId);
    mapping.mappingLookup().post();
}

void assignPickedUnit(UnitMapping& mapping) {
    if (!mapping.unitMapping().active() || mapping.unitMapping().text(field::NAZWAPlan).isEmpty()) return;
    if (!mapping.mappingLookup().active() || mapping.mappingLookup().isNull(field::ID_JBPJst)) return;
    const QVariant picked = mapping.mappingLookup().value(field::ID_JBPJst);
    data::ControlsSuspended suspended(mapping.unitMapping());
    // A pick that is no longer among the reporting units assigns nothing rather than
    // whichever unit the list happens to stand on.
    if (!mapping.reportingUnitList().locate(field::ID_JB, {picked})) return;
    mapping.assignUnit(mapping.reportingUnitList().integer(field::ID_JB),
                       mapping.reportingUnitList().text(field::TYP_JB), mapping.reportingUnitList().text(field::NAZWA));
    mapping.unitMapping().refresh();
}

void withdrawMapping(UnitMapping& mapping) {
    if (!mapping.unitMapping().active() || mapping.unitMapping().isEmpty()) return;
    data::ControlsSuspended suspended(mapping.unitMapping());
    mapping.unassignUnit();
    mapping.unitMapping().refresh();
}

void withdrawAllMappings(UnitMapping& mapping) {
    if (!mapping.unitMapping().active()) return;
    for (mapping.unitMapping().first(); !mapping.unitMapping().eof(); mapping.unitMapping().next())
        mapping.unassignUnit();
}

void matchUnitsAutomatically(UnitMapping& mapping) {
    data::MemTable& plan = mapping.unitMapping();
    data::MemTable& units = mapping.reportingUnitList();
    if (!plan.active()) return;
    data::ControlsSuspended suspended(plan);
    for (plan.first(); !plan.eof(); plan.next()) {
        int match = -1;
        const QString regon = plan.text(field::REGON);
        if (!regon.isEmpty()) match = units.findRow(field::REGON, {regon});
        if (match < 0) match = units.findRow(field::NAZWA, {plan.text(field::NAZWAPlan)});
        if (match < 0) continue;
        mapping.assignUnit(units.rowValue(match, field::ID_JB).toInt(), units.rowValue(match, field::TYP_JB).toString(),
                           units.rowValue(match, field::NAZWA).toString());
    }
    plan.refresh();
    plan.first();
}

}  // namespace wertal::mapping
