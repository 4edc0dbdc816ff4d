#pragma once
#include "report/ReportSource.h"

namespace wertal {

class CheckData;

// A check as the report reads it: the context, the period's text and the comparison tables'
// shown rows of one CheckData.
class CheckReportSource : public report::ReportSource {
public:
    explicit CheckReportSource(CheckData& dm) : m_dm(dm) {}
    const CheckContext& context() const override;
    QString periodText() const override;
    QVector<ComparisonRow> shownRows(bool incomes, bool perUnit) override;

private:
    CheckData& m_dm;
};

}  // namespace wertal
