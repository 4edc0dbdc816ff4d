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
    return {{QStringLiteral("DZIAL"), key[0]},
            {QStringLiteral("ROZDZIAL"), key[1]},
            {QStringLiteral("PAR"), key[2]},
            {QStringLiteral("PAR4"), key[3]}};
}

// Counts the steps of a long loop and reports every 1024th (a check for cancel goes with it).
class Ticker {
public:
    explicit Ticker(TdtmWertalMain& dm) : m_dm(dm) {}
    void step() {
        if ((++m_done & 1023) == 0) m_dm.progressAt(m_done);
    }

private:
    TdtmWertalMain& m_dm;
    int m_done = 0;
};

// Merges report rows into a comparison table: a found key takes R1 (replacing, never adding),
// a new key with a section becomes a report-only row, a row without a section is dropped.
// Only the given rows of the reports (numbered from 1, in their order) when rows is given.
void mergeReportRows(Dataset& reports, MemTable& table, const QVariantList& unitKey,
                     const QVector<QPair<QString, QVariant>>& unitFields, Ticker* ticker = nullptr,
                     const QVector<int>* rows = nullptr) {
    int next = 0;
    for (rows ? void() : reports.first(); rows ? next < rows->size() : !reports.eof(); rows ? void() : reports.next()) {
        if (rows) reports.moveTo((*rows)[next++]);
        if (ticker) ticker->step();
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

// What a comparison changes, kept so that a cancelled one puts it all back; the rows are
// shared with the tables until they change, so keeping them costs nothing.
class ComparisonBackup {
public:
    explicit ComparisonBackup(TdtmWertalMain& dm)
        : m_dm(dm),
          m_tables{&dm.kbmPlanPoz, &dm.kbmPorownanieD, &dm.kbmPorownanieW, &dm.kbmPorownanieD_JB,
                   &dm.kbmPorownanieW_JB},
          m_lines(dm.ComparedReportLines),
          m_reportsCompared(dm.ReportsCompared),
          m_showingUnit(dm.ShowingUnitComparison),
          m_d2{dm.qryD2.sql(), dm.qryD2.active()},
          m_w2{dm.qryW2.sql(), dm.qryW2.active()} {
        for (MemTable* t : m_tables) m_snapshots << t->snapshot();
    }
    void restore() {
        for (int i = 0; i < m_tables.size(); ++i) m_tables[i]->restore(m_snapshots[i]);
        m_dm.ComparedReportLines = m_lines;
        m_dm.ReportsCompared = m_reportsCompared;
        m_dm.ShowingUnitComparison = m_showingUnit;
        for (auto [q, saved] : {std::pair{&m_dm.qryD2, &m_d2}, std::pair{&m_dm.qryW2, &m_w2}}) {
            q->close();
            q->setSql(saved->sql);
            if (saved->active) q->open();
        }
    }

private:
    struct QueryState {
        QStringList sql;
        bool active;
    };
    TdtmWertalMain& m_dm;
    QVector<MemTable*> m_tables;
    QVector<MemTable::Snapshot> m_snapshots;
    QStringList m_lines;
    bool m_reportsCompared, m_showingUnit;
    QueryState m_d2, m_w2;
};

// Runs a comparison; when the user cancels it, everything it changed is put back first.
template <class Work>
void undoneWhenCancelled(TdtmWertalMain& dm, Work work) {
    ComparisonBackup before(dm);
    try {
        work();
    } catch (const OperationCancelled&) {
        before.restore();
        throw;
    }
}

}  // namespace

void TdtmWertalMain::kbmPorownanieCalcFields(Dataset& d) {
    d.setValue(QStringLiteral("POROWNANIE"),
               QVariant::fromValue(d.decimal(QStringLiteral("WARTOSC")) - d.decimal(QStringLiteral("PLANPOZ"))));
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
    undoneWhenCancelled(*this, [this] { buildJstComparison(); });
}

void TdtmWertalMain::buildJstComparison() {
    progressBegin(QStringLiteral("Porównywanie planu ze sprawozdaniami JST..."), 0);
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
            if (memSelectSpraw.text(QStringLiteral("WersjaSlownie")) == QLatin1String("Brak"))
                ComparedReportLines.last() += kNotInitialised;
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
    // Each plan row is copied once and looked at by both builds, then each report row once.
    progressBegin(QStringLiteral("Porównywanie planu ze sprawozdaniami JST..."),
                  3 * qryPlanPoz.recordCount() + qryD2.recordCount() + qryW2.recordCount());
    Ticker ticker(*this);
    {
        data::ControlsSuspended planSuspended(kbmPlanPoz), querySuspended(qryPlanPoz);
        for (qryPlanPoz.first(); qryPlanPoz.active() && !qryPlanPoz.eof(); qryPlanPoz.next()) {
            ticker.step();
            const QString flow = qryPlanPoz.text(QStringLiteral("PRZEPLYW"));
            if (flow != flowD && flow != flowW) continue;
            kbmPlanPoz.appendRow({{QStringLiteral("DZIAL"), qryPlanPoz.text(QStringLiteral("DZIAL"))},
                                  {QStringLiteral("ROZDZIAL"), qryPlanPoz.text(QStringLiteral("ROZDZIAL"))},
                                  {QStringLiteral("PAR"), qryPlanPoz.text(QStringLiteral("PAR"))},
                                  {QStringLiteral("PAR4"), qryPlanPoz.text(QStringLiteral("PAR4"))},
                                  {QStringLiteral("PRZEPLYW"), flow},
                                  {QStringLiteral("PLANPOZ"), qryPlanPoz.value(QStringLiteral("PLANPOZ"))}});
        }
    }
    kbmPlanPoz.refresh();

    const auto build = [&](MemTable& table, const QString& flow, Dataset& reports) {
        table.close();
        table.open();
        {
            data::ControlsSuspended suspended(table);
            for (int r = 0; r < kbmPlanPoz.rowCount(); ++r) {
                ticker.step();
                if (kbmPlanPoz.rowValue(r, QStringLiteral("PRZEPLYW")).toString() != flow) continue;
                table.appendRow({{QStringLiteral("DZIAL"), kbmPlanPoz.rowValue(r, QStringLiteral("DZIAL"))},
                                 {QStringLiteral("ROZDZIAL"), kbmPlanPoz.rowValue(r, QStringLiteral("ROZDZIAL"))},
                                 {QStringLiteral("PAR"), kbmPlanPoz.rowValue(r, QStringLiteral("PAR"))},
                                 {QStringLiteral("PAR4"), kbmPlanPoz.rowValue(r, QStringLiteral("PAR4"))},
                                 {QStringLiteral("PLANPOZ"), kbmPlanPoz.rowValue(r, QStringLiteral("PLANPOZ"))},
                                 {QStringLiteral("isPlan"), true},
                                 {QStringLiteral("isJST"), false}});
            }
            mergeReportRows(reports, table, {}, {}, &ticker);
        }
        table.refresh();
    };
    build(kbmPorownanieD, QStringLiteral("D"), qryD2);
    build(kbmPorownanieW, QStringLiteral("W"), qryW2);
    ShowingUnitComparison = false;
}

void TdtmWertalMain::RunUnitComparison() {
    undoneWhenCancelled(*this, [this] { runUnitComparison(true); });
}

void TdtmWertalMain::RunUnitComparisonUnitByUnit() {
    undoneWhenCancelled(*this, [this] { runUnitComparison(false); });
}

void TdtmWertalMain::runUnitComparison(bool onePass) {
    const QString label = QStringLiteral("Porównywanie planu jednostek ze sprawozdaniami...");
    progressBegin(label, 0);
    ReportsCompared = false;
    kbmPorownanieD_JB.emptyTable();
    kbmPorownanieW_JB.emptyTable();
    struct Unit {
        int reporting, plan;
        QString name;
        bool alreadyDone;
    };
    QVector<Unit> chosen;
    QSet<int> done;
    for (kbmMapowanieJB.first(); !kbmMapowanieJB.eof(); kbmMapowanieJB.next()) {
        if (!kbmMapowanieJB.boolean(QStringLiteral("WybraneJB"))) continue;
        const int unit = kbmMapowanieJB.integer(QStringLiteral("ID_JBJst"));
        const bool alreadyDone = done.contains(unit);
        done.insert(unit);
        chosen << Unit{unit, kbmMapowanieJB.integer(QStringLiteral("ID_JBPlan")),
                       kbmMapowanieJB.text(QStringLiteral("NAZWAJst")), alreadyDone};
    }
    progressBegin(label, int(chosen.size()));
    // The ticked reports of every unit, read from the list once, in the list's order.
    QHash<int, QVector<UnitReport>> reportsOf;
    if (onePass) {
        for (memSelectSprawJB.first(); memSelectSprawJB.active() && !memSelectSprawJB.eof(); memSelectSprawJB.next()) {
            if (!memSelectSprawJB.boolean(QStringLiteral("SELEKCJA"))) continue;
            reportsOf[memSelectSprawJB.integer(QStringLiteral("ID_JBJst"))] << UnitReport{
                memSelectSprawJB.integer(QStringLiteral("IDSPRAW")),
                memSelectSprawJB.text(QStringLiteral("SprawNazwa")), memSelectSprawJB.text(QStringLiteral("NAZWAJst")),
                memSelectSprawJB.text(QStringLiteral("WersjaSlownie")) == QLatin1String("Brak")};
        }
    }
    // The units are compared in the mapping's order; their plans and report rows come a chunk
    // of units at a time, each chunk in one statement per table, so nothing is read twice and
    // nothing is held whole.
    const int chunk = std::max(1, UnitsPerStatement);
    for (int from = 0; from < chosen.size(); from += chunk) {
        const int to = std::min<int>(from + chunk, int(chosen.size()));
        QHash<int, UnitPlan> plans;
        QHash<int, UnitReports> reports;
        if (onePass) {
            QVector<int> ids;
            for (int i = from; i < to; ++i) ids << chosen[i].plan;
            plans = loadUnitPlans(ids);
            // Report rows only for a reporting unit's first mapping row: later ones add plans only.
            QHash<int, int> unitOfReport;
            QString reportIds;
            for (int i = from; i < to; ++i) {
                UnitReports& r = reports[chosen[i].reporting];
                r.list = reportsOf.value(chosen[i].reporting);
                if (chosen[i].alreadyDone) continue;
                for (const UnitReport& report : r.list) {
                    unitOfReport.insert(report.id, chosen[i].reporting);
                    reportIds += QStringLiteral(", ") + QString::number(report.id);
                }
            }
            reportIds = finishIdList(reportIds);
            checkCancelled();
            qryD2.close();
            qryW2.close();
            qryD2.setSql({QStringLiteral("select * from JBD2 where IDSPRAW in(") + reportIds + QLatin1Char(')')});
            qryW2.setSql({QStringLiteral("select * from JBW2 where IDSPRAW in(") + reportIds + QLatin1Char(')')});
            qryD2.open();
            qryW2.open();
            // Each unit's rows keep the order the database returned them in.
            for (auto [q, side] : {std::pair{&qryD2, &UnitReports::d2Rows}, std::pair{&qryW2, &UnitReports::w2Rows}}) {
                const int idField = q->fieldIndex(QStringLiteral("IDSPRAW"));
                for (int row = 0; row < q->visibleCount(); ++row) {
                    const auto unit = unitOfReport.constFind(q->valueAt(row, idField).toInt());
                    if (unit != unitOfReport.cend()) (reports[*unit].*side) << row + 1;
                }
            }
        }
        for (int i = from; i < to; ++i) {
            const Unit& u = chosen[i];
            if (onePass)
                mergeUnitComparison(u.reporting, plans.value(u.plan), u.name, u.alreadyDone, &reports[u.reporting]);
            else
                BuildUnitComparison(u.reporting, u.plan, u.name, u.alreadyDone);
            progressAt(i + 1);
        }
    }
    qryD2.close();
    qryW2.close();
    ShowingUnitComparison = true;
}

void TdtmWertalMain::setUnitPlanParams() {
    qryPlanJBPoz.setParam(QStringLiteral("ROK"), QStringLiteral("20") + memMain.text(QStringLiteral("ROK")));
    qryPlanJBPoz.setParam(QStringLiteral("DATA_U"),
                          PeriodEndDate(memMain.text(QStringLiteral("ROK")), memMain.text(QStringLiteral("OKRES"))));
    qryPB_UCHWALY.first();
    qryPlanJBPoz.setParam(QStringLiteral("ID_UCHWALY"), qryPB_UCHWALY.active() && !qryPB_UCHWALY.isEmpty()
                                                            ? qryPB_UCHWALY.integer(QStringLiteral("ID_UCHWALY"))
                                                            : 0);
}

QHash<int, TdtmWertalMain::UnitPlan> TdtmWertalMain::unitPlanRows(Dataset& q) {
    QHash<int, UnitPlan> out;
    for (q.first(); !q.eof(); q.next())
        out[q.integer(QStringLiteral("ID_JB"))] << UnitPlanRow{classificationKey(q), q.text(QStringLiteral("PRZEPLYW")),
                                                               q.value(QStringLiteral("PLANPOZ"))};
    return out;
}

QHash<int, TdtmWertalMain::UnitPlan> TdtmWertalMain::loadUnitPlans(const QVector<int>& planUnitIds) {
    // The per-unit statement with the unit's id replaced by the list of units; unit ids are
    // whole numbers written in digits.
    QString ids;
    for (int id : planUnitIds) ids += QLatin1Char(',') + QString::number(id);
    ids = ids.isEmpty() ? QStringLiteral("-1") : ids.mid(1);
    qryPlanJBPoz.close();
    qryPlanJBPoz.clearParams();
    qryPlanJBPoz.setSql(
        {QStringLiteral("SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
         QStringLiteral("bj.ID_JB,poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ"),
         QStringLiteral("FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj"),
         QStringLiteral("JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY"),
         QStringLiteral("WHERE ((poz.IDSPRAW = bj.IDSPRAW)and (bj.ID_JB in(") + ids + QStringLiteral(")))"),
         QStringLiteral("AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=:ID_UCHWALY AND bj.STATUS=9)"),
         QStringLiteral("OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=:ROK) AND (bj.ID_UCHWALY<>:ID_UCHWALY)AND "
                        "(u.DATA_U <=:DATA_U)))"),
         QStringLiteral("GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB, poz.PRZEPLYW")});
    setUnitPlanParams();
    checkCancelled();
    qryPlanJBPoz.open();
    QHash<int, UnitPlan> plans = unitPlanRows(qryPlanJBPoz);
    qryPlanJBPoz.close();  // the rows now live in plans; a chunk is not held twice
    return plans;
}

void TdtmWertalMain::BuildUnitComparison(int reportingUnitId, int planUnitId, const QString& unitName,
                                         bool alreadyDone) {
    qryPlanJBPoz.close();
    qryPlanJBPoz.setSql(
        {QStringLiteral("SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4,"),
         QStringLiteral("bj.ID_JB,poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ"),
         QStringLiteral("FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj"),
         QStringLiteral("JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY"),
         QStringLiteral("WHERE ((poz.IDSPRAW = bj.IDSPRAW)and (bj.ID_JB=:ID_JB))"),
         QStringLiteral("AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=:ID_UCHWALY AND bj.STATUS=9)"),
         QStringLiteral("OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=:ROK) AND (bj.ID_UCHWALY<>:ID_UCHWALY)AND "
                        "(u.DATA_U <=:DATA_U)))"),
         QStringLiteral("GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB, poz.PRZEPLYW")});
    setUnitPlanParams();
    qryPlanJBPoz.setParam(QStringLiteral("ID_JB"), planUnitId);
    qryPlanJBPoz.open();
    mergeUnitComparison(reportingUnitId, unitPlanRows(qryPlanJBPoz).value(planUnitId), unitName, alreadyDone, nullptr);
}

void TdtmWertalMain::mergeUnitComparison(int reportingUnitId, const UnitPlan& plan, const QString& unitName,
                                         bool alreadyDone, const UnitReports* read) {
    QString flowD = QStringLiteral("0"), flowW = QStringLiteral("0"), ids;
    if (read) {
        // The unit's ticked reports and their rows, already read for its chunk.
        for (const UnitReport& r : read->list) {
            ReportsCompared = true;
            if (r.name == kIncomesReport) flowD = QStringLiteral("D");
            if (r.name == kExpensesReport) flowW = QStringLiteral("W");
            if (!alreadyDone)
                ComparedReportLines << r.unitName + QStringLiteral("  ") + r.name +
                                           (r.uninitialised ? kNotInitialised : QString());
        }
    }
    for (memSelectSprawJB.first(); !read && memSelectSprawJB.active() && !memSelectSprawJB.eof();
         memSelectSprawJB.next()) {
        if (!memSelectSprawJB.boolean(QStringLiteral("SELEKCJA")) ||
            memSelectSprawJB.integer(QStringLiteral("ID_JBJst")) != reportingUnitId)
            continue;
        ReportsCompared = true;
        ids += QStringLiteral(", ") + QString::number(memSelectSprawJB.integer(QStringLiteral("IDSPRAW")));
        const QString name = memSelectSprawJB.text(QStringLiteral("SprawNazwa"));
        if (name == kIncomesReport) flowD = QStringLiteral("D");
        if (name == kExpensesReport) flowW = QStringLiteral("W");
        if (!alreadyDone) {
            ComparedReportLines << memSelectSprawJB.text(QStringLiteral("NAZWAJst")) + QStringLiteral("  ") + name;
            if (memSelectSprawJB.text(QStringLiteral("WersjaSlownie")) == QLatin1String("Brak"))
                ComparedReportLines.last() += kNotInitialised;
        }
    }
    if (!read) {
        ids = finishIdList(ids);
        qryD2.close();
        qryW2.close();
        qryD2.setSql({QStringLiteral("select * from JBD2 where IDSPRAW in(") + ids + QLatin1Char(')')});
        qryW2.setSql({QStringLiteral("select * from JBW2 where IDSPRAW in(") + ids + QLatin1Char(')')});
        qryD2.open();
        qryW2.open();
    }

    const QVector<QPair<QString, QVariant>> unitFields = {{QStringLiteral("ID_JBJst"), reportingUnitId},
                                                          {QStringLiteral("NAZWAJst"), unitName}};
    const auto build = [&](MemTable& table, const QString& flow, Dataset& reports, const QVector<int>* rows) {
        if (!table.active()) table.open();
        {
            data::ControlsSuspended suspended(table);
            for (const UnitPlanRow& p : plan) {
                if (p.flow != flow) continue;
                const int row = alreadyDone ? table.findIndexed(QVariantList{reportingUnitId} + p.key) : -1;
                if (row >= 0) {
                    const Decimal sum =
                        data::convertValue(table.rowValue(row, QStringLiteral("PLANPOZ")), data::FieldType::Decimal)
                            .value<Decimal>() +
                        data::convertValue(p.plan, data::FieldType::Decimal).value<Decimal>();
                    table.setRowValue(row, QStringLiteral("PLANPOZ"), QVariant::fromValue(sum));
                    table.setRowValue(row, QStringLiteral("isPlan"), true);
                } else {
                    table.appendRow(keyFields(p.key) + unitFields +
                                    QVector<QPair<QString, QVariant>>{{QStringLiteral("PLANPOZ"), p.plan},
                                                                      {QStringLiteral("isPlan"), true},
                                                                      {QStringLiteral("isJST"), false}});
                }
            }
            if (!alreadyDone) mergeReportRows(reports, table, {reportingUnitId}, unitFields, nullptr, rows);
        }
        table.refresh();
    };
    build(kbmPorownanieD_JB, flowD, qryD2, read ? &read->d2Rows : nullptr);
    build(kbmPorownanieW_JB, flowW, qryW2, read ? &read->w2Rows : nullptr);
    if (!read) {
        qryD2.close();
        qryW2.close();
    }
}

void TdtmWertalMain::JvWizardInteriorPage4EnterPage() {
    RefreshReportTexts();
    undoneWhenCancelled(*this, [this] {
        SetComparisonFilters(false);
        ComparedReportLines.clear();
        ReportsCompared = false;
        if (CompareByJst)
            BuildJstComparison();
        else
            RunUnitComparison();
    });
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
            lines << QStringLiteral("Uchwala: ") + qryUCHWALY_akt.text(QStringLiteral("s_TYP")) +
                         QStringLiteral("  Data uchwaly  ") +
                         QLocale().toString(qryUCHWALY_akt.date(QStringLiteral("DATA_U")), QLocale::ShortFormat);
    } else {
        lines << QStringLiteral("!!!BRAK UCHWALY BUDŻETOWEJ DLA DANEGO OKRESU");
        result = false;
    }
    // The comparison can still be looked at; the export refuses an empty plan.
    if (ReportsCompared && ResolutionFound && ComparedPlanEmpty()) {
        lines << QStringLiteral(" ");
        const bool noTypes =
            CompareByJst && (SelectedUnitTypes.isEmpty() || SelectedUnitTypes == QLatin1String("'-1'"));
        lines << (noTypes ? QStringLiteral("!!!NIE WYBRANO TYPÓW JEDNOSTEK - PLAN Z PROGRAMU Orvel JEST PUSTY")
                          : QStringLiteral("!!!PLAN Z PROGRAMU Orvel NIE MA POZYCJI DLA PORÓWNYWANYCH SPRAWOZDAŃ"));
    }
    return result;
}

bool TdtmWertalMain::ComparedPlanEmpty() {
    const std::array<MemTable*, 2> tables = CompareByJst
                                                ? std::array<MemTable*, 2>{&kbmPorownanieD, &kbmPorownanieW}
                                                : std::array<MemTable*, 2>{&kbmPorownanieD_JB, &kbmPorownanieW_JB};
    for (MemTable* t : tables) {
        if (!t->active()) continue;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->rowValue(r, QStringLiteral("isPlan")).toBool()) return false;
    }
    return true;
}

}  // namespace wertal
