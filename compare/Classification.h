#pragma once
#include <QColor>
#include <cstdint>
#include <optional>

#include "data/Decimal.h"

namespace wertal {
struct ComparisonRow;

// The four classes of a comparison row.
enum class ComparisonClass : std::uint8_t { None, Equal, Different, NoPlan, NoReport };

// Classes use the difference rounded to a whole number, a half going to the even neighbour.
ComparisonClass classify(bool isPlan, bool isJST, Decimal difference);

// Which classes the grids, the report and the export show.
struct ClassFilter {
    bool equal = true;
    bool different = true;
    bool noPlan = true;
    bool noReport = true;
    // The one test of what is shown: a row of a ticked class whose PAR has at most three
    // characters (a longer PAR is never shown).
    bool accepts(ComparisonClass cls, const QString& par) const;
    bool accepts(const ComparisonRow& row) const;
    bool accepts(bool isPlan, bool isJST, Decimal difference, const QString& par) const {
        return accepts(classify(isPlan, isJST, difference), par);
    }
};

inline const QColor kDifferentColour{255, 255, 0};  // yellow
inline const QColor kNoPlanColour{0, 255, 255};     // aqua
inline const QColor kNoReportColour{0, 255, 0};     // lime

// Background of a grid cell; nullopt keeps the grid's own colour. Colours test the exact
// difference, so a row within half a unit is listed as equal and still drawn yellow.
std::optional<QColor> comparisonCellColour(bool highlighted, bool isPlan, bool isJST, Decimal difference,
                                           bool cellEmpty);
// The same for a cell of a comparison row, as its grid model asks for it; cellEmpty: the cell is
// an amount the row does not have.
std::optional<QColor> comparisonCellColour(const ComparisonRow& row, bool cellEmpty);

}  // namespace wertal
