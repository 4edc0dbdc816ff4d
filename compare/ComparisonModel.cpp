/*
 * Sets up a comparison grid's model. It gives seven columns for the key parts, the plan amount,
 * the report's amount and their difference, adds an eighth for the unit's name in the per-unit
 * grid, and sets a per-cell colour callback. Each column pairs a field name, a title, a type with
 * its width, an alignment and a lambda that reads the cell text from a ComparisonRow.
 */
#include "compare/ComparisonModel.h"

#include "data/FieldNames.h"

namespace wertal {

namespace {

// An absent amount gives an empty cell rather than a zero, so a row missing from the plan or the
// report reads blank in that column.
QString amountText(const std::optional<Decimal>& d) { return d ? d->toDisplay() : QString(); }

}  // namespace

void describeComparisonGrid(ComparisonModel& model, bool perUnit, Flow flow) {
    using Column = ComparisonModel::Column;
    using data::FieldType;
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
    // The incomes grid of the JST method has always been titled without the accent.
    const QString planTitle = (!perUnit && flow == Flow::Income) ? QStringLiteral("Wartośc planu Orvel")
                                                                 : QStringLiteral("Wartość planu Orvel");
    // The order of these entries fixes the column indices: kPlanColumn and kValueColumn below
    // point at the fifth and sixth entries (PLANPOZ, WARTOSC). Inserting a column ahead of them
    // would flag the wrong cells as empty.
    QVector<Column> columns = {
        {field::DZIAL,
         QStringLiteral("DZIAŁ"),
         {FieldType::Text, 3},
         left,
         [](const ComparisonRow& r) { return r.key.dzial; }},
        {field::ROZDZIAL,
         QStringLiteral("ROZDZIAŁ"),
         {FieldType::Text, 5},
         left,
         [](const ComparisonRow& r) { return r.key.rozdzial; }},
        {field::PAR, field::PAR, {FieldType::Text, 7}, left, [](const ComparisonRow& r) { return r.key.par; }},
        {field::PAR4, field::PAR4, {FieldType::Text, 1}, left, [](const ComparisonRow& r) { return r.key.par4; }},
        {field::PLANPOZ,
         planTitle,
         {FieldType::Decimal, 0},
         right,
         [](const ComparisonRow& r) { return amountText(r.plan); }},
        {field::WARTOSC,
         QStringLiteral("Plan Olmara"),
         {FieldType::Decimal, 0},
         right,
         [](const ComparisonRow& r) { return amountText(r.value); }},
        {field::POROWNANIE,
         perUnit ? QStringLiteral("Różnica planów") : QStringLiteral("Różnica Planów"),
         {FieldType::Decimal, 0},
         right,
         [](const ComparisonRow& r) { return r.difference.toDisplay(); }},
    };
    // The unit's name is appended last, so the per-unit grid keeps the same indices for the amount
    // columns as the JST grid.
    if (perUnit)
        columns << Column{field::NAZWAJst,
                          QStringLiteral("Nazwa jednostki"),
                          {FieldType::Text, 200},
                          left,
                          [](const ComparisonRow& r) { return r.unitName; }};
    model.setColumns(columns);
    // Cells coloured by the row's class: yellow differing amounts, aqua without plan, lime
    // without report; an amount the row lacks is not drawn yellow.
    constexpr int kPlanColumn = 4, kValueColumn = 5;
    // The colour function learns whether the cell shows no amount. For example, column 4 of a row
    // whose plan is nullopt passes empty as true, while column 6 (the difference) is never empty.
    model.setCellColour([](const ComparisonRow& r, int column) {
        const bool empty = (column == kPlanColumn && !r.plan) || (column == kValueColumn && !r.value);
        return comparisonCellColour(r, empty);
    });
}

}  // namespace wertal
