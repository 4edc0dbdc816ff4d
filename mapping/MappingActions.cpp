#include "mapping/MappingActions.h"

#include "session/CheckData.h"
#include "data/FieldNames.h"

namespace wertal::mapping {

void prepareMappingDialog(CheckData& dm) {
    dm.unitMapping.setFiltered(false);
    dm.loadUnitMapping();
    dm.loadReportingUnits();
    if (dm.mappingLookup.active())
        dm.mappingLookup.emptyTable();
    else
        dm.mappingLookup.open();
    dm.unitMapping.first();
    dm.copyPreviousMappingFromStore();
}

void pickReportingUnit(CheckData& dm, const QVariant& reportingUnitId) {
    if (!dm.mappingLookup.active()) dm.mappingLookup.open();
    dm.mappingLookup.first();
    dm.mappingLookup.edit();  // on the empty scratch table this starts its one row
    dm.mappingLookup.setValue(field::ID_JBPJst, reportingUnitId);
    dm.mappingLookup.post();
}

void assignPickedUnit(CheckData& dm) {
    if (!dm.unitMapping.active() || dm.unitMapping.text(field::NAZWAPlan).isEmpty()) return;
    if (!dm.mappingLookup.active() || dm.mappingLookup.isNull(field::ID_JBPJst)) return;
    const QVariant picked = dm.mappingLookup.value(field::ID_JBPJst);
    data::ControlsSuspended suspended(dm.unitMapping);
    // A pick that is no longer among the reporting units assigns nothing rather than
    // whichever unit the list happens to stand on.
    if (!dm.reportingUnitList.locate(field::ID_JB, {picked})) return;
    dm.assignUnit(dm.reportingUnitList.integer(field::ID_JB), dm.reportingUnitList.text(field::TYP_JB),
                  dm.reportingUnitList.text(field::NAZWA));
    dm.unitMapping.refresh();
}

void withdrawMapping(CheckData& dm) {
    if (!dm.unitMapping.active() || dm.unitMapping.isEmpty()) return;
    data::ControlsSuspended suspended(dm.unitMapping);
    dm.unassignUnit();
    dm.unitMapping.refresh();
}

void withdrawAllMappings(CheckData& dm) {
    dm.plan().unitPlan().close();
    if (!dm.unitMapping.active()) return;
    for (dm.unitMapping.first(); !dm.unitMapping.eof(); dm.unitMapping.next()) dm.unassignUnit();
}

void matchUnitsAutomatically(CheckData& dm) {
    data::MemTable& plan = dm.unitMapping;
    data::MemTable& units = dm.reportingUnitList;
    if (!plan.active()) return;
    data::ControlsSuspended suspended(plan);
    for (plan.first(); !plan.eof(); plan.next()) {
        int match = -1;
        const QString regon = plan.text(field::REGON);
        if (!regon.isEmpty()) match = units.findRow(field::REGON, {regon});
        if (match < 0) match = units.findRow(field::NAZWA, {plan.text(field::NAZWAPlan)});
        if (match < 0) continue;
        dm.assignUnit(units.rowValue(match, field::ID_JB).toInt(), units.rowValue(match, field::TYP_JB).toString(),
                      units.rowValue(match, field::NAZWA).toString());
    }
    plan.refresh();
    plan.first();
}

}  // namespace wertal::mapping
