// The correspondence of plan units to reporting units, stored per JST, year and period.
#include "session/CheckData.h"
#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

using data::ControlsSuspended;
using data::Dataset;

// A row counts as mapped when its Mapowanie flag is true; assignUnit and unassignUnit keep this
// flag in step with the assigned id.
bool CheckData::mappingRowShown(Dataset& d) { return d.boolean(QStringLiteral("Mapowanie")); }

bool CheckData::loadUnitMapping() {
    data::Query& planUnits = m_plan.planUnits();
    // The plan units' statement is closed and its parameters cleared before its text is replaced,
    // so it opens with this query and no leftover parameters.
    planUnits.close();
    planUnits.clearParams();
    // The order by WK, PK, GK, GT and then ID_JB fixes the order of the mapping rows built below.
    planUnits.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,REGON,NAZWA,WK,PK,GK,GT"),
                      QStringLiteral("from PB_S_JB "), QStringLiteral("order by WK,PK,GK,GT,ID_JB")});
    planUnits.open();
    // The lookup is opened only if it is not already open, while the other data sets here are
    // reopened.
    if (!mappingLookup.active()) mappingLookup.open();
    unitMapping.close();
    unitMapping.open();
    {
        // Controls stay still while plan units are appended and stored mappings applied, and they
        // resume when the block ends, even on an exception.
        ControlsSuspended suspended(unitMapping);
        // Each plan unit starts unmapped and unselected; stored values are written over it below.
        for (planUnits.first(); !planUnits.eof(); planUnits.next())
            unitMapping.appendRow({{field::ID_JBPlan, planUnits.integer(field::ID_JB)},
                                   {field::KOD_JBPlan, planUnits.text(field::KOD_JB)},
                                   {field::TYP_JBPlan, planUnits.text(field::TYP_JB)},
                                   {field::NAZWAPlan, planUnits.text(field::NAZWA)},
                                   {field::REGON, planUnits.text(field::REGON)},
                                   {QStringLiteral("Mapowanie"), false},
                                   {field::WybraneJB, false}});
        planUnits.close();

        storedMapping.close();
        // The stored mapping is read for the context's year and period, with OKRES2 set to 0.
        storedMapping.setParam(field::OKRES, context.text(field::OKRES));
        storedMapping.setParam(field::OKRES2, 0);
        storedMapping.setParam(field::ROK, context.text(field::ROK));
        storedMapping.open();
        for (storedMapping.first(); !storedMapping.eof(); storedMapping.next()) {
            const int row = unitMapping.findRow(field::ID_JBPlan, {storedMapping.integer(field::ID_JBplan)});
            // Stored rows whose plan unit is not listed, and rows with ID_JBjb 0 (withdrawn
            // mappings), leave the plan unit unmapped.
            if (row < 0 || storedMapping.integer(field::ID_JBjb) == 0) continue;
            unitMapping.setRowValue(row, field::ID_JBJst, storedMapping.integer(field::ID_JBjb));
            unitMapping.setRowValue(row, field::NAZWAJst, storedMapping.text(field::NAZWA_jb));
            unitMapping.setRowValue(row, field::TYP_JBJst, storedMapping.text(field::TYP_JBjb));
            // The stored REGON replaces the plan unit's own REGON in this row.
            unitMapping.setRowValue(row, field::REGON, storedMapping.text(field::REGON));
            unitMapping.setRowValue(row, QStringLiteral("Mapowanie"), true);
            unitMapping.setRowValue(row, field::WybraneJB, true);
        }
        storedMapping.close();
    }
    // The refresh and the move to the first row come after the controls resume.
    unitMapping.refresh();
    unitMapping.first();
    return true;
}

bool CheckData::loadReportingUnits() {
    reportingUnits.close();
    reportingUnits.open();
    reportingUnitList.close();
    reportingUnitList.open();
    {
        // Each reporting unit is copied into the list with only its id, type, name and REGON.
        ControlsSuspended suspended(reportingUnitList);
        for (reportingUnits.first(); !reportingUnits.eof(); reportingUnits.next())
            reportingUnitList.appendRow({{field::ID_JB, reportingUnits.integer(field::ID_JB)},
                                         {field::TYP_JB, reportingUnits.text(field::TYP_JB)},
                                         {field::NAZWA, reportingUnits.text(field::NAZWA)},
                                         {field::REGON, reportingUnits.text(field::REGON)}});
    }
    reportingUnitList.refresh();
    reportingUnitList.first();
    return true;
}

// Writes to the mapping's current row, so the caller must position unitMapping first;
// copyPreviousMappingFromStore does this with locate.
void CheckData::assignUnit(int reportingUnitId, const QString& type, const QString& name) {
    unitMapping.edit();
    unitMapping.setValue(field::ID_JBJst, reportingUnitId);
    unitMapping.setValue(field::TYP_JBJst, type);
    unitMapping.setValue(field::NAZWAJst, name);
    unitMapping.setValue(QStringLiteral("Mapowanie"), true);
    unitMapping.setValue(field::WybraneJB, true);
    unitMapping.post();
}

void CheckData::unassignUnit() {
    // Before the row is cleared, the reporting-unit list is moved to the unit being withdrawn, if
    // that list is open.
    if (reportingUnitList.active()) reportingUnitList.locate(field::ID_JB, {unitMapping.value(field::ID_JBJst)});
    unitMapping.edit();
    // The id becomes a null value rather than 0; saveUnitMapping turns null into 0 when it writes.
    unitMapping.setValue(field::ID_JBJst, QVariant());
    unitMapping.setValue(field::TYP_JBJst, QString());
    unitMapping.setValue(field::NAZWAJst, QString());
    unitMapping.setValue(QStringLiteral("Mapowanie"), false);
    unitMapping.setValue(field::WybraneJB, false);
    unitMapping.post();
}

void CheckData::saveUnitMapping() {
    // Controls stay still for the whole save, including the error path, because the guard ends
    // with the function.
    ControlsSuspended suspended(unitMapping);
    storedMapping.close();
    storedMapping.open();
    // One transaction: the stored mapping changes all at once or not at all.
    DB->startTransaction();
    try {
        for (int r = 0; r < unitMapping.rowCount(); ++r) {
            const QVariant planId = unitMapping.rowValue(r, field::ID_JBPlan);
            // Each mapping row is matched to its stored row by plan id. A row never stored is
            // appended only when it is mapped, so a new unmapped row leaves no stored trace.
            bool stored = storedMapping.locate(field::ID_JBplan, {planId});
            if (!stored && unitMapping.rowValue(r, QStringLiteral("Mapowanie")).toBool()) {
                storedMapping.append();
                storedMapping.setValue(field::ROK, context.text(field::ROK));
                storedMapping.setValue(field::OKRES, context.text(field::OKRES));
                storedMapping.setValue(field::OKRES2, 0);
                storedMapping.setValue(field::ID_JST, context.integer(field::ID_JST));
                storedMapping.setValue(field::ID_JBjb, unitMapping.rowValue(r, field::ID_JBJst));
                storedMapping.setValue(field::TYP_JBjb, unitMapping.rowValue(r, field::TYP_JBJst));
                storedMapping.setValue(field::NAZWA_jb, unitMapping.rowValue(r, field::NAZWAJst));
                storedMapping.setValue(field::REGON, unitMapping.rowValue(r, field::REGON));
                storedMapping.setValue(field::ID_JBplan, planId);
                storedMapping.setValue(field::NAZWAplan, unitMapping.rowValue(r, field::NAZWAPlan));
                storedMapping.setValue(field::KOD_JBPlan, unitMapping.rowValue(r, field::KOD_JBPlan));
                storedMapping.setValue(field::TYP_JBPlan, unitMapping.rowValue(r, field::TYP_JBPlan));
                storedMapping.post();
                // After posting, the new row is located again, so the update below runs for it as
                // well.
                stored = storedMapping.locate(field::ID_JBplan, {planId});
            }
            // Every stored row is rewritten, mapped or not; an unmapped row gets ID_JBjb 0 and
            // empty texts, which is how a withdrawal is stored.
            if (stored) {
                const QVariant id = unitMapping.rowValue(r, field::ID_JBJst);
                storedMapping.edit();
                storedMapping.setValue(field::ID_JBjb, id.isNull() || !id.isValid() ? QVariant(0) : id);
                storedMapping.setValue(field::TYP_JBjb, unitMapping.rowValue(r, field::TYP_JBJst).toString());
                storedMapping.setValue(field::NAZWA_jb, unitMapping.rowValue(r, field::NAZWAJst).toString());
                storedMapping.post();
            }
        }
        DB->commit();
    } catch (...) {
        try {
            DB->rollback();
        } catch (const std::exception&) {
            // The save's own error is the one the user needs to see.
        }
        // The stored data set is closed on both paths, and on failure the original exception is
        // rethrown afterwards.
        storedMapping.close();
        throw;
    }
    storedMapping.close();
}

void CheckData::copyPreviousMappingFromStore() {
    // Lists the periods of the JST's year that have stored rows, as positions in PeriodOrder
    // counted from 1.
    mappedPeriods.close();
    mappedPeriods.setParam(field::ID_JST, context.integer(field::ID_JST));
    mappedPeriods.setParam(field::ROK, context.text(field::ROK));
    mappedPeriods.setParam(field::OKRES2, 0);
    mappedPeriods.open();
    // The current period is read from the stored mapping's parameter, so loadUnitMapping must have
    // set it first; an empty period ends here with nothing copied.
    const QString current = storedMapping.param(field::OKRES).toString();
    if (current.isEmpty()) return;
    storedMapping.close();
    const QString order = QString(PeriodOrder);
    int p = order.indexOf(current);
    // A period that is not found, or that is longer than one character, takes position 16, so
    // every mapped position below 16 counts as earlier.
    if (p < 0 || current.size() != 1) p = 16;
    int previous = -1;
    for (mappedPeriods.first(); !mappedPeriods.eof(); mappedPeriods.next()) {
        // ID_OKRES counts from 1 and pos from 0, and the largest pos below the current one is the
        // previous period. With current position 3 and mapped ID_OKRES 2 and 3 (positions 1 and
        // 2), previous becomes 2.
        const int pos = mappedPeriods.integer(field::ID_OKRES) - 1;
        if (pos < p && pos > previous) previous = pos;
    }
    // When no earlier period has been mapped, the first period in the order is used.
    if (previous < 0) previous = 0;
    storedMapping.setParam(field::OKRES, QString(order[previous]));
    storedMapping.setParam(field::OKRES2, 0);
    storedMapping.open();
    for (storedMapping.first(); !storedMapping.eof(); storedMapping.next()) {
        const QString name = storedMapping.text(field::NAZWA_jb);
        // Moves the mapping to the plan unit; a stored row whose plan unit is not listed is
        // skipped.
        if (!unitMapping.locate(field::ID_JBPlan, {storedMapping.value(field::ID_JBplan)})) continue;
        // A stored row is copied only if a reporting unit with the same name is still listed,
        // matched by name rather than by id.
        if (reportingUnitList.findRow(field::NAZWA, {name}) < 0) continue;
        // This overwrites whatever the current period had for that plan unit.
        assignUnit(storedMapping.integer(field::ID_JBjb), storedMapping.text(field::TYP_JBjb), name);
    }
    reportingUnitList.refresh();
    unitMapping.refresh();
    storedMapping.close();
    // The stored mapping is reopened on the current period, with the parameters loadUnitMapping
    // set, because saveUnitMapping reopens it without setting them.
    storedMapping.setParam(field::OKRES, context.text(field::OKRES));
    storedMapping.setParam(field::OKRES2, 0);
    storedMapping.open();
}

}  // namespace wertal
