#pragma once
#include <QSet>
#include <QString>
#include <QVector>
#include <vector>

#include <sqlite3.h>

#include "data/ParadoxValues.h"
#include "data/paradox/paradox.h"

// The index planner of the Paradox virtual tables: which index answers a statement's
// constraints (xBestIndex), the rows they select through the key order of rows in memory,
// or through the .PX and only the data blocks that may hold them.
namespace wertal::data::paradox_sql {

struct TableEntry;

// A field value as SQL compares it, for the kinds of field an index can serve: NULL before
// numbers, numbers before text, text by its code points (UTF-8 order: the BINARY collation).
struct SqlKey {
    enum Class { Null, Number, Text } cls = Null;
    bool isInt = false;
    qint64 i = 0;
    double d = 0;
    QString s;
};

SqlKey rowKey(Kind kind, const QVariant& v);
int compareKeys(const SqlKey& a, const SqlKey& b);

// The rows of a table sorted by the values of one index's fields as SQL compares them,
// ties in scan order. It covers the first `covered` rows; rows whose indexed fields changed
// since (`stray`) and rows added after are put in their places before the next lookup.
struct KeyOrder {
    bool built = false;
    int covered = 0;
    QVector<int> order;
    QSet<int> stray;
};

// A row changed in place: where its indexed fields changed, it is a candidate of every lookup.
void noteChange(TableEntry& e, int recno, const Row& before, const Row& after);

// The rows a plan's constraints select on one index: equality values for its leading fields
// (several for an IN list), then bounds on the next field. Every combination of the
// equality values is one range of the index's order.
struct KeyRange {
    struct Bound {
        char op;
        SqlKey key;
    };
    QVector<QVector<SqlKey>> eq;
    QVector<Bound> bounds;

    // Calls fn with each combination of the equality values.
    template <class F>
    void forEachPrefix(F&& fn) const {
        const int n = int(eq.size());
        QVector<int> pick(n, 0);
        QVector<SqlKey> prefix(n);
        for (;;) {
            for (int c = 0; c < n; ++c) prefix[c] = eq[c][pick[c]];
            fn(prefix);
            int c = n - 1;
            while (c >= 0 && ++pick[c] == eq[c].size()) pick[c--] = 0;
            if (c < 0) return;
        }
    }
    // Whether key values fall in the range: each equality field among its values, the next
    // field within the bounds. key(c) gives the value of the index's field c.
    template <class K>
    bool contains(K&& key) const {
        for (int c = 0; c < eq.size(); ++c) {
            const SqlKey k = key(c);
            const auto it = std::lower_bound(eq[c].cbegin(), eq[c].cend(), k,
                                             [](const SqlKey& x, const SqlKey& y) { return compareKeys(x, y) < 0; });
            if (it == eq[c].cend() || compareKeys(*it, k) != 0) return false;
        }
        if (bounds.isEmpty()) return true;
        const SqlKey k = key(int(eq.size()));
        for (const Bound& b : bounds) {
            const int cmp = compareKeys(k, b.key);
            if ((b.op == '>' && cmp <= 0) || (b.op == '}' && cmp < 0) || (b.op == '<' && cmp >= 0) ||
                (b.op == '{' && cmp > 0))
                return false;
        }
        return true;
    }
    // Where key values stand against one prefix and the bounds: -1 before the wanted ones, 0
    // among them, 1 after; monotonic along the index's order. key(c) gives the value of the
    // index's field c; only the first `fields` of them are looked at.
    template <class K>
    int place(const QVector<SqlKey>& prefix, K&& key, int fields) const {
        const int n = qMin(int(prefix.size()), fields);
        for (int c = 0; c < n; ++c) {
            const int cmp = compareKeys(key(c), prefix[c]);
            if (cmp != 0) return cmp;
        }
        if (!bounds.isEmpty() && fields > prefix.size()) {
            const SqlKey k = key(int(prefix.size()));
            for (const Bound& b : bounds) {
                const int cmp = compareKeys(k, b.key);
                if ((b.op == '>' && cmp <= 0) || (b.op == '}' && cmp < 0)) return -1;
                if ((b.op == '<' && cmp >= 0) || (b.op == '{' && cmp > 0)) return 1;
            }
        }
        return 0;
    }
};

enum class RangeFound { Range, Empty, Unknown };

// Reads the constraint values xBestIndex planned for index `index`. Empty: nothing can match
// (a NULL); Unknown: the index cannot tell which rows match (the caller scans).
RangeFound readRange(const TableEntry& e, int index, const char* plan, int argc, sqlite3_value** argv, KeyRange& out);

// Record numbers of the rows that may satisfy the range, in scan order, through the key
// order of the rows held in memory.
void lookupRows(TableEntry& e, const Rows& rows, int index, const KeyRange& range, QVector<int>& out);

// Whether the range narrows the primary key's blocks: its leading field is constrained and
// sorts as SQL compares it.
bool narrowsBlocks(const TableEntry& e, const KeyRange& range);

// The rows of the primary key's range read through the .PX: the data blocks whose keys may
// fall in the range, each read once, and of their records those the range selects. False
// when a block no longer agrees with the index: the caller reads the table whole.
bool lookupBlocks(const TableEntry& e, const paradox::KeyedReader& reader, const KeyRange& range, Rows& rows,
                  QVector<int>& recnos, qint64& blocksRead, const std::vector<bool>& fieldsRead);

// The fields a statement reads of the table, as bestIndex wrote them into the plan (every
// field when it did not): the others need not be decoded.
std::vector<bool> fieldsRead(const TableEntry& e, const char* plan);

// xBestIndex: equalities on the leading fields of an index, then a range on the next one;
// the chosen index and its plan go to xFilter in idxNum and idxStr.
int bestIndex(const TableEntry& e, sqlite3_index_info* info);

}  // namespace wertal::data::paradox_sql
