/*
 * Drives one check through its CheckData in the order the wizard's pages give. Each step calls the
 * data module, and the steps that read the reporting tables then show any reading remarks. A
 * session either owns its CheckData or works over one kept elsewhere. The year, period, unit and
 * report lists are copied from the data module into small value structs for the callers.
 */
#include "session/CheckSession.h"

#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

namespace {
// One field of a dataset's row, looked up by field name.
QVariant at(data::Dataset& d, int row, const QString& field) { return d.valueAt(row, d.fieldIndex(field)); }
}  // namespace

// m_own is declared before m_dm, so it exists when m_dm is bound to *m_own.
CheckSession::CheckSession(UserInterface& ui, Settings settings)
    : m_own(std::make_unique<CheckData>(ui, std::move(settings))), m_dm(*m_own) {}

// m_own stays empty here, so destroying the session leaves the data module alone.
CheckSession::CheckSession(CheckData& dataModule) : m_dm(dataModule) {}

CheckSession::~CheckSession() = default;

CheckSession::Startup CheckSession::open() {
    // Reading remarks are shown only after a start-up that reached Ready.
    const Startup result = m_dm.open();
    if (result == Startup::Ready) tellReadingRemarks();
    return result;
}

void CheckSession::tellReadingRemarks() {
    // With no reporting connection there is nothing to read remarks from.
    if (!m_dm.reporting()) return;
    const QStringList remarks = m_dm.reporting()->takeReadingRemarks();
    if (!remarks.isEmpty())
        m_dm.ui().showMessage(QStringLiteral("Uwaga: ") + remarks.join(QStringLiteral("\nUwaga: ")));
}

const QString& CheckSession::openError() const { return m_dm.startupError(); }

bool CheckSession::methodFixedOnUnits() const { return m_dm.methodFixedOnUnits(); }

QVector<CheckSession::Year> CheckSession::years() {
    QVector<Year> out;
    // Each catalogue code is paired with its full year as fullYear computes it.
    for (const QString& rok : m_dm.catalogueYears()) out.push_back({rok, QString::number(fullYear(rok))});
    return out;
}

QString CheckSession::yearCode(const QString& fullYear) {
    const QString rok = BudgetYear::fromFull(fullYear).code();
    // The code is refused when it is empty or when the reporting catalogue does not list it.
    if (rok.isEmpty() || !m_dm.catalogueYears().contains(rok)) return {};
    return rok;
}

void CheckSession::chooseYear(const QString& code) { m_dm.chooseYear(code); }

QVector<CheckSession::Period> CheckSession::periods() {
    QVector<Period> out;
    for (const CataloguePeriod& p : m_dm.cataloguePeriods()) out.push_back({p.opZam, p.code(), p.text()});
    return out;
}

QString CheckSession::periodKey(const QString& code) {
    // The first period with that code and a non-empty OpZam wins, so a period with no key is never
    // returned.
    for (const CataloguePeriod& p : m_dm.cataloguePeriods())
        if (p.code() == code && !p.opZam.isEmpty()) return p.opZam;
    return {};
}

void CheckSession::choosePeriod(const QString& key) { m_dm.choosePeriod(key); }

QString CheckSession::periodText() { return m_dm.periodText(); }

QStringList CheckSession::unitTypes() {
    QStringList out;
    data::Query& types = m_dm.plan().unitTypes();
    for (int i = 0; i < types.rowCount(); ++i) out << at(types, i, field::TYP_JB).toString();
    return out;
}

QStringList CheckSession::markedUnitTypes() const { return m_dm.context().markedUnitTypes(); }

bool CheckSession::toggleUnitType(const QString& code) {
    // The row index follows the unit-type query's row order, which is also the row that
    // toggleUnitType(row) of the plan takes.
    const int row = unitTypes().indexOf(code);
    if (row < 0) return false;
    m_dm.plan().toggleUnitType(row);
    return true;
}

void CheckSession::toggleUnitTypeAt(int row) { m_dm.plan().toggleUnitType(row); }

// Any method but ByJst asks for units; leaveWelcomePage also forces ByUnits on a unit-level
// installation.
void CheckSession::chooseMethod(Method method) { m_dm.leaveWelcomePage(method == Method::ByJst); }

CheckSession::Method CheckSession::method() const { return m_dm.context().method(); }

void CheckSession::listReports() {
    m_dm.fillJstReportChoice();
    tellReadingRemarks();
}

void CheckSession::listUnitReports() {
    m_dm.fillUnitReportChoice();
    tellReadingRemarks();
}

const ReportChoiceList& CheckSession::reports() { return m_dm.reportChoice(); }

const ReportChoiceList& CheckSession::reports(Method list) { return m_dm.reportChoice(list); }

// Acts on the list of the method the context now holds.
void CheckSession::tickReport(int row, bool ticked) { m_dm.tickReport(m_dm.context().method(), row, ticked); }

void CheckSession::tickReport(Method list, int row, bool ticked) { m_dm.tickReport(list, row, ticked); }

void CheckSession::keepOnlyReports(const QSet<int>& kept) { m_dm.keepOnlyReports(kept); }

QVector<CheckSession::Unit> CheckSession::units() {
    const ShownMappingRows shown = m_dm.mapping().shown();
    QVector<Unit> out;
    for (int i = 0; i < shown.size(); ++i)
        out.push_back({shown[i].planId, shown[i].planName, shown[i].reportingName, shown[i].ticked});
    return out;
}

void CheckSession::keepOnlyUnits(const QSet<int>& kept) {
    // An empty set returns at once, leaving every unit ticked as it was.
    if (kept.isEmpty()) return;
    UnitMapping& mapping = m_dm.mapping();
    // The batch groups the untickings into one change of the mapping for as long as this scope
    // lasts.
    UnitMapping::Batch batch(mapping);
    const ShownMappingRows shown = mapping.shown();
    QVector<int> unticked;
    for (int i = 0; i < shown.size(); ++i)
        if (!kept.contains(shown[i].planId)) unticked << shown.rowIndex(i);
    for (int r : unticked) mapping.setTicked(r, false);
}

void CheckSession::showAllUnits() { m_dm.mapping().setMappedOnly(false); }

bool CheckSession::checkSummary(QStringList& lines) {
    // The comparison is rebuilt before the summary lines are taken from it.
    compare();
    return summary(lines);
}

void CheckSession::compare() {
    m_dm.enterCheckPage();
    // Comparing reads the reporting tables, so their remarks are shown afterwards.
    tellReadingRemarks();
}

bool CheckSession::summary(QStringList& lines) { return m_dm.comparison().buildCheckSummary(lines); }

bool CheckSession::comparedPlanEmpty() { return m_dm.comparison().comparedPlanEmpty(); }

ClassFilter CheckSession::shownClasses() const { return m_dm.comparison().shownClasses(); }

void CheckSession::setShownClasses(const ClassFilter& classes) { m_dm.comparison().setShownClasses(classes); }

void CheckSession::applyClassFilter(bool on) { m_dm.comparison().setComparisonFilters(on); }

bool CheckSession::showingUnitComparison() const { return m_dm.comparison().showingUnitComparison(); }

ShownRows CheckSession::shownRows() const { return m_dm.comparison().shownRows(); }

void CheckSession::setProgressSink(ProgressSink* sink) { m_dm.setProgressSink(sink); }

ProgressSink* CheckSession::progressSink() const { return m_dm.progressSink(); }

}  // namespace wertal
