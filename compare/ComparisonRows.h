#pragma once
#include <QString>
#include <QVector>
#include <optional>

#include "compare/Classification.h"
#include "data/Query.h"

namespace wertal {

// One row of a comparison as the grids show it.
struct ComparisonRow {
    QString section;  // "DOCHODY" or "WYDATKI"
    std::optional<int> unitId;
    QString unitName;
    QString dzial, rozdzial, par, par4;
    std::optional<Decimal> plan, value;
    Decimal difference;
    ComparisonClass cls = ComparisonClass::None;
};

// Caption of a class as its check box reads ("Zgodne", "Niezgodne", ...).
QString classCaption(ComparisonClass c);

// The rows a comparison table shows under its current filter, in its order.
QVector<ComparisonRow> shownRows(data::MemTable& table, const QString& section, bool perUnit);
// The same rows appended to out, which grows once by their number: a capital's comparison
// holds hundreds of thousands of rows, and growing by doubling or joining two lists would
// hold them up to twice.
void appendShownRows(data::MemTable& table, const QString& section, bool perUnit, QVector<ComparisonRow>& out);

// The rows as ";"-separated text for a spreadsheet: a title line with the grids' column
// titles, amounts as plain numbers with two decimals and a decimal comma.
QString comparisonCsv(const QVector<ComparisonRow>& rows, bool perUnit);

}  // namespace wertal
