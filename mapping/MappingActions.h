#pragma once
// What the buttons of the mapping dialog do, over the data module's working tables. Kept
// free of widgets so that the command line and the tests run exactly what the dialog runs.
#include <QVariant>

namespace wertal {
class CheckData;
}

namespace wertal::mapping {

// Opening the dialog: every plan unit listed (filter off), the stored mapping and the
// reporting units loaded, nothing picked, first row current, then the previous period's
// mapping applied over the loaded one.
void prepareMappingDialog(CheckData& dm);

// The drop-down list's choice: the picked reporting unit's ID_JB into mappingLookup.ID_JBPJst
// (a null value empties the pick).
void pickReportingUnit(CheckData& dm, const QVariant& reportingUnitId);

// "Przypisz pozycję -->": maps the picked reporting unit to the current plan unit. Does
// nothing on a row without a name or when nothing is picked.
void assignPickedUnit(CheckData& dm);

// "<-- Cofnij przypisanie": withdraws the current row's mapping.
void withdrawMapping(CheckData& dm);

// "<=Cofnij wszystkie uzgodnienia": withdraws every mapping, row by row.
void withdrawAllMappings(CheckData& dm);

// "Uzgadnianie automatyczne=>": for every plan unit in ID_JBPlan order, the first reporting
// unit with the same non-empty REGON, otherwise the first with exactly the same name, becomes
// its mapping; a plan unit with no match keeps what it has.
void matchUnitsAutomatically(CheckData& dm);

}  // namespace wertal::mapping
