// The reports offered for comparison on the two report pages, all ticked.
#include <QSet>
#include <exception>
#include <functional>

#include "session/CheckData.h"

namespace wertal {

namespace {
bool incomesOrExpenses(const QString& type) { return type == QLatin1String("D") || type == QLatin1String("W"); }

// The report list's row of a report, as the list's columns show it: the name cut to the width
// the list keeps.
ReportChoice choiceOf(const ListedReport& report, const QHash<QString, QString>& typeNames, int nameChars) {
    ReportChoice c;
    c.id = report.id;
    c.name = typeNames.value(report.type).left(nameChars);
    c.date = report.date;
    return c;
}

// The names the lists keep: the JST's list forty characters, the units' twenty.
constexpr int kJstNameChars = 40;
constexpr int kUnitNameChars = 20;

// A listing stopped by "Anuluj" or failed half-way leaves the list it was making as it was; the
// header texts are read afresh next time.
class KeepListOnFailure {
public:
    KeepListOnFailure(ReportChoiceList& list, std::function<void()> forgetTexts)
        : m_list(list),
          m_before(list),
          m_forgetTexts(std::move(forgetTexts)),
          m_exceptions(std::uncaught_exceptions()) {}
    ~KeepListOnFailure() {
        if (std::uncaught_exceptions() <= m_exceptions) return;
        m_list = std::move(m_before);
        m_forgetTexts();
    }
    KeepListOnFailure(const KeepListOnFailure&) = delete;
    KeepListOnFailure& operator=(const KeepListOnFailure&) = delete;

private:
    ReportChoiceList& m_list;
    ReportChoiceList m_before;
    std::function<void()> m_forgetTexts;
    int m_exceptions;
};

const QString kListingLabel = QStringLiteral("Wczytywanie sprawozdań...");
}  // namespace

void CheckData::fillJstReportChoice() {
    if (!m_context.byJst()) return;
    const KeepListOnFailure keep(m_jstReportChoice, [this] { m_sprawozdCache = HeaderCache{}; });
    m_progress.begin(kListingLabel, 0);
    const QHash<QString, QString>& typeNames = reportTypeNames();
    jstReports.close();
    const QVector<ListedReport> rows = listedReportsOf(jstReports, false);
    jstReports.close();
    m_jstReportChoice.clear();
    QHash<int, ReportChoice> first;  // the first row of each id, whatever its type, names the report
    for (const ListedReport& r : rows) {
        m_progress.checkCancelled();
        auto it = first.find(r.id);
        if (it == first.end()) it = first.insert(r.id, choiceOf(r, typeNames, kJstNameChars));
        if (incomesOrExpenses(r.type)) m_jstReportChoice << *it;
    }
    m_sprawozdCache = HeaderCache{};
    updateReportTexts(m_jstReportChoice, m_sprawozdCache, jstReportHeaders);
}

void CheckData::fillUnitReportChoice() {
    const KeepListOnFailure keep(m_unitReportChoice, [this] { m_jbSprawozdCache = HeaderCache{}; });
    m_progress.begin(kListingLabel, 0);
    m_unitReportChoice.clear();
    // The period's unit reports are read once, not once per unit (a capital city has 1 500
    // units and 3 000 reports); each ticked unit lists its reports once, in the mapping's order.
    bool read = false;
    QHash<int, QVector<ReportChoice>> reportsOf;  // reporting unit -> its reports, in the list's order
    QSet<int> listed;
    for (const MappingRow& unit : m_mapping.rows()) {
        m_progress.checkCancelled();
        if (!unit.ticked) continue;
        const int id = unit.reportingId.value_or(0);
        const bool alreadyListed = listed.contains(id);
        listed.insert(id);
        if (m_context.byJst() || alreadyListed) continue;
        if (!read) {
            read = true;
            const QHash<QString, QString>& typeNames = reportTypeNames();
            unitReports.close();
            const QVector<ListedReport> rows = listedReportsOf(unitReports, true);
            unitReports.close();
            QHash<int, ReportChoice> first;  // the first row of incomes or expenses of each id names it
            for (const ListedReport& r : rows) {
                m_progress.checkCancelled();
                if (!incomesOrExpenses(r.type)) continue;
                auto it = first.find(r.id);
                if (it == first.end()) it = first.insert(r.id, choiceOf(r, typeNames, kUnitNameChars));
                reportsOf[r.unitId] << *it;
            }
        }
        for (ReportChoice c : reportsOf.value(id)) {
            c.unitId = id;
            c.unitName = unit.reportingName;
            m_unitReportChoice << c;
        }
    }
    m_jbSprawozdCache = HeaderCache{};
    updateReportTexts(m_unitReportChoice, m_jbSprawozdCache, unitReportHeaders);
}

void CheckData::updateReportTexts(ReportChoiceList& list, HeaderCache& cache, data::Query& headers) {
    if (list.isEmpty()) return;
    const QString rok = m_context.year().code();
    for (ReportChoice& c : list) {
        const ReportHeaderTexts t = headerTexts(cache, headers, c.id, rok);
        c.versionText = t.wersjaSlownie.left(20);
        c.statusText = t.statusSpraw.left(20);
    }
}

void CheckData::reportTextsUpToDate() {
    const quint64 writes = m_db ? m_db->writeGeneration() : 0;
    if (writes == m_choiceTextsWrites) return;
    m_choiceTextsWrites = writes;
    updateReportTexts(m_jstReportChoice, m_sprawozdCache, jstReportHeaders);
    updateReportTexts(m_unitReportChoice, m_jbSprawozdCache, unitReportHeaders);
}

void CheckData::refreshReportTexts() {
    m_sprawozdCache = HeaderCache{};
    m_jbSprawozdCache = HeaderCache{};
    m_choiceTextsWrites = ~0ull;
    reportTextsUpToDate();
}

const ReportChoiceList& CheckData::reportChoice(CheckMethod list) {
    reportTextsUpToDate();
    return list == CheckMethod::ByJst ? m_jstReportChoice : m_unitReportChoice;
}

void CheckData::tickReport(CheckMethod list, int row, bool ticked) {
    ReportChoiceList& l = list == CheckMethod::ByJst ? m_jstReportChoice : m_unitReportChoice;
    if (row >= 0 && row < l.size()) l[row].ticked = ticked;
}

void CheckData::setReportChoice(CheckMethod list, const ReportChoiceList& reports) {
    (list == CheckMethod::ByJst ? m_jstReportChoice : m_unitReportChoice) = reports;
    m_choiceTextsWrites = ~0ull;
}

void CheckData::keepOnlyReports(const QSet<int>& kept) {
    if (kept.isEmpty()) return;
    for (ReportChoice& c : m_context.byJst() ? m_jstReportChoice : m_unitReportChoice)
        if (!kept.contains(c.id)) c.ticked = false;
}

void CheckData::leaveWelcomePage(bool byJst) {
    m_context.setMethod(byJst && !m_methodFixedOnUnits ? CheckMethod::ByJst : CheckMethod::ByUnits);
    m_plan.loadPlanPositions(m_context.byJst());
    UnitMapping::Batch batch(m_mapping);
    m_mapping.setMappedOnly(false);
    m_mapping.loadUnitMapping();
    m_mapping.setMappedOnly(true);
}

void CheckData::enterCheckPage() {
    refreshReportTexts();
    m_comparison.compare();
}

}  // namespace wertal
