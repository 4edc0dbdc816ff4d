#pragma once
#include "compare/ComparisonRows.h"
#include "data/RowTableModel.h"

namespace wertal {

// A comparison grid's model: the shown rows of one comparison table.
using ComparisonModel = data::RowTableModel<ComparisonRow, ShownRows>;

// Gives the model the columns of a comparison grid (the key, the plan, the report's plan, the
// difference and, per unit, the unit's name, titled as they have always been) and the colours
// of the rows' classes.
void describeComparisonGrid(ComparisonModel& model, bool perUnit, Flow flow);

}  // namespace wertal
