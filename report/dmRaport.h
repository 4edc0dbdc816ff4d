#pragma once
#include <QString>
#include <QVector>

#include "compare/ComparisonRows.h"
#include "report/ReportLayout.h"

namespace wertal {
class TdtmWertalMain;
}

namespace wertal::report {

// The title block's data: the context row and the chosen period.
struct ReportTitle {
    QString NAZWA, WK, PK, GK, GT, PT, TYP, REGON, RokFull, OkresTekst;
};

// Column edges of the grid, in millimetres: Dział, Rozdział, Par, Par4, the three amounts.
struct GridColumns {
    double edge[8];
    double left() const { return edge[0]; }
    double right() const { return edge[7]; }
};
extern const GridColumns kColumnsJST;
extern const GridColumns kColumnsJB;

// The report module: the two comparative report templates over the main data module's
// comparison tables, read through the filter the grids apply.
class TdtmRaport {
public:
    explicit TdtmRaport(TdtmWertalMain& dm);
    TdtmRaport(const TdtmRaport&) = delete;
    TdtmRaport& operator=(const TdtmRaport&) = delete;

    BandedReport frxReportJST;  // comparison by JST: kbmPorownanieD / kbmPorownanieW
    BandedReport frxReportJB;   // comparison by unit: kbmPorownanieD_JB / kbmPorownanieW_JB

    // The template of the comparison method in force.
    bool perUnit() const;
    BandedReport& currentReport() { return perUnit() ? frxReportJB : frxReportJST; }

    // Discards the pages of an earlier run and builds the report from the tables as they
    // stand now.
    const PreparedReport& PrepareReport(const PageSettings& page = PageSettings());
    const PreparedReport& prepared() const { return m_prepared; }
    const ReportTitle& title() const { return m_title; }
    // The rows the last prepared report printed (incomes, then expenses).
    const QVector<ComparisonRow>& incomeRows() const { return m_rowsD; }
    const QVector<ComparisonRow>& expenseRows() const { return m_rowsW; }
    QVector<ComparisonRow> allRows() const { return m_rowsD + m_rowsW; }

    // Exports of the prepared report; each throws std::runtime_error with a Polish message
    // when the file cannot be written, and leaves an existing file untouched then.
    void exportPdf(const QString& path) const;
    void exportCsv(const QString& path) const;
    void exportXlsx(const QString& path) const;

    // The templates' script.
    void Header1OnBeforePrint();
    void Footer1OnBeforePrint();
    void Header2OnBeforePrint();
    // The colour of a difference cell, income or expense, once it has its value: red when the difference is not
    // 0 or a side is empty, else black.
    static QColor frxPorownanieDPOROWNANIEOnAfterData(const ComparisonRow& r);

private:
    void buildTemplate(BandedReport& r, bool perUnit);
    void readTitle();

    TdtmWertalMain& m_dm;
    ReportTitle m_title;
    QVector<ComparisonRow> m_rowsD, m_rowsW;
    PreparedReport m_prepared;
};

// Saves the comparison rows as an .xlsx workbook: the same columns and rows as the CSV,
// amounts as numbers shown with thousands grouped and two decimals.
void writeComparisonXlsx(const QVector<ComparisonRow>& rows, bool perUnit, const QString& path);

}  // namespace wertal::report
