// The correspondence of plan units to reporting units, stored per JST, year and period.
#include "data/dmWertalMain.h"
#include "domain/zWertal_Utils.h"

namespace wertal {

using data::ControlsSuspended;
using data::Dataset;

bool TdtmWertalMain::kbmMapowanieJBFilterRecord(Dataset& d) { return d.boolean(QStringLiteral("Mapowanie")); }

bool TdtmWertalMain::LoadUnitMapping() {
    qryS_JB.close();
    qryS_JB.clearParams();
    qryS_JB.setSql({QStringLiteral("select ID_JB,KOD_JB,TYP_JB,SKROT,REGON,NAZWA,WK,PK,GK,GT"),
                    QStringLiteral("from PB_S_JB "), QStringLiteral("order by WK,PK,GK,GT,ID_JB")});
    qryS_JB.open();
    if (!kbmLookup.active()) kbmLookup.open();
    kbmMapowanieJB.close();
    kbmMapowanieJB.open();
    {
        ControlsSuspended suspended(kbmMapowanieJB);
        for (qryS_JB.first(); !qryS_JB.eof(); qryS_JB.next())
            kbmMapowanieJB.appendRow({{QStringLiteral("ID_JBPlan"), qryS_JB.integer(QStringLiteral("ID_JB"))},
                                      {QStringLiteral("KOD_JBPlan"), qryS_JB.text(QStringLiteral("KOD_JB"))},
                                      {QStringLiteral("TYP_JBPlan"), qryS_JB.text(QStringLiteral("TYP_JB"))},
                                      {QStringLiteral("NAZWAPlan"), qryS_JB.text(QStringLiteral("NAZWA"))},
                                      {QStringLiteral("REGON"), qryS_JB.text(QStringLiteral("REGON"))},
                                      {QStringLiteral("Mapowanie"), false},
                                      {QStringLiteral("WybraneJB"), false}});
        qryS_JB.close();

        qryWertalMapJB.close();
        qryWertalMapJB.setParam(QStringLiteral("OKRES"), memMain.text(QStringLiteral("OKRES")));
        qryWertalMapJB.setParam(QStringLiteral("OKRES2"), 0);
        qryWertalMapJB.setParam(QStringLiteral("ROK"), memMain.text(QStringLiteral("ROK")));
        qryWertalMapJB.open();
        for (qryWertalMapJB.first(); !qryWertalMapJB.eof(); qryWertalMapJB.next()) {
            const int row = kbmMapowanieJB.findRow(QStringLiteral("ID_JBPlan"),
                                                   {qryWertalMapJB.integer(QStringLiteral("ID_JBplan"))});
            if (row < 0 || qryWertalMapJB.integer(QStringLiteral("ID_JBjb")) == 0) continue;
            kbmMapowanieJB.setRowValue(row, QStringLiteral("ID_JBJst"),
                                       qryWertalMapJB.integer(QStringLiteral("ID_JBjb")));
            kbmMapowanieJB.setRowValue(row, QStringLiteral("NAZWAJst"),
                                       qryWertalMapJB.text(QStringLiteral("NAZWA_jb")));
            kbmMapowanieJB.setRowValue(row, QStringLiteral("TYP_JBJst"),
                                       qryWertalMapJB.text(QStringLiteral("TYP_JBjb")));
            kbmMapowanieJB.setRowValue(row, QStringLiteral("REGON"), qryWertalMapJB.text(QStringLiteral("REGON")));
            kbmMapowanieJB.setRowValue(row, QStringLiteral("Mapowanie"), true);
            kbmMapowanieJB.setRowValue(row, QStringLiteral("WybraneJB"), true);
        }
        qryWertalMapJB.close();
    }
    kbmMapowanieJB.refresh();
    kbmMapowanieJB.first();
    return true;
}

bool TdtmWertalMain::LoadReportingUnits() {
    qrJBobs.close();
    qrJBobs.open();
    kbmJbobs.close();
    kbmJbobs.open();
    {
        ControlsSuspended suspended(kbmJbobs);
        for (qrJBobs.first(); !qrJBobs.eof(); qrJBobs.next())
            kbmJbobs.appendRow({{QStringLiteral("ID_JB"), qrJBobs.integer(QStringLiteral("ID_JB"))},
                                {QStringLiteral("TYP_JB"), qrJBobs.text(QStringLiteral("TYP_JB"))},
                                {QStringLiteral("NAZWA"), qrJBobs.text(QStringLiteral("NAZWA"))},
                                {QStringLiteral("REGON"), qrJBobs.text(QStringLiteral("REGON"))}});
    }
    kbmJbobs.refresh();
    kbmJbobs.first();
    return true;
}

void TdtmWertalMain::AssignUnit(int reportingUnitId, const QString& type, const QString& name) {
    kbmMapowanieJB.edit();
    kbmMapowanieJB.setValue(QStringLiteral("ID_JBJst"), reportingUnitId);
    kbmMapowanieJB.setValue(QStringLiteral("TYP_JBJst"), type);
    kbmMapowanieJB.setValue(QStringLiteral("NAZWAJst"), name);
    kbmMapowanieJB.setValue(QStringLiteral("Mapowanie"), true);
    kbmMapowanieJB.setValue(QStringLiteral("WybraneJB"), true);
    kbmMapowanieJB.post();
}

void TdtmWertalMain::UnassignUnit() {
    if (kbmJbobs.active()) kbmJbobs.locate(QStringLiteral("ID_JB"), {kbmMapowanieJB.value(QStringLiteral("ID_JBJst"))});
    kbmMapowanieJB.edit();
    kbmMapowanieJB.setValue(QStringLiteral("ID_JBJst"), QVariant());
    kbmMapowanieJB.setValue(QStringLiteral("TYP_JBJst"), QString());
    kbmMapowanieJB.setValue(QStringLiteral("NAZWAJst"), QString());
    kbmMapowanieJB.setValue(QStringLiteral("Mapowanie"), false);
    kbmMapowanieJB.setValue(QStringLiteral("WybraneJB"), false);
    kbmMapowanieJB.post();
}

void TdtmWertalMain::SaveUnitMapping() {
    ControlsSuspended suspended(kbmMapowanieJB);
    qryWertalMapJB.close();
    qryWertalMapJB.open();
    // One transaction: the stored mapping changes all at once or not at all.
    DB->startTransaction();
    try {
        for (int r = 0; r < kbmMapowanieJB.rowCount(); ++r) {
            const QVariant planId = kbmMapowanieJB.rowValue(r, QStringLiteral("ID_JBPlan"));
            bool stored = qryWertalMapJB.locate(QStringLiteral("ID_JBplan"), {planId});
            if (!stored && kbmMapowanieJB.rowValue(r, QStringLiteral("Mapowanie")).toBool()) {
                qryWertalMapJB.append();
                qryWertalMapJB.setValue(QStringLiteral("ROK"), memMain.text(QStringLiteral("ROK")));
                qryWertalMapJB.setValue(QStringLiteral("OKRES"), memMain.text(QStringLiteral("OKRES")));
                qryWertalMapJB.setValue(QStringLiteral("OKRES2"), 0);
                qryWertalMapJB.setValue(QStringLiteral("ID_JST"), memMain.integer(QStringLiteral("ID_JST")));
                qryWertalMapJB.setValue(QStringLiteral("ID_JBjb"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("ID_JBJst")));
                qryWertalMapJB.setValue(QStringLiteral("TYP_JBjb"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("TYP_JBJst")));
                qryWertalMapJB.setValue(QStringLiteral("NAZWA_jb"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("NAZWAJst")));
                qryWertalMapJB.setValue(QStringLiteral("REGON"), kbmMapowanieJB.rowValue(r, QStringLiteral("REGON")));
                qryWertalMapJB.setValue(QStringLiteral("ID_JBplan"), planId);
                qryWertalMapJB.setValue(QStringLiteral("NAZWAplan"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("NAZWAPlan")));
                qryWertalMapJB.setValue(QStringLiteral("KOD_JBPlan"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("KOD_JBPlan")));
                qryWertalMapJB.setValue(QStringLiteral("TYP_JBPlan"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("TYP_JBPlan")));
                qryWertalMapJB.post();
                stored = qryWertalMapJB.locate(QStringLiteral("ID_JBplan"), {planId});
            }
            if (stored) {
                const QVariant id = kbmMapowanieJB.rowValue(r, QStringLiteral("ID_JBJst"));
                qryWertalMapJB.edit();
                qryWertalMapJB.setValue(QStringLiteral("ID_JBjb"), id.isNull() || !id.isValid() ? QVariant(0) : id);
                qryWertalMapJB.setValue(QStringLiteral("TYP_JBjb"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("TYP_JBJst")).toString());
                qryWertalMapJB.setValue(QStringLiteral("NAZWA_jb"),
                                        kbmMapowanieJB.rowValue(r, QStringLiteral("NAZWAJst")).toString());
                qryWertalMapJB.post();
            }
        }
        DB->commit();
    } catch (...) {
        try {
            DB->rollback();
        } catch (const std::exception&) {
            // The save's own error is the one the user needs to see.
        }
        qryWertalMapJB.close();
        throw;
    }
    qryWertalMapJB.close();
}

void TdtmWertalMain::CopyPreviousMapping() {
    qrRoboczy.close();
    qrRoboczy.setParam(QStringLiteral("ID_JST"), memMain.integer(QStringLiteral("ID_JST")));
    qrRoboczy.setParam(QStringLiteral("ROK"), memMain.text(QStringLiteral("ROK")));
    qrRoboczy.setParam(QStringLiteral("OKRES2"), 0);
    qrRoboczy.open();
    const QString current = qryWertalMapJB.param(QStringLiteral("OKRES")).toString();
    if (current.isEmpty()) return;
    qryWertalMapJB.close();
    const QString order = QString(PeriodOrder);
    int p = order.indexOf(current);
    if (p < 0 || current.size() != 1) p = 16;
    int previous = -1;
    for (qrRoboczy.first(); !qrRoboczy.eof(); qrRoboczy.next()) {
        const int pos = qrRoboczy.integer(QStringLiteral("ID_OKRES")) - 1;
        if (pos < p && pos > previous) previous = pos;
    }
    if (previous < 0) previous = 0;
    qryWertalMapJB.setParam(QStringLiteral("OKRES"), QString(order[previous]));
    qryWertalMapJB.setParam(QStringLiteral("OKRES2"), 0);
    qryWertalMapJB.open();
    for (qryWertalMapJB.first(); !qryWertalMapJB.eof(); qryWertalMapJB.next()) {
        const QString name = qryWertalMapJB.text(QStringLiteral("NAZWA_jb"));
        if (!kbmMapowanieJB.locate(QStringLiteral("ID_JBPlan"), {qryWertalMapJB.value(QStringLiteral("ID_JBplan"))}))
            continue;
        if (kbmJbobs.findRow(QStringLiteral("NAZWA"), {name}) < 0) continue;
        AssignUnit(qryWertalMapJB.integer(QStringLiteral("ID_JBjb")), qryWertalMapJB.text(QStringLiteral("TYP_JBjb")),
                   name);
    }
    kbmJbobs.refresh();
    kbmMapowanieJB.refresh();
    qryWertalMapJB.close();
    qryWertalMapJB.setParam(QStringLiteral("OKRES"), memMain.text(QStringLiteral("OKRES")));
    qryWertalMapJB.setParam(QStringLiteral("OKRES2"), 0);
    qryWertalMapJB.open();
}

void TdtmWertalMain::ToggleUnitType(int row) {
    const int n = qryS_JB_TYPY.active() ? qryS_JB_TYPY.visibleCount() : 0;
    while (UnitTypeMarks.size() < n) UnitTypeMarks << QString();
    if (row < 0 || row >= n) return;
    if (!UnitTypeMarks[row].isEmpty())
        UnitTypeMarks[row].clear();
    else
        UnitTypeMarks[row] = qryS_JB_TYPY.valueAt(row, qryS_JB_TYPY.fieldIndex(QStringLiteral("TYP_JB"))).toString();
    SelectedUnitTypes.clear();
    for (const QString& code : UnitTypeMarks) {
        if (code.isEmpty()) continue;
        if (!SelectedUnitTypes.isEmpty()) SelectedUnitTypes += QLatin1Char(',');
        SelectedUnitTypes += QLatin1Char('\'') + code + QLatin1Char('\'');
    }
    qryS_JB_TYPY.refresh();
}

}  // namespace wertal
