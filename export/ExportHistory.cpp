#include "export/ExportHistory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <stdexcept>

#include "data/Connection.h"
#include "data/FieldNames.h"
#include "data/TableNames.h"
#include "export/HistoryHashing.h"
#include "export/HistoryTexts.h"
#include "export/HistoryValues.h"
#include "session/ReportingSide.h"

namespace wertal::exporting {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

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

QString systemUserName() {
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? qEnvironmentVariable("USER") : user;
}

CopiedDatabase copiedDatabase(const data::Connection& db) {
    return db.keepsTablesInFiles() ? CopiedDatabase::Paradox : CopiedDatabase::Firebird;
}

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
        return QStringLiteral("tabela \"%1\" nie należy do tabel, które zmienia eksport").arg(g.table);
    }
    if (g.whereColumns != where || g.whereValues.size() != where.size())
        return QStringLiteral("nieprawidłowe kolumny warunku (%1)").arg(g.whereColumns.join(QLatin1Char(',')));
    if (g.keyColumns != key)
        return QStringLiteral("nieprawidłowe kolumny pozycji (%1)").arg(g.keyColumns.join(QLatin1Char(',')));
    return {};
}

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
    const int idJb = g.whereColumns.contains(field::ID_JB) ? decodeValue(g.whereValues.value(2)).toInt() : 0;
    const bool ours = decodeValue(g.whereValues.value(1)).toInt() == record.idJst;
    bool listed = false;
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
            if (keyText(key) != it.key()) return QStringLiteral("wiersz innej pozycji niż %1").arg(it.key());
        }
    return {};
}

// Row by row, keeping only the positions concerned: a report of a whole JST is large.
PackedRows rowsNow(data::Connection& db, RowGroup& g, const QStringList& keys) {
    // The table and the columns of the conditions go into SQL: only the ones this program writes.
    const QString shape = groupShapeProblem(g);
    if (!shape.isEmpty()) fail(QStringLiteral("%1: %2").arg(g.label, shape));
    QStringList conditions;
    QVector<QVariant> params;
    for (int i = 0; i < g.whereColumns.size(); ++i) {
        conditions << g.whereColumns[i] + QStringLiteral("=?");
        params << decodeValue(g.whereValues[i]);
    }
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    PackedRows out;
    out.reserve(keys.size());
    QVector<int> keyAt;
    bool located = false;
    const auto locateKey = [&](const QVector<data::ColumnInfo>& columns) {
        for (const QString& k : g.keyColumns) {
            const int i = columnIndex(columns, k);
            if (i < 0) fail(QStringLiteral("Tabela %1 nie ma kolumny %2").arg(g.table, k));
            keyAt << i;
        }
        located = true;
    };
    StoredRow row;
    QStringList key;
    const QVector<data::ColumnInfo> columns = db.forEachRow(
        QStringLiteral("SELECT * FROM %1 WHERE %2")
            .arg(db.tableReference(g.table), conditions.join(QStringLiteral(" AND "))),
        params, [&](const QVector<data::ColumnInfo>& columns, QVector<QVariant>& values) {
            if (!located) locateKey(columns);
            key.clear();
            for (int i : keyAt) key << encodeValue(values[i]);
            const QString k = keyText(key);
            if (!wanted.contains(k)) return;
            if (out.contains(k))
                fail(QStringLiteral("%1: pozycja występuje w tabeli %2 więcej niż raz").arg(g.label, g.table));
            row.clear();
            for (const QVariant& v : values) row << encodeValue(v);
            out.insert(k, packRow(row));
        });
    if (!located) locateKey(columns);
    g.columns.clear();
    for (const data::ColumnInfo& c : columns) g.columns << c.name;
    return out;
}

ChangeFound changeInTables(data::Connection& db, const ChangeStore& store) {
    ChangeRecord r = store.record();
    // A position the change altered tells on which side the tables are: as the change left it,
    // or as it was. One changed since by someone else tells neither.
    bool asLeft = false, asBefore = false;
    for (int i = 0; i < r.groups.size(); ++i) {
        const QStringList keys = store.keys(i);
        const PackedRows before = store.rows(i, RowSide::Before);
        const PackedRows after = store.rows(i, RowSide::After);
        const PackedRows now = rowsNow(db, r.groups[i], keys);
        const auto same = [&](const PackedRows& rows, const QString& k) {
            const auto a = now.constFind(k), b = rows.constFind(k);
            return (a == now.constEnd()) == (b == rows.constEnd()) && (b == rows.constEnd() || *a == *b);
        };
        for (const QString& k : keys) {
            if (same(before, k) && same(after, k)) continue;  // the change left it as it was
            if (same(after, k)) asLeft = true;
            if (same(before, k)) asBefore = true;
        }
    }
    if (asLeft == asBefore) return asLeft ? ChangeFound::Neither : ChangeFound::After;
    return asLeft ? ChangeFound::After : ChangeFound::Before;
}

void recordExportBefore(ReportingSide& dm, ChangeStore& store, const QString& copyDir, int number, const QString& user,
                        const QVector<ReportSummary>& reports, const QVector<ExportedRow>& rows) {
    ChangeRecord r;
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
    QHash<QString, QStringList> positions;
    QSet<QString> seen;
    for (const ExportedRow& row : rows) {
        const QString report = reportKey(row.table, row.idSpraw, row.idJb);
        const QString k =
            keyText({encodeValue(row.dzial), encodeValue(row.rozdzial), encodeValue(row.par), encodeValue(row.par4)});
        if (seen.contains(report + QLatin1Char('\n') + k)) continue;
        seen.insert(report + QLatin1Char('\n') + k);
        positions[report] << k;
    }
    QVector<QStringList> keys;
    for (const ReportSummary& s : reports) {
        RowGroup g;
        g.table = s.table;
        g.label = reportLabel(s.table, s.idSpraw, s.idJb);
        g.whereColumns = QStringList{field::IDSPRAW, field::ID_JST};
        g.whereValues = QStringList{encodeValue(s.idSpraw), encodeValue(r.idJst)};
        if (s.idJb) {
            g.whereColumns << field::ID_JB;
            g.whereValues << encodeValue(s.idJb);
        }
        g.keyColumns = QStringList{field::DZIAL, field::ROZDZIAL, field::PAR, field::PAR4};
        r.groups << g;
        keys << positions.value(reportKey(s.table, s.idSpraw, s.idJb));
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
    // A copy of rows has no table files: its list stays empty, and the rows' text has its own.
    r.filesBefore = copiedFileHashes(copyDir);
    r.rowCopies = rowCopyHashes(copyDir);
    // One report's rows held at a time, as they are read.
    store.transact([&] {
        for (int i = 0; i < r.groups.size(); ++i) {
            const PackedRows now = rowsNow(*dm.reporting(), r.groups[i], keys[i]);
            store.putKeys(i, keys[i]);
            store.putRows(i, RowSide::Before, now);
        }
        store.putRecord(r);
    });
}

void recordRowsAfter(data::Connection& db, ChangeStore& store) {
    ChangeRecord r = store.record();
    store.transact([&] {
        for (int i = 0; i < r.groups.size(); ++i) {
            const PackedRows now = rowsNow(db, r.groups[i], store.keys(i));
            store.putRows(i, RowSide::After, now);
        }
        store.putRecord(r);
    });
}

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
