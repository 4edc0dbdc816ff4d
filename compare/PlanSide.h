#pragma once
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "compare/BudgetRows.h"
#include "data/Query.h"
#include "domain/CheckContext.h"
#include "domain/Progress.h"

namespace wertal {

// The plan side of a check: the plan database's catalogue (the JST, its resolutions, the plan
// units and their types), the unit types marked for the comparison by JST and the plan
// positions in force at the end of the chosen period. The one place that knows how the plan in
// force is read, for the JST and for units.
class PlanSide {
public:
    // context: the check's context (year and period read; the marked unit types written here,
    // where the type list is); progress: where plan loading reports.
    PlanSide(CheckContext& context, ProgressTracker& progress);
    PlanSide(const PlanSide&) = delete;
    PlanSide& operator=(const PlanSide&) = delete;

    // Every query of the plan catalogue reads through db (not owned).
    void setConnection(data::Connection* db);
    // The plan's parameters and, by their IDJST, the JST as the plan database has it.
    void openJst();

    // The year's base resolutions (the plan's drafts, oldest first), as last read: at start-up and
    // by each loadPlanPositions, for the context's year then.
    const QVector<BudgetResolution>& resolutions() const { return m_resolutions; }
    void readResolutions();
    // The resolutions in force at the end of the period, as the last loadPlanPositions read them.
    const QVector<BudgetResolution>& resolutionsInForce() const { return m_resolutionsInForce; }
    data::Query& unitTypes() { return m_unitTypes; }
    data::Query& planUnits() { return m_planUnits; }
    // The JST's plan in force for the marked unit types, as the last loadPlanPositions read it,
    // in the statement's order, and the statement it was read by.
    const QVector<PlanPosition>& jstPlan() const { return m_jstPlan; }
    const QString& jstPlanStatement() const { return m_jstPlanStatement; }

    // Loads the resolutions in force at the end of the period and, by JST, the plan positions
    // of the units of the marked types.
    void loadPlanPositions(bool byJst);
    // A resolution in force was found by the last loadPlanPositions.
    bool resolutionFound() const { return !m_resolutionsInForce.isEmpty(); }

    // Unit types marked in the unit-type dialog, one slot per row of unitTypes (empty: unmarked);
    // the context holds the marked codes in the list's order.
    const QStringList& unitTypeMarks() const { return m_unitTypeMarks; }
    // As many slots as the types listed; slots already set are kept.
    void fitUnitTypeMarks(int count);
    void toggleUnitType(int row);  // row counts from 0
    void clearUnitTypeMarks();

    using UnitPlan = QVector<PlanPosition>;
    // The plans of the given units, keyed by unit, each unit's rows in the statement's order.
    QHash<int, UnitPlan> loadUnitPlans(const QSet<int>& planUnitIds);

    // The plans of units read on threads of their own while the caller reads the reporting
    // database, which at a capital's size takes about as long. Where the plan database allows
    // connections alongside, the units are read in ranges side by side. Nothing else may use
    // the plan database until take() returns or the reading is dropped.
    class PendingUnitPlans {
    public:
        PendingUnitPlans(const PendingUnitPlans&) = delete;
        PendingUnitPlans& operator=(const PendingUnitPlans&) = delete;
        // Dropped unfinished (the check stopped or failed elsewhere), the reads are stopped on
        // the server and waited for.
        ~PendingUnitPlans();
        // Waits for the plans as one blocking step of the check's progress ("Anuluj" stops the
        // reads on the server); what a read threw is thrown here.
        QHash<int, UnitPlan> take();

    private:
        friend class PlanSide;
        // One range of plan units (ID_JB from lowest to highest) and its read.
        struct Range {
            int lowest = 0, highest = 0;
            std::unique_ptr<data::Connection> own;  // null: the plan side's connection
            data::Connection* db = nullptr;
            QHash<int, UnitPlan> plans;
            std::exception_ptr failure;
            std::thread reader;
        };
        PendingUnitPlans(PlanSide& side, QSet<int> planUnitIds);
        void read(Range& range);
        void stopAll();
        void joinAll();

        PlanSide& m_side;
        const QSet<int> m_planUnitIds;
        std::vector<Range> m_ranges;
        std::atomic<bool> m_stop{false};
    };
    std::unique_ptr<PendingUnitPlans> startUnitPlans(const QSet<int>& planUnitIds);
    // At most this many ranges of units read side by side (1: one statement on the plan side's
    // connection); by default one per processor, up to four, each of at least 200 units.
    void setUnitPlanReaders(int readers) { m_unitPlanReaders = readers; }

private:
    void definePlanCatalogue();

    CheckContext& m_context;
    data::Connection* m_db = nullptr;
    ProgressTracker& m_progress;
    data::Query m_planJst;
    data::Table m_planParams;
    data::Query m_resolutionsOfYear, m_resolutionsInForceQuery, m_planUnits, m_unitTypes;
    QVector<BudgetResolution> m_resolutions, m_resolutionsInForce;
    QVector<PlanPosition> m_jstPlan;
    QString m_jstPlanStatement;
    QStringList m_unitTypeMarks;
    int m_unitPlanReaders = 0;  // 0: from the processors
};

}  // namespace wertal
