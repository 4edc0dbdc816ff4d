/*
 * Builds throwaway demo installations and gives the export tests ways to reach their reporting
 * database and data files. Each helper that touches the database opens its own connection through
 * reportingConnection, so no connection or cache is shared and every read sees what is stored at
 * that moment. tableRows turns a table into sorted text lines, so two snapshots compare equal
 * whenever the tables hold the same rows in any order. selection and toComparisonPage carry a
 * check run up to the comparison page, where the export starts.
 */
#include "tests/export/ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "data/ParadoxConnection.h"

namespace wertal::test {

std::unique_ptr<Demo> makeDemo(demo::ReportingKind kind) {
    auto d = std::make_unique<Demo>();
    d->kind = kind;
    // The temporary directory already exists once Demo is constructed; returning the unique_ptr
    // keeps it, and the installation written into it, alive until the caller drops the Demo.
    writeDemo(d->dir.path(), kind);
    return d;
}

std::unique_ptr<data::Connection> reportingConnection(const Demo& d) {
    const Settings s;
    // Paradox opens the data directory with the session password, while Firebird opens OLMARA.FDB
    // under the installation with the admin login and needs the explicit connect below.
    if (d.kind == demo::ReportingKind::Paradox) {
        paradox::OpenOptions o;
        o.password = s.sessionPassword();
        return std::make_unique<data::ParadoxConnection>(d.dataDir(), o);
    }
    data::FirebirdSettings f;
    f.database = d.dir.path() + QStringLiteral("/olmara/OLMARA.FDB");
    f.user = s.adminUser();
    f.password = s.adminPassword();
    auto c = std::make_unique<data::FirebirdConnection>(f);
    c->connect();
    return c;
}

void exec(const Demo& d, const QString& sql, const QVector<QVariant>& params) {
    // The connection lives only for this statement, so each call stands alone.
    reportingConnection(d)->execute(sql, params);
}

QStringList tableRows(const Demo& d, const QString& table) {
    auto c = reportingConnection(d);
    const data::ResultSet rs = c->query(QStringLiteral("SELECT * FROM ") + c->tableReference(table), {});
    QStringList rows;
    for (const auto& r : rs.rows) {
        QStringList cells;
        // Null prints as "<null>" so it never matches an empty text, and Decimal goes through its
        // own toString.
        for (const QVariant& v : r)
            cells << (v.isNull()                               ? QStringLiteral("<null>")
                      : v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString()
                                                               : v.toString());
        rows << cells.join(QLatin1Char('|'));
    }
    // Sorting removes row order but keeps duplicates, so ["2|b","1|a"] and ["1|a","2|b"] compare
    // equal while a doubled row still shows.
    rows.sort();
    return rows;
}

QHash<QString, QByteArray> directoryBytes(const Demo& d) {
    QHash<QString, QByteArray> out;
    const QDir dir(d.dataDir());
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        // A file that cannot be opened is left out of the map without an error.
        if (f.open(QIODevice::ReadOnly)) out.insert(name, f.readAll());
    }
    return out;
}

app::Selection selection(const Demo& d, const QString& method, const QString& period) {
    app::Selection sel;
    sel.windir = d.windir();
    sel.method = method;
    sel.period = period;
    sel.unitTypes = QStringList{QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("P"), QStringLiteral("O"),
                                QStringLiteral("K")};
    return sel;
}

std::unique_ptr<CheckData> toComparisonPage(RecordingUserInterface& ui, const app::Selection& sel) {
    auto dm = std::make_unique<CheckData>(ui, Settings());
    QStringList summary;
    CheckSession session(*dm);
    // EXPECT_EQ is non-fatal, so a failed run still returns the data module, and the summary and
    // recorded messages are added to the failure text.
    const int rc = app::runToCheckPage(session, sel, summary);
    EXPECT_EQ(rc, 0) << summary.join(QLatin1Char('\n')).toStdString()
                     << ui.messages.join(QLatin1Char('\n')).toStdString();
    return dm;
}

const char* kindName(demo::ReportingKind k) { return k == demo::ReportingKind::Paradox ? "Paradox" : "Firebird"; }

}  // namespace wertal::test
