#pragma once
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "compare/Classification.h"
#include "compare/ComparisonRows.h"
#include "session/CheckData.h"

namespace wertal {

// One check of the plan against the reports, from opening the installation to the compared
// rows: what the wizard, the command line, the benchmark and the tests drive, in the order the
// wizard's pages give (year, period, unit types, method, reports or units, check, filter).
class CheckSession {
public:
    using Startup = CheckData::Startup;
    using Method = CheckMethod;

    // A session with a data module of its own, speaking to the user through ui.
    CheckSession(UserInterface& ui, Settings settings);
    // A session over a data module kept by someone else, which must outlive it.
    explicit CheckSession(CheckData& dataModule);
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    // ---- Opening the installation ----
    // Reads both installations and opens their databases. Closing: an installation is missing
    // (its message was shown). Failed: a database error stopped it; openError() has its text.
    Startup open();
    const QString& openError() const;
    // A unit-level installation: only the method by budgetary units is offered.
    bool methodFixedOnUnits() const;

    // ---- The working context ----
    struct Year {
        QString code;  // ROK, "10"
        QString full;  // "2010"
    };
    QVector<Year> years();
    // The code of the listed year written in full ("2010"); empty when it is not listed.
    QString yearCode(const QString& fullYear);
    void chooseYear(const QString& code);

    struct Period {
        QString key;   // OpZam, what the period list is keyed by
        QString code;  // the command line's code of the period (periodCode)
        QString text;  // as the period list shows it
    };
    // The periods of the chosen year.
    QVector<Period> periods();
    // The key of the period with the given command-line code; empty when there is none.
    QString periodKey(const QString& code);
    void choosePeriod(const QString& key);

    // What the check is about, typed; written by the session alone.
    const CheckContext& checkContext() const { return m_dm.context(); }
    // A JST has been read: there is a context to show.
    bool hasContext() const { return m_dm.context().isSet(); }

    // The period list's text of the chosen period, as `wertal context` prints it.
    QString periodText();

    // ---- Unit types of the plan ----
    QStringList unitTypes();  // TYP_JB, in the order of the unit-type dialog
    QStringList markedUnitTypes() const;
    // Marks an unmarked type and unmarks a marked one; false when there is no such type.
    bool toggleUnitType(const QString& code);
    void toggleUnitTypeAt(int row);  // row counts from 0

    // ---- The method ----
    // The welcome page's Next: fixes the method, loads the plan positions and the unit mapping.
    void chooseMethod(Method method);
    Method method() const;

    // ---- Reports (by JST) and units with their reports (by budgetary units) ----
    // By JST: the JST's reports listed afresh, every one ticked.
    void listReports();
    // By budgetary units: the reports of the ticked units listed afresh.
    void listUnitReports();
    // The reports of the chosen method's list, or of the given one, their texts as the headers
    // now hold them.
    const ReportChoiceList& reports();
    const ReportChoiceList& reports(Method list);
    // Ticks or unticks a report of the chosen method's list, or of the given one (row counts from 0).
    void tickReport(int row, bool ticked);
    void tickReport(Method list, int row, bool ticked);
    // Unticks every report of the chosen method's list whose IDSPRAW is not kept; an empty
    // set keeps every report.
    void keepOnlyReports(const QSet<int>& kept);

    struct Unit {
        int planId = 0;  // ID_JBPlan
        QString planName, reportingName;
        bool ticked = false;
    };
    QVector<Unit> units();
    // Unticks every mapped unit whose ID_JBPlan is not kept; an empty set keeps every unit.
    void keepOnlyUnits(const QSet<int>& kept);
    // Leaving the JST reports page backwards: every unit of the mapping listed again.
    void showAllUnits();

    // ---- The check ----
    // Entering the check page: compare() and then summary().
    bool checkSummary(QStringList& lines);
    // Compares by the chosen method afresh, the class filter off meanwhile; the report texts
    // are read again first. Cancelled through the progress sink, it leaves everything as it was.
    void compare();
    // The check page's lines for the last comparison; true when the comparison may be shown.
    bool summary(QStringList& lines);
    // No compared position comes from the plan: an export would set every R1 to 0.
    bool comparedPlanEmpty();

    // ---- The comparison ----
    ClassFilter shownClasses() const;
    void setShownClasses(const ClassFilter& classes);
    // Switches the class filter of the comparison tables (off and on again re-applies it).
    void applyClassFilter(bool on = true);
    // The per-unit tables after a per-unit run, else the JST's.
    bool showingUnitComparison() const;
    // The rows the grids show, income first, as the CSV and `wertal check` give them.
    ShownRows shownRows() const;

    // ---- Long work ----
    // Where the plan loading, the comparison and the report build report and are cancelled.
    void setProgressSink(ProgressSink* sink);
    ProgressSink* progressSink() const;

    // The data module itself, for the export flow, the report and the grids bound to its tables.
    CheckData& dataModule() { return m_dm; }

private:
    // What reading the reporting tables could not do as their files ask, told once.
    void tellReadingRemarks();

    std::unique_ptr<CheckData> m_own;
    CheckData& m_dm;
};

}  // namespace wertal
