/*
 * Sorts a comparison row into a class by whether it has a plan side and a JST side, decides which
 * classes a filter shows, and picks a cell's background colour.
 */
#include "compare/Classification.h"

#include <QString>

#include "compare/ComparisonRows.h"

namespace wertal {

ComparisonClass classify(bool isPlan, bool isJST, Decimal difference) {
    // The difference counts only when both sides exist; if it rounds half-even to zero, the row is
    // Equal.
    if (isPlan && isJST) return difference.roundHalfEven() == 0 ? ComparisonClass::Equal : ComparisonClass::Different;
    if (!isPlan && isJST) return ComparisonClass::NoPlan;
    if (isPlan && !isJST) return ComparisonClass::NoReport;
    return ComparisonClass::None;
}

bool ClassFilter::accepts(ComparisonClass cls, const QString& par) const {
    bool shown = false;
    switch (cls) {
        case ComparisonClass::Equal:
            shown = equal;
            break;
        case ComparisonClass::Different:
            shown = different;
            break;
        case ComparisonClass::NoPlan:
            shown = noPlan;
            break;
        case ComparisonClass::NoReport:
            shown = noReport;
            break;
        // None is never shown, since shown stays false.
        case ComparisonClass::None:
            break;
    }
    // A PAR longer than three characters hides the row whatever its class; a four-character PAR is
    // never shown.
    if (par.size() > 3) shown = false;
    return shown;
}

std::optional<QColor> comparisonCellColour(bool highlighted, bool isPlan, bool isJST, Decimal difference,
                                           bool cellEmpty) {
    // A highlighted cell gets no colour, whatever its flags.
    if (highlighted) return std::nullopt;
    std::optional<QColor> c;
    if (!difference.isZero() && !cellEmpty) c = kDifferentColour;
    // Later assignments override earlier ones. With no plan and no JST side, the result is
    // kNoReportColour, and a missing plan side outranks a nonzero difference.
    if (!isPlan) c = kNoPlanColour;
    if (!isJST) c = kNoReportColour;
    return c;
}

std::optional<QColor> comparisonCellColour(const ComparisonRow& row, bool cellEmpty) {
    // The row's inPlan and inReport stand for isPlan and isJST, and this form never highlights.
    return comparisonCellColour(false, row.inPlan, row.inReport, row.difference, cellEmpty);
}

}  // namespace wertal
