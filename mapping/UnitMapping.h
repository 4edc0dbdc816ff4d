#pragma once
#include <QString>

#include "data/Query.h"
#include "domain/CheckContext.h"

namespace wertal {

class PlanSide;

// Which reporting unit each plan unit is, as the mapping dialog edits it and WERTALMAP keeps
// it per JST, year and period; the ticked rows are the units the per-unit comparison compares.
class UnitMapping {
public:
    // context: the check's context (JST, year, period) the stored mapping and the reporting
    // units are read by; plan: where the plan units come from.
    UnitMapping(const CheckContext& context, PlanSide& plan);
    ~UnitMapping();
    UnitMapping(const UnitMapping&) = delete;
    UnitMapping& operator=(const UnitMapping&) = delete;

    // The stored mapping and the reporting units are read and written through db (not owned).
    void setConnection(data::Connection* db);
    // The context changed: the reporting units and the stored mapping read by it (the stored
    // mapping keeps the period it was loaded for), those open again.
    void contextChanged();

    // Every plan unit with its reporting unit, filtered to the mapped ones when filtered.
    data::MemTable& unitMapping() { return m_unitMapping; }
    // The reporting units of the period, as the mapping dialog's list offers them.
    data::MemTable& reportingUnitList() { return m_reportingUnitList; }
    // The reporting unit picked in the mapping dialog's drop-down list, one row.
    data::MemTable& mappingLookup() { return m_mappingLookup; }
    data::Query& reportingUnits() { return m_reportingUnits; }
    data::Query& storedMapping() { return m_storedMapping; }
    data::Query& mappedPeriods() { return m_mappedPeriods; }
    // The plan side whose units are mapped.
    PlanSide& plan() { return m_plan; }

    // Every plan unit listed, with its stored mapping of the context's period.
    bool loadUnitMapping();
    bool loadReportingUnits();
    // Maps the current plan unit to the reporting unit / withdraws its mapping.
    void assignUnit(int reportingUnitId, const QString& type, const QString& name);
    void unassignUnit();
    // Writes the mapping of the context's period, all of it in one transaction.
    void saveUnitMapping();
    // The mapping of the latest earlier period that has one, for the units still listed.
    void copyPreviousMappingFromStore();

private:
    bool mappingRowShown(data::Dataset& d);

    const CheckContext& m_context;
    PlanSide& m_plan;
    // loadUnitMapping fixed the stored mapping's year and period.
    bool m_periodBound = false;
    data::Connection* m_db = nullptr;
    data::Query m_reportingUnits, m_storedMapping, m_mappedPeriods;
    data::MemTable m_unitMapping, m_reportingUnitList, m_mappingLookup;
};

}  // namespace wertal
