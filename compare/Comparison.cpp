// The comparison by JST and by budgetary unit, their classification and the check page.
#include <QLocale>
#include <QSet>
#include <array>

#include "compare/Classification.h"
#include "session/CheckData.h"
#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

using data::Dataset;
using data::MemTable;

namespace {

// Suffix added to a compared report's line when the report's WersjaSlownie field reads "Brak"; the
// JST and the per-unit comparisons both use it.
const QString kNotInitialised = QStringLiteral("-brak zainicjalizowanego sprawozdania.");

// ", 5, 7" becomes "  5, 7"; an empty list "-1", an id no report has.
QString finishIdList(QString ids) {
    // The lists are built as ", id, id", so any non-empty list is at least three characters. The
    // leading comma becomes a space: ", 5, 7" gives "  5, 7". The "-1" for an empty list keeps the
    // "in(...)" clause well formed, since an empty "in()" is not valid SQL.
    if (ids.size() > 1) ids[0] = QLatin1Char(' ');
    if (ids.isEmpty()) ids = QStringLiteral("-1");
    return ids;
}

// The order DZIAL, ROZDZIAL, PAR, PAR4 must match the comparison tables' index, because
// findIndexed is given the unit key followed by this list.
QVariantList classificationKey(const Dataset& d) {
    return {d.value(field::DZIAL), d.value(field::ROZDZIAL), d.value(field::PAR), d.value(field::PAR4)};
}

// Reverses classificationKey. The key must hold at least four values, taken by position in the
// same order.
QVector<QPair<QString, QVariant>> keyFields(const QVariantList& key) {
    return {{field::DZIAL, key[0]}, {field::ROZDZIAL, key[1]}, {field::PAR, key[2]}, {field::PAR4, key[3]}};
}

// Counts the steps of a long loop and reports every 1024th (a check for cancel goes with it).
class Ticker {
public:
    explicit Ticker(CheckData& dm) : m_dm(dm) {}
    void step() {
        // The count is a multiple of 1024 exactly when its low ten bits are zero, so progressAt is
        // called at 1024, 2048 and so on, always with the total steps so far.
        if ((++m_done & 1023) == 0) m_dm.progressAt(m_done);
    }

private:
    CheckData& m_dm;
    int m_done = 0;
};

// Merges report rows into a comparison table: a found key takes R1 (replacing, never adding),
// a new key with a section becomes a report-only row, a row without a section is dropped.
// Only the given rows of the reports (numbered from 1, in their order) when rows is given.
void mergeReportRows(Dataset& reports, MemTable& table, const QVariantList& unitKey,
                     const QVector<QPair<QString, QVariant>>& unitFields, Ticker* ticker = nullptr,
                     const QVector<int>* rows = nullptr) {
    int next = 0;
    // With a row list, the init and increment parts are no-ops and the loop walks the list by
    // index. Without one, it walks the whole dataset from first to eof.
    for (rows ? void() : reports.first(); rows ? next < rows->size() : !reports.eof(); rows ? void() : reports.next()) {
        // The numbers are 1-based positions in the dataset; runUnitComparison stores them as row +
        // 1.
        if (rows) reports.moveTo((*rows)[next++]);
        if (ticker) ticker->step();
        const QVariantList key = classificationKey(reports);
        // For the JST comparison unitKey is empty, so the lookup is the four codes. For a unit it
        // is {reportingUnitId} followed by the codes; -1 means no match.
        const int row = table.findIndexed(unitKey + key);
        const QVariant r1 = reports.value(field::R1);
        if (row >= 0) {
            // WARTOSC is overwritten, so when several report rows share a key, the last one read
            // is the value kept.
            table.setRowValue(row, field::WARTOSC, r1);
            table.setRowValue(row, field::isJST, true);
        } else if (!reports.text(field::DZIAL).isEmpty()) {
            // A report-only row has no PLANPOZ and isPlan false, which is how the classification
            // tells it apart from plan rows.
            table.appendRow(
                keyFields(key) + unitFields +
                QVector<QPair<QString, QVariant>>{{field::WARTOSC, r1}, {field::isPlan, false}, {field::isJST, true}});
        }
    }
}

// What a comparison changes, kept so that a cancelled one puts it all back; the rows are
// shared with the tables until they change, so keeping them costs nothing.
class ComparisonBackup {
public:
    // Snapshots the plan positions and the four comparison tables, the summary lines and flags,
    // and the SQL and open state of both report queries. These are everything the builds below
    // change.
    explicit ComparisonBackup(CheckData& dm)
        : m_dm(dm),
          m_tables{&dm.plan().positions(), &dm.jstIncomeComparison, &dm.jstExpenseComparison, &dm.unitIncomeComparison,
                   &dm.unitExpenseComparison},
          m_lines(dm.comparedReportLines),
          m_reportsCompared(dm.reportsCompared),
          m_showingUnit(dm.showingUnitComparison),
          m_d2{dm.incomeReportRows.sql(), dm.incomeReportRows.active()},
          m_w2{dm.expenseReportRows.sql(), dm.expenseReportRows.active()} {
        for (MemTable* t : m_tables) m_snapshots << t->snapshot();
    }
    void restore() {
        // Each table is restored from the snapshot taken at the same index in the constructor.
        for (int i = 0; i < m_tables.size(); ++i) m_tables[i]->restore(m_snapshots[i]);
        m_dm.comparedReportLines = m_lines;
        m_dm.reportsCompared = m_reportsCompared;
        m_dm.showingUnitComparison = m_showingUnit;
        // Each query is closed, given back its saved SQL, and reopened only if it was open when
        // the backup was taken.
        for (auto [q, saved] : {std::pair{&m_dm.incomeReportRows, &m_d2}, std::pair{&m_dm.expenseReportRows, &m_w2}}) {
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
    CheckData& m_dm;
    QVector<MemTable*> m_tables;
    QVector<MemTable::Snapshot> m_snapshots;
    QStringList m_lines;
    bool m_reportsCompared, m_showingUnit;
    QueryState m_d2, m_w2;
};

// Runs a comparison; when the user cancels it, everything it changed is put back first.
template <class Work>
void undoneWhenCancelled(CheckData& dm, Work work) {
    // The backup is taken before the work starts, so restore returns to the state at this call. A
    // nested guard restores its own, later state and then rethrows to the outer one.
    ComparisonBackup before(dm);
    try {
        work();
    } catch (const OperationCancelled&) {
        before.restore();
        // Rethrown so that callers, including an enclosing guard, also stop and restore.
        throw;
    }
}

}  // namespace

void CheckData::calculateComparisonFields(Dataset& d) {
    // POROWNANIE is the report's amount minus the plan's. For example, WARTOSC 120 and PLANPOZ 100
    // give 20, and the classification then rounds that difference.
    d.setValue(field::POROWNANIE, QVariant::fromValue(d.decimal(field::WARTOSC) - d.decimal(field::PLANPOZ)));
}

bool CheckData::comparisonRowShown(Dataset& d) {
    // Builds the filter from the four show flags and defers to ClassFilter, which classifies the
    // row and also hides any PAR longer than three characters.
    const ClassFilter f{showEqual, showDifferent, showNoPlan, showNoReport};
    return f.accepts(d.boolean(field::isPlan), d.boolean(field::isJST), d.decimal(field::POROWNANIE),
                     d.text(field::PAR));
}

void CheckData::setComparisonFilters(bool on) {
    // Only the four comparison tables are filtered; the plan positions never are.
    for (MemTable* t : {&unitExpenseComparison, &unitIncomeComparison, &jstExpenseComparison, &jstIncomeComparison}) {
        if (on && t->filtered()) t->setFiltered(false);  // off and on again applies a new choice
        t->setFiltered(on);
    }
}

void CheckData::buildJstComparisonGuarded() {
    // The JST build, undone if the user cancels it part way.
    undoneWhenCancelled(*this, [this] { buildJstComparison(); });
}

void CheckData::buildJstComparison() {
    data::MemTable& planPositions = m_plan.positions();
    data::Query& jstPlanQuery = m_plan.jstPlan();
    progressBegin(QStringLiteral("Porównywanie planu ze sprawozdaniami JST..."), 0);
    comparedReportLines.clear();
    reportsCompared = false;
    QString flowD = QStringLiteral("0"), flowW = QStringLiteral("0"), ids;
    // When the comparison is not by JST, no report is chosen, ids ends as "-1", and both report
    // queries return no rows.
    if (compareByJst) {
        for (jstReportChoice.first(); !jstReportChoice.eof(); jstReportChoice.next()) {
            if (!jstReportChoice.boolean(field::SELEKCJA)) continue;
            reportsCompared = true;
            const QString name = jstReportChoice.text(field::SprawNazwa);
            comparedReportLines << name;
            ids += QStringLiteral(", ") + QString::number(jstReportChoice.integer(field::IDSPRAW));
            if (name == kIncomesReport) flowD = QStringLiteral("D");
            if (name == kExpensesReport) flowW = QStringLiteral("W");
            // The line just appended at 205 is the last one, so the suffix attaches to this
            // report.
            if (jstReportChoice.text(field::WersjaSlownie) == QLatin1String("Brak"))
                comparedReportLines.last() += kNotInitialised;
        }
    }
    ids = finishIdList(ids);
    incomeReportRows.close();
    expenseReportRows.close();
    incomeReportRows.setSql({QStringLiteral("select * from D2 where IDSPRAW in(") + ids + QLatin1Char(')')});
    expenseReportRows.setSql({QStringLiteral("select * from W2 where IDSPRAW in(") + ids + QLatin1Char(')')});
    incomeReportRows.open();
    expenseReportRows.open();

    planPositions.close();
    planPositions.open();
    // The plan query is opened only when it has SQL. The loop at 230 also tests active, so an
    // unopened query simply adds no plan rows.
    if (!jstPlanQuery.active() && !jstPlanQuery.sql().isEmpty()) jstPlanQuery.open();
    // Each plan row is copied once and looked at by both builds, then each report row once.
    progressBegin(QStringLiteral("Porównywanie planu ze sprawozdaniami JST..."),
                  3 * jstPlanQuery.recordCount() + incomeReportRows.recordCount() + expenseReportRows.recordCount());
    Ticker ticker(*this);
    {
        // Held only while rows are copied; the block closes before planPositions.refresh.
        data::ControlsSuspended planSuspended(planPositions), querySuspended(jstPlanQuery);
        for (jstPlanQuery.first(); jstPlanQuery.active() && !jstPlanQuery.eof(); jstPlanQuery.next()) {
            ticker.step();
            const QString flow = jstPlanQuery.text(field::PRZEPLYW);
            if (flow != flowD && flow != flowW) continue;
            planPositions.appendRow({{field::DZIAL, jstPlanQuery.text(field::DZIAL)},
                                     {field::ROZDZIAL, jstPlanQuery.text(field::ROZDZIAL)},
                                     {field::PAR, jstPlanQuery.text(field::PAR)},
                                     {field::PAR4, jstPlanQuery.text(field::PAR4)},
                                     {field::PRZEPLYW, flow},
                                     {field::PLANPOZ, jstPlanQuery.value(field::PLANPOZ)}});
        }
    }
    planPositions.refresh();

    // Reopens the flow's table, copies in the plan positions of that flow as plan-only rows, then
    // merges the report rows into them. The refresh waits until the suspension's block has ended.
    const auto build = [&](MemTable& table, const QString& flow, Dataset& reports) {
        table.close();
        table.open();
        {
            data::ControlsSuspended suspended(table);
            for (int r = 0; r < planPositions.rowCount(); ++r) {
                ticker.step();
                // The income build takes only "D" positions and the expense build only "W";
                // positions of a flow not compared were never copied.
                if (planPositions.rowValue(r, field::PRZEPLYW).toString() != flow) continue;
                table.appendRow({{field::DZIAL, planPositions.rowValue(r, field::DZIAL)},
                                 {field::ROZDZIAL, planPositions.rowValue(r, field::ROZDZIAL)},
                                 {field::PAR, planPositions.rowValue(r, field::PAR)},
                                 {field::PAR4, planPositions.rowValue(r, field::PAR4)},
                                 {field::PLANPOZ, planPositions.rowValue(r, field::PLANPOZ)},
                                 {field::isPlan, true},
                                 {field::isJST, false}});
            }
            mergeReportRows(reports, table, {}, {}, &ticker);
        }
        table.refresh();
    };
    // The income table pairs with the income report rows (D2) and the expense table with W2.
    build(jstIncomeComparison, QStringLiteral("D"), incomeReportRows);
    build(jstExpenseComparison, QStringLiteral("W"), expenseReportRows);
    showingUnitComparison = false;
}

void CheckData::runUnitComparisonGuarded() {
    // One pass reads plans and report rows a chunk of units at a time.
    undoneWhenCancelled(*this, [this] { runUnitComparison(true); });
}

void CheckData::runUnitComparisonUnitByUnit() {
    // Unit by unit: each unit reads its own plan and runs its own report queries.
    undoneWhenCancelled(*this, [this] { runUnitComparison(false); });
}

void CheckData::runUnitComparison(bool onePass) {
    const QString label = QStringLiteral("Porównywanie planu jednostek ze sprawozdaniami...");
    progressBegin(label, 0);
    reportsCompared = false;
    // Both tables start empty; each unit then adds to them, since mergeUnitComparison only opens a
    // table that is closed.
    unitIncomeComparison.emptyTable();
    unitExpenseComparison.emptyTable();
    struct Unit {
        int reporting, plan;
        QString name;
        bool alreadyDone;
    };
    QVector<Unit> chosen;
    QSet<int> done;
    for (unitMapping.first(); !unitMapping.eof(); unitMapping.next()) {
        if (!unitMapping.boolean(field::WybraneJB)) continue;
        const int unit = unitMapping.integer(field::ID_JBJst);
        // True for the second and later ticked mapping rows of a reporting unit. For example,
        // mappings (7, plan 3) and (7, plan 4) give false and then true.
        const bool alreadyDone = done.contains(unit);
        done.insert(unit);
        chosen << Unit{unit, unitMapping.integer(field::ID_JBPlan), unitMapping.text(field::NAZWAJst), alreadyDone};
    }
    progressBegin(label, int(chosen.size()));
    // The ticked reports of every unit, read from the list once, in the list's order.
    QHash<int, QVector<UnitReport>> reportsOf;
    if (onePass) {
        for (unitReportChoice.first(); unitReportChoice.active() && !unitReportChoice.eof(); unitReportChoice.next()) {
            if (!unitReportChoice.boolean(field::SELEKCJA)) continue;
            reportsOf[unitReportChoice.integer(field::ID_JBJst)]
                << UnitReport{unitReportChoice.integer(field::IDSPRAW), unitReportChoice.text(field::SprawNazwa),
                              unitReportChoice.text(field::NAZWAJst),
                              unitReportChoice.text(field::WersjaSlownie) == QLatin1String("Brak")};
        }
    }
    // The units are compared in the mapping's order; their plans and report rows come a chunk
    // of units at a time, each chunk in one statement per table, so nothing is read twice and
    // nothing is held whole.
    const int chunk = std::max(1, unitsPerStatement);
    for (int from = 0; from < chosen.size(); from += chunk) {
        const int to = std::min<int>(from + chunk, int(chosen.size()));
        QHash<int, UnitPlan> plans;
        QHash<int, UnitReports> reports;
        if (onePass) {
            QVector<int> ids;
            for (int i = from; i < to; ++i) ids << chosen[i].plan;
            plans = m_plan.loadUnitPlans(ids);
            // Report rows only for a reporting unit's first mapping row: later ones add plans only.
            QHash<int, int> unitOfReport;
            QString reportIds;
            for (int i = from; i < to; ++i) {
                // Every unit in the chunk gets its report list, even one already done, because the
                // list still decides which flows of its plan are compared.
                UnitReports& r = reports[chosen[i].reporting];
                r.list = reportsOf.value(chosen[i].reporting);
                // An already-done unit adds no report ids: its rows were merged at its first
                // mapping row.
                if (chosen[i].alreadyDone) continue;
                for (const UnitReport& report : r.list) {
                    unitOfReport.insert(report.id, chosen[i].reporting);
                    reportIds += QStringLiteral(", ") + QString::number(report.id);
                }
            }
            reportIds = finishIdList(reportIds);
            // Checked before each chunk's statements, so a cancel stops between chunks.
            checkCancelled();
            incomeReportRows.close();
            expenseReportRows.close();
            incomeReportRows.setSql(
                {QStringLiteral("select * from JBD2 where IDSPRAW in(") + reportIds + QLatin1Char(')')});
            expenseReportRows.setSql(
                {QStringLiteral("select * from JBW2 where IDSPRAW in(") + reportIds + QLatin1Char(')')});
            incomeReportRows.open();
            expenseReportRows.open();
            // Each unit's rows keep the order the database returned them in.
            for (auto [q, side] : {std::pair{&incomeReportRows, &UnitReports::d2Rows},
                                   std::pair{&expenseReportRows, &UnitReports::w2Rows}}) {
                const int idField = q->fieldIndex(field::IDSPRAW);
                for (int row = 0; row < q->visibleCount(); ++row) {
                    const auto unit = unitOfReport.constFind(q->valueAt(row, idField).toInt());
                    // Rows are stored as 1-based positions for mergeReportRows' moveTo. A row
                    // whose IDSPRAW maps to no unit of the chunk is not assigned.
                    if (unit != unitOfReport.cend()) (reports[*unit].*side) << row + 1;
                }
            }
        }
        for (int i = from; i < to; ++i) {
            const Unit& u = chosen[i];
            // plans.value yields an empty plan when a plan unit has none, leaving only the report
            // rows for that unit.
            if (onePass)
                mergeUnitComparison(u.reporting, plans.value(u.plan), u.name, u.alreadyDone, &reports[u.reporting]);
            else
                buildUnitComparison(u.reporting, u.plan, u.name, u.alreadyDone);
            progressAt(i + 1);
        }
    }
    // Both modes leave the report queries closed once every unit is merged.
    incomeReportRows.close();
    expenseReportRows.close();
    showingUnitComparison = true;
}

void CheckData::buildUnitComparison(int reportingUnitId, int planUnitId, const QString& unitName, bool alreadyDone) {
    // A null report set makes mergeUnitComparison select and read the unit's reports itself.
    mergeUnitComparison(reportingUnitId, m_plan.loadUnitPlan(planUnitId), unitName, alreadyDone, nullptr);
}

void CheckData::mergeUnitComparison(int reportingUnitId, const UnitPlan& plan, const QString& unitName,
                                    bool alreadyDone, const UnitReports* read) {
    // As in the JST build, a flow stays "0", and so takes no plan rows, until its report is found
    // ticked.
    QString flowD = QStringLiteral("0"), flowW = QStringLiteral("0"), ids;
    if (read) {
        // The unit's ticked reports and their rows, already read for its chunk.
        for (const UnitReport& r : read->list) {
            reportsCompared = true;
            if (r.name == kIncomesReport) flowD = QStringLiteral("D");
            if (r.name == kExpensesReport) flowW = QStringLiteral("W");
            if (!alreadyDone)
                comparedReportLines << r.unitName + QStringLiteral("  ") + r.name +
                                           (r.uninitialised ? kNotInitialised : QString());
        }
    }
    // The !read test keeps this loop from running when the chunk already supplied the reports.
    for (unitReportChoice.first(); !read && unitReportChoice.active() && !unitReportChoice.eof();
         unitReportChoice.next()) {
        if (!unitReportChoice.boolean(field::SELEKCJA) || unitReportChoice.integer(field::ID_JBJst) != reportingUnitId)
            continue;
        reportsCompared = true;
        ids += QStringLiteral(", ") + QString::number(unitReportChoice.integer(field::IDSPRAW));
        const QString name = unitReportChoice.text(field::SprawNazwa);
        if (name == kIncomesReport) flowD = QStringLiteral("D");
        if (name == kExpensesReport) flowW = QStringLiteral("W");
        // A reporting unit met again lists no report lines, so each report appears once in the
        // summary.
        if (!alreadyDone) {
            comparedReportLines << unitReportChoice.text(field::NAZWAJst) + QStringLiteral("  ") + name;
            if (unitReportChoice.text(field::WersjaSlownie) == QLatin1String("Brak"))
                comparedReportLines.last() += kNotInitialised;
        }
    }
    if (!read) {
        ids = finishIdList(ids);
        incomeReportRows.close();
        expenseReportRows.close();
        incomeReportRows.setSql({QStringLiteral("select * from JBD2 where IDSPRAW in(") + ids + QLatin1Char(')')});
        expenseReportRows.setSql({QStringLiteral("select * from JBW2 where IDSPRAW in(") + ids + QLatin1Char(')')});
        incomeReportRows.open();
        expenseReportRows.open();
    }

    const QVector<QPair<QString, QVariant>> unitFields = {{field::ID_JBJst, reportingUnitId},
                                                          {field::NAZWAJst, unitName}};
    const auto build = [&](MemTable& table, const QString& flow, Dataset& reports, const QVector<int>* rows) {
        // Opened only when closed, so rows from earlier units are kept.
        if (!table.active()) table.open();
        {
            data::ControlsSuspended suspended(table);
            for (const UnitPlanRow& p : plan) {
                if (p.flow != flow) continue;
                // Only a unit already done can already have this key; otherwise the lookup is
                // skipped and a row is appended.
                const int row = alreadyDone ? table.findIndexed(QVariantList{reportingUnitId} + p.key) : -1;
                if (row >= 0) {
                    // Both amounts are converted to Decimal before adding. For example, 100
                    // already held plus 50 from the second plan unit stores 150 and marks the row
                    // as planned.
                    const Decimal sum =
                        data::convertValue(table.rowValue(row, field::PLANPOZ), data::FieldType::Decimal)
                            .value<Decimal>() +
                        data::convertValue(p.plan, data::FieldType::Decimal).value<Decimal>();
                    table.setRowValue(row, field::PLANPOZ, QVariant::fromValue(sum));
                    table.setRowValue(row, field::isPlan, true);
                } else {
                    table.appendRow(keyFields(p.key) + unitFields +
                                    QVector<QPair<QString, QVariant>>{
                                        {field::PLANPOZ, p.plan}, {field::isPlan, true}, {field::isJST, false}});
                }
            }
            // Report rows are merged only at the unit's first mapping row; later rows add plans
            // only.
            if (!alreadyDone) mergeReportRows(reports, table, {reportingUnitId}, unitFields, nullptr, rows);
        }
        table.refresh();
    };
    build(unitIncomeComparison, flowD, incomeReportRows, read ? &read->d2Rows : nullptr);
    build(unitExpenseComparison, flowW, expenseReportRows, read ? &read->w2Rows : nullptr);
    // Per-unit queries are closed after each unit, and the next unit sets its own SQL.
    if (!read) {
        incomeReportRows.close();
        expenseReportRows.close();
    }
}

void CheckData::enterCheckPage() {
    // Runs outside the guard, so a cancel does not undo it.
    refreshReportTexts();
    undoneWhenCancelled(*this, [this] {
        // Filters are turned off before the build. The outer guard restores the state from before
        // this point if the inner build is cancelled.
        setComparisonFilters(false);
        comparedReportLines.clear();
        reportsCompared = false;
        if (compareByJst)
            buildJstComparisonGuarded();
        else
            runUnitComparisonGuarded();
    });
}

bool CheckData::buildCheckSummary(QStringList& lines) {
    data::Query& resolutionInForce = m_plan.resolutionInForce();
    lines.clear();
    // Becomes false when no report was compared or no budget resolution was found; the empty-plan
    // warning below leaves it unchanged.
    bool result = true;
    lines << QStringLiteral("PORÓWNYWANE DANE:");
    lines << QStringLiteral("Rok budżetowy: ") + context.text(field::RokFull);
    lines << QStringLiteral("Okres: ") + periodName(context.text(field::OKRES));
    lines << QStringLiteral("Sprawozdania w programie Olmara:");
    if (reportsCompared) {
        lines << comparedReportLines;
    } else {
        lines << QStringLiteral(" ") << QStringLiteral(" !!!BRAK ZAZNACZONYCH SPRAWOZDAŃ DO PORÓWNANIA.");
        result = false;
    }
    lines << QStringLiteral(" ");
    lines << QStringLiteral("Dane w programie Orvel:");
    if (m_plan.resolutionFound()) {
        for (resolutionInForce.first(); !resolutionInForce.eof(); resolutionInForce.next())
            lines << QStringLiteral("Uchwala: ") + resolutionInForce.text(field::s_TYP) +
                         QStringLiteral("  Data uchwaly  ") +
                         QLocale().toString(resolutionInForce.date(field::DATA_U), QLocale::ShortFormat);
    } else {
        lines << QStringLiteral("!!!BRAK UCHWALY BUDŻETOWEJ DLA DANEGO OKRESU");
        result = false;
    }
    // The comparison can still be looked at; the export refuses an empty plan.
    if (reportsCompared && m_plan.resolutionFound() && comparedPlanEmpty()) {
        lines << QStringLiteral(" ");
        // The no-unit-types text is chosen only in the JST mode, when the selected unit types are
        // empty or just "'-1'".
        const bool noTypes = compareByJst && (m_plan.selectedUnitTypes().isEmpty() ||
                                              m_plan.selectedUnitTypes() == QLatin1String("'-1'"));
        lines << (noTypes ? QStringLiteral("!!!NIE WYBRANO TYPÓW JEDNOSTEK - PLAN Z PROGRAMU Orvel JEST PUSTY")
                          : QStringLiteral("!!!PLAN Z PROGRAMU Orvel NIE MA POZYCJI DLA PORÓWNYWANYCH SPRAWOZDAŃ"));
    }
    return result;
}

bool CheckData::comparedPlanEmpty() {
    // Looks only at the two tables of the current mode.
    const std::array<MemTable*, 2> tables =
        compareByJst ? std::array<MemTable*, 2>{&jstIncomeComparison, &jstExpenseComparison}
                     : std::array<MemTable*, 2>{&unitIncomeComparison, &unitExpenseComparison};
    for (MemTable* t : tables) {
        // A closed table counts as having no plan rows, so with both tables closed the plan is
        // reported empty.
        if (!t->active()) continue;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->rowValue(r, field::isPlan).toBool()) return false;
    }
    return true;
}

}  // namespace wertal
