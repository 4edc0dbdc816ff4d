#pragma once
#include <QString>

namespace wertal {
class CheckData;
}

namespace wertal::report {

// Writes the comparative report of what the grids show to a PDF file (headless).
void writeComparisonPdf(CheckData& dm, const QString& path);

}  // namespace wertal::report
