#include "app/wizard/UnitsPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/DatasetGrid.h"
#include "session/CheckData.h"
#include "data/DatasetModel.h"
#include "data/FieldNames.h"
#include "session/CheckSession.h"

namespace wertal::app {

UnitsPage::UnitsPage(PageHost& host, QWidget* parent) : WizardPage(host, parent) {
    setObjectName(QStringLiteral("UnitsPage"));
    setTitle(QStringLiteral("Wybór Jednostki Budżetowej"));
    setSubTitle(QStringLiteral("WybierzJednostkę budżetową oraz sprawozdanie do porównania"));
    // The two names side by side over the list of units, which takes the rest of the page.
    auto* l = new QGridLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(pageLabel(QStringLiteral("Nazwa jednostki Orvel"), this, "lblNazwJedP"), 0, 0);
    l->addWidget(pageLabel(QStringLiteral("Nazwa jednostki Olmara"), this, "reportingUnitLabel"), 0, 1);
    l->addWidget(planUnitNameField = readOnlyEdit(this, "planUnitNameField"), 1, 0);
    l->addWidget(reportingUnitNameField = readOnlyEdit(this, "reportingUnitNameField"), 1, 1);
    QLabel* choose = pageLabel(QStringLiteral("Wybierz jednostkę:"), this, "chooseUnitLabel");
    l->addWidget(choose, 2, 0, 1, 2);
    l->setRowMinimumHeight(2, choose->sizeHint().height() + 12);
    l->setAlignment(choose, Qt::AlignLeft | Qt::AlignBottom);
    m_model = new data::DatasetModel(nullptr, this);
    m_model->setColumns({field::WybraneJB, field::NAZWAPlan, field::NAZWAJst});
    m_model->setEditableFields({field::WybraneJB});
    m_model->setErrorHandler([this](const QString& t) { this->host().showErrorBox(t); });
    unitGrid = new DatasetGrid(m_model, this);
    unitGrid->setObjectName(QStringLiteral("unitGrid"));
    unitGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    unitGrid->setSettingsKey(QStringLiteral("jednostki"));
    unitGrid->setEvenFrom(1);
    l->addWidget(unitGrid, 3, 0, 1, 2);
    l->setRowStretch(3, 1);
}

void UnitsPage::bind(CheckSession& session) {
    WizardPage::bind(session);
    data::Dataset* mapping = &session.dataModule().mapping().unitMapping();
    m_model->setDataset(mapping);
    // The names follow the current row of the mapping, wherever it moves it.
    m_listened = mapping;
    m_listener = mapping->addListener([this](data::Dataset&, data::Dataset::Event) { showMappingRow(); });
}

void UnitsPage::release() {
    if (m_listened) m_listened->removeListener(m_listener);
    m_listened = nullptr;
    m_model->setDataset(nullptr);
}

void UnitsPage::showUnits() {
    m_model->reload();
    unitGrid->fitDisplayWidths();
    showMappingRow();
}

void UnitsPage::showMappingRow() {
    auto& t = session()->dataModule().mapping().unitMapping();
    const bool row = t.active() && !t.isEmpty();
    planUnitNameField->setText(row ? t.text(field::NAZWAPlan) : QString());
    reportingUnitNameField->setText(row ? t.text(field::NAZWAJst) : QString());
    planUnitNameField->setCursorPosition(0);
    reportingUnitNameField->setCursorPosition(0);
}

}  // namespace wertal::app
