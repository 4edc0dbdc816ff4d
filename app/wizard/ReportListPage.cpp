#include "app/wizard/ReportListPage.h"

#include <QLocale>
#include <QVBoxLayout>

#include "session/CheckSession.h"

namespace wertal::app {

ReportChoiceModel::ReportChoiceModel(CheckMethod list, QObject* parent) : data::GridModel(parent), m_list(list) {}

void ReportChoiceModel::setSession(CheckSession* session) {
    m_session = session;
    reload();
}

void ReportChoiceModel::reload() {
    beginResetModel();
    m_rows = m_session ? int(m_session->reports(m_list).size()) : 0;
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
    if (column < 0 || column >= columnCount()) return std::nullopt;
    return ColumnShape{columnType(column), columnSize(column)};
}

int ReportChoiceModel::columnSize(int column) const {
    const bool byJst = m_list == CheckMethod::ByJst;
    switch (column) {
        case Name:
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
            return c->date.isValid() ? QLocale().toString(c->date, QLocale::ShortFormat) : QString();
        case Unit:
            return c->unitName;
        default:
            return {};
    }
}

void ReportChoiceModel::moveToRow(int r) {
    if (r == m_current || r < 0 || r >= m_rows) return;
    const int old = m_current;
    m_current = r;
    if (old >= 0 && old < m_rows) emit headerDataChanged(Qt::Vertical, old, old);
    emit headerDataChanged(Qt::Vertical, r, r);
    emit currentRowChanged(r);
}

int ReportChoiceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int ReportChoiceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size());
}

QVariant ReportChoiceModel::data(const QModelIndex& index, int role) const {
    const ReportChoice* c = index.isValid() ? row(index.row()) : nullptr;
    if (!c) return {};
    const bool tick = index.column() == Tick;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return tick ? QVariant() : QVariant(displayText(index.row(), index.column()));
        case Qt::CheckStateRole:
            return tick ? QVariant(c->ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
        case Qt::ToolTipRole:
            // A name cut by its column reads whole under the pointer.
            return columnType(index.column()) == data::FieldType::Text
                       ? QVariant(displayText(index.row(), index.column()))
                       : QVariant();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

bool ReportChoiceModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != Tick || !row(index.row())) return false;
    m_session->tickReport(m_list, index.row(), value.toInt() == Qt::Checked);
    moveToRow(index.row());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant ReportChoiceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section == m_current ? QStringLiteral("\u25B6") : QString();
    const bool byJst = m_list == CheckMethod::ByJst;
    switch (section) {
        case Tick:
            return QStringLiteral(" ");
        case Name:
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

Qt::ItemFlags ReportChoiceModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == Tick) fl |= Qt::ItemIsUserCheckable;
    return fl;
}

ReportListPage::ReportListPage(Route route, PageHost& host, QWidget* parent)
    : WizardPage(host, parent), m_route(route) {
    const bool byJst = route == Route::ByJst;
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
    if (m_route == Route::ByJst)
        session()->listReports();
    else
        session()->listUnitReports();
    m_model->reload();
    reportGrid->fitDisplayWidths();
}

}  // namespace wertal::app
