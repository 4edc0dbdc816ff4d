#include "session/CheckSession.h"

#include "domain/zWertal_Utils.h"

namespace wertal {

namespace {
QVariant at(data::Dataset& d, int row, const QString& field) { return d.valueAt(row, d.fieldIndex(field)); }

void untick(data::Dataset& list, const QString& flag) {
    list.edit();
    list.setValue(flag, false);
    list.post();
}

// Walks the whole list, which leaves it past its last row as the pages' own walk does, and
// unticks the rows whose id is not kept; nothing is kept out when kept is empty.
void keepOnly(data::Dataset& list, const QString& idField, const QString& flag, const QSet<int>& kept) {
    for (list.first(); !list.eof(); list.next())
        if (!kept.isEmpty() && !kept.contains(list.integer(idField))) untick(list, flag);
}
}  // namespace

CheckSession::CheckSession(UserInterface& ui, Settings settings)
    : m_own(std::make_unique<TdtmWertalMain>(ui, std::move(settings))), m_dm(*m_own) {}

CheckSession::CheckSession(TdtmWertalMain& dataModule) : m_dm(dataModule) {}

CheckSession::~CheckSession() = default;

CheckSession::Startup CheckSession::open() { return m_dm.DataModuleCreate(); }

const QString& CheckSession::openError() const { return m_dm.startupError(); }

bool CheckSession::methodFixedOnUnits() const { return m_dm.MethodFixedOnUnits; }

QVector<CheckSession::Year> CheckSession::years() {
    QVector<Year> out;
    for (int i = 0; i < m_dm.qrRok.visibleCount(); ++i)
        out.push_back({at(m_dm.qrRok, i, QStringLiteral("ROK")).toString(),
                       at(m_dm.qrRok, i, QStringLiteral("RokFull")).toString()});
    return out;
}

QString CheckSession::yearCode(const QString& fullYear) {
    // The years of the reporting program are the last two digits of one of this century.
    const QString rok = fullYear.size() == 4 && fullYear.startsWith(QLatin1String("20")) ? fullYear.mid(2) : QString();
    if (rok.isEmpty() || m_dm.qrRok.lookup(QStringLiteral("ROK"), {rok}, QStringLiteral("ROK")).isNull()) return {};
    return rok;
}

void CheckSession::chooseYear(const QString& code) { m_dm.ChooseYear(code); }

QVector<CheckSession::Period> CheckSession::periods() {
    QVector<Period> out;
    auto& d = m_dm.qrOkresD;
    for (int i = 0; i < d.visibleCount(); ++i)
        out.push_back(
            {at(d, i, QStringLiteral("OpZam")).toString(),
             PeriodLetter(at(d, i, QStringLiteral("Okres")).toString(), at(d, i, QStringLiteral("Okres2")).toInt()),
             at(d, i, QStringLiteral("OkresTekst")).toString()});
    return out;
}

QString CheckSession::periodKey(const QString& code) {
    auto& d = m_dm.qrOkresD;
    QString key;
    for (int i = 0; i < d.visibleCount() && key.isEmpty(); ++i)
        if (PeriodLetter(at(d, i, QStringLiteral("Okres")).toString(), at(d, i, QStringLiteral("Okres2")).toInt()) ==
            code)
            key = at(d, i, QStringLiteral("OpZam")).toString();
    return key;
}

void CheckSession::choosePeriod(const QString& key) { m_dm.ChoosePeriod(key); }

CheckSession::Context CheckSession::context() {
    const auto& m = m_dm.memMain;
    Context c;
    c.name = m.text(QStringLiteral("NAZWA"));
    c.wk = m.text(QStringLiteral("WK"));
    c.pk = m.text(QStringLiteral("PK"));
    c.gk = m.text(QStringLiteral("GK"));
    c.gt = m.text(QStringLiteral("GT"));
    c.pt = m.text(QStringLiteral("PT"));
    c.type = m.text(QStringLiteral("TYP"));
    c.regon = m.text(QStringLiteral("REGON"));
    c.year = m.text(QStringLiteral("ROK"));
    c.fullYear = m.text(QStringLiteral("RokFull"));
    c.period = m.text(QStringLiteral("OKRES"));
    c.periodKey = m.text(QStringLiteral("OkresOkres2"));
    c.periodText = m_dm.qrOkresD.text(QStringLiteral("OkresTekst"));
    return c;
}

QStringList CheckSession::unitTypes() {
    QStringList out;
    for (int i = 0; i < m_dm.qryS_JB_TYPY.visibleCount(); ++i)
        out << at(m_dm.qryS_JB_TYPY, i, QStringLiteral("TYP_JB")).toString();
    return out;
}

QStringList CheckSession::markedUnitTypes() const {
    QStringList out;
    for (const QString& code : m_dm.UnitTypeMarks)
        if (!code.isEmpty()) out << code;
    return out;
}

bool CheckSession::toggleUnitType(const QString& code) {
    const int row = unitTypes().indexOf(code);
    if (row < 0) return false;
    m_dm.ToggleUnitType(row);
    return true;
}

void CheckSession::toggleUnitTypeAt(int row) { m_dm.ToggleUnitType(row); }

void CheckSession::chooseMethod(Method method) { m_dm.JvWizardWelcomePage1NextButtonClick(method == Method::ByJst); }

CheckSession::Method CheckSession::method() const { return m_dm.CompareByJst ? Method::ByJst : Method::ByUnits; }

void CheckSession::listReports() { m_dm.FillReportSelection(); }

void CheckSession::listUnitReports() { m_dm.BuildUnitReportSelection(); }

QVector<CheckSession::Report> CheckSession::reports() {
    auto& list = m_dm.CompareByJst ? m_dm.memSelectSpraw : m_dm.memSelectSprawJB;
    QVector<Report> out;
    for (int i = 0; i < list.visibleCount(); ++i)
        out.push_back({at(list, i, QStringLiteral("IDSPRAW")).toInt(),
                       at(list, i, QStringLiteral("SprawNazwa")).toString(),
                       at(list, i, QStringLiteral("SELEKCJA")).toBool()});
    return out;
}

void CheckSession::keepOnlyReports(const QSet<int>& kept) {
    keepOnly(m_dm.CompareByJst ? m_dm.memSelectSpraw : m_dm.memSelectSprawJB, QStringLiteral("IDSPRAW"),
             QStringLiteral("SELEKCJA"), kept);
}

QVector<CheckSession::Unit> CheckSession::units() {
    auto& list = m_dm.kbmMapowanieJB;
    QVector<Unit> out;
    for (int i = 0; i < list.visibleCount(); ++i)
        out.push_back(
            {at(list, i, QStringLiteral("ID_JBPlan")).toInt(), at(list, i, QStringLiteral("NAZWAPlan")).toString(),
             at(list, i, QStringLiteral("NAZWAJst")).toString(), at(list, i, QStringLiteral("WybraneJB")).toBool()});
    return out;
}

void CheckSession::keepOnlyUnits(const QSet<int>& kept) {
    keepOnly(m_dm.kbmMapowanieJB, QStringLiteral("ID_JBPlan"), QStringLiteral("WybraneJB"), kept);
}

void CheckSession::showAllUnits() { m_dm.kbmMapowanieJB.setFiltered(false); }

bool CheckSession::checkSummary(QStringList& lines) {
    compare();
    return summary(lines);
}

void CheckSession::compare() { m_dm.JvWizardInteriorPage4EnterPage(); }

bool CheckSession::summary(QStringList& lines) { return m_dm.BuildCheckSummary(lines); }

bool CheckSession::comparedPlanEmpty() { return m_dm.ComparedPlanEmpty(); }

ClassFilter CheckSession::shownClasses() const {
    return ClassFilter{m_dm.ShowEqual, m_dm.ShowDifferent, m_dm.ShowNoPlan, m_dm.ShowNoReport};
}

void CheckSession::setShownClasses(const ClassFilter& classes) {
    m_dm.ShowEqual = classes.equal;
    m_dm.ShowDifferent = classes.different;
    m_dm.ShowNoPlan = classes.noPlan;
    m_dm.ShowNoReport = classes.noReport;
}

void CheckSession::applyClassFilter(bool on) { m_dm.SetComparisonFilters(on); }

bool CheckSession::showingUnitComparison() const { return m_dm.ShowingUnitComparison; }

QVector<ComparisonRow> CheckSession::shownRows() {
    const bool perUnit = m_dm.ShowingUnitComparison;
    QVector<ComparisonRow> rows =
        wertal::shownRows(perUnit ? m_dm.kbmPorownanieD_JB : m_dm.kbmPorownanieD, QStringLiteral("DOCHODY"), perUnit);
    rows +=
        wertal::shownRows(perUnit ? m_dm.kbmPorownanieW_JB : m_dm.kbmPorownanieW, QStringLiteral("WYDATKI"), perUnit);
    return rows;
}

void CheckSession::setProgressSink(ProgressSink* sink) { m_dm.setProgressSink(sink); }

ProgressSink* CheckSession::progressSink() const { return m_dm.progressSink(); }

}  // namespace wertal
