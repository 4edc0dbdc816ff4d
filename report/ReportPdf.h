#pragma once
#include <QString>

namespace wertal::report {

class ReportSource;

// Writes the comparative report of what the grids show to a PDF file (headless).
void writeComparisonPdf(ReportSource& source, const QString& path);

}  // namespace wertal::report
