#pragma once
#include <QString>
#include <QVector>

#include "compare/ComparisonRows.h"
#include "domain/CheckContext.h"

namespace wertal::report {

// What the report reads of a check: its context, the chosen period's text and the rows shown
// under the class filter. The report's own long work reports to the sink it is given.
class ReportSource {
public:
    virtual ~ReportSource() = default;
    virtual const CheckContext& context() const = 0;
    virtual QString periodText() const = 0;
    // The rows shown, incomes or expenses, in the grids' order.
    virtual QVector<ComparisonRow> shownRows(bool incomes, bool perUnit) = 0;
};

}  // namespace wertal::report
