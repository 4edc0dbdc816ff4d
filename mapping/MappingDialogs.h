#pragma once
#include "domain/Progress.h"

class QWidget;

namespace wertal {
class PlanSide;
class UnitMapping;
class UserInterface;
}  // namespace wertal

namespace wertal::mapping {

// "Przypisywanie jednostek": created on first use for this unit mapping (a child of parent,
// so it lives as long as the main window) and reused for the rest of the run; shown
// modally. A failure to create or open it is reported through ui with its own message.
// Its opening reads under a progress dialog made by makeProgress, when given.
void showMappingDialog(QWidget* parent, UnitMapping& mapping, UserInterface& ui,
                       const ProgressFactory& makeProgress = {});
// "Typy Jednostek": the same for the unit-type dialog of the plan side.
void showUnitTypesDialog(QWidget* parent, PlanSide& plan, UserInterface& ui);

}  // namespace wertal::mapping
