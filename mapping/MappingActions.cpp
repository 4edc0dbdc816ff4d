#include "mapping/MappingActions.h"

#include "data/dmWertalMain.h"

namespace wertal::mapping {

void PrepareMappingDialog(TdtmWertalMain& dm) {
    dm.kbmMapowanieJB.setFiltered(false);
    dm.LoadUnitMapping();
    dm.LoadReportingUnits();
    if (dm.kbmLookup.active())
        dm.kbmLookup.emptyTable();
    else
        dm.kbmLookup.open();
    dm.kbmMapowanieJB.first();
    dm.CopyPreviousMapping();
}

void PickReportingUnit(TdtmWertalMain& dm, const QVariant& reportingUnitId) {
    if (!dm.kbmLookup.active()) dm.kbmLookup.open();
    dm.kbmLookup.first();
    dm.kbmLookup.edit();  // on the empty scratch table this starts its one row
    dm.kbmLookup.setValue(QStringLiteral("ID_JBPJst"), reportingUnitId);
    dm.kbmLookup.post();
}

void AssignPickedUnit(TdtmWertalMain& dm) {
    if (!dm.kbmMapowanieJB.active() || dm.kbmMapowanieJB.text(QStringLiteral("NAZWAPlan")).isEmpty()) return;
    if (!dm.kbmLookup.active() || dm.kbmLookup.isNull(QStringLiteral("ID_JBPJst"))) return;
    const QVariant picked = dm.kbmLookup.value(QStringLiteral("ID_JBPJst"));
    data::ControlsSuspended suspended(dm.kbmMapowanieJB);
    // A pick that is no longer among the reporting units assigns nothing rather than
    // whichever unit the list happens to stand on.
    if (!dm.kbmJbobs.locate(QStringLiteral("ID_JB"), {picked})) return;
    dm.AssignUnit(dm.kbmJbobs.integer(QStringLiteral("ID_JB")), dm.kbmJbobs.text(QStringLiteral("TYP_JB")),
                  dm.kbmJbobs.text(QStringLiteral("NAZWA")));
    dm.kbmMapowanieJB.refresh();
}

void WithdrawMapping(TdtmWertalMain& dm) {
    if (!dm.kbmMapowanieJB.active() || dm.kbmMapowanieJB.isEmpty()) return;
    data::ControlsSuspended suspended(dm.kbmMapowanieJB);
    dm.UnassignUnit();
    dm.kbmMapowanieJB.refresh();
}

void WithdrawAllMappings(TdtmWertalMain& dm) {
    dm.qryPlanJBPoz.close();
    if (!dm.kbmMapowanieJB.active()) return;
    for (dm.kbmMapowanieJB.first(); !dm.kbmMapowanieJB.eof(); dm.kbmMapowanieJB.next()) dm.UnassignUnit();
}

void MatchUnitsAutomatically(TdtmWertalMain& dm) {
    data::MemTable& plan = dm.kbmMapowanieJB;
    data::MemTable& units = dm.kbmJbobs;
    if (!plan.active()) return;
    data::ControlsSuspended suspended(plan);
    for (plan.first(); !plan.eof(); plan.next()) {
        int match = -1;
        const QString regon = plan.text(QStringLiteral("REGON"));
        if (!regon.isEmpty()) match = units.findRow(QStringLiteral("REGON"), {regon});
        if (match < 0) match = units.findRow(QStringLiteral("NAZWA"), {plan.text(QStringLiteral("NAZWAPlan"))});
        if (match < 0) continue;
        dm.AssignUnit(units.rowValue(match, QStringLiteral("ID_JB")).toInt(),
                      units.rowValue(match, QStringLiteral("TYP_JB")).toString(),
                      units.rowValue(match, QStringLiteral("NAZWA")).toString());
    }
    plan.refresh();
    plan.first();
}

}  // namespace wertal::mapping
