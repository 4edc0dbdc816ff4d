// The reports offered for comparison on the two report pages, all ticked.
#include <QSet>

#include "session/CheckData.h"
#include "data/FieldNames.h"

namespace wertal {

namespace {
bool incomesOrExpenses(const QString& type) { return type == QLatin1String("D") || type == QLatin1String("W"); }
}  // namespace

void CheckData::fillJstReportChoice() {
    if (!m_context.byJst()) return;
    jstReportHeaders.close();
    jstReportHeaders.open();
    jstReports.close();
    jstReports.open();
    jstReports.first();
    {
        data::ControlsSuspended suspended(jstReports);
        jstReportChoice.close();
        jstReportChoice.open();
        for (; !jstReports.eof(); jstReports.next()) {
            if (!incomesOrExpenses(jstReports.text(field::TYPSPR))) continue;
            jstReportChoice.append();
            jstReportChoice.setValue(field::IDSPRAW, jstReports.integer(field::IDSPRAW));
            jstReportChoice.setValue(field::SELEKCJA, true);
            jstReportChoice.post();
        }
    }
    jstReportChoice.first();
}

void CheckData::fillUnitReportChoiceOf(int reportingUnitId, const QString& unitName, bool alreadyListed) {
    if (m_context.byJst() || alreadyListed) return;
    unitReportHeaders.close();
    unitReportHeaders.open();
    unitReports.close();
    unitReports.open();
    unitReports.first();
    {
        data::ControlsSuspended suspended(unitReports);
        if (!unitReportChoice.active()) unitReportChoice.open();
        for (; !unitReports.eof(); unitReports.next()) {
            if (!incomesOrExpenses(unitReports.text(field::TYPSPR)) ||
                unitReports.integer(field::ID_JB) != reportingUnitId)
                continue;
            unitReportChoice.append();
            unitReportChoice.setValue(field::IDSPRAW, unitReports.integer(field::IDSPRAW));
            unitReportChoice.setValue(field::ID_JBJst, reportingUnitId);
            unitReportChoice.setValue(field::NAZWAJst, unitName);
            unitReportChoice.setValue(field::SELEKCJA, true);
            unitReportChoice.post();
        }
    }
}

void CheckData::fillUnitReportChoice() {
    data::MemTable& unitMapping = m_mapping.unitMapping();
    unitReportChoice.close();
    unitReportChoice.open();
    // What fillUnitReportChoiceOf gives unit by unit, with the period's unit reports read once
    // instead of once per unit (a capital city has 1 500 units and 3 000 reports).
    bool read = false;
    QHash<int, QVector<int>> reportsOf;  // reporting unit -> its reports, in the list's order
    QSet<int> listed;
    for (unitMapping.first(); !unitMapping.eof(); unitMapping.next()) {
        if (!unitMapping.boolean(field::WybraneJB)) continue;
        const int id = unitMapping.integer(field::ID_JBJst);
        const bool alreadyListed = listed.contains(id);
        listed.insert(id);
        if (m_context.byJst() || alreadyListed) continue;
        if (!read) {
            read = true;
            unitReportHeaders.close();
            unitReportHeaders.open();
            unitReports.close();
            unitReports.open();
            data::ControlsSuspended suspended(unitReports);
            for (unitReports.first(); !unitReports.eof(); unitReports.next())
                if (incomesOrExpenses(unitReports.text(field::TYPSPR)))
                    reportsOf[unitReports.integer(field::ID_JB)] << unitReports.integer(field::IDSPRAW);
        }
        const QString unitName = unitMapping.text(field::NAZWAJst);
        for (int report : reportsOf.value(id)) {
            unitReportChoice.append();
            unitReportChoice.setValue(field::IDSPRAW, report);
            unitReportChoice.setValue(field::ID_JBJst, id);
            unitReportChoice.setValue(field::NAZWAJst, unitName);
            unitReportChoice.setValue(field::SELEKCJA, true);
            unitReportChoice.post();
        }
    }
    unitReportChoice.first();
}

void CheckData::refreshReportTexts() {
    m_sprawozdCache = HeaderCache{};
    m_jbSprawozdCache = HeaderCache{};
    for (data::MemTable* list : {&jstReportChoice, &unitReportChoice})
        if (list->active()) list->refresh();
}

void CheckData::leaveWelcomePage(bool byJst) {
    m_context.setMethod(byJst && !m_methodFixedOnUnits ? CheckMethod::ByJst : CheckMethod::ByUnits);
    m_plan.loadPlanPositions(m_context.byJst());
    m_mapping.unitMapping().setFiltered(false);
    m_mapping.loadUnitMapping();
    m_mapping.unitMapping().setFiltered(true);
}

void CheckData::enterCheckPage() {
    refreshReportTexts();
    m_comparison.compare();
}

}  // namespace wertal
