#pragma once
// What the buttons of the mapping dialog do, over the unit mapping's rows. Kept free of
// widgets so that the command line and the tests run exactly what the dialog runs. A row
// counts among all the mapping's rows (UnitMapping::rows()).
#include <QVariant>

namespace wertal {
class UnitMapping;
}

namespace wertal::mapping {

// Opening the dialog: every plan unit listed (filter off), the stored mapping and the
// reporting units loaded, nothing picked, then the previous period's mapping applied over the
// loaded one.
void prepareMappingDialog(UnitMapping& mapping);

// The drop-down list's choice: the picked reporting unit's ID_JB (a null value empties the pick).
void pickReportingUnit(UnitMapping& mapping, const QVariant& reportingUnitId);

// "Przypisz pozycję -->": maps the picked reporting unit to the row's plan unit. Does nothing
// on a row without a name or when nothing is picked.
void assignPickedUnit(UnitMapping& mapping, int row);

// "<-- Cofnij przypisanie": withdraws the row's mapping.
void withdrawMapping(UnitMapping& mapping, int row);

// "<=Cofnij wszystkie uzgodnienia": withdraws every mapping of the rows shown.
void withdrawAllMappings(UnitMapping& mapping);

// "Uzgadnianie automatyczne=>": for every plan unit in ID_JBPlan order, the first reporting
// unit with the same non-empty REGON, otherwise the first with exactly the same name, becomes
// its mapping; a plan unit with no match keeps what it has.
void matchUnitsAutomatically(UnitMapping& mapping);

}  // namespace wertal::mapping
