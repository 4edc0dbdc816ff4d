#pragma once
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "config/IniFile.h"
#include "compare/ComparisonBuilder.h"
#include "compare/PlanSide.h"
#include "config/Settings.h"
#include "mapping/UnitMapping.h"
#include "data/FirebirdConnection.h"
#include "data/Query.h"
#include "domain/Progress.h"
#include "domain/UserInterface.h"
#include "domain/BudgetTerms.h"
#include "domain/CheckContext.h"
#include "domain/ReportChoice.h"
#include "session/CatalogueRows.h"
#include "session/ExportSide.h"

namespace wertal {

class CheckSession;

// One check put together: the connections, the reporting catalogue, the check's context and the
// report lists, with the plan side, the unit mapping and the comparison that own the rest.
class CheckData : public ExportSide {
public:
    enum class Startup { Ready, Closing, Failed };

    CheckData(UserInterface& ui, Settings settings);
    ~CheckData() override;
    CheckData(const CheckData&) = delete;
    CheckData& operator=(const CheckData&) = delete;

    const QString& startupError() const { return m_startupError; }

    // What the check is about. CheckData is its one writer: the JST and the period as the
    // catalogue gives them, the year and period picked, the method; the plan side marks types.
    const CheckContext& context() const override { return m_context; }
    // The whole context as given, for a caller that knows it without the catalogue (a report
    // built with no databases, an impossible period); the statements read by it follow.
    void setContext(const CheckContext& context);
    // The method of the check, written alone (chooseMethod also loads the plan and the mapping).
    void setMethod(CheckMethod method);
    // A unit-level installation: the comparison method is fixed on budgetary units.
    bool methodFixedOnUnits() const { return m_methodFixedOnUnits; }

    // What the year and period lists do when the user picks an entry: the context takes the
    // year (with the year's first period) or the period, and the lists stand on its row.
    void chooseYear(const QString& rok);
    void choosePeriod(const QString& opZam);

    // Report selection (the two report pages): the JST's reports, every one ticked ...
    void fillJstReportChoice();
    // ... or, entering the unit reports page, the reports of the ticked mapped units.
    void fillUnitReportChoice();
    // The report list of a method, its texts as the headers hold them: read again whenever
    // anything was written to the reporting database since they were last read.
    const ReportChoiceList& reportChoice(CheckMethod list) override;
    // The list of the chosen method.
    const ReportChoiceList& reportChoice() { return reportChoice(m_context.method()); }
    void tickReport(CheckMethod list, int row, bool ticked);
    // A report list as given, for a caller that knows it without the report pages (as setContext
    // for the context); its texts are read from the headers when next asked for.
    void setReportChoice(CheckMethod list, const ReportChoiceList& reports);
    // Unticks every report of the chosen method's list whose id is not kept; an empty set keeps
    // every report.
    void keepOnlyReports(const QSet<int>& kept);
    // The status and version texts of both report lists read again from the headers as stored:
    // the reporting program may have approved or corrected a report since they were shown.
    void refreshReportTexts() override;
    // The texts read again if this program wrote to the reporting database since they were read.
    void reportTextsUpToDate();

    // Long work reports to this sink and can be cancelled through it: loading the plan
    // positions, either comparison (so entering the check page) and the report build. Each tells
    // the sink its label and range and stops with OperationCancelled once cancelRequested()
    // answers true; a cancelled comparison leaves the working tables, the check page's values
    // and the filters as they were before it started. nullptr (the default): nobody watches and
    // nothing is cancelled. The sink is not owned; it is called from the thread doing the work.
    void setProgressSink(ProgressSink* sink) { m_progress.setSink(sink); }
    ProgressSink* progressSink() const { return m_progress.sink(); }
    // Throws OperationCancelled when the user asked to stop; for work without a count.
    void checkCancelled() { m_progress.checkCancelled(); }

    // What the export reads and does (see ExportSide).
    ShownRows exportedRows(CheckMethod method, Flow flow) override;
    bool comparedPlanEmpty() override { return m_comparison.comparedPlanEmpty(); }
    void rebuildAfterExport(bool reloadPlanPositions) override;

    // The plan database's catalogue, the marked unit types and the plan positions in force.
    PlanSide& plan() { return m_plan; }

    // The comparison tables, their shown classes and the check page's lines.
    ComparisonBuilder& comparison() { return m_comparison; }

    // The plan units with their reporting units, stored and edited.
    UnitMapping& mapping() { return m_mapping; }

    const Settings& settings() const override { return m_settings; }
    UserInterface& ui() override { return m_ui; }

    data::Connection* reporting() const override { return m_db; }
    const QString& reportingDataDir() const override { return m_reportingDataDir; }
    // The plan database, read only; nullptr until start-up reached it.
    data::FirebirdConnection* planDatabase() const { return m_planDatabase.get(); }
    // The reporting side's statements run through db (one that records them, say) until the
    // connection returned is put back.
    data::Connection* routeReportingThrough(data::Connection* db) { return std::exchange(m_db, db); }
    // The period list's text of the chosen period ("styczeń", "kwart. 2"); empty when none.
    QString periodText() const;
    // The years the reporting catalogue lists (ROK), oldest first, and the periods of the year
    // the period list stands on.
    const QVector<QString>& catalogueYears() const { return m_years; }
    const QVector<CataloguePeriod>& cataloguePeriods() const { return m_periods; }

private:
    IniFile m_ini;
    data::Connection* m_db = nullptr;
    QString m_reportingDataDir;
    std::unique_ptr<data::FirebirdConnection> m_planDatabase;

    // The reporting catalogue's statements, run when start-up, a year or a report list needs them,
    // and what they gave.
    data::Table reportingParams;
    data::Query years, yearPeriods, periods, reportingJst, jstReports, jstReportHeaders, reportTypes, unitReports,
        unitReportHeaders;
    QVector<QString> m_years;
    QVector<CataloguePeriod> m_periods;  // of the year the period list stands on
    int m_periodRow = -1;                // the period list's row; -1 when it is empty
    std::optional<QHash<QString, QString>> m_reportTypeNames;  // read once, when a list first needs it

    CheckContext m_context;
    bool m_methodFixedOnUnits = false;
    ProgressTracker m_progress;
    PlanSide m_plan;
    UnitMapping m_mapping;
    ComparisonBuilder m_comparison;

    // The steps of the job are driven through a CheckSession.
    friend class CheckSession;
    // The start-up sequence. Closing: an installation is missing (its message was shown) and the
    // program ends. Failed: a database error stopped the sequence (shown with its own text); the
    // wizard stays open with what was opened.
    Startup open();
    // The welcome page's Next: fixes the method, loads plan positions and the mapping.
    void leaveWelcomePage(bool byJst);
    // Entering the check page: filters off, the comparison of the chosen method rebuilt.
    void enterCheckPage();

    bool readReportingInstallation();
    bool readPlanInstallation();
    void defineReportingCatalogue();
    void connectReportingDatabase(const QString& dataPath, const QString& gdbPath);
    // The periods of the year rok read into the period list, which stands on the first.
    void readPeriodsOfYear(const QVariant& rok);
    // The statements that read by the context take its values.
    void contextChanged();
    // Period code of the period list's row.
    QString chosenPeriodCode() const;
    const CataloguePeriod* chosenPeriod() const;

    struct HeaderCache {
        quint64 writes = ~0ull;  // the reporting database's writes when the headers were read
        QHash<QString, ReportHeader> rows;
    };
    // The texts of report id's header; the headers are read again when anything was written
    // since they were read (a cache reset to its default reads them anew).
    ReportHeaderTexts headerTexts(HeaderCache& cache, data::Query& headers, const QVariant& id, const QString& rok);
    void updateReportTexts(ReportChoiceList& list, HeaderCache& cache, data::Query& headers);
    // The report types' short names, read when a report list first needs them.
    const QHash<QString, QString>& reportTypeNames();
    HeaderCache m_sprawozdCache, m_jbSprawozdCache;
    ReportChoiceList m_jstReportChoice, m_unitReportChoice;
    quint64 m_choiceTextsWrites = 0;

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
