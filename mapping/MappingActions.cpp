/*
 * Carries out the mapping dialog's commands on a UnitMapping, addressing rows by their index among
 * all of its rows. The commands that touch many rows hold a UnitMapping::Batch for their whole
 * run, while single-row commands call the mapping directly. A picked unit is checked against the
 * current reporting-unit list before it is assigned.
 */
#include "mapping/MappingActions.h"

#include <QHash>

#include "mapping/UnitMapping.h"

namespace wertal::mapping {

void prepareMappingDialog(UnitMapping& mapping) {
    // The batch is held until the function returns, so every step below runs inside it. The filter
    // is switched off before loading so every plan unit is listed, and the previous mapping is
    // copied last so it lands over the stored one.
    UnitMapping::Batch batch(mapping);
    mapping.setMappedOnly(false);
    mapping.loadUnitMapping();
    mapping.loadReportingUnits();
    mapping.pickUnit(std::nullopt);
    mapping.copyPreviousMappingFromStore();
}

void pickReportingUnit(UnitMapping& mapping, const QVariant& reportingUnitId) {
    // An invalid or null value clears the pick; anything else is read as an int id.
    mapping.pickUnit(reportingUnitId.isValid() && !reportingUnitId.isNull() ? std::optional(reportingUnitId.toInt())
                                                                            : std::nullopt);
}

void assignPickedUnit(UnitMapping& mapping, int row) {
    // Rows out of range and rows without a plan name are ignored.
    if (row < 0 || row >= mapping.rows().size() || mapping.rows()[row].planName.isEmpty()) return;
    const std::optional<int> picked = mapping.pickedUnit();
    if (!picked) return;
    // A pick that is no longer among the reporting units assigns nothing.
    for (const ReportingUnit& u : mapping.reportingUnitList())
        if (u.id == *picked) {
            // The id, type and name come from the current list entry rather than from the pick.
            mapping.assignUnit(row, u.id, u.type, u.name);
            return;
        }
}

void withdrawMapping(UnitMapping& mapping, int row) { mapping.unassignUnit(row); }

void withdrawAllMappings(UnitMapping& mapping) {
    UnitMapping::Batch batch(mapping);
    // The shown rows' indexes are collected first and unassigned afterwards, so the walk does not
    // depend on which rows are shown while rows change.
    const ShownMappingRows shown = mapping.shown();
    QVector<int> rows;
    for (int i = 0; i < shown.size(); ++i) rows << shown.rowIndex(i);
    for (int r : rows) mapping.unassignUnit(r);
}

void matchUnitsAutomatically(UnitMapping& mapping) {
    // The first reporting unit of each REGON and of each name, in the list's order.
    QHash<QString, int> byRegon, byName;
    const QVector<ReportingUnit>& units = mapping.reportingUnitList();
    // Walking backwards and overwriting with insert leaves each key at its first occurrence. For
    // units 0 and 5 with the same REGON, 5 is inserted first and 0 then replaces it.
    for (int i = int(units.size()) - 1; i >= 0; --i) {
        byRegon.insert(units[i].regon, i);
        byName.insert(units[i].name, i);
    }
    UnitMapping::Batch batch(mapping);
    const ShownMappingRows shown = mapping.shown();
    QVector<int> rows;
    for (int i = 0; i < shown.size(); ++i) rows << shown.rowIndex(i);
    for (int r : rows) {
        const MappingRow& plan = mapping.rows()[r];
        int match = -1;
        // An empty REGON never matches by REGON, so such a plan unit can match only by name; a
        // REGON match takes precedence over a name match.
        if (!plan.regon.isEmpty()) match = byRegon.value(plan.regon, -1);
        if (match < 0) match = byName.value(plan.planName, -1);
        if (match < 0) continue;
        const ReportingUnit u = units[match];
        mapping.assignUnit(r, u.id, u.type, u.name);
    }
    // rowsChanged is called once, after all assignments and still inside the batch.
    mapping.rowsChanged();
}

}  // namespace wertal::mapping
