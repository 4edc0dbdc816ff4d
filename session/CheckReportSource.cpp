/*
 * Passes the report's questions on to one CheckData: its context, its period text, and the shown
 * rows of the comparison table asked for.
 */
#include "session/CheckReportSource.h"

#include "session/CheckData.h"

namespace wertal {

const CheckContext& CheckReportSource::context() const { return m_dm.context(); }

QString CheckReportSource::periodText() const { return m_dm.periodText(); }

QVector<ComparisonRow> CheckReportSource::shownRows(bool incomes, bool perUnit) {
    return m_dm.comparison().table(perUnit, incomes ? Flow::Income : Flow::Expense).shown().toVector();
}

}  // namespace wertal
