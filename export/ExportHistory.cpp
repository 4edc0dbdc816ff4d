/*
 * Reads and stores the reporting tables' rows an export touches, for the export history. Each
 * touched report is a RowGroup: a table, condition columns with encoded values, and key columns
 * naming positions. rowsNowOfGroups checks each group's shape, batches groups that differ only in
 * their report, and reads each batch up to kReportsPerRead reports per SELECT, handing every group
 * its rows keyed by position. ExportBeforeRecord builds the groups from the run's summaries and
 * rows; CopiedRowsOfGroups can take rows from the backup copy as it streams, so store reads only
 * what the copy did not hand over. recordRowsAfter and completeRecord later add the after side and
 * file hashes, and changeInTables compares both sides with the tables now.
 */
#include "export/ExportHistory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "data/Connection.h"
#include "data/Decimal.h"
#include "data/Query.h"
#include "data/ShortTextHash.h"
#include "data/FieldNames.h"
#include "data/TableNames.h"
#include "export/HistoryHashing.h"
#include "export/HistoryTexts.h"
#include "export/HistoryValues.h"
#include "session/ReportingSide.h"

namespace wertal::exporting {

namespace {

// Every problem found here ends the work as a std::runtime_error carrying the Polish text.
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Names are compared case-insensitively; -1 when the table has no such column.
int columnIndex(const QVector<data::ColumnInfo>& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int nameIndex(const QStringList& names, const QString& name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

}  // namespace

// USERNAME first, then USER; empty when neither is set.
QString systemUserName() {
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? qEnvironmentVariable("USER") : user;
}

// A database keeping its tables in files is recorded as Paradox, any other as Firebird.
CopiedDatabase copiedDatabase(const data::Connection& db) {
    return db.keepsTablesInFiles() ? CopiedDatabase::Paradox : CopiedDatabase::Firebird;
}

// Empty when the group has exactly the shape the export writes. Row tables (D2, W2, JBD2, JBW2)
// have conditions IDSPRAW, ID_JST, plus ID_JB for a unit's table, and keys DZIAL, ROZDZIAL, PAR,
// PAR4; header and list tables add ROK, OKRES, OKRES2 and have no key columns. Example: a JBD2
// group must have conditions exactly [IDSPRAW, ID_JST, ID_JB] in that order.
QString groupShapeProblem(const RowGroup& g) {
    const bool unit = g.table == table::JBD2 || g.table == table::JBW2 || g.table == table::JBSPRAWOZD ||
                      g.table == table::JBSPRAWAKT;
    QStringList where{field::IDSPRAW, field::ID_JST};
    if (unit) where << field::ID_JB;
    QStringList key;
    if (g.table == table::D2 || g.table == table::W2 || g.table == table::JBD2 || g.table == table::JBW2) {
        key = QStringList{field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4};
    } else if (table::versionTables(unit).contains(g.table)) {
        where << field::ROK << field::OKRES << field::OKRES2;
    } else {
        // Any other table is refused, so only tables this program writes ever get into the SQL
        // text of readChunk.
        return QStringLiteral("tabela \"%1\" nie należy do tabel, które zmienia eksport").arg(g.table);
    }
    // The lists are compared in order, so readChunk and groupRowsProblem can rely on IDSPRAW at
    // index 0 and ID_JST at index 1.
    if (g.whereColumns != where || g.whereValues.size() != where.size())
        return QStringLiteral("nieprawidłowe kolumny warunku (%1)").arg(g.whereColumns.join(QLatin1Char(',')));
    if (g.keyColumns != key)
        return QStringLiteral("nieprawidłowe kolumny pozycji (%1)").arg(g.keyColumns.join(QLatin1Char(',')));
    return {};
}

// Checks stored rows before they are trusted: the condition and key columns exist, the group's
// report belongs to the entry's JST and to its listed reports, and every row in both sides lies at
// one of `keys`, has the group's column count, matches the conditions and rebuilds its own key.
QString groupRowsProblem(const RowGroup& g, const QStringList& keys, const PackedRows& before, const PackedRows& after,
                         const ChangeRecord& record) {
    QVector<int> whereAt, keyAt;
    for (const QString& c : g.whereColumns) {
        whereAt << nameIndex(g.columns, c);
        if (whereAt.last() < 0) return QStringLiteral("brak kolumny %1").arg(c);
    }
    for (const QString& c : g.keyColumns) {
        keyAt << nameIndex(g.columns, c);
        if (keyAt.last() < 0) return QStringLiteral("brak kolumny %1").arg(c);
    }
    // The group's report is one of the entry's, of its JST.
    const int idSpraw = decodeValue(g.whereValues.value(0)).toInt();
    // Index 2 assumes the shape order groupShapeProblem checks, where ID_JB follows IDSPRAW and
    // ID_JST.
    const int idJb = g.whereColumns.contains(field::ID_JB) ? decodeValue(g.whereValues.value(2)).toInt() : 0;
    const bool ours = decodeValue(g.whereValues.value(1)).toInt() == record.idJst;
    bool listed = false;
    // A JST report has idJb 0 both here and in its summary, so one comparison covers both kinds.
    for (const ReportSummary& r : record.reports) listed = listed || (r.idSpraw == idSpraw && r.idJb == idJb);
    if (!ours || !listed) return QStringLiteral("sprawozdanie spoza tej pozycji");
    // Every row is of that report and of the position it is kept under.
    const QSet<QString> positions(keys.cbegin(), keys.cend());
    for (const PackedRows* rows : {&before, &after})
        for (auto it = rows->constBegin(); it != rows->constEnd(); ++it) {
            if (!positions.contains(it.key())) return QStringLiteral("wiersz spoza pozycji tej zmiany");
            bool ok = false;
            const StoredRow row = unpackRow(it.value(), &ok);
            if (!ok || row.size() != g.columns.size()) return QStringLiteral("wiersz o innej liczbie kolumn");
            for (int i = 0; i < whereAt.size(); ++i)
                if (!sameKeyValue(row.at(whereAt[i]), g.whereValues.at(i)))
                    return QStringLiteral("wiersz innego sprawozdania (%1)").arg(g.whereColumns[i]);
            QStringList key;
            for (int i : keyAt) key << row.at(i);
            // The row's own key values must give the key it is stored under, so no row can be
            // filed under another position.
            if (keyText(key) != it.key()) return QStringLiteral("wiersz innej pozycji niż %1").arg(it.key());
        }
    return {};
}

namespace {

// Reports read by one statement. Firebird tests every row it reads against both IN lists value
// by value, so long lists cost more per row than the statements they save: at capital size 500
// reports a statement made the history's reads several times slower than 25.
constexpr int kReportsPerRead = 25;

// A report's id as a row holds it; an id that is no whole number is told, never taken as 0.
qlonglong idValue(const QVariant& v, const RowGroup& g, const QString& column) {
    // A Decimal counts as whole only when its units divide evenly by Decimal::kOne; a null value
    // leaves ok false and so fails.
    bool ok = false;
    qlonglong id = 0;
    if (v.userType() == qMetaTypeId<Decimal>()) {
        const std::int64_t units = v.value<Decimal>().units();
        ok = units % Decimal::kOne == 0;
        id = units / Decimal::kOne;
    } else if (!v.isNull()) {
        id = v.toLongLong(&ok);
    }
    if (!ok) fail(QStringLiteral("%1: nieprawidłowa wartość kolumny %2 w tabeli %3").arg(g.label, column, g.table));
    return id;
}

// The groups one statement may read together: one table, the same conditions but the report.
struct GroupBatch {
    int jbAt = -1;  // where ID_JB is in the groups' conditions; -1 for a JST's table
    QVector<int> groups;
};

// Reads the groups `chunk` (all of one batch) in one statement, giving each its rows.
void readChunk(data::Connection& db, QVector<RowGroup>& groups, const QVector<int>& chunk, int jbAt,
               const std::function<QStringList(int)>& keysOf, const std::function<void(int, const PackedRows&)>& each,
               const StatementRunner& runStatement) {
    // The first group stands for the whole chunk: the batch key gives all of them the same table,
    // condition columns and condition values other than the report ids.
    const RowGroup& first = groups[chunk.first()];
    // The table and the columns of the conditions go into SQL: only the ones this program writes.
    QStringList conditions;
    QVector<QVariant> params;
    for (int c = 0; c < first.whereColumns.size(); ++c) {
        // IDSPRAW (index 0) and ID_JB leave the equality conditions; they go into the IN lists
        // below, while ID_JST and the period stay as "=?".
        if (c == 0 || c == jbAt) continue;
        conditions << first.whereColumns[c] + QStringLiteral("=?");
        params << decodeValue(first.whereValues[c]);
    }
    // Each report by its ids; a row of another pair of the two lists is left out in memory.
    QHash<QPair<qlonglong, qlonglong>, QVector<int>> targets;
    QVariantList sprawIds, jbIds;
    QSet<qlonglong> sprawSeen, jbSeen;
    std::vector<WantedPositions> wanted(std::size_t(chunk.size()));
    QVector<PackedRows> out(chunk.size());
    for (int j = 0; j < chunk.size(); ++j) {
        const RowGroup& g = groups[chunk[j]];
        const QVariant spraw = decodeValue(g.whereValues[0]);
        // A JST table has no ID_JB, and 0 stands in for it both here and for its rows below.
        const QVariant jb = jbAt >= 0 ? decodeValue(g.whereValues[jbAt]) : QVariant(0);
        const qlonglong sprawId = idValue(spraw, g, field::IDSPRAW), jbId = idValue(jb, g, field::ID_JB);
        targets[{sprawId, jbId}] << j;
        // Each id goes into its IN list once, bound as decoded rather than as the parsed number.
        if (!sprawSeen.contains(sprawId)) {
            sprawSeen.insert(sprawId);
            sprawIds << spraw;
        }
        if (jbAt >= 0 && !jbSeen.contains(jbId)) {
            jbSeen.insert(jbId);
            jbIds << jb;
        }
        const QStringList keys = keysOf(chunk[j]);
        // Each group gets its own set of wanted positions, which also records which were already
        // met.
        wanted[std::size_t(j)] = WantedPositions(keys);
        out[j].reserve(keys.size());
    }
    // The conditions join with AND in this order: equalities, then IDSPRAW IN, then ID_JB IN.
    conditions << QStringLiteral("%1 IN (%2)").arg(field::IDSPRAW, data::bindList(params, sprawIds, QString()));
    if (jbAt >= 0)
        conditions << QStringLiteral("%1 IN (%2)").arg(field::ID_JB, data::bindList(params, jbIds, QString()));
    QVector<int> keyAt;
    int sprawAt = -1, jbColumnAt = -1;
    bool located = false;
    // Resolves the key and id column indexes once; a missing one fails the whole read.
    const auto locate = [&](const QVector<data::ColumnInfo>& columns) {
        const auto at = [&](const QString& name) {
            const int i = columnIndex(columns, name);
            if (i < 0) fail(QStringLiteral("Tabela %1 nie ma kolumny %2").arg(first.table, name));
            return i;
        };
        for (const QString& k : first.keyColumns) keyAt << at(k);
        sprawAt = at(field::IDSPRAW);
        if (jbAt >= 0) jbColumnAt = at(field::ID_JB);
        located = true;
    };
    QVector<data::ColumnInfo> columns;
    const auto statement = [&] {
        columns = db.forEachRow(QStringLiteral("SELECT * FROM %1 WHERE %2")
                                    .arg(db.tableReference(first.table), conditions.join(QStringLiteral(" AND "))),
                                params, [&](const QVector<data::ColumnInfo>& columns, QVector<QVariant>& values) {
                                    // Column info arrives with the rows, so indexes are resolved
                                    // on the first row.
                                    if (!located) locate(columns);
                                    const RowGroup& g = groups[chunk.first()];
                                    const qlonglong sprawId = idValue(values[sprawAt], g, field::IDSPRAW);
                                    const qlonglong jbId =
                                        jbColumnAt >= 0 ? idValue(values[jbColumnAt], g, field::ID_JB) : 0;
                                    const auto target = targets.constFind({sprawId, jbId});
                                    // Rows of report pairs no group asked for, from the cross
                                    // product, are skipped.
                                    if (target == targets.constEnd()) return;
                                    const QString k = keyOfRow(values, keyAt);
                                    QByteArray packed;
                                    for (int j : *target) {
                                        // NotWanted skips positions the export did not touch;
                                        // Again means the table holds the position twice, which
                                        // fails the read since a position must be one row.
                                        const WantedPositions::Met met = wanted[std::size_t(j)].meet(k);
                                        if (met == WantedPositions::Met::NotWanted) continue;
                                        if (met == WantedPositions::Met::Again) {
                                            const RowGroup& dup = groups[chunk[j]];
                                            fail(QStringLiteral("%1: pozycja występuje w tabeli %2 więcej niż raz")
                                                     .arg(dup.label, dup.table));
                                        }
                                        // Every value in one pass, once for all the groups that take the row.
                                        if (packed.isNull()) packed = packValues(values);
                                        out[j].insert(k, packed);
                                    }
                                });
    };
    // Only the statement goes to the runner: the groups' own work (`each`) stays with the caller.
    if (runStatement)
        runStatement(statement);
    else
        statement();
    // With no rows the indexes are still resolved from the returned column info, so a missing
    // column fails even on an empty result.
    if (!located) locate(columns);
    QStringList names;
    for (const data::ColumnInfo& c : columns) names << c.name;
    for (int j = 0; j < chunk.size(); ++j) {
        groups[chunk[j]].columns = names;
        each(chunk[j], out[j]);
        // Each group's rows are released once `each` has them, so a chunk's rows are not all held
        // until the end.
        out[j] = PackedRows();
    }
}

}  // namespace

// Every group's shape is checked before any statement, so a bad group fails the whole read unread.
// Groups with the same batch key (table, condition columns and every condition value but IDSPRAW
// and ID_JB) share a batch. Example: JBD2 groups of reports 10 and 11 for the same JST share one;
// a D2 group does not.
void rowsNowOfGroups(data::Connection& db, QVector<RowGroup>& groups, const std::function<QStringList(int)>& keysOf,
                     const std::function<void(int, const PackedRows&)>& each, const StatementRunner& runStatement) {
    QVector<GroupBatch> batches;
    QHash<QString, int> batchOf;
    for (int i = 0; i < groups.size(); ++i) {
        const RowGroup& g = groups[i];
        const QString shape = groupShapeProblem(g);
        if (!shape.isEmpty()) fail(QStringLiteral("%1: %2").arg(g.label, shape));
        // The conditions are IDSPRAW, ID_JST, then ID_JB of a unit's table, then the period.
        const int jbAt = g.whereColumns.indexOf(field::ID_JB);
        QStringList same{g.table, g.whereColumns.join(QLatin1Char(','))};
        for (int c = 1; c < g.whereValues.size(); ++c)
            if (c != jbAt) same << g.whereValues[c];
        // The parts are joined with QChar(0x1e) between them to form one hash key.
        const QString batchKey = same.join(QChar(0x1e));
        auto found = batchOf.constFind(batchKey);
        if (found == batchOf.constEnd()) {
            found = batchOf.insert(batchKey, int(batches.size()));
            batches.append(GroupBatch{jbAt, {}});
        }
        batches[*found].groups << i;
    }
    // Batches run in first-seen order, each in chunks of kReportsPerRead: 60 groups read as 25, 25
    // and 10.
    for (const GroupBatch& b : batches)
        for (int from = 0; from < b.groups.size(); from += kReportsPerRead)
            readChunk(db, groups, b.groups.mid(from, kReportsPerRead), b.jbAt, keysOf, each, runStatement);
}

// One group read through the batch reader on a copy; its column names are copied back into `g`.
PackedRows rowsNow(data::Connection& db, RowGroup& g, const QStringList& keys) {
    QVector<RowGroup> one{g};
    PackedRows out;
    rowsNowOfGroups(
        db, one, [&](int) { return keys; }, [&](int, const PackedRows& rows) { out = rows; });
    g.columns = one.first().columns;
    return out;
}

// Only positions the change altered count; one is as left when now matches after, as before when
// now matches before, and it sets at most one flag. Both flags set means positions disagree:
// Neither. Only asBefore: Before. Only asLeft, or no flag (nothing altered, or every altered
// position changed since): After.
ChangeFound changeInTables(data::Connection& db, const ChangeStore& store) {
    ChangeRecord r = store.record();
    // A position the change altered tells on which side the tables are: as the change left it,
    // or as it was. One changed since by someone else tells neither.
    bool asLeft = false, asBefore = false;
    rowsNowOfGroups(
        db, r.groups, [&](int i) { return store.keys(i); },
        [&](int i, const PackedRows& now) {
            const PackedRows before = store.rows(i, RowSide::Before);
            const PackedRows after = store.rows(i, RowSide::After);
            // The same when both lack the position, or both hold it with equal packed bytes.
            const auto same = [&](const PackedRows& rows, const QString& k) {
                const auto a = now.constFind(k), b = rows.constFind(k);
                return (a == now.constEnd()) == (b == rows.constEnd()) && (b == rows.constEnd() || *a == *b);
            };
            for (const QString& k : store.keys(i)) {
                if (same(before, k) && same(after, k)) continue;  // the change left it as it was
                if (same(after, k)) asLeft = true;
                if (same(before, k)) asBefore = true;
            }
        });
    if (asLeft == asBefore) return asLeft ? ChangeFound::Neither : ChangeFound::After;
    return asLeft ? ChangeFound::After : ChangeFound::Before;
}

// Builds the before record and stores it at once.
void recordExportBefore(ReportingSide& dm, ChangeStore& store, const QString& copyDir, int number, const QString& user,
                        const QVector<ReportSummary>& reports, const QVector<ExportedRow>& rows) {
    ExportBeforeRecord(dm, number, user, reports, rows).store(store, copyDir);
}

namespace {
// A whole number in a row, or none: a row whose id is empty or no whole number is not one a
// report's condition (`=`, `IN`) would pick.
std::optional<qlonglong> wholeNumber(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    if (v.userType() == qMetaTypeId<Decimal>()) {
        const std::int64_t units = v.value<Decimal>().units();
        // A fractional Decimal matches no id condition.
        if (units % Decimal::kOne != 0) return std::nullopt;
        return units / Decimal::kOne;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}
}  // namespace

// Fills the entry's details from the session context, then one row group per report and, for a
// reset version, one per header and list table. Each group's keys are that report's positions,
// deduplicated and in first-written order.
ExportBeforeRecord::ExportBeforeRecord(ReportingSide& dm, int number, const QString& user,
                                       const QVector<ReportSummary>& reports, const QVector<ExportedRow>& rows)
    : m_dm(dm) {
    ChangeRecord& r = m_record;
    QVector<QStringList>& keys = m_keys;
    r.number = number;
    r.user = user;
    r.kind = EntryKind::Export;
    r.database = copiedDatabase(*dm.reporting());
    r.when = QDateTime::currentDateTime().toString(Qt::ISODate);
    r.systemUser = systemUserName();
    const CheckContext& ctx = dm.context();
    r.idJst = ctx.jst().id;
    r.rok = ctx.year().code();
    r.okres = ctx.period().code;
    const int okres2 = ctx.period().subNumber;
    r.method = ctx.byJst() ? Method::ByJst : Method::ByUnits;
    r.reports = reports;
    // The positions of each report, gathered in one pass over the rows in their order.
    auto reportKey = [](const QString& table, int idSpraw, int idJb) {
        return QStringLiteral("%1|%2|%3").arg(table).arg(idSpraw).arg(idJb);
    };
    // A report's positions and the ones met, looked up once per run of its rows, not per row.
    struct Positions {
        QStringList inOrder;
        std::unordered_set<QString, data::ShortTextHash> seen;
    };
    QHash<QString, Positions> positions;
    Positions* current = nullptr;
    const ExportedRow* previous = nullptr;
    for (const ExportedRow& row : rows) {
        // The hash is looked up only when consecutive rows change report; a report met again later
        // finds its earlier entry, so `seen` still removes repeats.
        if (!previous || row.table != previous->table || row.idSpraw != previous->idSpraw || row.idJb != previous->idJb)
            current = &positions[reportKey(row.table, row.idSpraw, row.idJb)];
        previous = &row;
        static const QVector<int> kKeyColumns{0, 1, 2, 3};
        const QString k = keyOfRow({row.dzial, row.rozdzial, row.par, row.par4}, kKeyColumns);
        // A position written twice is kept once, at its first place.
        if (!current->seen.insert(k).second) continue;
        current->inOrder << k;
    }
    for (const ReportSummary& s : reports) {
        RowGroup g;
        g.table = s.table;
        g.label = reportLabel(s.table, s.idSpraw, s.idJb);
        g.whereColumns = QStringList{field::IDSPRAW, field::ID_JST};
        g.whereValues = QStringList{encodeValue(s.idSpraw), encodeValue(r.idJst)};
        // idJb 0 marks a JST report, which has no ID_JB condition.
        if (s.idJb) {
            g.whereColumns << field::ID_JB;
            g.whereValues << encodeValue(s.idJb);
        }
        g.keyColumns = QStringList{field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4};
        r.groups << g;
        // value() gives empty positions for a report without rows, so its group has no keys.
        keys << positions.value(reportKey(s.table, s.idSpraw, s.idJb)).inOrder;
        if (!s.versionReset) continue;
        // The header and the report list row whose version the export sets to 0.
        for (const QString& t : table::versionTables(s.idJb != 0)) {
            RowGroup h;
            h.table = t;
            h.label = reportLabel(t, s.idSpraw, s.idJb);
            h.whereColumns = QStringList{field::IDSPRAW, field::ID_JST};
            h.whereValues = QStringList{encodeValue(s.idSpraw), encodeValue(r.idJst)};
            if (s.idJb) {
                h.whereColumns << field::ID_JB;
                h.whereValues << encodeValue(s.idJb);
            }
            h.whereColumns << field::ROK << field::OKRES << field::OKRES2;
            h.whereValues << encodeValue(r.rok) << encodeValue(r.okres) << encodeValue(okres2);
            r.groups << h;
            keys << QStringList{keyText({})};
        }
    }
    m_copied = std::make_unique<CopiedRowsOfGroups>(r.groups, keys);
}

// An open-addressing table with linear probing. Its size is a power of two, at least 16 and at
// least twice the key count, so it is at most half full and a probe always ends at an empty slot;
// 20 keys give 16, 32, then 64. Slots hold indexes into m_keys, -1 when empty; repeated keys are
// kept once.
WantedPositions::WantedPositions(const QStringList& keys) {
    std::size_t tableSize = 16;
    while (tableSize < 2 * std::size_t(keys.size())) tableSize *= 2;
    m_slots.assign(tableSize, -1);
    m_keys.reserve(std::size_t(keys.size()));
    m_hashes.reserve(std::size_t(keys.size()));
    const std::size_t mask = tableSize - 1;
    for (const QString& k : keys) {
        const std::uint32_t hash = std::uint32_t(data::ShortTextHash()(k));
        if (find(k, hash) >= 0) continue;
        std::size_t i = hash & mask;
        while (m_slots[i] >= 0) i = (i + 1) & mask;
        m_slots[i] = int(m_keys.size());
        m_keys.push_back(k);
        m_hashes.push_back(hash);
    }
    m_metFlags.assign(m_keys.size(), false);
}

// The stored hash is compared before the text; an empty slot ends the search. Only a default-made
// table has no slots.
int WantedPositions::find(const QString& key, std::uint32_t hash) const {
    if (m_slots.empty()) return -1;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const int at = m_slots[i];
        if (at < 0) return -1;
        if (m_hashes[std::size_t(at)] == hash && m_keys[std::size_t(at)] == key) return at;
    }
}

// First on the first meeting, Again on any later one, NotWanted for keys not in the table.
WantedPositions::Met WantedPositions::meet(const QString& key) {
    const int at = find(key, std::uint32_t(data::ShortTextHash()(key)));
    if (at < 0) return Met::NotWanted;
    if (m_metFlags[std::size_t(at)]) return Met::Again;
    m_metFlags[std::size_t(at)] = true;
    return Met::First;
}

// Registers only a report's own row groups whose conditions are exactly IDSPRAW, ID_JST and, for a
// unit's table, ID_JB, with whole-number ids; they are filed by table and by (IDSPRAW, ID_JB).
// Header and list groups are left out and read by store.
CopiedRowsOfGroups::CopiedRowsOfGroups(QVector<RowGroup>& groups, const QVector<QStringList>& keys) : m_groups(groups) {
    m_wanted.resize(std::size_t(groups.size()));
    m_rows.resize(groups.size());
    m_taken.fill(false, groups.size());
    m_jst.fill(0, groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        const RowGroup& g = groups[i];
        // Only a report's own rows come from the copy; headers are few and keep their read.
        if (g.keyColumns.isEmpty() || g.whereColumns.value(0) != field::IDSPRAW ||
            g.whereColumns.value(1) != field::ID_JST)
            continue;
        const int jbAt = g.whereColumns.indexOf(field::ID_JB);
        // Header and list groups fail this too, having ROK, OKRES and OKRES2 as well.
        if (g.whereColumns.size() != (jbAt >= 0 ? 3 : 2)) continue;
        const std::optional<qlonglong> spraw = wholeNumber(decodeValue(g.whereValues.value(0)));
        const std::optional<qlonglong> jst = wholeNumber(decodeValue(g.whereValues.value(1)));
        const std::optional<qlonglong> jb =
            jbAt >= 0 ? wholeNumber(decodeValue(g.whereValues.value(jbAt))) : std::optional<qlonglong>(0);
        if (!spraw || !jst || !jb) continue;
        m_wanted[std::size_t(i)] = WantedPositions(keys[i]);
        m_rows[i].reserve(keys[i].size());
        m_jst[i] = *jst;
        m_tables[g.table].groups[{*spraw, *jb}] << i;
    }
}

// Does for a copied row what the grouped read's statement and its row handling do: the row of
// one of the reports (IDSPRAW, ID_JB, ID_JST), at a wanted position, once.
void CopiedRowsOfGroups::take(const QString& table, const QVector<data::ColumnInfo>& columns,
                              const QVector<QVariant>& row) {
    // Rows of tables without a registered group are ignored.
    const auto found = m_tables.find(table);
    if (found == m_tables.end()) return;
    TableGroups& t = *found;
    // The first row of a table locates its columns and marks every group of that table taken, even
    // one whose report has no row in the copy; a group whose table never appears in the copy stays
    // untaken and store reads it from the database.
    if (!t.located) {
        const RowGroup& g = m_groups[t.groups.cbegin()->first()];
        const auto at = [&](const QString& name) {
            const int i = columnIndex(columns, name);
            if (i < 0) fail(QStringLiteral("Tabela %1 nie ma kolumny %2").arg(table, name));
            return i;
        };
        for (const QString& k : g.keyColumns) t.keyAt << at(k);
        t.sprawAt = at(field::IDSPRAW);
        t.jstAt = at(field::ID_JST);
        if (g.whereColumns.contains(field::ID_JB)) t.jbAt = at(field::ID_JB);
        QStringList names;
        for (const data::ColumnInfo& c : columns) names << c.name;
        for (const QVector<int>& groups : std::as_const(t.groups))
            for (int i : groups) {
                m_groups[i].columns = names;
                m_taken[i] = true;
            }
        t.located = true;
    }
    const std::optional<qlonglong> spraw = wholeNumber(row.value(t.sprawAt));
    const std::optional<qlonglong> jb = t.jbAt >= 0 ? wholeNumber(row.value(t.jbAt)) : std::optional<qlonglong>(0);
    const std::optional<qlonglong> jst = wholeNumber(row.value(t.jstAt));
    // A row whose ids are empty or fractional would match no condition, so it is skipped.
    if (!spraw || !jb || !jst) return;
    const auto target = t.groups.constFind({*spraw, *jb});
    if (target == t.groups.constEnd()) return;
    const QString k = keyOfRow(row, t.keyAt);
    QByteArray packed;
    for (int j : *target) {
        // The copy is not limited to the JST, so ID_JST is checked here per group.
        if (m_jst[j] != *jst) continue;
        const WantedPositions::Met met = m_wanted[std::size_t(j)].meet(k);
        if (met == WantedPositions::Met::NotWanted) continue;
        if (met == WantedPositions::Met::Again) {
            const RowGroup& dup = m_groups[j];
            fail(QStringLiteral("%1: pozycja występuje w tabeli %2 więcej niż raz").arg(dup.label, dup.table));
        }
        if (packed.isNull()) packed = packValues(row);
        m_rows[j].insert(k, packed);
    }
}

// Records the copy's file and row hashes, then, in one store transaction, writes the keys and
// before rows the copy handed over, reads the untaken groups batch by batch, and writes the record
// last with every group's columns.
void ExportBeforeRecord::store(ChangeStore& store, const QString& copyDir) {
    ChangeRecord& r = m_record;
    const QVector<QStringList>& keys = m_keys;
    // A copy of rows has no table files: its list stays empty, and the rows' text has its own.
    r.filesBefore = copiedFileHashes(copyDir);
    r.rowCopies = rowCopyHashes(copyDir);
    // What the copy did not hand over is read a statement's reports at a time, held as read.
    QVector<int> unread;
    QVector<RowGroup> toRead;
    for (int i = 0; i < r.groups.size(); ++i)
        if (!m_copied->taken(i)) {
            unread << i;
            toRead << r.groups[i];
        }
    store.transact([&] {
        for (int i = 0; i < r.groups.size(); ++i) {
            if (!m_copied->taken(i)) continue;
            store.putKeys(i, keys[i]);
            store.putRows(i, RowSide::Before, m_copied->takeRows(i));
        }
        rowsNowOfGroups(
            *m_dm.reporting(), toRead, [&](int j) { return keys[unread[j]]; },
            [&](int j, const PackedRows& now) {
                store.putKeys(unread[j], keys[unread[j]]);
                store.putRows(unread[j], RowSide::Before, now);
            });
        // toRead holds copies, so the columns the read filled in are carried back into the record.
        for (int j = 0; j < unread.size(); ++j) r.groups[unread[j]].columns = toRead[j].columns;
        store.putRecord(r);
    });
}

// Run after the export: the same groups are read again and their rows stored as the after side,
// with the record rewritten in the same transaction.
void recordRowsAfter(data::Connection& db, ChangeStore& store) {
    ChangeRecord r = store.record();
    store.transact([&] {
        rowsNowOfGroups(
            db, r.groups, [&](int i) { return store.keys(i); },
            [&](int i, const PackedRows& now) { store.putRows(i, RowSide::After, now); });
        store.putRecord(r);
    });
}

// The tables are named from the files hashed before (e.g. "dir/D2.DB" gives "D2"), so with no
// files before none are hashed after. The record is marked complete and the history file's hash is
// returned.
QByteArray completeRecord(data::Connection& db, ChangeStore& store) {
    ChangeRecord r = store.record();
    QStringList tables;
    for (const QString& f : r.filesBefore.keys()) tables << QFileInfo(f).completeBaseName();
    r.filesAfter = tableFileHashes(db, tables);
    r.complete = true;
    store.transact([&] { store.putRecord(r); });
    return historyFileHash(store.filePath());
}

}  // namespace wertal::exporting
