/*
 * Works like the JST report page, but over the session's unit report choice dataset, with an extra
 * unit name column and no character cap on the version. bind attaches the model to that dataset
 * and release detaches it. enter has the session list the reports before the model reloads and the
 * grid fits its widths.
 */
#include "app/wizard/UnitReportsPage.h"

#include <QVBoxLayout>

#include "app/DatasetGrid.h"
#include "session/CheckData.h"
#include "data/DatasetModel.h"
#include "data/FieldNames.h"
#include "session/CheckSession.h"

namespace wertal::app {

UnitReportsPage::UnitReportsPage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("UnitReportsPage"));
    setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Pezlin do porównania"));
    setSubTitle(QStringLiteral(
        "Oznacz w polu wyboru sprawozdania z programu Pezlin  które chcesz porównać z Planem Budżetowym"));
    m_model = new data::DatasetModel(nullptr, this);
    m_model->setColumns({field::SELEKCJA, field::SprawNazwa, field::WersjaSlownie, QStringLiteral("Status"),
                         QStringLiteral("Data"), field::NAZWAJst});
    m_model->setEditableFields({field::SELEKCJA});
    // Errors the model reports go to the host's error box.
    m_model->setErrorHandler([this](const QString& t) { this->host().showErrorBox(t); });
    unitReportGrid = new DatasetGrid(m_model, this);
    unitReportGrid->setObjectName(QStringLiteral("unitReportGrid"));
    unitReportGrid->setSettingsKey(QStringLiteral("OvcDbTable2"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(unitReportGrid);
}

void UnitReportsPage::bind(CheckSession& session) {
    WizardPage::bind(session);
    m_model->setDataset(&session.dataModule().unitReportChoice);
}

void UnitReportsPage::release() { m_model->setDataset(nullptr); }

void UnitReportsPage::enter() {
    // The listing must come before the reload, or the grid keeps the rows from the previous entry.
    session()->listUnitReports();
    m_model->reload();
    unitReportGrid->fitDisplayWidths();
}

}  // namespace wertal::app
