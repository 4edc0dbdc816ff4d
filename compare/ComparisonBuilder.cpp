// The comparison by JST and by budgetary unit, their classification and the check page.
#include "compare/ComparisonBuilder.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <memory>
#include <utility>

#include "compare/Classification.h"
#include "domain/BudgetTerms.h"
#include "data/FieldNames.h"

namespace wertal {

namespace {

const QString kNotInitialised = QStringLiteral("-brak zainicjalizowanego sprawozdania.");

// A text cut to its column's width, as the comparison has always held its codes and names.
QString fitted(const QString& s, int chars) { return s.size() > chars ? s.left(chars) : s; }

ClassificationKey fittedKey(const ClassificationKey& k) {
    return {fitted(k.dzial, 3), fitted(k.rozdzial, 5), fitted(k.par, 7), fitted(k.par4, 1)};
}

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

// Comparison rows while they are built, with the first row of each unit and key found by an
// open-addressing table of row numbers: a few bytes a row where a table of keys would cost a
// hundred.
class RowsUnderConstruction {
public:
    explicit RowsUnderConstruction(Flow flow) : m_flow(flow) {}
    ComparisonRowList& rows() { return m_rows; }
    Flow flow() const { return m_flow; }

    // The first row of the unit and key, -1 when there is none.
    int find(const std::optional<int>& unit, const ClassificationKey& key) const {
        return find(unit, key, hashOf(unit, key));
    }
    // Appends a row; it is found from now on unless an earlier row has its unit and key.
    ComparisonRow& append(ComparisonRow row) {
        const std::uint32_t hash = hashOf(row.unitId, row.key);
        const bool first = find(row.unitId, row.key, hash) < 0;
        m_rows.push_back(std::move(row));
        m_hashes.push_back(first ? hash : kNotIndexed);
        if (first) {
            if (2 * (m_used + 1) > m_slots.size()) grow();
            place(int(m_rows.size()) - 1);
            ++m_used;
        }
        return m_rows.back();
    }

private:
    int find(const std::optional<int>& unit, const ClassificationKey& key, std::uint32_t hash) const {
        if (m_slots.empty()) return -1;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const int row = m_slots[i];
            if (row < 0) return -1;
            if (m_hashes[std::size_t(row)] != hash) continue;
            const ComparisonRow& r = m_rows[std::size_t(row)];
            if (r.unitId == unit && r.key == key) return row;
        }
    }
    // FNV-1a over the unit and the codes' characters: the codes are a few digits each, and a
    // seeded string hash cost more than the rest of the merge.
    static std::uint32_t hashOf(const std::optional<int>& unit, const ClassificationKey& k) {
        std::uint32_t h = 2166136261u;
        const auto mix = [&h](std::uint32_t v) { h = (h ^ v) * 16777619u; };
        mix(unit ? std::uint32_t(*unit) : 0xffffffffu);
        for (const QString* s : {&k.dzial, &k.rozdzial, &k.par, &k.par4}) {
            for (QChar c : *s) mix(c.unicode());
            mix(0x10000u);  // ends a code, so that "1","23" and "12","3" differ
        }
        return h;
    }
    void place(int row) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = m_hashes[std::size_t(row)] & mask;
        while (m_slots[i] >= 0) i = (i + 1) & mask;
        m_slots[i] = row;
    }
    void grow() {
        m_slots.assign(std::max<std::size_t>(1024, 2 * m_slots.size()), -1);
        for (std::size_t row = 0; row < m_hashes.size(); ++row)
            if (m_hashes[row] != kNotIndexed) place(int(row));
    }

    static constexpr std::uint64_t kNotIndexed = ~std::uint64_t(0);
    Flow m_flow;
    ComparisonRowList m_rows;
    std::vector<std::uint64_t> m_hashes;  // of each row, kNotIndexed for a row an earlier one stands for
    std::vector<int> m_slots;
    std::size_t m_used = 0;
};

// Merges report rows into comparison rows: a found key takes R1 (replacing, never adding),
// a new key with a section becomes a report-only row, a row without a section is dropped.
void mergeReportRows(const QVector<ReportRow>& reports, RowsUnderConstruction& rows, const std::optional<int>& unit,
                     const QString& unitName, Ticker* ticker = nullptr) {
    for (const ReportRow& report : reports) {
        if (ticker) ticker->step();
        const int row = rows.find(unit, report.key);
        if (row >= 0) {
            ComparisonRow& r = rows.rows()[std::size_t(row)];
            r.value = report.r1;
            r.inReport = true;
        } else if (!report.key.dzial.isEmpty()) {
            ComparisonRow r;
            r.flow = rows.flow();
            r.key = fittedKey(report.key);
            r.unitId = unit;
            r.unitName = unitName;
            r.value = report.r1;
            r.inReport = true;
            rows.append(std::move(r));
        }
    }
}

}  // namespace

// The per-unit comparison's rows of both flows while its units are merged in.
struct ComparisonBuilder::UnitRows {
    RowsUnderConstruction incomes{Flow::Income}, expenses{Flow::Expense};
};

// What a comparison changes besides its tables, kept so that a cancelled one puts it all back;
// the tables are replaced only when a comparison has finished.
class ComparisonBuilder::Backup {
public:
    explicit Backup(ComparisonBuilder& builder)
        : m_builder(builder),
          m_lines(builder.m_comparedReportLines),
          m_reportsCompared(builder.m_reportsCompared),
          m_showingUnit(builder.m_showingUnitComparison),
          m_filtersOn(builder.comparisonFiltersOn()) {}
    void restore() {
        m_builder.m_comparedReportLines = m_lines;
        m_builder.m_reportsCompared = m_reportsCompared;
        m_builder.m_showingUnitComparison = m_showingUnit;
        m_builder.setComparisonFilters(m_filtersOn);
    }

private:
    ComparisonBuilder& m_builder;
    QStringList m_lines;
    bool m_reportsCompared, m_showingUnit, m_filtersOn;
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
      m_progress(progress) {}

const ComparisonTable& ComparisonBuilder::table(bool perUnit, Flow flow) const {
    if (perUnit) return flow == Flow::Income ? m_unitIncomes : m_unitExpenses;
    return flow == Flow::Income ? m_jstIncomes : m_jstExpenses;
}

ComparisonTable& ComparisonBuilder::table(bool perUnit, Flow flow) {
    return const_cast<ComparisonTable&>(std::as_const(*this).table(perUnit, flow));
}

ShownRows ComparisonBuilder::shownRows() const {
    ShownRows rows = shownRows(Flow::Income);
    rows += shownRows(Flow::Expense);
    return rows;
}

void ComparisonBuilder::setComparisonFilters(bool on) {
    for (ComparisonTable* t : {&m_unitExpenses, &m_unitIncomes, &m_jstExpenses, &m_jstIncomes})
        t->applyFilter(on ? &m_shown : nullptr);
    tellListeners();
}

int ComparisonBuilder::addChangeListener(std::function<void()> listener) {
    m_listeners.insert(++m_nextListener, std::move(listener));
    return m_nextListener;
}

void ComparisonBuilder::removeChangeListener(int id) { m_listeners.remove(id); }

void ComparisonBuilder::tellListeners() {
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) listener();
}

bool ComparisonBuilder::comparisonFiltersOn() const {
    return m_jstIncomes.filtered() && m_jstExpenses.filtered() && m_unitIncomes.filtered() && m_unitExpenses.filtered();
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
    // Ids that fill most of their range are asked for by the range, which a server answers at a
    // third of what a list of the same ids costs it; the range's other reports are dropped here.
    QSet<int> wanted;
    int lowest = 0, highest = 0;
    for (const QVariant& id : ids) {
        const int i = id.toInt();
        if (wanted.isEmpty() || i < lowest) lowest = i;
        if (wanted.isEmpty() || i > highest) highest = i;
        wanted.insert(i);
    }
    const bool byRange = !wanted.isEmpty() && qint64(highest) - lowest + 1 <= 2 * qint64(wanted.size());
    for (auto [table, rows] : {std::pair{&incomes, &read.incomes}, std::pair{&expenses, &read.expenses}}) {
        QVector<QVariant> params;
        const QString condition = byRange ? QStringLiteral("IDSPRAW between ? and ?")
                                          : QStringLiteral("IDSPRAW in(") +
                                                data::bindList(params, ids, QStringLiteral("-1")) + QLatin1Char(')');
        if (byRange) params = {lowest, highest};
        std::optional<ReportRowReader> reader;
        // May run on a thread of its own while the window stays live: it fills only `read`.
        data::Connection* db = m_db;
        m_progress.runBlocking(
            [&] {
                // Only the columns the comparison reads: the report tables hold some 25, and
                // fetching them all cost a capital's per-unit check a good part of its time.
                db->forEachRow(QStringLiteral("select IDSPRAW, DZIAL, ROZDZIAL, PAR, PAR4, R1 from ") + *table +
                                   QStringLiteral(" where ") + condition,
                               params, [&](const QVector<data::ColumnInfo>& columns, QVector<QVariant>& r) {
                                   if (!reader) reader.emplace(columns);
                                   ReportRow row = (*reader)(r);
                                   if (!byRange || wanted.contains(row.reportId)) *rows << std::move(row);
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

    const auto build = [&](Flow flow, bool compared, const QVector<ReportRow>& reportRows) {
        RowsUnderConstruction rows(flow);
        for (const PlanPosition& p : plan) {
            ticker.step();
            if (!compared || p.flow != flow) continue;
            ComparisonRow r;
            r.flow = flow;
            r.key = fittedKey(p.key);
            // The JST's plan positions have always been held with a PAR of three characters.
            r.key.par.truncate(3);
            r.plan = p.amount;
            r.inPlan = true;
            rows.append(std::move(r));
        }
        mergeReportRows(reportRows, rows, std::nullopt, QString(), &ticker);
        return std::move(rows.rows());
    };
    ComparisonRowList incomeRows = build(Flow::Income, incomes, reports.incomes);
    ComparisonRowList expenseRows = build(Flow::Expense, expenses, reports.expenses);
    // Only a finished comparison replaces the tables, so a cancelled one leaves them as they were.
    const auto tick = [this] { m_progress.checkCancelled(); };
    m_jstIncomes.prepareRows(incomeRows, tick);
    m_jstExpenses.prepareRows(expenseRows, tick);
    m_jstIncomes.setPreparedRows(std::move(incomeRows));
    m_jstExpenses.setPreparedRows(std::move(expenseRows));
    m_showingUnitComparison = false;
    tellListeners();
}

void ComparisonBuilder::runUnitComparisonGuarded() {
    undoneWhenCancelled([this] { runUnitComparison(); });
}

void ComparisonBuilder::runUnitComparison() {
    const QString label = QStringLiteral("Porównywanie planu jednostek ze sprawozdaniami...");
    m_progress.begin(label, 0);
    m_reportsCompared = false;
    struct Unit {
        int reporting, plan;
        QString name;
        bool alreadyDone;
    };
    QVector<Unit> chosen;
    QSet<int> done;
    for (const MappingRow& row : m_unitMapping) {
        if (!row.ticked) continue;
        const int unit = row.reportingId.value_or(0);
        const bool alreadyDone = done.contains(unit);
        done.insert(unit);
        chosen << Unit{unit, row.planId, row.reportingName, alreadyDone};
    }
    // Two steps per unit: its reports read, then its rows made.
    const int steps = 2 * int(chosen.size());
    m_progress.begin(label, steps);
    // The ticked reports of every unit, read from the list once, in the list's order.
    QHash<int, QVector<UnitReport>> reportsOf;
    for (const ReportChoice& report : m_unitReportChoice)
        if (report.ticked)
            reportsOf[report.unitId] << UnitReport{report.id, report.name, report.unitName, report.notInitialised()};
    // The plans of every chosen unit are read on threads of their own while the reports are read
    // here; the units are then compared in the mapping's order.
    QSet<int> planIds;
    QHash<int, int> lastUseOf;  // plan unit -> its last mapping row among the chosen
    for (int i = 0; i < chosen.size(); ++i) {
        planIds.insert(chosen[i].plan);
        lastUseOf[chosen[i].plan] = i;
    }
    const std::unique_ptr<PlanSide::PendingUnitPlans> pendingPlans = m_plan.startUnitPlans(planIds);
    // Report rows only for a reporting unit's first mapping row: later ones add plans only. They
    // are read a chunk of units at a time, each chunk in one statement per table, so nothing is
    // read twice, and all chunks in one transaction of the reporting database's.
    QHash<int, UnitReports> reports;
    const auto readReports = [&] {
        const int chunk = std::max(1, m_unitsPerStatement);
        for (int from = 0; from < chosen.size(); from += chunk) {
            const int to = std::min<int>(from + chunk, int(chosen.size()));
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
            m_progress.at(to);
        }
    };
    if (m_db)
        m_db->readTogether(readReports);
    else
        readReports();
    QHash<int, UnitPlan> plans = pendingPlans->take();
    // The plans' lists grew by doubling as the statement's rows came: at capital size their
    // spare room alone costs more than a third of what they hold.
    for (UnitPlan& p : plans) p.squeeze();
    UnitRows rows;
    for (int i = 0; i < chosen.size(); ++i) {
        const Unit& u = chosen[i];
        UnitReports& read = reports[u.reporting];
        // A plan unit mapped twice is merged twice; its last use lets its rows go.
        mergeUnitComparison(u.reporting, lastUseOf.value(u.plan) == i ? plans.take(u.plan) : plans.value(u.plan),
                            u.name, u.alreadyDone, read, rows);
        // A reporting unit met again adds its plan only: its report rows are done with.
        read.incomes = {};
        read.expenses = {};
        m_progress.at(int(chosen.size()) + i + 1);
    }
    // Put in order (the longest step at capital size) before either table is replaced, so a
    // stop here leaves both as they were.
    const auto tick = [this] { m_progress.checkCancelled(); };
    m_unitIncomes.prepareRows(rows.incomes.rows(), tick);
    m_unitExpenses.prepareRows(rows.expenses.rows(), tick);
    m_progress.checkCancelled();
    m_unitIncomes.setPreparedRows(std::move(rows.incomes.rows()));
    m_unitExpenses.setPreparedRows(std::move(rows.expenses.rows()));
    m_showingUnitComparison = true;
    tellListeners();
}

void ComparisonBuilder::mergeUnitComparison(int reportingUnitId, const UnitPlan& plan, const QString& unitName,
                                            bool alreadyDone, const UnitReports& read, UnitRows& rows) {
    bool incomes = false, expenses = false;
    for (const UnitReport& r : read.list) {
        m_reportsCompared = true;
        if (r.name == kIncomesReport) incomes = true;
        if (r.name == kExpensesReport) expenses = true;
        if (!alreadyDone)
            m_comparedReportLines << r.unitName + QStringLiteral("  ") + r.name +
                                         (r.uninitialised ? kNotInitialised : QString());
    }

    const std::optional<int> unit = reportingUnitId;
    const QString name = fitted(unitName, 200);
    const auto build = [&](RowsUnderConstruction& into, bool compared, const QVector<ReportRow>& reportRows) {
        for (const PlanPosition& p : plan) {
            if (!compared || p.flow != into.flow()) continue;
            // A reporting unit met again (two plan units mapped to it) adds its plan to the rows it has.
            const int row = alreadyDone ? into.find(unit, p.key) : -1;
            if (row >= 0) {
                ComparisonRow& r = into.rows()[std::size_t(row)];
                r.plan = r.plan.value_or(Decimal()) + p.amount.value_or(Decimal());
                r.inPlan = true;
            } else {
                ComparisonRow r;
                r.flow = into.flow();
                r.key = fittedKey(p.key);
                r.unitId = unit;
                r.unitName = name;
                r.plan = p.amount;
                r.inPlan = true;
                into.append(std::move(r));
            }
        }
        if (!alreadyDone) mergeReportRows(reportRows, into, unit, name);
    };
    build(rows.incomes, incomes, read.incomes);
    build(rows.expenses, expenses, read.expenses);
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
        for (const BudgetResolution& r : m_plan.resolutionsInForce())
            lines << QStringLiteral("Uchwala: ") + r.typeText + QStringLiteral("  Data uchwaly  ") +
                         QLocale().toString(r.adopted, QLocale::ShortFormat);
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
    const bool perUnit = !m_context.byJst();
    for (Flow flow : {Flow::Income, Flow::Expense})
        for (const ComparisonRow& r : table(perUnit, flow).rows())
            if (r.inPlan) return false;
    return true;
}

}  // namespace wertal
