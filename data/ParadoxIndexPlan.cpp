#include "data/ParadoxIndexPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "data/Decimal.h"
#include "data/ParadoxTables.h"

namespace wertal::data::paradox_sql {

namespace {

bool indexableKind(Kind k) { return k == Kind::Text || k == Kind::Integer || k == Kind::Amount; }

}  // namespace

// A stored value as resultField gives it to SQL. A blank text field is taken as the empty
// text: a lookup of '' then finds blank fields too, whichever of NULL or '' SQL sees for
// them (SQLite keeps only the rows that really match).
SqlKey rowKey(Kind kind, const QVariant& v) {
    SqlKey k;
    if (kind == Kind::Text) {
        k.cls = SqlKey::Text;
        if (v.isValid())
            k.s = v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : v.toString();
        return k;
    }
    if (!v.isValid()) return k;
    if (kind == Kind::Integer) {
        k.cls = SqlKey::Number;
        k.isInt = true;
        k.i = v.typeId() == QMetaType::Int ? *static_cast<const int*>(v.constData()) : v.toLongLong();
        return k;
    }
    double d;
    if (v.typeId() == QMetaType::QString) {
        const auto dec = Decimal::parse(v.toString());
        if (!dec) return k;
        d = dec->toDouble();
    } else {
        d = presentAmount(v.typeId() == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble());
    }
    if (std::isnan(d)) return k;
    k.cls = SqlKey::Number;
    k.d = d;
    return k;
}

int compareKeys(const SqlKey& a, const SqlKey& b) {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    switch (a.cls) {
        case SqlKey::Null:
            return 0;
        case SqlKey::Number: {
            if (a.isInt && b.isInt) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            // long double holds every 64-bit integer and every double exactly.
            const long double x = a.isInt ? static_cast<long double>(a.i) : static_cast<long double>(a.d);
            const long double y = b.isInt ? static_cast<long double>(b.i) : static_cast<long double>(b.d);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case SqlKey::Text: {
            const int r = a.s.compare(b.s, Qt::CaseSensitive);
            return r < 0 ? -1 : r > 0 ? 1 : 0;
        }
    }
    return 0;
}

namespace {

// What a constraint's value selects in a field of the given kind.
enum class Probe { Value, Nothing, Unknown };

// The value as SQLite compares it with the field, after the field's affinity. A NULL
// matches nothing. A number against a text field is left to a scan: whether the text or
// the number gets converted depends on where the number comes from.
Probe probeKey(Kind kind, sqlite3_value* v, SqlKey& out) {
    int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return Probe::Nothing;
    if (t == SQLITE_BLOB) return Probe::Unknown;
    out = SqlKey();
    if (kind == Kind::Text) {
        if (t != SQLITE_TEXT) return Probe::Unknown;
        const Utf8 u = utf8Of(v);
        out.cls = SqlKey::Text;
        out.s = QString::fromUtf8(u.p, u.n);
        return Probe::Value;
    }
    sqlite3_value* num = nullptr;
    if (t == SQLITE_TEXT) {
        // Numeric affinity, as SQLite gives a text compared with a numeric field.
        num = sqlite3_value_dup(v);
        if (!num) return Probe::Unknown;
        t = sqlite3_value_numeric_type(num);
        v = num;
    }
    if (t == SQLITE_INTEGER) {
        out.cls = SqlKey::Number;
        out.isInt = true;
        out.i = sqlite3_value_int64(v);
    } else if (t == SQLITE_FLOAT) {
        out.cls = SqlKey::Number;
        out.d = sqlite3_value_double(v);
    } else {
        const Utf8 u = utf8Of(v);
        out.cls = SqlKey::Text;
        out.s = QString::fromUtf8(u.p, u.n);
    }
    sqlite3_value_free(num);
    if (out.cls == SqlKey::Number && !out.isInt && std::isnan(out.d)) return Probe::Unknown;
    return Probe::Value;
}

void buildOrder(const TableEntry& e, const QVector<int>& cols, const Rows& rows, KeyOrder& o) {
    const int n = int(rows.size()), m = int(cols.size());
    std::vector<SqlKey> keys(size_t(n) * size_t(m));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c)
            keys[size_t(r) * size_t(m) + size_t(c)] = rowKey(e.kinds[cols[c]], rows[r][cols[c]]);
    o.order.resize(n);
    for (int r = 0; r < n; ++r) o.order[r] = r;
    std::stable_sort(o.order.begin(), o.order.end(), [&](int a, int b) {
        for (int c = 0; c < m; ++c) {
            const int r = compareKeys(keys[size_t(a) * size_t(m) + size_t(c)], keys[size_t(b) * size_t(m) + size_t(c)]);
            if (r != 0) return r < 0;
        }
        return false;
    });
    o.covered = n;
    o.stray.clear();
    o.built = true;
}

// Puts the rows changed or added since the order was built in their places: a few binary
// searches and moves, where a run of inserts would otherwise make every later lookup
// return all of them.
void catchUp(const TableEntry& e, const QVector<int>& cols, const Rows& rows, KeyOrder& o) {
    auto less = [&](int a, int b) {
        for (int f : cols) {
            const int r = compareKeys(rowKey(e.kinds[f], rows[a][f]), rowKey(e.kinds[f], rows[b][f]));
            if (r != 0) return r < 0;
        }
        return a < b;
    };
    QVector<int> moved(o.stray.cbegin(), o.stray.cend());
    if (!moved.isEmpty())
        o.order.erase(std::remove_if(o.order.begin(), o.order.end(), [&](int r) { return o.stray.contains(r); }),
                      o.order.end());
    for (int r = o.covered; r < rows.size(); ++r) moved.append(r);
    std::sort(moved.begin(), moved.end());
    for (int r : std::as_const(moved)) o.order.insert(std::lower_bound(o.order.begin(), o.order.end(), r, less), r);
    o.stray.clear();
    o.covered = int(rows.size());
}

}  // namespace

// A row changed in place: where its indexed fields changed, it is a candidate of every lookup.
void noteChange(TableEntry& e, int recno, const Row& before, const Row& after) {
    for (int x = 0; x < e.orders.size(); ++x) {
        KeyOrder& o = e.orders[x];
        if (!o.built || recno >= o.covered) continue;
        for (int f : e.indexes[x])
            if (before.value(f) != after.value(f)) {
                o.stray.insert(recno);
                break;
            }
    }
}

namespace {

// The plan xBestIndex hands to xFilter in idxStr, one letter per argument: 'E' equality
// (the index's fields in turn), 'I' the values of an IN list, then on the next field
// '>' '}' (>=) '<' '{' (<=); after a '/', the columns the statement reads as SQLite gives
// them (colUsed, in hexadecimal).
char planLetter(unsigned char op) {
    switch (op) {
        case SQLITE_INDEX_CONSTRAINT_GT:
            return '>';
        case SQLITE_INDEX_CONSTRAINT_GE:
            return '}';
        case SQLITE_INDEX_CONSTRAINT_LT:
            return '<';
        case SQLITE_INDEX_CONSTRAINT_LE:
            return '{';
        default:
            return 0;
    }
}

int planLetters(const char* plan) {
    const char* end = std::strchr(plan, '/');
    return int(end ? end - plan : std::strlen(plan));
}

}  // namespace

std::vector<bool> fieldsRead(const TableEntry& e, const char* plan) {
    const std::size_t n = std::size_t(e.kinds.size());
    const char* used = plan ? std::strchr(plan, '/') : nullptr;
    if (!used) return std::vector<bool>(n, true);
    const sqlite3_uint64 mask = std::strtoull(used + 1, nullptr, 16);
    std::vector<bool> fields(n);
    // The highest bit stands for every column from the 64th on.
    for (std::size_t i = 0; i < n; ++i) fields[i] = (mask >> std::min<std::size_t>(i, 63)) & 1;
    return fields;
}

// Reads the constraint values xBestIndex planned for index `index`. Empty: nothing can match
// (a NULL); Unknown: the index cannot tell which rows match (the caller scans).
RangeFound readRange(const TableEntry& e, int index, const char* plan, int argc, sqlite3_value** argv, KeyRange& out) {
    if (index < 0 || index >= e.indexes.size() || !plan || planLetters(plan) != argc) return RangeFound::Unknown;
    const QVector<int>& cols = e.indexes[index];
    int field = 0;
    for (int a = 0; a < argc; ++a) {
        const char letter = plan[a];
        if (field >= cols.size()) return RangeFound::Unknown;
        if (letter == 'E' || letter == 'I') {
            QVector<SqlKey> values;
            auto add = [&](sqlite3_value* v) {
                SqlKey k;
                const Probe p = probeKey(e.kinds[cols[field]], v, k);
                if (p == Probe::Unknown) return false;
                if (p == Probe::Value) values.append(k);
                return true;
            };
            sqlite3_value* item = nullptr;
            if (letter == 'I' && sqlite3_vtab_in_first(argv[a], &item) == SQLITE_OK) {
                int rc = SQLITE_OK;
                for (; rc == SQLITE_OK && item; rc = sqlite3_vtab_in_next(argv[a], &item))
                    if (!add(item)) return RangeFound::Unknown;
                if (rc != SQLITE_OK && rc != SQLITE_DONE) return RangeFound::Unknown;
            } else if (!add(argv[a])) {
                return RangeFound::Unknown;
            }
            if (values.isEmpty()) return RangeFound::Empty;  // only NULLs: nothing is equal
            std::sort(values.begin(), values.end(),
                      [](const SqlKey& x, const SqlKey& y) { return compareKeys(x, y) < 0; });
            out.eq.append(values);
            ++field;
        } else {
            SqlKey k;
            const Probe p = probeKey(e.kinds[cols[field]], argv[a], k);
            if (p == Probe::Nothing) return RangeFound::Empty;
            if (p == Probe::Value) out.bounds.append({letter, k});  // an unknown bound only widens
        }
    }
    const int neq = int(out.eq.size());
    if (neq > cols.size() || (!out.bounds.isEmpty() && neq >= cols.size())) return RangeFound::Unknown;
    return RangeFound::Range;
}

// Record numbers of the rows that may satisfy the range, in scan order, through the key
// order of the rows held in memory.
void lookupRows(TableEntry& e, const Rows& rows, int index, const KeyRange& range, QVector<int>& out) {
    const QVector<int>& cols = e.indexes[index];
    if (e.orders.size() != e.indexes.size()) e.orders = QVector<KeyOrder>(e.indexes.size());
    KeyOrder& o = e.orders[index];
    if (!o.built || o.covered > rows.size() || o.stray.size() > 1024 || rows.size() - o.covered > 1024)
        buildOrder(e, cols, rows, o);
    else if (!o.stray.isEmpty() || o.covered < rows.size())
        catchUp(e, cols, rows, o);

    const int fields = int(cols.size());
    QSet<int> found;
    range.forEachPrefix([&](const QVector<SqlKey>& prefix) {
        auto place = [&](int recno) {
            const Row& r = rows[recno];
            return range.place(
                prefix, [&](int c) { return rowKey(e.kinds[cols[c]], r[cols[c]]); }, fields);
        };
        const auto lo = std::partition_point(o.order.cbegin(), o.order.cend(), [&](int r) { return place(r) < 0; });
        const auto hi = std::partition_point(lo, o.order.cend(), [&](int r) { return place(r) <= 0; });
        for (auto it = lo; it != hi; ++it) found.insert(*it);
    });
    out = QVector<int>(found.cbegin(), found.cend());
    std::sort(out.begin(), out.end());
}

namespace {

// Number and money keys sort in the files as SQL compares them; text keys follow the
// table's sort order, which need not be SQL's, so blocks are chosen by the leading number
// fields only.
bool ordersLikeSql(Kind k) { return k == Kind::Integer || k == Kind::Amount; }

}  // namespace

// Whether the range narrows the primary key's blocks: its leading field is constrained and
// sorts as SQL compares it.
bool narrowsBlocks(const TableEntry& e, const KeyRange& range) {
    if (e.keyFields <= 0 || e.indexes.isEmpty()) return false;
    const int lead = e.indexes[0].value(0, -1);
    return lead >= 0 && ordersLikeSql(e.kinds[lead]) && (!range.eq.isEmpty() || !range.bounds.isEmpty());
}

// The rows of the primary key's range read through the .PX: the data blocks whose keys may
// fall in the range, each read once, and of their records those the range selects. False
// when a block no longer agrees with the index: the caller reads the table whole.
bool lookupBlocks(const TableEntry& e, const paradox::KeyedReader& reader, const KeyRange& range, Rows& rows,
                  QVector<int>& recnos, qint64& blocksRead, const std::vector<bool>& fieldsRead) {
    const QVector<int>& cols = e.indexes[0];
    int ordered = 0;
    while (ordered < range.eq.size() && ordersLikeSql(e.kinds[cols[ordered]])) ++ordered;
    const bool boundsOrdered = ordered == range.eq.size() && !range.bounds.isEmpty() && ordered < cols.size() &&
                               ordersLikeSql(e.kinds[cols[ordered]]);
    const int blockFields = ordered + (boundsOrdered ? 1 : 0);
    const int n = reader.blockCount();
    QVector<bool> wanted(n, false);
    range.forEachPrefix([&](const QVector<SqlKey>& prefix) {
        auto place = [&](int block) {
            const QVector<QVariant>& first = reader.firstKey(block);
            return range.place(
                prefix, [&](int c) { return rowKey(e.kinds[cols[c]], first[cols[c]]); }, blockFields);
        };
        // The first block not before the range, and the first one after it.
        auto firstNot = [&](int from, auto&& pred) {
            int a = from, b = n;
            while (a < b) {
                const int m = (a + b) / 2;
                if (pred(m))
                    a = m + 1;
                else
                    b = m;
            }
            return a;
        };
        const int lo = firstNot(0, [&](int b) { return place(b) < 0; });
        const int hi = firstNot(lo, [&](int b) { return place(b) <= 0; });
        // The block before the first one in range may hold the range's first rows.
        for (int b = qMax(0, lo - 1); b < hi; ++b) wanted[b] = true;
    });
    // The key's fields are read too: the range is checked on them.
    std::vector<bool> decoded = fieldsRead;
    for (int c : cols) decoded[std::size_t(c)] = true;
    for (int b = 0; b < n; ++b) {
        if (!wanted[b]) continue;
        ++blocksRead;
        // A block of its own each time: the rows taken from the last one still share its values.
        Rows block;
        if (!reader.readBlock(b, block, &decoded)) return false;
        for (int i = 0; i < block.size(); ++i) {
            const Row& r = block[i];
            const bool in = range.contains([&](int c) { return rowKey(e.kinds[cols[c]], r[cols[c]]); });
            if (!in) continue;
            rows.append(r);
            recnos.append(reader.firstRecno(b) + i);
        }
    }
    return true;
}

int bestIndex(const TableEntry& e, sqlite3_index_info* info) {
    const double n = double(qMax(1, e.fresh ? int(e.rows.size()) : e.recordEstimate));
    info->estimatedCost = n;
    info->estimatedRows = sqlite3_int64(n);
    // Equalities on the leading fields of an index, then a range on the next one. Every
    // constraint stays SQLite's to check (omit 0): the lookup only narrows the rows.
    auto usable = [&](int c, int field) {
        const sqlite3_index_info::sqlite3_index_constraint& k = info->aConstraint[c];
        if (!k.usable || k.iColumn != field) return false;
        if (e.kinds[field] != Kind::Text) return true;
        const char* coll = sqlite3_vtab_collation(info, c);
        return !coll || sqlite3_stricmp(coll, "BINARY") == 0;
    };
    int best = -1, bestScore = 0;
    QVector<int> bestArgs;
    QByteArray bestPlan;
    for (int x = 0; x < e.indexes.size(); ++x) {
        const QVector<int>& cols = e.indexes[x];
        QVector<int> args;
        QByteArray plan;
        int eq = 0;
        for (; eq < cols.size() && indexableKind(e.kinds[cols[eq]]); ++eq) {
            int found = -1;
            for (int c = 0; c < info->nConstraint && found < 0; ++c)
                if (info->aConstraint[c].op == SQLITE_INDEX_CONSTRAINT_EQ && usable(c, cols[eq])) found = c;
            if (found < 0) break;
            args.append(found);
            // An IN list is taken whole, so that its rows still come in scan order.
            plan += sqlite3_vtab_in(info, found, -1) ? 'I' : 'E';
        }
        int ranges = 0;
        if (eq < cols.size() && indexableKind(e.kinds[cols[eq]])) {
            for (int c = 0; c < info->nConstraint; ++c) {
                const char letter = planLetter(info->aConstraint[c].op);
                if (letter && usable(c, cols[eq])) {
                    args.append(c);
                    plan += letter;
                    ++ranges;
                }
            }
        }
        const int score = eq * 4 + (ranges ? 1 : 0) + (eq == cols.size() ? 2 : 0);
        if (score > bestScore) {
            best = x;
            bestScore = score;
            bestArgs = args;
            bestPlan = plan;
        }
    }
    if (best < 0) return SQLITE_OK;
    for (int i = 0; i < bestArgs.size(); ++i) {
        info->aConstraintUsage[bestArgs[i]].argvIndex = i + 1;
        info->aConstraintUsage[bestArgs[i]].omit = 0;
        if (bestPlan[i] == 'I') sqlite3_vtab_in(info, bestArgs[i], 1);
    }
    info->idxNum = best + 1;
    info->idxStr = sqlite3_mprintf("%s/%llx", bestPlan.constData(), (unsigned long long)info->colUsed);
    info->needToFreeIdxStr = 1;
    const int eqFields = int(bestPlan.count('E') + bestPlan.count('I'));
    const double rows = qMax(1.0, n / std::pow(10.0, eqFields) / (eqFields < bestPlan.size() ? 4.0 : 1.0));
    info->estimatedRows = sqlite3_int64(rows);
    info->estimatedCost = std::log2(n + 1) + rows;
    return SQLITE_OK;
}

}  // namespace wertal::data::paradox_sql
