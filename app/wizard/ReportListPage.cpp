#include "app/wizard/ReportListPage.h"

#include <QVBoxLayout>

#include "app/DatasetGrid.h"
#include "data/DatasetModel.h"
#include "data/FieldNames.h"
#include "session/CheckData.h"
#include "session/CheckSession.h"

namespace wertal::app {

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
    m_model = new data::DatasetModel(nullptr, this);
    QStringList columns = {field::SELEKCJA, field::SprawNazwa, field::WersjaSlownie, QStringLiteral("Status"),
                           QStringLiteral("Data")};
    // By units each report names its unit.
    if (!byJst) columns << field::NAZWAJst;
    m_model->setColumns(columns);
    m_model->setEditableFields({field::SELEKCJA});
    if (byJst) m_model->setMaxChars(field::WersjaSlownie, 12);
    m_model->setErrorHandler([this](const QString& t) { this->host().showErrorBox(t); });
    reportGrid = new DatasetGrid(m_model, this);
    reportGrid->setObjectName(byJst ? QStringLiteral("jstReportGrid") : QStringLiteral("unitReportGrid"));
    reportGrid->setSettingsKey(byJst ? QStringLiteral("sprawozdaniaJst") : QStringLiteral("sprawozdaniaJednostek"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(reportGrid);
}

void ReportListPage::bind(CheckSession& session) {
    WizardPage::bind(session);
    CheckData& dm = session.dataModule();
    m_model->setDataset(m_route == Route::ByJst ? &dm.jstReportChoice : &dm.unitReportChoice);
}

void ReportListPage::release() { m_model->setDataset(nullptr); }

void ReportListPage::enter() {
    if (m_route == Route::ByJst)
        session()->listReports();
    else
        session()->listUnitReports();
    m_model->reload();
    reportGrid->fitDisplayWidths();
}

}  // namespace wertal::app
