#pragma once
#include <QString>
#include <QVector>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "compare/BudgetRows.h"
#include "compare/Classification.h"

namespace wertal {

// One row of a comparison: a classification key (with its reporting unit in the per-unit
// comparison), the plan's amount against the report's R1, their difference and its class.
struct ComparisonRow {
    ClassificationKey key;
    QString unitName;  // NAZWAJst
    // The plan's sum (PLANPOZ) and the report's R1 (WARTOSC); nullopt where there is none or
    // the database's value is null.
    std::optional<Decimal> plan, value;
    Decimal difference;         // value - plan, an absent amount counting 0
    std::optional<int> unitId;  // ID_JBJst: the reporting unit, per-unit comparison only
    Flow flow = Flow::Income;   // its section: incomes "DOCHODY", expenses "WYDATKI"
    ComparisonClass cls = ComparisonClass::None;
    bool inPlan = false;    // the plan has the position (isPlan)
    bool inReport = false;  // a compared report has it (isJST)

    QString section() const;
    // Sets the difference and the class from the amounts and the two flags.
    void settle();
};

// The rows of a comparison table: a deque, so that a capital's hundreds of thousands of rows
// grow without being copied and take the memory the plans they come from give back.
using ComparisonRowList = std::deque<ComparisonRow>;

// Caption of a class as its check box reads ("Zgodne", "Niezgodne", ...).
QString classCaption(ComparisonClass c);

// A read-only view of the rows a comparison shows, in order: one or more tables' rows, each
// table whole or only the rows its class filter picks. The tables must outlive the view.
class ShownRows {
public:
    ShownRows() = default;
    // Every row of rows.
    ShownRows(const ComparisonRowList& rows);           // NOLINT: a list reads as a view of it
    ShownRows(const std::vector<ComparisonRow>& rows);  // NOLINT
    ShownRows(const QVector<ComparisonRow>& rows);      // NOLINT
    // The given rows' picked positions, in that order.
    ShownRows(const ComparisonRowList& rows, const std::vector<int>& picked);
    // This view followed by another.
    ShownRows& operator+=(const ShownRows& more);

    int size() const;
    bool empty() const { return size() == 0; }
    const ComparisonRow& operator[](int i) const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ComparisonRow;
        using difference_type = std::ptrdiff_t;
        using pointer = const ComparisonRow*;
        using reference = const ComparisonRow&;
        const_iterator(const ShownRows* view, int part, int index) : m_view(view), m_part(part), m_index(index) {}
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        bool operator==(const const_iterator& o) const { return m_part == o.m_part && m_index == o.m_index; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        void skipEmptyParts();
        const ShownRows* m_view;
        int m_part, m_index;
        friend class ShownRows;
    };
    const_iterator begin() const;
    const_iterator end() const { return {this, int(m_parts.size()), 0}; }

    // The rows copied out, for a holder that must keep them past the comparison's next run.
    QVector<ComparisonRow> toVector() const;

private:
    struct Part {
        const void* rows;  // a ComparisonRowList, std::vector or QVector, read through rowAt
        int count;
        const ComparisonRow& (*rowAt)(const void* rows, int i);
        const std::vector<int>* picked;  // null: every row
        int size() const { return picked ? int(picked->size()) : count; }
        const ComparisonRow& at(int i) const { return rowAt(rows, picked ? (*picked)[std::size_t(i)] : i); }
    };
    template <class Rows>
    static Part partOf(const Rows& rows, const std::vector<int>* picked = nullptr) {
        return {&rows, int(rows.size()),
                [](const void* r, int i) -> const ComparisonRow& { return (*static_cast<const Rows*>(r))[i]; }, picked};
    }
    std::vector<Part> m_parts;
};

// The rows of one comparison of one flow (incomes or expenses, by JST or by unit), in the order
// of their key (the unit first in the per-unit comparison), and the ones its class filter shows.
class ComparisonTable {
public:
    ComparisonTable(Flow flow, bool perUnit) : m_flow(flow), m_perUnit(perUnit) {}
    Flow flow() const { return m_flow; }
    bool perUnit() const { return m_perUnit; }
    const ComparisonRowList& rows() const { return m_rows; }
    // The rows shown: under the filter when it is on, otherwise every row.
    ShownRows shown() const;
    int shownCount() const { return int(m_filter ? m_picked.size() : m_rows.size()); }
    bool filtered() const { return m_filter != nullptr; }
    // Shows the rows the filter accepts, picked now and again whenever the rows change (the
    // filter is kept by pointer and must outlive its use); nullptr shows them all.
    void applyFilter(const ClassFilter* filter);

    // Replaces the rows; they take the table's flow, are settled and put in key order, rows of
    // equal keys keeping their order. The filter in force is applied to them.
    void setRows(ComparisonRowList rows);
    void clear() { setRows({}); }
    // The two halves of setRows, for a long build that must stay live and may be stopped:
    // `tick` is called every few thousand steps of putting the rows in order and may throw,
    // leaving the table as it was; the rows so prepared then replace the table's.
    void prepareRows(ComparisonRowList& rows, const std::function<void()>& tick) const;
    void setPreparedRows(ComparisonRowList rows);
    // Adds a row in its key order, after any rows of an equal key, for a few rows at a time.
    void insert(ComparisonRow row);

private:
    Flow m_flow;
    bool m_perUnit;
    ComparisonRowList m_rows;
    std::vector<int> m_picked;
    const ClassFilter* m_filter = nullptr;  // read afresh whenever the rows change
};

// The order of comparison rows: the unit (absent first), then DZIAL, ROZDZIAL, PAR, PAR4 as texts.
bool comparisonKeyLess(const ComparisonRow& a, const ComparisonRow& b);

// The rows as ";"-separated text for a spreadsheet: a title line with the grids' column
// titles, amounts as plain numbers with two decimals and a decimal comma.
QString comparisonCsv(const ShownRows& rows, bool perUnit);

}  // namespace wertal
