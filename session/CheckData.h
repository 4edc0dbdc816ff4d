#pragma once
#include <QStringList>
#include <memory>

#include "config/IniFile.h"
#include "compare/PlanSide.h"
#include "config/Settings.h"
#include "data/FirebirdConnection.h"
#include "data/Query.h"
#include "domain/Progress.h"
#include "domain/BudgetTerms.h"

namespace wertal {

class CheckSession;

// How the data module speaks to the user: message boxes in the wizard, standard error in
// the command line.
class UserInterface {
public:
    virtual ~UserInterface() = default;
    virtual void showMessage(const QString& text) = 0;  // plain message, one OK button
    virtual void showError(const QString& text) = 0;    // error box
    virtual void showInfo(const QString& text) = 0;     // information box
};

// The main data module: every connection, query, table and working table of the run.
class CheckData {
public:
    enum class Startup { Ready, Closing, Failed };

    CheckData(UserInterface& ui, Settings settings);
    ~CheckData();
    CheckData(const CheckData&) = delete;
    CheckData& operator=(const CheckData&) = delete;

    const QString& startupError() const { return m_startupError; }

    bool readReportingInstallation();
    bool readPlanInstallation();

    // What the year and period lists do when the user picks an entry: write the key into the
    // context row, make the entry's row current, then raise the list's click.
    void chooseYear(const QString& rok);
    void choosePeriod(const QString& opZam);

    // Report selection (the two report pages).
    void fillJstReportChoice();
    void fillUnitReportChoiceOf(int reportingUnitId, const QString& unitName, bool alreadyListed);
    // Entering the unit reports page: the list of the ticked mapped units' reports.
    void fillUnitReportChoice();
    // The status and version texts of both report lists read again from the headers as stored:
    // the reporting program may have approved or corrected a report since they were shown.
    void refreshReportTexts();

    // Long work reports to this sink and can be cancelled through it: loading the plan
    // positions, either comparison (so entering the check page) and the report build. Each tells
    // the sink its label and range and stops with OperationCancelled once cancelRequested()
    // answers true; a cancelled comparison leaves the working tables, the check page's values
    // and the filters as they were before it started. nullptr (the default): nobody watches and
    // nothing is cancelled. The sink is not owned; it is called from the thread doing the work.
    void setProgressSink(ProgressSink* sink) { m_progress.setSink(sink); }
    ProgressSink* progressSink() const { return m_progress.sink(); }
    // For the long loops: what is done and how many steps there are (0 = not known) ...
    void progressBegin(const QString& label, int maximum) { m_progress.begin(label, maximum); }
    // ... how far they got; both throw OperationCancelled when the user asked to stop.
    void progressAt(int value) { m_progress.at(value); }
    // Throws OperationCancelled when the user asked to stop; for work without a count.
    void checkCancelled() { m_progress.checkCancelled(); }

    // The plan database's catalogue, the marked unit types and the plan positions in force.
    PlanSide& plan() { return m_plan; }

    // The comparisons.
    void buildJstComparisonGuarded();
    void runUnitComparisonGuarded();
    void buildUnitComparison(int reportingUnitId, int planUnitId, const QString& unitName, bool alreadyDone);
    // The per-unit comparison with one plan query per unit, as it was built before the plan
    // of all units came in one pass: kept as the reference the one-pass build is checked against.
    void runUnitComparisonUnitByUnit();
    // Units whose plans and reports the per-unit comparison reads in one statement: Firebird takes
    // at most 1500 values in an IN list, and a few hundred units keep the rows held at once small.
    int unitsPerStatement = 250;
    // The lines of the check page; true when the comparison may be shown.
    bool buildCheckSummary(QStringList& lines);
    // No position of the last comparison comes from the plan (e.g. no unit type marked): an
    // export would set every R1 of the compared reports to 0.
    bool comparedPlanEmpty();

    // Which comparison the grids show: the per-unit tables after a per-unit run.
    bool showingUnitComparison = false;
    // Classes shown by the comparison grids, the report and the export.
    bool showEqual = true;      // "Zgodne"
    bool showDifferent = true;  // "Niezgodne"
    bool showNoPlan = true;     // "Brak pozycji Orvel"
    bool showNoReport = true;   // "Brak pozycji Olmara"
    // Switches the filter of the four comparison tables (off and on again re-applies it).
    void setComparisonFilters(bool on);
    void calculateComparisonFields(data::Dataset& d);
    bool comparisonRowShown(data::Dataset& d);

    // Unit mapping.
    bool loadUnitMapping();
    bool loadReportingUnits();
    void assignUnit(int reportingUnitId, const QString& type, const QString& name);
    void unassignUnit();
    void saveUnitMapping();
    void copyPreviousMappingFromStore();
    bool mappingRowShown(data::Dataset& d);

    // Program-wide values of the run.
    bool compareByJst = false;
    bool reportsCompared = false;
    QStringList comparedReportLines;
    bool comparedReportLinesCreated = false;
    // A unit-level installation: the comparison method is fixed on budgetary units.
    bool methodFixedOnUnits = false;

    const Settings& settings() const { return m_settings; }
    UserInterface& ui() { return m_ui; }
    IniFile ini;

    // Connections.
    data::Connection* DB = nullptr;
    // The reporting program's Paradox data directory, also beside a server database: the
    // records of exports are kept next to it.
    QString reportingDataDir;
    std::unique_ptr<data::FirebirdConnection> planDatabase;

    // Reporting database.
    data::Table reportingParams;
    data::Query years, yearPeriods, periods, reportingJst, jstReports, jstReportHeaders, reportTypes, incomeReportRows,
        expenseReportRows, reportingUnits, unitReports, unitReportHeaders, storedMapping, mappedPeriods;
    // Working tables.
    data::MemTable context, jstReportChoice, unitReportChoice, jstIncomeComparison, jstExpenseComparison,
        unitIncomeComparison, unitExpenseComparison, unitMapping, reportingUnitList, mappingLookup;

private:
    ProgressTracker m_progress;
    PlanSide m_plan;

public:
    // Calculated-field and filter handlers of the catalogue.
    void calculateYearFields(data::Dataset& d);
    void calculatePeriodFields(data::Dataset& d);
    void calculateContextFields(data::Dataset& d);
    void calculateJstReportFields(data::Dataset& d);
    void calculateUnitReportFields(data::Dataset& d);
    bool unitReportShown(data::Dataset& d);

private:
    // The steps of the job are driven through a CheckSession.
    friend class CheckSession;
    // The start-up sequence. Closing: an installation is missing (its message was shown) and the
    // program ends. Failed: a database error stopped the sequence (shown with its own text); the
    // wizard stays open with what was opened.
    Startup open();
    // Context handlers that start-up relies on.
    void reportingJstChanged();
    void periodRowChanged();
    void yearChosen();
    void periodChosen();
    // The welcome page's Next: fixes the method, loads plan positions and the mapping.
    void leaveWelcomePage(bool byJst);
    // Entering the check page: filters off, the comparison of the chosen method rebuilt.
    void enterCheckPage();

    // The bodies of the comparisons; the public operations undo them when they are cancelled.
    void buildJstComparison();
    void runUnitComparison(bool onePass);
    using UnitPlan = PlanSide::UnitPlan;
    using UnitPlanRow = PlanSide::UnitPlanRow;
    // A reporting unit's ticked reports as the unit report list holds them, and the rows of
    // the report queries (numbered from 1) that belong to them.
    struct UnitReport {
        int id;
        QString name, unitName;
        bool uninitialised;
    };
    struct UnitReports {
        QVector<UnitReport> list;
        QVector<int> d2Rows, w2Rows;
    };
    // Adds one plan unit's plan and, at its reporting unit's first call, the unit's reports;
    // without read the reports are found in the list and read with a query of their own.
    void mergeUnitComparison(int reportingUnitId, const UnitPlan& plan, const QString& unitName, bool alreadyDone,
                             const UnitReports* read);

    void defineReportingCatalogue();
    void defineWorkingTables();
    void connectReportingDatabase(const QString& dataPath, const QString& gdbPath);
    // Context row in edit mode (created when the table is still empty).
    void editContext();
    // Period code of the current row of the period list.
    QString chosenPeriodCode() const;

    struct HeaderCache {
        const data::Dataset* report = nullptr;
        quint64 reportOpen = 0;
        quint64 writes = ~0ull;
        QHash<QString, int> rows;  // "IDSPRAW|ROK" -> row of the header query
    };
    ReportHeaderTexts headerTexts(HeaderCache& cache, data::Query& headers, data::Dataset& report, const QString& rok,
                                  QString* uwagi);
    HeaderCache m_sprawozdCache, m_jbSprawozdCache;

    UserInterface& m_ui;
    Settings m_settings;
    std::unique_ptr<data::Connection> m_reporting;
    QString m_startupError;
};

// Hands a progress sink to the data module for as long as the scope lasts.
class ProgressScope {
public:
    ProgressScope(CheckData& dm, ProgressSink* sink) : m_dm(dm), m_previous(dm.progressSink()) {
        m_dm.setProgressSink(sink);
    }
    ~ProgressScope() { m_dm.setProgressSink(m_previous); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    CheckData& m_dm;
    ProgressSink* m_previous;
};

}  // namespace wertal
