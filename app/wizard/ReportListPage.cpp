/*
 * Shows one of the session's two report lists, chosen by CheckMethod at construction, as a ticked
 * grid on a wizard page. ReportChoiceModel reads each row straight from the session's list on
 * every call and caches only the row count taken at the last reload. Ticks go back through the
 * session's tickReport. ReportListPage picks its titles, grid name and settings key by route and
 * binds the model to the session. On enter it has the session rebuild the route's list, then
 * reloads. Because the count is cached, each change of the list needs a reload after it.
 */
#include "app/wizard/ReportListPage.h"

#include <QLocale>
#include <QVBoxLayout>

#include "session/CheckSession.h"

namespace wertal::app {

ReportChoiceModel::ReportChoiceModel(CheckMethod list, QObject* parent) : TickedRowsModel(parent), m_list(list) {}

void ReportChoiceModel::setSession(CheckSession* session) {
    m_session = session;
    reload();
}

void ReportChoiceModel::reload() {
    beginResetModel();
    // The count is cached here. row() still checks the list's live size, so a list that shrank
    // without a reload yields nullptr instead of a read past its end.
    m_rows = m_session ? int(m_session->reports(m_list).size()) : 0;
    // A nonempty list starts on its first row and an empty one has no current row (-1).
    // currentRowChanged is emitted after the reset in both cases.
    m_current = m_rows > 0 ? 0 : -1;
    endResetModel();
    emit currentRowChanged(m_current);
}

const ReportChoice* ReportChoiceModel::row(int r) const {
    if (!m_session || r < 0 || r >= m_rows) return nullptr;
    const ReportChoiceList& list = m_session->reports(m_list);
    return r < list.size() ? &list[r] : nullptr;
}

QStringList ReportChoiceModel::columns() const {
    QStringList names = {QStringLiteral("SELEKCJA"), QStringLiteral("SprawNazwa"), QStringLiteral("WersjaSlownie"),
                         QStringLiteral("Status"), QStringLiteral("Data")};
    // By units each report names its unit.
    if (m_list == CheckMethod::ByUnits) names << QStringLiteral("NAZWAJst");
    return names;
}

data::FieldType ReportChoiceModel::columnType(int column) const {
    if (column == Tick) return data::FieldType::Boolean;
    // The unit list has always kept the date as the text the user reads.
    if (column == Date && m_list == CheckMethod::ByJst) return data::FieldType::Date;
    return data::FieldType::Text;
}

std::optional<data::GridModel::ColumnShape> ReportChoiceModel::columnShape(int column) const {
    // Columns outside columnCount give no shape. This includes Unit on the JST list, where
    // columns() has only five names.
    if (column < 0 || column >= columnCount()) return std::nullopt;
    return ColumnShape{columnType(column), columnSize(column)};
}

int ReportChoiceModel::columnSize(int column) const {
    const bool byJst = m_list == CheckMethod::ByJst;
    switch (column) {
        case Name:
            // The tick, the JST list's date and unknown columns all get a size of 0.
            return byJst ? 40 : 30;
        case Version:
        case Status:
            return 20;
        case Date:
            return byJst ? 0 : 15;
        case Unit:
            return 200;
        default:
            return 0;
    }
}

QString ReportChoiceModel::displayText(int r, int column) const {
    const ReportChoice* c = row(r);
    if (!c) return {};
    switch (column) {
        case Name:
            return c->name;
        case Version:
            // The JST list's column is narrow: the version shows its first twelve characters.
            return m_list == CheckMethod::ByJst ? c->versionText.left(12) : c->versionText;
        case Status:
            return c->statusText;
        case Date:
            // An invalid date shows empty. A valid one uses the current locale's short format, so
            // its text depends on the user's locale.
            return c->date.isValid() ? QLocale().toString(c->date, QLocale::ShortFormat) : QString();
        case Unit:
            return c->unitName;
        default:
            return {};
    }
}

std::optional<bool> ReportChoiceModel::ticked(int r) const {
    const ReportChoice* c = row(r);
    // A row past the list gives nullopt, which the base treats as no row: data() returns nothing
    // for it and setData refuses the tick.
    return c ? std::optional<bool>(c->ticked) : std::nullopt;
}

// m_session is not checked here. The base calls this only after ticked() found the row, and
// finding a row needs a session.
void ReportChoiceModel::writeTick(int r, bool on) { m_session->tickReport(m_list, r, on); }

QString ReportChoiceModel::headerText(int section) const {
    const bool byJst = m_list == CheckMethod::ByJst;
    switch (section) {
        case Name:
            // The two routes keep their own capitalisation of the name header.
            return byJst ? QStringLiteral("Nazwa sprawozdania") : QStringLiteral("Nazwa Sprawozdania");
        case Version:
            return QStringLiteral("Wersja dok.");
        case Status:
            return QStringLiteral("Status");
        case Date:
            return QStringLiteral("Data");
        case Unit:
            return QStringLiteral("Nazwa jednostki");
        default:
            return {};
    }
}

ReportListPage::ReportListPage(Route route, PageHost& host, QWidget* parent)
    : WizardPage(host, parent), m_route(route) {
    const bool byJst = route == Route::ByJst;
    // The object name, grid name and settings key all depend on the route, so each route's grid
    // keeps its own saved settings.
    setObjectName(byJst ? QStringLiteral("JstReportsPage") : QStringLiteral("UnitReportsPage"));
    if (byJst) {
        setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Olmara do porównania"));
        setSubTitle(QStringLiteral(
            "Oznacz w polu wyboru sprawozdania z programu Olmara które chcesz porównać z Planem Budżetowym"));
    } else {
        setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Pezlin do porównania"));
        setSubTitle(QStringLiteral(
            "Oznacz w polu wyboru sprawozdania z programu Pezlin  które chcesz porównać z Planem Budżetowym"));
    }
    // ByJst shows the JST's report list and ByUnits shows the units' list.
    m_model = new ReportChoiceModel(byJst ? CheckMethod::ByJst : CheckMethod::ByUnits, this);
    reportGrid = new RowGrid(m_model, this);
    reportGrid->setObjectName(byJst ? QStringLiteral("jstReportGrid") : QStringLiteral("unitReportGrid"));
    reportGrid->setSettingsKey(byJst ? QStringLiteral("sprawozdaniaJst") : QStringLiteral("sprawozdaniaJednostek"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(reportGrid);
}

void ReportListPage::bind(CheckSession& session) {
    WizardPage::bind(session);
    m_model->setSession(&session);
}

void ReportListPage::release() { m_model->setSession(nullptr); }

void ReportListPage::enter() {
    // The route's list is rebuilt before the model rereads its count. Reversed, the cached count
    // would describe the old list.
    if (m_route == Route::ByJst)
        session()->listReports();
    else
        session()->listUnitReports();
    m_model->reload();
    reportGrid->fitDisplayWidths();
}

}  // namespace wertal::app
