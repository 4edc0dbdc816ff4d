#pragma once
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

#include "data/Query.h"
#include "domain/CheckContext.h"
#include "domain/MappingRow.h"
#include "domain/Progress.h"

namespace wertal {

class PlanSide;

// The rows a grid of the mapping shows: every plan unit, or only the mapped ones. Points into
// the mapping's rows: take it again after the mapping changed.
class ShownMappingRows {
public:
    ShownMappingRows() = default;
    int size() const { return !m_rows ? 0 : m_all ? int(m_rows->size()) : int(m_index.size()); }
    const MappingRow& operator[](int i) const { return (*m_rows)[rowIndex(i)]; }
    // The row's place among all the mapping's rows.
    int rowIndex(int i) const { return m_all ? i : m_index[i]; }

private:
    friend class UnitMapping;
    const MappingRows* m_rows = nullptr;
    QVector<int> m_index;
    bool m_all = true;
};

// Which reporting unit each plan unit is, as the mapping dialog edits it and WERTALMAP keeps
// it per JST, year and period; the ticked rows are the units the per-unit comparison compares.
class UnitMapping {
public:
    // context: the check's context (JST, year, period) the stored mapping and the reporting
    // units are read by; plan: where the plan units come from.
    UnitMapping(const CheckContext& context, PlanSide& plan);
    ~UnitMapping();
    UnitMapping(const UnitMapping&) = delete;
    UnitMapping& operator=(const UnitMapping&) = delete;

    // The stored mapping and the reporting units are read and written through db (not owned).
    void setConnection(data::Connection* db);
    // Whoever watches the mapping's statements while it is set (none: they run in place): each
    // runs as one blocking step, so a window stays live meanwhile. Nothing here is stopped.
    void setProgressSink(ProgressSink* sink) { m_progress.setSink(sink); }
    // The context changed: the reporting units and the stored mapping read by it (the stored
    // mapping keeps the period it was loaded for), those open again.
    void contextChanged();

    // Every plan unit with its reporting unit, in ID_JBPlan order.
    const MappingRows& rows() const { return m_rows; }
    // The rows the units page and the command line see: only the mapped ones while mappedOnly.
    ShownMappingRows shown() const;
    bool mappedOnly() const { return m_mappedOnly; }
    void setMappedOnly(bool on);
    // The row of a plan unit among rows(); -1 when it is not listed.
    int rowOfPlanUnit(int planId) const { return m_rowOfPlanUnit.value(planId, -1); }
    // The reporting units of the period, as the mapping dialog's list offers them.
    const QVector<ReportingUnit>& reportingUnitList() const { return m_reportingUnitList; }
    // The reporting unit picked in the mapping dialog's drop-down list.
    std::optional<int> pickedUnit() const { return m_picked; }
    void pickUnit(std::optional<int> reportingUnitId);

    data::Query& reportingUnits() { return m_reportingUnits; }
    data::Query& storedMapping() { return m_storedMapping; }
    data::Query& mappedPeriods() { return m_mappedPeriods; }
    // The plan side whose units are mapped.
    PlanSide& plan() { return m_plan; }

    // Every plan unit listed, with its stored mapping of the context's period.
    bool loadUnitMapping();
    bool loadReportingUnits();
    // Maps the plan unit of a row (among rows()) to the reporting unit / withdraws its mapping.
    void assignUnit(int row, int reportingUnitId, const QString& type, const QString& name);
    void unassignUnit(int row);
    // Ticks or unticks a mapped unit for the per-unit comparison.
    void setTicked(int row, bool ticked);
    // Writes the mapping of the context's period, all of it in one transaction.
    void saveUnitMapping();
    // The mapping of the latest earlier period that has one, for the units still listed.
    void copyPreviousMappingFromStore();

    // Told after every change of the rows, the reporting units, the pick or the filter.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);
    // Changes made meanwhile are told once, when the last of these ends.
    class Batch {
    public:
        explicit Batch(UnitMapping& m) : m_m(m) { ++m_m.m_batching; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        UnitMapping& m_m;
    };
    // The rows were changed or refreshed (as the dialog's buttons do even when nothing moved);
    // counted by rowsVersion.
    void rowsChanged();
    quint64 rowsVersion() const { return m_rowsVersion; }

private:
    // Tells the listeners of a change (after a batch, at its end).
    void changed();
    void setMapping(MappingRow& row, int reportingUnitId, const QString& type, const QString& name);
    void clearMapping(MappingRow& row);
    // Opens one of the mapping's own queries, as a blocking step when someone watches.
    void openWatched(data::Query& q);

    const CheckContext& m_context;
    PlanSide& m_plan;
    // loadUnitMapping fixed the stored mapping's year and period.
    bool m_periodBound = false;
    data::Connection* m_db = nullptr;
    data::Query m_reportingUnits, m_storedMapping, m_mappedPeriods;
    MappingRows m_rows;
    QHash<int, int> m_rowOfPlanUnit;  // plan unit -> its first row
    QVector<ReportingUnit> m_reportingUnitList;
    std::optional<int> m_picked;
    bool m_mappedOnly = false;
    QHash<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
    int m_batching = 0;
    bool m_changedInBatch = false;
    quint64 m_rowsVersion = 0;
    ProgressTracker m_progress;
};

}  // namespace wertal
