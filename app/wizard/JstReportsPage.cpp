/*
 * Shows the session's JST report choice dataset in a grid where only the selection field can be
 * edited. bind points the model at that dataset and release detaches it. enter has the session
 * list the reports again, then reloads the model and fits the column widths, so the grid shows the
 * rows built on entering the page.
 */
#include "app/wizard/JstReportsPage.h"

#include <QVBoxLayout>

#include "app/DatasetGrid.h"
#include "session/CheckData.h"
#include "data/DatasetModel.h"
#include "data/FieldNames.h"
#include "session/CheckSession.h"

namespace wertal::app {

JstReportsPage::JstReportsPage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("JstReportsPage"));
    setTitle(QStringLiteral("Wskaż sprawozdania z porgramu Olmara do porównania"));
    setSubTitle(QStringLiteral(
        "Oznacz w polu wyboru sprawozdania z programu Olmara które chcesz porównać z Planem Budżetowym"));
    m_model = new data::DatasetModel(nullptr, this);
    m_model->setColumns(
        {field::SELEKCJA, field::SprawNazwa, field::WersjaSlownie, QStringLiteral("Status"), QStringLiteral("Data")});
    m_model->setEditableFields({field::SELEKCJA});
    m_model->setMaxChars(field::WersjaSlownie, 12);
    // Errors the model reports go to the host's error box rather than being dropped.
    m_model->setErrorHandler([this](const QString& t) { this->host().showErrorBox(t); });
    jstReportGrid = new DatasetGrid(m_model, this);
    jstReportGrid->setObjectName(QStringLiteral("jstReportGrid"));
    jstReportGrid->setSettingsKey(QStringLiteral("OvcDbTable1"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(jstReportGrid);
}

void JstReportsPage::bind(CheckSession& session) {
    WizardPage::bind(session);
    m_model->setDataset(&session.dataModule().jstReportChoice);
}

void JstReportsPage::release() { m_model->setDataset(nullptr); }

void JstReportsPage::enter() {
    // The session rebuilds the list before the model reloads. In the other order, the grid would
    // show the list from the previous entry.
    session()->listReports();
    m_model->reload();
    jstReportGrid->fitDisplayWidths();
}

void JstReportsPage::leaveBackwards() { session()->showAllUnits(); }

}  // namespace wertal::app
