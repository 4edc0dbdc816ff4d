/*
 * Implements comparison rows and tables: settling each row's difference and class, the key order,
 * a view over several tables' rows, and the semicolon-separated export. A ComparisonTable owns its
 * rows in key order. prepareRows settles and sorts a list, and setPreparedRows swaps it in and
 * re-runs the filter, so the picked positions always index the current rows. ShownRows holds only
 * pointers into the tables and their picked vectors, so it goes stale once a table's rows are
 * replaced; toVector copies the rows out.
 */
#include "compare/ComparisonRows.h"

#include <algorithm>
#include <numeric>

#include "data/FieldNames.h"

namespace wertal {

// The filter judges a row by its class and its PAR.
bool ClassFilter::accepts(const ComparisonRow& row) const { return accepts(row.cls, row.key.par); }

QString classCaption(ComparisonClass c) {
    switch (c) {
        case ComparisonClass::Equal:
            return QStringLiteral("Zgodne");
        case ComparisonClass::Different:
            return QStringLiteral("Niezgodne");
        case ComparisonClass::NoPlan:
            return QStringLiteral("Brak pozycji Orvel");
        case ComparisonClass::NoReport:
            return QStringLiteral("Brak pozycji Olmara");
        case ComparisonClass::None:
            break;
    }
    // None, or any value not listed above, has no caption.
    return {};
}

QString ComparisonRow::section() const {
    return flow == Flow::Income ? QStringLiteral("DOCHODY") : QStringLiteral("WYDATKI");
}

void ComparisonRow::settle() {
    // Example: value 120 with no plan gives a difference of 120 - 0 = 120. The class comes from
    // the inPlan/inReport flags together with that difference, not from whether the optionals are
    // set.
    difference = value.value_or(Decimal()) - plan.value_or(Decimal());
    cls = classify(inPlan, inReport, difference);
}

bool comparisonKeyLess(const ComparisonRow& a, const ComparisonRow& b) {
    // std::optional ordering puts a row without a unit before any row with one, and treats two
    // absent units as equal.
    if (a.unitId != b.unitId) return a.unitId < b.unitId;
    // QString::compare is case-sensitive and compares UTF-16 code units, so a code of "10" sorts
    // before "9".
    if (const int c = QString::compare(a.key.dzial, b.key.dzial); c != 0) return c < 0;
    if (const int c = QString::compare(a.key.rozdzial, b.key.rozdzial); c != 0) return c < 0;
    if (const int c = QString::compare(a.key.par, b.key.par); c != 0) return c < 0;
    return QString::compare(a.key.par4, b.key.par4) < 0;
}

ShownRows::ShownRows(const ComparisonRowList& rows) { m_parts.push_back(partOf(rows)); }

ShownRows::ShownRows(const std::vector<ComparisonRow>& rows) { m_parts.push_back(partOf(rows)); }

ShownRows::ShownRows(const QVector<ComparisonRow>& rows) { m_parts.push_back(partOf(rows)); }

ShownRows::ShownRows(const ComparisonRowList& rows, const std::vector<int>& picked) {
    m_parts.push_back(partOf(rows, &picked));
}

// Only the parts are appended; no rows are copied, and the other view's tables must outlive this
// one too.
ShownRows& ShownRows::operator+=(const ShownRows& more) {
    m_parts.insert(m_parts.end(), more.m_parts.begin(), more.m_parts.end());
    return *this;
}

int ShownRows::size() const {
    int n = 0;
    for (const Part& p : m_parts) n += p.size();
    return n;
}

// Walks the parts, subtracting each one's size. With parts of 3 and 5 rows, i = 4 lands on index 1
// of the second part. An index past the end trips the assertion.
const ComparisonRow& ShownRows::operator[](int i) const {
    for (const Part& p : m_parts) {
        if (i < p.size()) return p.at(i);
        i -= p.size();
    }
    Q_ASSERT(false);
    return m_parts.back().at(0);
}

// Skipping leading empty parts makes begin() equal end() (parts.size(), 0) when every part is
// empty.
ShownRows::const_iterator ShownRows::begin() const {
    const_iterator it(this, 0, 0);
    it.skipEmptyParts();
    return it;
}

const ComparisonRow& ShownRows::const_iterator::operator*() const {
    return m_view->m_parts[std::size_t(m_part)].at(m_index);
}

ShownRows::const_iterator& ShownRows::const_iterator::operator++() {
    ++m_index;
    skipEmptyParts();
    return *this;
}

// Resetting the index to 0 makes an iterator that has run past the last part compare equal to
// end().
void ShownRows::const_iterator::skipEmptyParts() {
    while (m_part < int(m_view->m_parts.size()) && m_index >= m_view->m_parts[std::size_t(m_part)].size()) {
        ++m_part;
        m_index = 0;
    }
}

QVector<ComparisonRow> ShownRows::toVector() const {
    QVector<ComparisonRow> out;
    out.reserve(size());
    for (const ComparisonRow& r : *this) out << r;
    return out;
}

ShownRows ComparisonTable::shown() const { return m_filter ? ShownRows(m_rows, m_picked) : ShownRows(m_rows); }

// The picked positions are rebuilt from scratch on every call. shrink_to_fit returns the spare
// capacity, which for a large table can be many entries.
void ComparisonTable::applyFilter(const ClassFilter* filter) {
    m_filter = filter;
    m_picked.clear();
    if (!m_filter) {
        m_picked.shrink_to_fit();
        return;
    }
    for (int i = 0; i < int(m_rows.size()); ++i)
        if (m_filter->accepts(m_rows[std::size_t(i)])) m_picked.push_back(i);
    m_picked.shrink_to_fit();
}

void ComparisonTable::setRows(ComparisonRowList rows) {
    prepareRows(rows, {});
    setPreparedRows(std::move(rows));
}

void ComparisonTable::prepareRows(ComparisonRowList& rows, const std::function<void()>& tick) const {
    // A capital's table takes a few hundred milliseconds to sort: whoever waits hears of it often.
    constexpr unsigned kTickEvery = 4096;
    unsigned steps = 0;
    const auto step = [&] {
        // A step is each row settled and each comparator call; tick runs on every 4096th step.
        // Because this method is const and works only on the caller's list, a throwing tick leaves
        // the table untouched.
        if (tick && (++steps % kTickEvery) == 0) tick();
    };
    for (ComparisonRow& r : rows) {
        step();
        r.flow = m_flow;
        r.settle();
    }
    // Sorted through their positions and moved into place cycle by cycle: sorting the rows
    // themselves would hold half of a capital's table again in a buffer.
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // By unit first, comparing whole numbers only, then each unit's rows by their texts: the
    // order of one stable sort by unit and key, with far fewer comparisons of text.
    std::stable_sort(order.begin(), order.end(), [&rows, &step](int a, int b) {
        step();
        return rows[std::size_t(a)].unitId < rows[std::size_t(b)].unitId;
    });
    // After the first sort, equal units sit in one run [from, to). Each run is then sorted by key
    // alone, so the texts are only compared within a unit.
    for (auto from = order.begin(); from != order.end();) {
        const std::optional<int> unit = rows[std::size_t(*from)].unitId;
        const auto to =
            std::find_if(from, order.end(), [&rows, &unit](int i) { return rows[std::size_t(i)].unitId != unit; });
        std::stable_sort(from, to, [&rows, &step](int a, int b) {
            step();
            return comparisonKeyLess(rows[std::size_t(a)], rows[std::size_t(b)]);
        });
        from = to;
    }
    // Applies the permutation in place: order[i] is the old position of the row that belongs at i.
    // Each cycle is followed from i, and order[j] = j marks the slots already filled. Example:
    // order {2,0,1} moves old row 2 to 0, old row 1 to 2, then the saved old row 0 to 1.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == int(i)) continue;
        ComparisonRow first = std::move(rows[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t k = std::size_t(order[j]);
            order[j] = int(j);
            if (k == i) {
                rows[j] = std::move(first);
                break;
            }
            rows[j] = std::move(rows[k]);
            j = k;
        }
    }
}

// The filter is re-run because the old picked positions indexed the replaced rows.
void ComparisonTable::setPreparedRows(ComparisonRowList rows) {
    m_rows = std::move(rows);
    applyFilter(m_filter);
}

void ComparisonTable::insert(ComparisonRow row) {
    row.flow = m_flow;
    row.settle();
    // upper_bound places the row after any rows with an equal key. Each insert shifts rows in the
    // deque and re-picks the whole filter, hence it is meant for a few rows at a time.
    const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), row, comparisonKeyLess);
    m_rows.insert(at, std::move(row));
    applyFilter(m_filter);
}

namespace {
QString csvField(const QString& s) {
    // Quotes any field holding the separator, a quote or a newline, doubling inner quotes: a"b
    // becomes "a""b".
    if (s.contains(QLatin1Char(';')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return s;
}
QString plainAmount(const std::optional<Decimal>& d) {
    if (!d) return {};
    const std::int64_t cents = d->toScaled(2);
    // Takes the magnitude as -(cents + 1) + 1 so the most negative int64 does not overflow when
    // negated. Example: -1234 cents gives 1234, then "-12,34"; -5 gives "-0,05".
    const std::uint64_t a = cents < 0 ? std::uint64_t(-(cents + 1)) + 1 : std::uint64_t(cents);
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char(',') +
           QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
}
}  // namespace

QString comparisonCsv(const ShownRows& rows, bool perUnit) {
    QStringList titles = {QStringLiteral("Sekcja")};
    if (perUnit) titles << QStringLiteral("Nazwa jednostki");
    titles << QStringLiteral("DZIAŁ") << QStringLiteral("ROZDZIAŁ") << field::PAR << field::PAR4
           << QStringLiteral("Wartość planu Orvel") << QStringLiteral("Plan Olmara") << QStringLiteral("Różnica planów")
           << QStringLiteral("Klasa");
    // Each line ends with CRLF. Every data line has the same fields in the same order as these
    // titles, with the unit name only when perUnit is set.
    QString out = titles.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    for (const ComparisonRow& r : rows) {
        QStringList f = {r.section()};
        if (perUnit) f << csvField(r.unitName);
        f << csvField(r.key.dzial) << csvField(r.key.rozdzial) << csvField(r.key.par) << csvField(r.key.par4)
          << plainAmount(r.plan) << plainAmount(r.value) << plainAmount(r.difference) << classCaption(r.cls);
        out += f.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return out;
}

}  // namespace wertal
