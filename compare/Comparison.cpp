// The comparison by JST and by budgetary unit, their classification and the check page.
#include <QLocale>
#include <QSet>
#include <array>

#include "compare/Classification.h"
#include "data/dmWertalMain.h"
#include "domain/zWertal_Utils.h"

namespace wertal {

using data::Dataset;
using data::MemTable;

namespace {

const QString kNotInitialised = QStringLiteral("-brak zainicjalizowanego sprawozdania.");

// ", 5, 7" becomes "  5, 7"; an empty list "-1", an id no report has.
QString finishIdList(QString ids) {
    if (ids.size() > 1) ids[0] = QLatin1Char(' ');
    if (ids.isEmpty()) ids = QStringLiteral("-1");
    return ids;
}

QVariantList classificationKey(const Dataset& d) {
    return {d.value(QStringLiteral("DZIAL")), d.value(QStringLiteral("ROZDZIAL")), d.value(QStringLiteral("PAR")),
            d.value(QStringLiteral("PAR4"))};
}

QVector<QPair<QString, QVariant>> keyFields(const QVariantList& key) {
    return {{QStringLiteral("DZIAL"), key[0]}, {QStringLiteral("ROZDZIAL"), key[1]}, {QStringLiteral("PAR"), key[2]},
            {QStringLiteral("PAR4"), key[3]}};
}

// Merges report rows into a comparison table: a found key takes R1 (replacing, never adding),
// a new key with a section becomes a report-only row, a row without a section is dropped.
void mergeReportRows(Dataset& reports, MemTable& table, const QVariantList& unitKey,
                     const QVector<QPair<QString, QVariant>>& unitFields) {
    for (reports.first(); !reports.eof(); reports.next()) {
        const QVariantList key = classificationKey(reports);
        const int row = table.findIndexed(unitKey + key);
        const QVariant r1 = reports.value(QStringLiteral("R1"));
        if (row >= 0) {
            table.setRowValue(row, QStringLiteral("WARTOSC"), r1);
            table.setRowValue(row, QStringLiteral("isJST"), true);
        } else if (!reports.text(QStringLiteral("DZIAL")).isEmpty()) {
            table.appendRow(keyFields(key) + unitFields +
                            QVector<QPair<QString, QVariant>>{{QStringLiteral("WARTOSC"), r1},
                                                              {QStringLiteral("isPlan"), false},
                                                              {QStringLiteral("isJST"), true}});
        }
    }
}

}  // namespace

void TdtmWertalMain::kbmPorownanieCalcFields(Dataset& d) {
    d.setValue(QStringLiteral("POROWNANIE"), QVariant::fromValue(d.decimal(QStringLiteral("WARTOSC")) - d.decimal(QStringLiteral("PLANPOZ"))));
}

bool TdtmWertalMain::kbmPorownanieW_JBFilterRecord(Dataset& d) {
    const ClassFilter f{ShowEqual, ShowDifferent, ShowNoPlan, ShowNoReport};
    return f.accepts(d.boolean(QStringLiteral("isPlan")), d.boolean(QStringLiteral("isJST")),
                     d.decimal(QStringLiteral("POROWNANIE")), d.text(QStringLiteral("PAR")));
}

void TdtmWertalMain::SetComparisonFilters(bool on) {
    for (MemTable* t : {&kbmPorownanieW_JB, &kbmPorownanieD_JB, &kbmPorownanieW, &kbmPorownanieD}) {
        if (on && t->filtered()) t->setFiltered(false);  // off and on again applies a new choice
        t->setFiltered(on);
    }
}

void TdtmWertalMain::BuildJstComparison() {
    ComparedReportLines.clear();
    ReportsCompared = false;
    QString flowD = QStringLiteral("0"), flowW = QStringLiteral("0"), ids;
    if (CompareByJst) {
        for (memSelectSpraw.first(); !memSelectSpraw.eof(); memSelectSpraw.next()) {
            if (!memSelectSpraw.boolean(QStringLiteral("SELEKCJA"))) continue;
            ReportsCompared = true;
            const QString name = memSelectSpraw.text(QStringLiteral("SprawNazwa"));
            ComparedReportLines << name;
            ids += QStringLiteral(", ") + QString::number(memSelectSpraw.integer(QStringLiteral("IDSPRAW")));
            if (name == kIncomesReport) flowD = QStringLiteral("D");
            if (name == kExpensesReport) flowW = QStringLiteral("W");
            if (memSelectSpraw.text(QStringLiteral("WersjaSlownie")) == QLatin1String("Brak")) ComparedReportLines.last() += kNotInitialised;
        }
    }
    ids = finishIdList(ids);
    qryD2.close();
    qryW2.close();
    qryD2.setSql({QStringLiteral("select * from D2 where IDSPRAW in(") + ids + QLatin1Char(')')});
    qryW2.setSql({QStringLiteral("select * from W2 where IDSPRAW in(") + ids + QLatin1Char(')')});
    qryD2.open();
    qryW2.open();

    kbmPlanPoz.close();
    kbmPlanPoz.open();
    if (!qryPlanPoz.active() && !qryPlanPoz.sql().isEmpty()) qryPlanPoz.open();
    kbmPlanPoz.disableControls();
    qryPlanPoz.disableControls();
    for (qryPlanPoz.first(); qryPlanPoz.active() && !qryPlanPoz.eof(); qryPlanPoz.next()) {
        const QString flow = qryPlanPoz.text(QStringLiteral("PRZEPLYW"));
        if (flow != flowD && flow != flowW) continue;
        kbmPlanPoz.appendRow({{QStringLiteral("DZIAL"), qryPlanPoz.text(QStringLiteral("DZIAL"))},
                              {QStringLiteral("ROZDZIAL"), qryPlanPoz.text(QStringLiteral("ROZDZIAL"))},
                              {QStringLiteral("PAR"), qryPlanPoz.text(QStringLiteral("PAR"))},
                              {QStringLiteral("PAR4"), qryPlanPoz.text(QStringLiteral("PAR4"))},
                              {QStringLiteral("PRZEPLYW"), flow},
                              {QStringLiteral("PLANPOZ"), qryPlanPoz.value(QStringLiteral("PLANPOZ"))}});
    }
    qryPlanPoz.enableControls();
    kbmPlanPoz.enableControls();
    kbmPlanPoz.refresh();

    const auto build = [&](MemTable& table, const QString& flow, Dataset& reports) {
        table.close();
        table.open();
        table.disableControls();
        for (int r = 0; r < kbmPlanPoz.rowCount(); ++r) {
            if (kbmPlanPoz.rowValue(r, QStringLiteral("PRZEPLYW")).toString() != flow) continue;
            table.appendRow({{QStringLiteral("DZIAL"), kbmPlanPoz.rowValue(r, QStringLiteral("DZIAL"))},
                             {QStringLiteral("ROZDZIAL"), kbmPlanPoz.rowValue(r, QStringLiteral("ROZDZIAL"))},
                             {QStringLiteral("PAR"), kbmPlanPoz.rowValue(r, QStringLiteral("PAR"))},
                             {QStringLiteral("PAR4"), kbmPlanPoz.rowValue(r, QStringLiteral("PAR4"))},
                             {QStringLiteral("PLANPOZ"), kbmPlanPoz.rowValue(r, QStringLiteral("PLANPOZ"))},
                             {QStringLiteral("isPlan"), true},
                             {QStringLiteral("isJST"), false}});
        }
        mergeReportRows(reports, table, {}, {});
        table.enableControls();
        table.refresh();
    };
    build(kbmPorownanieD, QStringLiteral("D"), qryD2);
    build(kbmPorownanieW, QStringLiteral("W"), qryW2);
    ShowingUnitComparison = false;
}

void TdtmWertalMain::RunUnitComparison() {
    ReportsCompared = false;
    kbmPorownanieD_JB.emptyTable();
    kbmPorownanieW_JB.emptyTable();
    QSet<int> done;
    for (kbmMapowanieJB.first(); !kbmMapowanieJB.eof(); kbmMapowanieJB.next()) {
        if (!kbmMapowanieJB.boolean(QStringLiteral("WybraneJB"))) continue;
        const int unit = kbmMapowanieJB.integer(QStringLiteral("ID_JBJst"));
        const bool alreadyDone = done.contains(unit);
        done.insert(unit);
        BuildUnitComparison(unit, kbmMapowanieJB.integer(QStringLiteral("ID_JBPlan")), kbmMapowanieJB.text(QStringLiteral("NAZWAJst")),
                            alreadyDone);
    }
    ShowingUnitComparison = true;
}

void TdtmWertalMain::BuildUnitComparison(int reportingUnitId, int planUnitId, const QString& unitName, bool alreadyDone) {
    qryPlanJBPoz.close();
    qryPlanJBPoz.setSql({QStringLiteral("SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
                         QStringLiteral("bj.ID_JB,poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ"),
                         QStringLiteral("FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj"),
                         QStringLiteral("JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY"),
                         QStringLiteral("WHERE ((poz.IDSPRAW = bj.IDSPRAW)and (bj.ID_JB=:ID_JB))"),
                         QStringLiteral("AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=:ID_UCHWALY AND bj.STATUS=9)"),
                         QStringLiteral("OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=:ROK) AND (bj.ID_UCHWALY<>:ID_UCHWALY)AND (u.DATA_U <=:DATA_U)))"),
                         QStringLiteral("GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB, poz.PRZEPLYW")});
    qryPlanJBPoz.setParam(QStringLiteral("ROK"), QStringLiteral("20") + memMain.text(QStringLiteral("ROK")));
    qryPlanJBPoz.setParam(QStringLiteral("DATA_U"), PeriodEndDate(memMain.text(QStringLiteral("ROK")), memMain.text(QStringLiteral("OKRES"))));
    qryPlanJBPoz.setParam(QStringLiteral("ID_JB"), planUnitId);
    qryPB_UCHWALY.first();
    qryPlanJBPoz.setParam(QStringLiteral("ID_UCHWALY"),
                          qryPB_UCHWALY.active() && !qryPB_UCHWALY.isEmpty() ? qryPB_UCHWALY.integer(QStringLiteral("ID_UCHWALY")) : 0);
    qryPlanJBPoz.open();

    QString flowD = QStringLiteral("0"), flowW = QStringLiteral("0"), ids;
    for (memSelectSprawJB.first(); memSelectSprawJB.active() && !memSelectSprawJB.eof(); memSelectSprawJB.next()) {
        if (!memSelectSprawJB.boolean(QStringLiteral("SELEKCJA")) || memSelectSprawJB.integer(QStringLiteral("ID_JBJst")) != reportingUnitId)
            continue;
        ReportsCompared = true;
        ids += QStringLiteral(", ") + QString::number(memSelectSprawJB.integer(QStringLiteral("IDSPRAW")));
        const QString name = memSelectSprawJB.text(QStringLiteral("SprawNazwa"));
        if (name == kIncomesReport) flowD = QStringLiteral("D");
        if (name == kExpensesReport) flowW = QStringLiteral("W");
        if (!alreadyDone) {
            ComparedReportLines << memSelectSprawJB.text(QStringLiteral("NAZWAJst")) + QStringLiteral("  ") + name;
            if (memSelectSprawJB.text(QStringLiteral("WersjaSlownie")) == QLatin1String("Brak")) ComparedReportLines.last() += kNotInitialised;
        }
    }
    ids = finishIdList(ids);
    qryD2.close();
    qryW2.close();
    qryD2.setSql({QStringLiteral("select * from JBD2 where IDSPRAW in(") + ids + QLatin1Char(')')});
    qryW2.setSql({QStringLiteral("select * from JBW2 where IDSPRAW in(") + ids + QLatin1Char(')')});
    qryD2.open();
    qryW2.open();

    const QVector<QPair<QString, QVariant>> unitFields = {{QStringLiteral("ID_JBJst"), reportingUnitId},
                                                          {QStringLiteral("NAZWAJst"), unitName}};
    const auto build = [&](MemTable& table, const QString& flow, Dataset& reports) {
        if (!table.active()) table.open();
        table.disableControls();
        for (qryPlanJBPoz.first(); !qryPlanJBPoz.eof(); qryPlanJBPoz.next()) {
            if (qryPlanJBPoz.text(QStringLiteral("PRZEPLYW")) != flow) continue;
            const QVariantList key = classificationKey(qryPlanJBPoz);
            const QVariant plan = qryPlanJBPoz.value(QStringLiteral("PLANPOZ"));
            const int row = alreadyDone ? table.findIndexed(QVariantList{reportingUnitId} + key) : -1;
            if (row >= 0) {
                const Decimal sum = data::convertValue(table.rowValue(row, QStringLiteral("PLANPOZ")), data::FieldType::Decimal).value<Decimal>() +
                                    data::convertValue(plan, data::FieldType::Decimal).value<Decimal>();
                table.setRowValue(row, QStringLiteral("PLANPOZ"), QVariant::fromValue(sum));
                table.setRowValue(row, QStringLiteral("isPlan"), true);
            } else {
                table.appendRow(keyFields(key) + unitFields +
                                QVector<QPair<QString, QVariant>>{{QStringLiteral("PLANPOZ"), plan},
                                                                  {QStringLiteral("isPlan"), true},
                                                                  {QStringLiteral("isJST"), false}});
            }
        }
        if (!alreadyDone) mergeReportRows(reports, table, {reportingUnitId}, unitFields);
        table.enableControls();
        table.refresh();
    };
    build(kbmPorownanieD_JB, flowD, qryD2);
    build(kbmPorownanieW_JB, flowW, qryW2);
    qryD2.close();
    qryW2.close();
}

void TdtmWertalMain::JvWizardInteriorPage4EnterPage() {
    RefreshReportTexts();
    SetComparisonFilters(false);
    ComparedReportLines.clear();
    ReportsCompared = false;
    if (CompareByJst) BuildJstComparison();
    else RunUnitComparison();
}

bool TdtmWertalMain::BuildCheckSummary(QStringList& lines) {
    lines.clear();
    bool result = true;
    lines << QStringLiteral("PORÓWNYWANE DANE:");
    lines << QStringLiteral("Rok budżetowy: ") + memMain.text(QStringLiteral("RokFull"));
    lines << QStringLiteral("Okres: ") + PeriodName(memMain.text(QStringLiteral("OKRES")));
    lines << QStringLiteral("Sprawozdania w programie Olmara:");
    if (ReportsCompared) {
        lines << ComparedReportLines;
    } else {
        lines << QStringLiteral(" ") << QStringLiteral(" !!!BRAK ZAZNACZONYCH SPRAWOZDAŃ DO PORÓWNANIA.");
        result = false;
    }
    lines << QStringLiteral(" ");
    lines << QStringLiteral("Dane w programie Orvel:");
    if (ResolutionFound) {
        for (qryUCHWALY_akt.first(); !qryUCHWALY_akt.eof(); qryUCHWALY_akt.next())
            lines << QStringLiteral("Uchwala: ") + qryUCHWALY_akt.text(QStringLiteral("s_TYP")) + QStringLiteral("  Data uchwaly  ") +
                         QLocale().toString(qryUCHWALY_akt.date(QStringLiteral("DATA_U")), QLocale::ShortFormat);
    } else {
        lines << QStringLiteral("!!!BRAK UCHWALY BUDŻETOWEJ DLA DANEGO OKRESU");
        result = false;
    }
    // The comparison can still be looked at; the export refuses an empty plan.
    if (ReportsCompared && ResolutionFound && ComparedPlanEmpty()) {
        lines << QStringLiteral(" ");
        const bool noTypes = CompareByJst && (SelectedUnitTypes.isEmpty() || SelectedUnitTypes == QLatin1String("'-1'"));
        lines << (noTypes ? QStringLiteral("!!!NIE WYBRANO TYPÓW JEDNOSTEK - PLAN Z PROGRAMU Orvel JEST PUSTY")
                          : QStringLiteral("!!!PLAN Z PROGRAMU Orvel NIE MA POZYCJI DLA PORÓWNYWANYCH SPRAWOZDAŃ"));
    }
    return result;
}

bool TdtmWertalMain::ComparedPlanEmpty() {
    const std::array<MemTable*, 2> tables = CompareByJst ? std::array<MemTable*, 2>{&kbmPorownanieD, &kbmPorownanieW}
                                                         : std::array<MemTable*, 2>{&kbmPorownanieD_JB, &kbmPorownanieW_JB};
    for (MemTable* t : tables) {
        if (!t->active()) continue;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->rowValue(r, QStringLiteral("isPlan")).toBool()) return false;
    }
    return true;
}

}  // namespace wertal
