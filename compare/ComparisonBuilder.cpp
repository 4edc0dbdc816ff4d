// The comparison by JST and by budgetary unit, their classification and the check page.
#include "compare/ComparisonBuilder.h"

#include <QLocale>
#include <QSet>
#include <array>

#include "compare/Classification.h"
#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

using data::Dataset;
using data::FieldDef;
using data::FieldKind;
using data::FieldType;
using data::labelled;
using data::MemTable;

namespace {

const QString kNotInitialised = QStringLiteral("-brak zainicjalizowanego sprawozdania.");
const QString kAmountFormat = QStringLiteral("### ### ### ##0.00");

void addComparisonFields(data::MemTable& t, bool unit, bool incomes) {
    FieldDef& dz = t.addField(field::DZIAL, FieldType::Text, 3);
    dz.label = QStringLiteral("DZIAŁ");
    if (unit && incomes) dz.displayWidth = 3;
    t.addField(field::ROZDZIAL, FieldType::Text, 5).label = QStringLiteral("ROZDZIAŁ");
    FieldDef& par = t.addField(field::PAR, FieldType::Text, 7);
    if (unit) par.displayWidth = 7;
    t.addField(field::PAR4, FieldType::Text, 1);
    t.addField(field::isPlan, FieldType::Boolean).visible = false;
    t.addField(field::isJST, FieldType::Boolean).visible = false;
    const int w = unit ? 12 : 25;
    FieldDef& plan = t.addField(field::PLANPOZ, FieldType::Decimal);
    // The incomes table of the JST method has always been labelled without the accent.
    labelled(plan, (!unit && incomes) ? QStringLiteral("Wartośc planu Orvel") : QStringLiteral("Wartość planu Orvel"),
             w)
        .displayFormat = kAmountFormat;
    FieldDef& value = t.addField(field::WARTOSC, FieldType::Decimal);
    labelled(value, QStringLiteral("Plan Olmara"), w).displayFormat = kAmountFormat;
    FieldDef& diff = t.addField(field::POROWNANIE, FieldType::Decimal, 0, FieldKind::Calculated);
    labelled(diff, unit ? QStringLiteral("Różnica planów") : QStringLiteral("Różnica Planów"), unit ? 12 : 27)
        .displayFormat = kAmountFormat;
    if (unit) {
        labelled(t.addField(field::NAZWAJst, FieldType::Text, 200), QStringLiteral("Nazwa jednostki"), 50);
        t.addField(field::ID_JBJst, FieldType::Integer).visible = false;
        t.setIndex({field::ID_JBJst, field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4});
    } else {
        t.setIndex({field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4});
    }
}

QVector<QPair<QString, QVariant>> keyFields(const ClassificationKey& key) {
    return {{field::DZIAL, key.dzial}, {field::ROZDZIAL, key.rozdzial}, {field::PAR, key.par}, {field::PAR4, key.par4}};
}

QVariant amountValue(const std::optional<Decimal>& d) { return d ? QVariant::fromValue(*d) : QVariant(); }

// Counts the steps of a long loop and reports every 1024th (a check for cancel goes with it).
class Ticker {
public:
    explicit Ticker(ProgressTracker& progress) : m_progress(progress) {}
    void step() {
        if ((++m_done & 1023) == 0) m_progress.at(m_done);
    }

private:
    ProgressTracker& m_progress;
    int m_done = 0;
};

// Merges report rows into a comparison table: a found key takes R1 (replacing, never adding),
// a new key with a section becomes a report-only row, a row without a section is dropped.
void mergeReportRows(const QVector<ReportRow>& reports, MemTable& table, const QVariantList& unitKey,
                     const QVector<QPair<QString, QVariant>>& unitFields, Ticker* ticker = nullptr) {
    for (const ReportRow& report : reports) {
        if (ticker) ticker->step();
        const int row = table.findIndexed(unitKey + report.key.values());
        const QVariant r1 = report.r1 ? QVariant::fromValue(*report.r1) : QVariant();
        if (row >= 0) {
            table.setRowValue(row, field::WARTOSC, r1);
            table.setRowValue(row, field::isJST, true);
        } else if (!report.key.dzial.isEmpty()) {
            table.appendRow(
                keyFields(report.key) + unitFields +
                QVector<QPair<QString, QVariant>>{{field::WARTOSC, r1}, {field::isPlan, false}, {field::isJST, true}});
        }
    }
}

}  // namespace

// What a comparison changes, kept so that a cancelled one puts it all back; the rows are
// shared with the tables until they change, so keeping them costs nothing.
class ComparisonBuilder::Backup {
public:
    explicit Backup(ComparisonBuilder& builder)
        : m_builder(builder),
          m_tables{&builder.m_jstIncomeComparison, &builder.m_jstExpenseComparison, &builder.m_unitIncomeComparison,
                   &builder.m_unitExpenseComparison},
          m_lines(builder.m_comparedReportLines),
          m_reportsCompared(builder.m_reportsCompared),
          m_showingUnit(builder.m_showingUnitComparison) {
        for (MemTable* t : m_tables) m_snapshots << t->snapshot();
    }
    void restore() {
        for (int i = 0; i < m_tables.size(); ++i) m_tables[i]->restore(m_snapshots[i]);
        m_builder.m_comparedReportLines = m_lines;
        m_builder.m_reportsCompared = m_reportsCompared;
        m_builder.m_showingUnitComparison = m_showingUnit;
    }

private:
    ComparisonBuilder& m_builder;
    QVector<MemTable*> m_tables;
    QVector<MemTable::Snapshot> m_snapshots;
    QStringList m_lines;
    bool m_reportsCompared, m_showingUnit;
};

// Runs a comparison; when the user cancels it, everything it changed is put back first.
template <class Work>
void ComparisonBuilder::undoneWhenCancelled(Work work) {
    Backup before(*this);
    try {
        work();
    } catch (const OperationCancelled&) {
        before.restore();
        throw;
    }
}

ComparisonBuilder::ComparisonBuilder(const ComparisonSources& sources, PlanSide& plan, ProgressTracker& progress)
    : m_context(sources.context),
      m_jstReportChoice(sources.jstReportChoice),
      m_unitReportChoice(sources.unitReportChoice),
      m_unitMapping(sources.unitMapping),
      m_plan(plan),
      m_progress(progress),
      m_jstIncomeComparison(QStringLiteral("jstIncomeComparison")),
      m_jstExpenseComparison(QStringLiteral("jstExpenseComparison")),
      m_unitIncomeComparison(QStringLiteral("unitIncomeComparison")),
      m_unitExpenseComparison(QStringLiteral("unitExpenseComparison")) {
    addComparisonFields(m_jstIncomeComparison, false, true);
    addComparisonFields(m_jstExpenseComparison, false, false);
    addComparisonFields(m_unitIncomeComparison, true, true);
    addComparisonFields(m_unitExpenseComparison, true, false);
    for (data::MemTable* t :
         {&m_jstIncomeComparison, &m_jstExpenseComparison, &m_unitIncomeComparison, &m_unitExpenseComparison}) {
        t->calculateFields = [this](Dataset& d) { calculateComparisonFields(d); };
        t->filterRow = [this](Dataset& d) { return comparisonRowShown(d); };
    }
    // The four comparison tables are open from the start.
    m_jstIncomeComparison.open();
    m_jstExpenseComparison.open();
    m_unitIncomeComparison.open();
    m_unitExpenseComparison.open();
}

void ComparisonBuilder::calculateComparisonFields(Dataset& d) {
    d.setValue(field::POROWNANIE, QVariant::fromValue(d.decimal(field::WARTOSC) - d.decimal(field::PLANPOZ)));
}

bool ComparisonBuilder::comparisonRowShown(Dataset& d) {
    return m_shown.accepts(d.boolean(field::isPlan), d.boolean(field::isJST), d.decimal(field::POROWNANIE),
                           d.text(field::PAR));
}

void ComparisonBuilder::setComparisonFilters(bool on) {
    for (MemTable* t :
         {&m_unitExpenseComparison, &m_unitIncomeComparison, &m_jstExpenseComparison, &m_jstIncomeComparison}) {
        if (on && t->filtered()) t->setFiltered(false);  // off and on again applies a new choice
        t->setFiltered(on);
    }
}

void ComparisonBuilder::buildJstComparisonGuarded() {
    undoneWhenCancelled([this] { buildJstComparison(); });
}

// The rows of the given reports in two report tables, each in the order the database gives
// them; -1, an id no report has, stands for an empty list.
ComparisonBuilder::ReportRows ComparisonBuilder::readReportRows(const QString& incomes, const QString& expenses,
                                                                const QVariantList& ids) {
    if (!m_db) throw data::DatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
    ReportRows read;
    for (auto [table, rows] : {std::pair{&incomes, &read.incomes}, std::pair{&expenses, &read.expenses}}) {
        QVector<QVariant> params;
        const QString list = data::bindList(params, ids, QStringLiteral("-1"));
        std::optional<ReportRowReader> reader;
        // May run on a thread of its own while the window stays live: it fills only `read`.
        data::Connection* db = m_db;
        m_progress.runBlocking(
            [&] {
                db->forEachRow(QStringLiteral("select * from ") + *table + QStringLiteral(" where IDSPRAW in(") + list +
                                   QLatin1Char(')'),
                               params, [&](const QVector<data::ColumnInfo>& columns, QVector<QVariant>& r) {
                                   if (!reader) reader.emplace(columns);
                                   *rows << (*reader)(r);
                               });
            },
            [db] { db->cancelRunning(); });
    }
    return read;
}

void ComparisonBuilder::buildJstComparison() {
    m_progress.begin(QStringLiteral("Porównywanie planu ze sprawozdaniami JST..."), 0);
    m_comparedReportLines.clear();
    m_reportsCompared = false;
    bool incomes = false, expenses = false;
    QVariantList ids;
    if (m_context.byJst()) {
        for (const ReportChoice& report : m_jstReportChoice) {
            if (!report.ticked) continue;
            m_reportsCompared = true;
            m_comparedReportLines << report.name;
            ids << report.id;
            if (report.name == kIncomesReport) incomes = true;
            if (report.name == kExpensesReport) expenses = true;
            if (report.notInitialised()) m_comparedReportLines.last() += kNotInitialised;
        }
    }
    const ReportRows reports = readReportRows(QStringLiteral("D2"), QStringLiteral("W2"), ids);

    const QVector<PlanPosition>& plan = m_plan.jstPlan();
    // Each plan row is looked at by both builds, then each report row once.
    m_progress.begin(QStringLiteral("Porównywanie planu ze sprawozdaniami JST..."),
                     3 * int(plan.size()) + int(reports.incomes.size() + reports.expenses.size()));
    Ticker ticker(m_progress);
    for (int i = 0; i < plan.size(); ++i) ticker.step();

    const auto build = [&](MemTable& table, Flow flow, bool compared, const QVector<ReportRow>& rows) {
        table.close();
        table.open();
        {
            data::ControlsSuspended suspended(table);
            for (const PlanPosition& p : plan) {
                ticker.step();
                if (!compared || p.flow != flow) continue;
                // The JST's plan positions have always been held with a PAR of three characters.
                ClassificationKey key = p.key;
                key.par.truncate(3);
                table.appendRow(keyFields(key) +
                                QVector<QPair<QString, QVariant>>{{field::PLANPOZ, amountValue(p.amount)},
                                                                  {field::isPlan, true},
                                                                  {field::isJST, false}});
            }
            mergeReportRows(rows, table, {}, {}, &ticker);
        }
        table.refresh();
    };
    build(m_jstIncomeComparison, Flow::Income, incomes, reports.incomes);
    build(m_jstExpenseComparison, Flow::Expense, expenses, reports.expenses);
    m_showingUnitComparison = false;
}

void ComparisonBuilder::runUnitComparisonGuarded() {
    undoneWhenCancelled([this] { runUnitComparison(); });
}

void ComparisonBuilder::runUnitComparison() {
    const QString label = QStringLiteral("Porównywanie planu jednostek ze sprawozdaniami...");
    m_progress.begin(label, 0);
    m_reportsCompared = false;
    m_unitIncomeComparison.emptyTable();
    m_unitExpenseComparison.emptyTable();
    struct Unit {
        int reporting, plan;
        QString name;
        bool alreadyDone;
    };
    QVector<Unit> chosen;
    QSet<int> done;
    data::MemTable& unitMapping = m_unitMapping;
    for (unitMapping.first(); !unitMapping.eof(); unitMapping.next()) {
        if (!unitMapping.boolean(field::WybraneJB)) continue;
        const int unit = unitMapping.integer(field::ID_JBJst);
        const bool alreadyDone = done.contains(unit);
        done.insert(unit);
        chosen << Unit{unit, unitMapping.integer(field::ID_JBPlan), unitMapping.text(field::NAZWAJst), alreadyDone};
    }
    m_progress.begin(label, int(chosen.size()));
    // The ticked reports of every unit, read from the list once, in the list's order.
    QHash<int, QVector<UnitReport>> reportsOf;
    for (const ReportChoice& report : m_unitReportChoice)
        if (report.ticked)
            reportsOf[report.unitId] << UnitReport{report.id, report.name, report.unitName, report.notInitialised()};
    // The plans of every chosen unit come in one statement; the units are compared in the
    // mapping's order, their report rows a chunk of units at a time, each chunk in one
    // statement per table, so nothing is read twice.
    QSet<int> planIds;
    QHash<int, int> lastUseOf;  // plan unit -> its last mapping row among the chosen
    for (int i = 0; i < chosen.size(); ++i) {
        planIds.insert(chosen[i].plan);
        lastUseOf[chosen[i].plan] = i;
    }
    QHash<int, UnitPlan> plans = m_plan.loadUnitPlans(planIds);
    const int chunk = std::max(1, m_unitsPerStatement);
    for (int from = 0; from < chosen.size(); from += chunk) {
        const int to = std::min<int>(from + chunk, int(chosen.size()));
        QHash<int, UnitReports> reports;
        // Report rows only for a reporting unit's first mapping row: later ones add plans only.
        QHash<int, int> unitOfReport;
        QVariantList reportIds;
        for (int i = from; i < to; ++i) {
            UnitReports& r = reports[chosen[i].reporting];
            r.list = reportsOf.value(chosen[i].reporting);
            if (chosen[i].alreadyDone) continue;
            for (const UnitReport& report : r.list) {
                unitOfReport.insert(report.id, chosen[i].reporting);
                reportIds << report.id;
            }
        }
        m_progress.checkCancelled();
        ReportRows read = readReportRows(QStringLiteral("JBD2"), QStringLiteral("JBW2"), reportIds);
        // Each unit's rows keep the order the database returned them in.
        for (auto [rows, side] :
             {std::pair{&read.incomes, &UnitReports::incomes}, std::pair{&read.expenses, &UnitReports::expenses}}) {
            for (const ReportRow& r : *rows) {
                const auto unit = unitOfReport.constFind(r.reportId);
                if (unit != unitOfReport.cend()) (reports[*unit].*side) << r;
            }
            rows->clear();
        }
        for (int i = from; i < to; ++i) {
            const Unit& u = chosen[i];
            // A plan unit mapped twice is merged twice; its last use lets its rows go.
            mergeUnitComparison(u.reporting, lastUseOf.value(u.plan) == i ? plans.take(u.plan) : plans.value(u.plan),
                                u.name, u.alreadyDone, reports[u.reporting]);
            m_progress.at(i + 1);
        }
    }
    m_showingUnitComparison = true;
}

void ComparisonBuilder::mergeUnitComparison(int reportingUnitId, const UnitPlan& plan, const QString& unitName,
                                            bool alreadyDone, const UnitReports& read) {
    bool incomes = false, expenses = false;
    for (const UnitReport& r : read.list) {
        m_reportsCompared = true;
        if (r.name == kIncomesReport) incomes = true;
        if (r.name == kExpensesReport) expenses = true;
        if (!alreadyDone)
            m_comparedReportLines << r.unitName + QStringLiteral("  ") + r.name +
                                         (r.uninitialised ? kNotInitialised : QString());
    }

    const QVector<QPair<QString, QVariant>> unitFields = {{field::ID_JBJst, reportingUnitId},
                                                          {field::NAZWAJst, unitName}};
    const auto build = [&](MemTable& table, Flow flow, bool compared, const QVector<ReportRow>& rows) {
        if (!table.active()) table.open();
        {
            data::ControlsSuspended suspended(table);
            for (const PlanPosition& p : plan) {
                if (!compared || p.flow != flow) continue;
                const int row = alreadyDone ? table.findIndexed(QVariantList{reportingUnitId} + p.key.values()) : -1;
                if (row >= 0) {
                    const Decimal sum =
                        data::convertValue(table.rowValue(row, field::PLANPOZ), data::FieldType::Decimal)
                            .value<Decimal>() +
                        p.amount.value_or(Decimal());
                    table.setRowValue(row, field::PLANPOZ, QVariant::fromValue(sum));
                    table.setRowValue(row, field::isPlan, true);
                } else {
                    table.appendRow(keyFields(p.key) + unitFields +
                                    QVector<QPair<QString, QVariant>>{{field::PLANPOZ, amountValue(p.amount)},
                                                                      {field::isPlan, true},
                                                                      {field::isJST, false}});
                }
            }
            if (!alreadyDone) mergeReportRows(rows, table, {reportingUnitId}, unitFields);
        }
        table.refresh();
    };
    build(m_unitIncomeComparison, Flow::Income, incomes, read.incomes);
    build(m_unitExpenseComparison, Flow::Expense, expenses, read.expenses);
}

void ComparisonBuilder::compare() {
    undoneWhenCancelled([this] {
        setComparisonFilters(false);
        forgetComparedReports();
        if (m_context.byJst())
            buildJstComparisonGuarded();
        else
            runUnitComparisonGuarded();
    });
}

void ComparisonBuilder::forgetComparedReports() {
    m_comparedReportLines.clear();
    m_reportsCompared = false;
}

bool ComparisonBuilder::buildCheckSummary(QStringList& lines) {
    data::Query& resolutionInForce = m_plan.resolutionInForce();
    lines.clear();
    bool result = true;
    lines << QStringLiteral("PORÓWNYWANE DANE:");
    lines << QStringLiteral("Rok budżetowy: ") + m_context.year().full();
    lines << QStringLiteral("Okres: ") + m_context.period().name();
    lines << QStringLiteral("Sprawozdania w programie Olmara:");
    if (m_reportsCompared) {
        lines << m_comparedReportLines;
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
    if (m_reportsCompared && m_plan.resolutionFound() && comparedPlanEmpty()) {
        lines << QStringLiteral(" ");
        const bool noTypes = m_context.byJst() && m_context.markedUnitTypes().isEmpty();
        lines << (noTypes ? QStringLiteral("!!!NIE WYBRANO TYPÓW JEDNOSTEK - PLAN Z PROGRAMU Orvel JEST PUSTY")
                          : QStringLiteral("!!!PLAN Z PROGRAMU Orvel NIE MA POZYCJI DLA PORÓWNYWANYCH SPRAWOZDAŃ"));
    }
    return result;
}

bool ComparisonBuilder::comparedPlanEmpty() {
    const std::array<MemTable*, 2> tables =
        m_context.byJst() ? std::array<MemTable*, 2>{&m_jstIncomeComparison, &m_jstExpenseComparison}
                          : std::array<MemTable*, 2>{&m_unitIncomeComparison, &m_unitExpenseComparison};
    for (MemTable* t : tables) {
        if (!t->active()) continue;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->rowValue(r, field::isPlan).toBool()) return false;
    }
    return true;
}

}  // namespace wertal
