#pragma once
// The mapping's statements' results as typed rows: the only places that name their fields.
#include <QVector>

#include "data/Dataset.h"
#include "domain/MappingRow.h"

namespace wertal {

// A row of WERTALMAP: the plan unit it is kept for and the reporting unit stored with it
// (ID_JBjb 0: a withdrawn mapping).
struct StoredMapping {
    int planId = 0;                               // ID_JBplan
    int reportingId = 0;                          // ID_JBjb
    QString reportingType, reportingName, regon;  // TYP_JBjb, NAZWA_jb, REGON
};

// Each row of PB_S_JB (ID_JB, KOD_JB, TYP_JB, NAZWA, REGON), in the statement's order, as a plan
// unit not yet mapped.
MappingRows planUnitRowsOf(data::Dataset& planUnits);
// Each row of JBOBS (ID_JB, TYP_JB, NAZWA, REGON), in the statement's order.
QVector<ReportingUnit> reportingUnitsOf(data::Dataset& units);
// Each row of WERTALMAP, in the statement's order.
QVector<StoredMapping> storedMappingsOf(data::Dataset& stored);
// The positions in PeriodOrder (from 1) of the periods that have stored rows (ID_OKRES).
QVector<int> mappedPeriodsOf(data::Dataset& periods);

// A kind of plan unit (PB_S_JB_TYPY) as the unit-type dialog lists it; position counts from 0
// in the list's order, as the marks do.
struct UnitTypeRow {
    int position = 0;
    QString code, name;  // TYP_JB, NAZWA
};
QVector<UnitTypeRow> unitTypeRowsOf(data::Dataset& types);

}  // namespace wertal
