#pragma once
#include <QString>
#include <QVector>
#include <memory>

#include "compare/ComparisonRows.h"
#include "domain/CheckContext.h"
#include "domain/Progress.h"
#include "report/ReportLayout.h"
#include "report/ReportSource.h"

namespace wertal::report {

// The title block's data: the context row and the chosen period.
struct ReportTitle {
    QString NAZWA, WK, PK, GK, GT, PT, TYP, REGON, fullYear, periodText;
};

// Column edges of the grid, in millimetres: Dział, Rozdział, Par, Par4, the three amounts.
struct GridColumns {
    double edge[8];
    double left() const { return edge[0]; }
    double right() const { return edge[7]; }
};
extern const GridColumns kColumnsJST;
extern const GridColumns kColumnsJB;

// The report module: the two comparative report templates over the rows a check shows.
class ReportData {
public:
    // The report of what source gives; source must outlive the report.
    explicit ReportData(ReportSource& source);
    ReportData(const ReportData&) = delete;
    ReportData& operator=(const ReportData&) = delete;

    BandedReport jstReport;   // comparison by JST: jstIncomeComparison / jstExpenseComparison
    BandedReport unitReport;  // comparison by unit: unitIncomeComparison / unitExpenseComparison

    // The template of the comparison method in force.
    bool perUnit() const;
    BandedReport& currentReport() { return perUnit() ? unitReport : jstReport; }

    // Where prepare reports its progress and learns that the user gave up (none: nobody
    // watches); the sink must outlive the preparing.
    void setProgressSink(ProgressSink* sink) { m_progress.setSink(sink); }

    // Discards the pages of an earlier run and builds the report from the tables as they
    // stand now, row by row to the sink; cancelled (OperationCancelled), the report of the
    // last run stays as it was.
    const PreparedReport& prepare(const PageSettings& page = PageSettings());
    const PreparedReport& prepared() const { return m_prepared; }
    const ReportTitle& title() const { return m_title; }
    // The rows the last prepared report printed (incomes, then expenses).
    const QVector<ComparisonRow>& incomeRows() const { return m_rowsD; }
    const QVector<ComparisonRow>& expenseRows() const { return m_rowsW; }
    ShownRows allRows() const {
        ShownRows rows(m_rowsD);
        rows += m_rowsW;
        return rows;
    }

    // Exports of the prepared report; each throws std::runtime_error with a Polish message
    // when the file cannot be written, and leaves an existing file untouched then.
    void exportPdf(const QString& path) const;
    void exportCsv(const QString& path) const;
    void exportXlsx(const QString& path) const;

    // The templates' script.
    void fillPageHeader();
    void fillPageFooter();
    void fillSectionHeader();
    // The colour of a difference cell, income or expense, once it has its value: red when the difference is not
    // 0 or a side is empty, else black.
    static QColor differenceColour(const ComparisonRow& r);

private:
    void buildTemplate(BandedReport& r, bool perUnit);
    void readTitle();

    ReportSource& m_source;
    ProgressTracker m_progress;
    ReportTitle m_title;
    QVector<ComparisonRow> m_rowsD, m_rowsW;
    PreparedReport m_prepared;
};

// Saves the comparison rows as an .xlsx workbook: the same columns and rows as the CSV,
// amounts as numbers shown with thousands grouped and two decimals.
void writeComparisonXlsx(const ShownRows& rows, bool perUnit, const QString& path);

}  // namespace wertal::report
