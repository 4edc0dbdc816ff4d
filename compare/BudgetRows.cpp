/*
 * Turns the rows of plan and report statements into PlanPosition and ReportRow values, and
 * PB_UCHWALY rows into BudgetResolution values. Plan rows are read by fixed position, while a
 * ReportRowReader finds a report statement's columns by name once, in its constructor, and then
 * reads each row by index. Both pass their classification texts through a per-thread set, so that
 * equal texts share one stored string. An absent column has index -1, which `at` reads as an empty
 * QVariant instead of going out of bounds.
 */
#include "compare/BudgetRows.h"

#include <QSet>
#include <cstdint>
#include <unordered_set>

#include "data/Dataset.h"
#include "data/FieldNames.h"
#include "data/ShortTextHash.h"
#include "domain/BudgetTerms.h"

namespace wertal {

namespace {
// The value's text; a text value (the common case, every classification column of every row
// read) is taken as it is, without a conversion's copies.
QString textOf(const QVariant& v) {
    // A QString variant's own string is returned without conversion; any other type goes through
    // convertValue to text.
    if (v.metaType().id() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    return data::convertValue(v, data::FieldType::Text).toString();
}

// A classification's texts repeat across units and reports: each distinct text is held once.
QString sharedText(const QVariant& v) {
    // The set lives as long as its thread and only grows; insert hands back the element already
    // stored for an equal text, so the returned QString shares that element's data.
    static thread_local std::unordered_set<QString, data::ShortTextHash> texts;
    return *texts.insert(textOf(v)).first;
}

std::optional<Decimal> amountOf(const QVariant& v) {
    // A Decimal variant is taken as it is; anything else is converted, and an invalid result
    // becomes nullopt, a null amount.
    if (v.metaType() == QMetaType::fromType<Decimal>()) return *static_cast<const Decimal*>(v.constData());
    const QVariant d = data::convertValue(v, data::FieldType::Decimal);
    if (!d.isValid()) return std::nullopt;
    return d.value<Decimal>();
}

// The first name that matches, ignoring case, wins; -1 when none does.
int columnOf(const QVector<data::ColumnInfo>& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const QVariant& at(const QVector<QVariant>& row, int i) {
    static const QVariant none;
    // Both an index past the row's end and the -1 of a missing column give the same empty
    // QVariant.
    return i >= 0 && i < row.size() ? row[i] : none;
}
}  // namespace

std::optional<Flow> flowOfCode(const QString& code) {
    // Matching is exact and case-sensitive, so "d" or "D " gives nullopt.
    if (code == QLatin1String("D")) return Flow::Income;
    if (code == QLatin1String("W")) return Flow::Expense;
    return std::nullopt;
}

std::optional<PlanPosition> planPositionOf(const QVector<QVariant>& row, bool withUnit) {
    // With a unit, fields 0-3 are the key, 4 is ID_JB, 5 is PRZEPLYW and 6 is the amount; without
    // one, the flow is at 4 and the amount at 5.
    const int unit = withUnit ? 4 : -1, flowAt = withUnit ? 5 : 4, amountAt = flowAt + 1;
    const std::optional<Flow> flow = flowOfCode(textOf(at(row, flowAt)));
    // Rows of another flow are dropped before any of their texts enter the shared set.
    if (!flow) return std::nullopt;
    PlanPosition p;
    p.key = {sharedText(at(row, 0)), sharedText(at(row, 1)), sharedText(at(row, 2)), sharedText(at(row, 3))};
    p.flow = *flow;
    p.amount = amountOf(at(row, amountAt));
    if (withUnit) p.unit = data::convertValue(at(row, unit), data::FieldType::Integer).toInt();
    return p;
}

ReportRowReader::ReportRowReader(const QVector<data::ColumnInfo>& columns)
    : m_id(columnOf(columns, field::IDSPRAW)),
      m_dzial(columnOf(columns, field::DZIAL)),
      m_rozdzial(columnOf(columns, field::ROZDZIAL)),
      m_par(columnOf(columns, field::PAR)),
      m_par4(columnOf(columns, field::PAR4)),
      m_r1(columnOf(columns, field::R1)) {}

ReportRow ReportRowReader::operator()(const QVector<QVariant>& row) const {
    ReportRow r;
    r.reportId = data::convertValue(at(row, m_id), data::FieldType::Integer).toInt();
    r.key = {sharedText(at(row, m_dzial)), sharedText(at(row, m_rozdzial)), sharedText(at(row, m_par)),
             sharedText(at(row, m_par4))};
    r.r1 = amountOf(at(row, m_r1));
    return r;
}

QVector<BudgetResolution> budgetResolutionsOf(data::Dataset& resolutions) {
    return data::rowsOf<BudgetResolution>(
        resolutions, {field::ID_UCHWALY, field::ROKB, field::DATA_U, field::TYPSPR, field::PODTYP, field::STATUS},
        [](const auto& value) {
            BudgetResolution r;
            r.id = data::integerOf(value(0));
            r.year = data::textOf(value(1));
            r.adopted = value(2).toDate();
            // The type text is built from TYPSPR's text and PODTYP read as an int.
            r.typeText = resolutionTypeText(data::textOf(value(3)), value(4).toInt());
            r.statusText = resolutionStatusText(value(5));
            return r;
        });
}

}  // namespace wertal
