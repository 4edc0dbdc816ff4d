#pragma once
#include <QString>
#include <QVariantList>
#include <QVector>
#include <cstdint>
#include <optional>
#include <type_traits>

#include <QDate>

#include "data/Connection.h"
#include "data/Decimal.h"

namespace wertal {

namespace data {
class Dataset;
}

// The flow of a budget position (PRZEPLYW): incomes "D", expenses "W".
enum class Flow : std::uint8_t { Income, Expense };
// The flow a PRZEPLYW code names; nullopt for any other code.
std::optional<Flow> flowOfCode(const QString& code);

// Where a position stands in the budget's classification: DZIAL, ROZDZIAL, PAR, PAR4.
struct ClassificationKey {
    QString dzial, rozdzial, par, par4;
    QVariantList values() const { return {dzial, rozdzial, par, par4}; }
    bool operator==(const ClassificationKey& o) const {
        return dzial == o.dzial && rozdzial == o.rozdzial && par == o.par && par4 == o.par4;
    }
};

// One position of a plan in force: the sum of the resolutions' amounts for its key and flow,
// for the JST or for one plan unit.
struct PlanPosition {
    ClassificationKey key;
    Flow flow = Flow::Income;
    std::optional<Decimal> amount;  // null when the plan database's sum is null
    std::optional<int> unit;        // ID_JB, for a plan unit's position
    bool operator==(const PlanPosition& o) const {
        return key == o.key && flow == o.flow && amount == o.amount && unit == o.unit;
    }
};

// One row of a report's plan column: D2/W2 (the JST) or JBD2/JBW2 (a reporting unit).
struct ReportRow {
    int reportId = 0;  // IDSPRAW
    ClassificationKey key;
    std::optional<Decimal> r1;
    bool operator==(const ReportRow& o) const { return reportId == o.reportId && key == o.key && r1 == o.r1; }
};

// The statements' results as rows: the only places that name the result's fields. A plan
// statement gives DZIAL, ROZDZIAL, PAR, PAR4, [ID_JB,] PRZEPLYW, PlanPoZ in that order; a row of
// another flow gives nullopt. A report statement's fields are found by name.
std::optional<PlanPosition> planPositionOf(const QVector<QVariant>& row, bool withUnit);
// A budget resolution of the plan database (PB_UCHWALY) as the check reads and shows it.
struct BudgetResolution {
    int id = 0;         // ID_UCHWALY
    QString year;       // ROKB, in full
    QDate adopted;      // DATA_U
    QString typeText;   // "Plan - projekt", "Korekta - ...", from TYPSPR and PODTYP
    QString statusText; // "uchwalona", ..., from STATUS
};
// Each row of a PB_UCHWALY statement, in its order.
QVector<BudgetResolution> budgetResolutionsOf(data::Dataset& resolutions);

class ReportRowReader {
public:
    explicit ReportRowReader(const QVector<data::ColumnInfo>& columns);
    ReportRow operator()(const QVector<QVariant>& row) const;

private:
    int m_id, m_dzial, m_rozdzial, m_par, m_par4, m_r1;
};

}  // namespace wertal

// Texts and plain values only: lists of them grow by moving their bytes, which at a capital's
// half a million plan positions spares a move of each element at every growth.
static_assert(std::is_trivially_copyable_v<std::optional<wertal::Decimal>>);
Q_DECLARE_TYPEINFO(wertal::ClassificationKey, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(wertal::PlanPosition, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(wertal::ReportRow, Q_RELOCATABLE_TYPE);

