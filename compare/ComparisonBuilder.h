#pragma once
#include <QHash>
#include <QStringList>
#include <QVector>
#include <functional>

#include "compare/Classification.h"
#include "compare/ComparisonRows.h"
#include "compare/PlanSide.h"
#include "data/Query.h"
#include "domain/CheckContext.h"
#include "domain/MappingRow.h"
#include "domain/Progress.h"
#include "domain/ReportChoice.h"

namespace wertal {

// What a comparison reads besides the plan: the check's context (its method too), the two lists of reports
// offered for comparison and the unit mapping's rows (its ticked rows are the units compared).
struct ComparisonSources {
    const CheckContext& context;
    const ReportChoiceList& jstReportChoice;
    const ReportChoiceList& unitReportChoice;
    const MappingRows& unitMapping;
};

// The comparison of the plan with the reports, by JST or by budgetary units: its four tables of
// typed rows (incomes and expenses of each method), the classes they show, and the check page's
// lines about the last comparison.
class ComparisonBuilder {
public:
    ComparisonBuilder(const ComparisonSources& sources, PlanSide& plan, ProgressTracker& progress);
    ComparisonBuilder(const ComparisonBuilder&) = delete;
    ComparisonBuilder& operator=(const ComparisonBuilder&) = delete;

    // The reports' rows are read through db (not owned).
    void setConnection(data::Connection* db) { m_db = db; }

    // The comparison of one method and flow; the last run of that method wrote it.
    const ComparisonTable& table(bool perUnit, Flow flow) const;
    ComparisonTable& table(bool perUnit, Flow flow);
    // The rows shown of the comparison the grids show: its incomes, then its expenses.
    ShownRows shownRows() const;
    ShownRows shownRows(Flow flow) const { return table(m_showingUnitComparison, flow).shown(); }

    // Compares by the chosen method afresh, the class filter off meanwhile; cancelled, it leaves
    // the tables, the lines and the filters as they were.
    void compare();
    void buildJstComparisonGuarded();
    void runUnitComparisonGuarded();
    // Units whose reports the per-unit comparison reads in one statement. Firebird tests every row
    // it reads against the IN list value by value: at capital size a list of 500 report ids cost
    // seconds, while a statement more costs a millisecond.
    void setUnitsPerStatement(int units) { m_unitsPerStatement = units; }

    // The lines of the check page; true when the comparison may be shown.
    bool buildCheckSummary(QStringList& lines);
    // No position of the last comparison comes from the plan (e.g. no unit type marked): an
    // export would set every R1 of the compared reports to 0.
    bool comparedPlanEmpty();
    // The reports the last comparison compared, as the check page lists them.
    const QStringList& comparedReportLines() const { return m_comparedReportLines; }
    bool reportsCompared() const { return m_reportsCompared; }
    void forgetComparedReports();

    // Which comparison the grids show: the per-unit tables after a per-unit run.
    bool showingUnitComparison() const { return m_showingUnitComparison; }
    void setShowingUnitComparison(bool perUnit) { m_showingUnitComparison = perUnit; }
    // Classes shown by the comparison grids, the report and the export.
    const ClassFilter& shownClasses() const { return m_shown; }
    void setShownClasses(const ClassFilter& classes) { m_shown = classes; }
    // Switches the filter of the four comparison tables (off and on again re-applies it).
    void setComparisonFilters(bool on);
    bool comparisonFiltersOn() const;
    // Told whenever the rows or the rows shown have changed (a run, the filter), so that views
    // holding a ShownRows take it again; gives an id to stop listening with.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);

private:
    class Backup;
    template <class Work>
    void undoneWhenCancelled(Work work);
    using UnitPlan = PlanSide::UnitPlan;
    // A reporting unit's ticked reports as the unit report list holds them, and their rows.
    struct UnitReport {
        int id;
        QString name, unitName;
        bool uninitialised;
    };
    struct UnitReports {
        QVector<UnitReport> list;
        QVector<ReportRow> incomes, expenses;
    };
    struct ReportRows {
        QVector<ReportRow> incomes, expenses;
    };

    // The bodies of the comparisons; the public operations undo them when they are cancelled.
    void buildJstComparison();
    ReportRows readReportRows(const QString& incomes, const QString& expenses, const QVariantList& ids);
    void runUnitComparison();
    struct UnitRows;
    // Adds one plan unit's plan and, at its reporting unit's first call, the unit's reports,
    // already read.
    void mergeUnitComparison(int reportingUnitId, const UnitPlan& plan, const QString& unitName, bool alreadyDone,
                             const UnitReports& read, UnitRows& rows);

    const CheckContext& m_context;
    const ReportChoiceList& m_jstReportChoice;
    const ReportChoiceList& m_unitReportChoice;
    const MappingRows& m_unitMapping;
    data::Connection* m_db = nullptr;
    PlanSide& m_plan;
    ProgressTracker& m_progress;

    ComparisonTable m_jstIncomes{Flow::Income, false}, m_jstExpenses{Flow::Expense, false},
        m_unitIncomes{Flow::Income, true}, m_unitExpenses{Flow::Expense, true};
    ClassFilter m_shown;
    bool m_showingUnitComparison = false;
    int m_unitsPerStatement = 25;
    QStringList m_comparedReportLines;
    bool m_reportsCompared = false;
    QHash<int, std::function<void()>> m_listeners;
    int m_nextListener = 0;
    void tellListeners();
};

}  // namespace wertal
