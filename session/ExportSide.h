#pragma once
#include "compare/ComparisonRows.h"
#include "domain/ReportChoice.h"
#include "session/ReportingSide.h"

namespace wertal {

// What the export reads of a check and does to it, beyond the reporting side: the rows the
// comparison of each method shows, the report lists, and the comparison built again once the
// export has written. CheckData gives it; the export run, its dialog and `wertal export` see
// a check only through it.
class ExportSide : public ReportingSide {
public:
    // The rows the last comparison of `method` shows in `flow`, the grids' class filter in force
    // (rows the grids hide, a PAR longer than three characters among them, are never written).
    // The view points into the comparison: take it again after a rebuild.
    virtual ShownRows exportedRows(CheckMethod method, Flow flow) = 0;
    // No position of the last comparison comes from the plan: an export would zero every R1.
    virtual bool comparedPlanEmpty() = 0;
    // A report list, its texts as the headers hold them now (read again after any write).
    virtual const ReportChoiceList& reportChoice(CheckMethod list) = 0;
    // The report lists' texts read again from the headers as stored.
    virtual void refreshReportTexts() = 0;
    // After the export dialog: the plan positions again (after the first admission of a run),
    // the report texts, then the comparison of the method rebuilt from the reports as they now
    // stand. It reports to the check's progress sink; cancelled, it leaves the comparison as it
    // was (OperationCancelled).
    virtual void rebuildAfterExport(bool reloadPlanPositions) = 0;
};

}  // namespace wertal
