// Measures Wertal's work on a city-size JST against the raw limit of the same work, in one run.
// Each measurement runs in a child process of its own, so its peak memory is its own too.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTextStream>
#include <cstdio>

#include "app/HeadlessRun.h"
#include "config/Settings.h"
#include "config/WindowsPaths.h"
#include "session/CheckData.h"
#include "data/paradox/format.h"
#include "data/paradox/paradox.h"
#include "demo/DemoInstallation.h"
#include "export/ExportEngine.h"
#include "export/ExportRecords.h"
#include "export/ExportRestore.h"
#include "platform/ProcessStats.h"
#include "session/CheckSession.h"
#include "tests/support/ForwardingConnection.h"

using namespace wertal;

namespace {

using app::out;

long peakKb() { return platform::peakMemoryKb(); }

std::unique_ptr<CheckSession> start(const QString& windir, app::ConsoleUserInterface& ui) {
    setCommandLineWindowsDir(windir);
    auto session = std::make_unique<CheckSession>(ui, Settings());
    if (session->open() != CheckSession::Startup::Ready) throw std::runtime_error("start-up failed");
    return session;
}

void markAllUnitTypes(CheckSession& session) {
    const int types = session.unitTypes().size();
    for (int row = 0; row < types; ++row) session.toggleUnitTypeAt(row);
}

// The JST method from the welcome page's Next to the check page.
double jst(CheckSession& session) {
    markAllUnitTypes(session);
    QElapsedTimer t;
    t.start();
    session.chooseMethod(CheckSession::Method::ByJst);
    session.listReports();
    QStringList lines;
    session.checkSummary(lines);
    session.applyClassFilter();
    return t.nsecsElapsed() / 1e9;
}

// The JST's plan in force with the units of every type chosen inside the statement, as Wertal
// chooses them.
const QString kJoinedPlan = QStringLiteral(
    "SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ "
    "FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY "
    "WHERE ((poz.IDSPRAW = bj.IDSPRAW+0)and (bj.ID_JB in(select jb.ID_JB from PB_S_JB jb where jb.TYP_JB in "
    "(select TYP_JB from PB_S_JB_TYPY)))) "
    "AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=? AND bj.STATUS=9) "
    "OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=?) AND (bj.ID_UCHWALY<>?)AND (u.DATA_U <=?))) "
    "GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, poz.PRZEPLYW "
    "ORDER BY poz.PRZEPLYW, poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4");

// The plan statements' parameters on the demo installations: base resolution 1, January 2010.
QVector<QVariant> demoPlanParams() { return {1, QStringLiteral("2010"), 1, QDate(2010, 1, 31)}; }

// The same plan rows and report rows fetched raw through the same clients, the units of every
// type chosen inside the statement as Wertal does.
double jstRaw(CheckData& dm) {
    QElapsedTimer t;
    t.start();
    const auto p = dm.planDatabase()->query(kJoinedPlan, demoPlanParams());
    const auto d = dm.reporting()->query(QStringLiteral("select * from D2 where IDSPRAW in( 10101)"), {});
    const auto w = dm.reporting()->query(QStringLiteral("select * from W2 where IDSPRAW in( 10102)"), {});
    const double s = t.nsecsElapsed() / 1e9;
    if (p.rows.isEmpty() || d.rows.size() + w.rows.size() == 0) throw std::runtime_error("raw fetch found nothing");
    return s;
}

// The per-unit method over every mapped unit.
double units(CheckSession& session) {
    QElapsedTimer t;
    t.start();
    session.chooseMethod(CheckSession::Method::ByUnits);
    session.listUnitReports();
    QStringList lines;
    session.checkSummary(lines);
    session.applyClassFilter();
    return t.nsecsElapsed() / 1e9;
}

// Every unit's plan in one statement, as Wertal reads it, and each mapped unit's report rows.
double unitsRaw(CheckData& dm) {
    const QString plan = QStringLiteral(
        "SELECT poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB,poz.PRZEPLYW, SUM(poz.WARTOSC) as PlanPoZ "
        "FROM PB_BUDZET_J_POZ poz, PB_BUDZET_J bj JOIN PB_UCHWALY u ON bj.ID_UCHWALY=u.ID_UCHWALY "
        "WHERE (poz.IDSPRAW = bj.IDSPRAW) "
        "AND ((u.TYPSPR='PB' AND bj.ID_UCHWALY=? AND bj.STATUS=9) "
        "OR ((u.TYPSPR='KP')AND (bj.STATUS = 9) AND (bj.ROK=?) AND (bj.ID_UCHWALY<>?)AND (u.DATA_U <=?))) "
        "GROUP BY poz.DZIAL, poz.ROZDZIAL, poz.PAR, poz.PAR4, bj.ID_JB, poz.PRZEPLYW");
    QVector<int> units;  // reporting units of the mapping
    for (const auto& r :
         dm.reporting()->query(QStringLiteral("select ID_JBjb from WERTALMAP where ROK='10' and OKRES='A'"), {}).rows)
        units << r[0].toInt();
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    dm.planDatabase()->forEachRow(plan, demoPlanParams(),
                                  [&](const QVector<data::ColumnInfo>&, QVector<QVariant>&) { ++rows; });
    for (int unit : units) {
        const int id = 200000 + (unit - 1001) * 2;
        rows +=
            dm.reporting()->query(QStringLiteral("select * from JBD2 where IDSPRAW in( %1)").arg(id), {}).rows.size();
        rows += dm.reporting()
                    ->query(QStringLiteral("select * from JBW2 where IDSPRAW in( %1)").arg(id + 1), {})
                    .rows.size();
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (rows == 0) throw std::runtime_error("raw fetch found nothing");
    return s;
}

// The largest table of the Paradox directory: a full scan decoding every value, against what
// `cat` does with the same files. Both columns are timed inside a process that is already
// running (no process start-up in either), on a hot cache (best of three runs).
QString largestTable(const QString& dataDir) {
    QString best;
    qint64 size = -1;
    for (const QFileInfo& f :
         QDir(dataDir).entryInfoList({QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files))
        if (f.size() > size) size = f.size(), best = f.absoluteFilePath();
    return best;
}

// The files a scan of the table reads: the .DB and, when it has one, the memo file.
QStringList tableFiles(const QString& db) {
    QStringList files = {db};
    const QString mb = db.left(db.size() - 2) + QStringLiteral("MB");
    if (QFile::exists(mb)) files << mb;
    return files;
}

// Opening the table (reading and decrypting the file, walking the block chain) and decoding
// every field of every record into the values a scan hands out.
double scan(const QString& dataDir) {
    const QString db = largestTable(dataDir);
    paradox::OpenOptions o;
    o.password = Settings().sessionPassword();
    QElapsedTimer t;
    t.start();
    auto table = paradox::Table::open(db, o);
    qint64 n = 0;
    table->scan([&](int, const QVector<QVariant>& v) {
        n += v.size();
        return true;
    });
    const double s = t.nsecsElapsed() / 1e9;
    if (n == 0 || n != qint64(table->recordCount()) * table->fields().size())
        throw std::runtime_error("scan missed values");
    return s;
}

// cat's own work: the same files read through a 128 KiB buffer and written to /dev/null.
double cat(const QString& dataDir) {
    const QStringList files = tableFiles(largestTable(dataDir));
    QElapsedTimer t;
    t.start();
    const qint64 n = platform::copyToNullDevice(files);
    if (n < 0) throw std::runtime_error("cannot read the table");
    const double s = t.nsecsElapsed() / 1e9;
    if (n == 0) throw std::runtime_error("empty table");
    return s;
}

// The least a scan needs: the same files read whole and every block decrypted, as the
// engine must before it can decode a value (memo file included).
double readAndDecrypt(const QString& dataDir) {
    const QStringList files = tableFiles(largestTable(dataDir));
    QElapsedTimer t;
    t.start();
    qint64 n = 0;
    quint32 key = 0;
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the table");
        QByteArray bytes = f.readAll();
        n += bytes.size();
        if (file == files.first()) {
            const paradox::detail::Header h = paradox::detail::parseHeader(bytes, file);
            key = h.encryption;
            if (key) {
                char* base = bytes.data() + h.headerSize;
                for (int b = 0; b < h.fileBlocks; ++b)
                    paradox::detail::decryptDbBlock(base + qint64(b) * h.blockSize, h.blockSize, key, b + 1);
            }
        } else if (key) {
            paradox::detail::decryptMb(bytes.data(), int(bytes.size() & ~qint64(255)), key);
        }
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (n == 0) throw std::runtime_error("empty table");
    return s;
}

// Records what the export engine executes into a file as it goes (held, the list would count in
// the export's memory), forwarding it to the real connection.
class RecordingConnection : public test::ForwardingConnection {
public:
    RecordingConnection(data::Connection& real, QIODevice& out) : ForwardingConnection(real), m_out(&out) {}
    int execute(const QString& sql, const QVector<QVariant>& p) override {
        // Exact amounts travel through the file as their text.
        QVector<QVariant> plain = p;
        for (QVariant& v : plain)
            if (v.userType() == qMetaTypeId<Decimal>()) v = QStringLiteral("\x01") + v.value<Decimal>().toString();
        m_out << sql << plain;
        ++statements;
        return m_real.execute(sql, p);
    }
    int statements = 0;

private:
    QDataStream m_out;
};

// The export of the JST comparison's shown rows, one atomic run; prints the statements for the raw run.
double exportRun(CheckSession& session, const QString& statementsFile) {
    jst(session);
    CheckData& dm = session.dataModule();
    QFile f(statementsFile);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the statement list");
    RecordingConnection rec(*dm.reporting(), f);
    data::Connection* real = dm.routeReportingThrough(&rec);
    exporting::ExportEngine engine(dm);
    QElapsedTimer t;
    t.start();
    engine.run();
    const double s = t.nsecsElapsed() / 1e9;
    dm.routeReportingThrough(real);
    fprintf(stderr, "export: %d statements\n", rec.statements);
    return s;
}

// The export history's cost: the same JST export with its history (the copy and the record of
// rows before and after) and with it switched off, and the restore of the entry it made.
double exportWithHistory(CheckSession& session, bool history) {
    jst(session);
    exporting::ExportEngine engine(session.dataModule());
    engine.keepRecords = history;
    QElapsedTimer t;
    t.start();
    // Where the history's time goes: the moment each step of its entry is reached.
    exporting::setRecordStepHook([&](exporting::RecordStep step) {
        fprintf(stderr, "history step %d at %.3f s\n", int(step), t.nsecsElapsed() / 1e9);
    });
    engine.run();
    exporting::setRecordStepHook(nullptr);
    return t.nsecsElapsed() / 1e9;
}

double restoreEntry(CheckData& dm, int number) {
    QElapsedTimer t;
    t.start();
    exporting::ExportRestore restore(dm);
    const QString refusal = restore.check(number);
    if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
    restore.run(QStringLiteral("KOWALSKI"));
    return t.nsecsElapsed() / 1e9;
}

double exportRaw(CheckData& dm, const QString& statementsFile) {
    QFile f(statementsFile);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no statement list");
    QDataStream ds(&f);
    QVector<QPair<QString, QVector<QVariant>>> statements;
    while (!ds.atEnd()) {
        auto& [sql, params] = statements.emplace_back();
        ds >> sql >> params;
        for (QVariant& v : params)
            if (v.typeId() == QMetaType::QString && v.toString().startsWith(QChar(1)))
                v = QVariant::fromValue(*Decimal::parse(v.toString().mid(1)));
    }
    QElapsedTimer t;
    t.start();
    dm.reporting()->startTransaction();
    for (const auto& [sql, params] : statements) dm.reporting()->execute(sql, params);
    dm.reporting()->commit();
    return t.nsecsElapsed() / 1e9;
}

// The plan statement of the JST check in its join form (the units chosen through PB_S_JB and
// the marked types, the positions read from the year's documents), fetched whole through the
// client: the least the JST check must wait for.
double planStatement(CheckData& dm) {
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    dm.planDatabase()->forEachRow(kJoinedPlan, demoPlanParams(),
                                  [&](const QVector<data::ColumnInfo>&, QVector<QVariant>&) { ++rows; });
    const double s = t.nsecsElapsed() / 1e9;
    if (rows == 0) throw std::runtime_error("the plan statement found nothing");
    return s;
}

// `wertal ARGS --windir WINDIR` as the user runs it, the demo's exporting user's password on
// its standard input: its time, its peak memory and the rows it printed between its first two
// "---" lines (the compared positions of `check`, the written rows of `export`).
int program(const QString& windir, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(WERTAL_BINARY), args + QStringList{QStringLiteral("--windir"), windir});
    p.write("Tajne123\n");
    p.closeWriteChannel();
    qint64 rows = 0;
    int markers = 0;
    QByteArray pending;
    const auto take = [&] {
        pending += p.readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
            const QByteArrayView line(pending.constData() + start, end - start);
            if (line == "---")
                ++markers;
            else if (markers == 1)
                ++rows;
        }
        pending.remove(0, start);
    };
    while (!p.waitForFinished(100)) take();
    take();
    const double s = t.nsecsElapsed() / 1e9;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("wertal failed: " + args.join(QLatin1Char(' '))).toStdString());
    printf("%.6f %ld %lld\n", s, platform::finishedChildrenPeakMemoryKb(), rows);
    return 0;
}

int child(const QStringList& a) {
    const QString scenario = a.value(0), windir = a.value(1), extra = a.value(2);
    app::ConsoleUserInterface ui;
    double seconds = 0;
    if (scenario == QLatin1String("program")) return program(windir, a.mid(2));
    if (scenario == QLatin1String("startup")) {
        QElapsedTimer t;
        t.start();
        auto session = start(windir, ui);
        seconds = t.nsecsElapsed() / 1e9;
    } else if (scenario == QLatin1String("scan")) {
        seconds = scan(extra);
    } else if (scenario == QLatin1String("cat")) {
        seconds = cat(extra);
    } else if (scenario == QLatin1String("decrypt")) {
        seconds = readAndDecrypt(extra);
    } else {
        auto session = start(windir, ui);
        CheckData& dm = session->dataModule();
        if (scenario == QLatin1String("jst"))
            seconds = jst(*session);
        else if (scenario == QLatin1String("jst-raw"))
            seconds = jstRaw(dm);
        else if (scenario == QLatin1String("plan"))
            seconds = planStatement(dm);
        else if (scenario == QLatin1String("units"))
            seconds = units(*session);
        else if (scenario == QLatin1String("units-raw"))
            seconds = unitsRaw(dm);
        else if (scenario == QLatin1String("export"))
            seconds = exportRun(*session, extra);
        else if (scenario == QLatin1String("export-raw"))
            seconds = exportRaw(dm, extra);
        else if (scenario == QLatin1String("export-history"))
            seconds = exportWithHistory(*session, true);
        else if (scenario == QLatin1String("export-no-history"))
            seconds = exportWithHistory(*session, false);
        else if (scenario == QLatin1String("restore"))
            seconds = restoreEntry(dm, 1);
        else
            return 2;
    }
    printf("%.6f %ld\n", seconds, peakKb());
    return 0;
}

struct Measured {
    double seconds = 0;
    double peakMb = 0;
    qint64 rows = 0;  // what `wertal` printed as compared or written positions
};

// Of several runs of the same work: the shortest time and the highest peak memory.
void keepBest(Measured& kept, const Measured& run) {
    kept.seconds = std::min(kept.seconds, run.seconds);
    kept.peakMb = std::max(kept.peakMb, run.peakMb);
    kept.rows = run.rows;
}

Measured measure(const QStringList& args, int repeat = 3) {
    Measured best{1e9, 0};
    for (int i = 0; i < repeat; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
        p.waitForFinished(-1);
        const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
        if (p.exitCode() != 0 || f.size() < 2)
            throw std::runtime_error(("measurement failed: " + args.join(QLatin1Char(' '))).toStdString());
        keepBest(best, Measured{f[0].toDouble(), f[1].toDouble() / 1024.0, f.value(2).toLongLong()});
    }
    return best;
}

void writeDemo(const QString& dir, demo::ReportingKind kind, bool large, bool capital = false) {
    if (QFile::exists(dir + QStringLiteral("/windows/WIN.INI"))) return;
    QDir(dir).removeRecursively();
    demo::Options o;
    o.dir = dir;
    o.reporting = kind;
    o.large = large;
    o.capital = capital;
    demo::writeDemoInstallation(o);
}

void copyDir(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
}

// A copy of root+from at root+to, its INI files pointing at the copy: each export run writes
// into a fresh installation of its own.
QString freshCopy(const QString& root, const QString& from, const QString& to) {
    const QString copy = root + to;
    copyDir(root + from, copy);
    for (const QString& ini : {QStringLiteral("/windows/WIN.INI"), QStringLiteral("/olmara/OLMARA.INI"),
                               QStringLiteral("/orvel/Orvel.ini")}) {
        QFile f(copy + ini);
        f.open(QIODevice::ReadOnly);
        QByteArray text = f.readAll();
        f.close();
        text.replace((root + from).toUtf8(), copy.toUtf8());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    return copy;
}

// Each piece of work against the least it needs, at one size of JST: the per-unit check
// against the JST check (the same plan and reports read once), the export into the Paradox
// directory against the same statements on Firebird, and a full scan of the largest Paradox
// table against reading and decrypting its files.
struct Limit {
    QString what;
    Measured work, limit;
    QString goal;
};

// The per-unit check of every unit against the JST check of the same JST: the JST check reads
// the whole plan and the JST's reports once, which is also the least the per-unit check needs
// (the same plan, split by unit, and the units' reports). Each in its own process, the best of
// three runs at city size (a single run of a few seconds varies by a tenth), one at capital size.
Limit unitsAgainstJst(const QString& size, const QString& units, const QString& kind, const QString& windir) {
    const int runs = size == QLatin1String("large") ? 3 : 1;
    return {QStringLiteral("%1, per-unit vs JST check, %2 (%3)").arg(size, units, kind),
            measure({QStringLiteral("units"), windir}, runs), measure({QStringLiteral("jst"), windir}, runs),
            QStringLiteral("<= 1.5")};
}

QVector<Limit> limitsAt(const QString& root, const QString& size, const QString& units) {
    QVector<Limit> rows;
    QMap<QString, Measured> exports;
    for (const QString& kind : {QStringLiteral("paradox"), QStringLiteral("firebird")}) {
        const QString name = QStringLiteral("/%1-%2").arg(size, kind);
        rows << unitsAgainstJst(size, units, kind, root + name + QStringLiteral("/windows"));
        const QString copy = freshCopy(root, name, QStringLiteral("/export-") + size);
        exports[kind] = measure({QStringLiteral("export"), copy + QStringLiteral("/windows"),
                                 root + QStringLiteral("/statements-") + size + QStringLiteral(".bin")},
                                1);
    }
    rows << Limit{QStringLiteral("%1, export Paradox vs Firebird").arg(size), exports[QStringLiteral("paradox")],
                  exports[QStringLiteral("firebird")], QStringLiteral("<= 2")};
    const QString data = root + QStringLiteral("/") + size + QStringLiteral("-paradox/olmara/dane");
    rows << Limit{QStringLiteral("%1, Paradox scan vs read + decrypt").arg(size),
                  measure({QStringLiteral("scan"), QString(), data}),
                  measure({QStringLiteral("decrypt"), QString(), data}), QStringLiteral("<= 2")};
    return rows;
}

// The JST export with its history against the same export without it, both kinds of reporting
// database, then the restore of the entry that export made (its peak memory is the figure).
QVector<Limit> historyLimitsAt(const QString& root, const QString& size) {
    QVector<Limit> rows;
    for (const QString& kind : {QStringLiteral("paradox"), QStringLiteral("firebird")}) {
        const QString name = QStringLiteral("/%1-%2").arg(size, kind);
        // The best of three exports each way, each into a fresh copy of its own; the restore undoes
        // the last export with its history.
        Measured withHistory{1e9, 0}, withoutHistory{1e9, 0};
        QString with;
        for (int i = 0; i < 3; ++i) {
            with = freshCopy(root, name, QStringLiteral("/history-") + size);
            const QString without = freshCopy(root, name, QStringLiteral("/no-history-") + size);
            keepBest(withHistory, measure({QStringLiteral("export-history"), with + QStringLiteral("/windows")}, 1));
            keepBest(withoutHistory,
                     measure({QStringLiteral("export-no-history"), without + QStringLiteral("/windows")}, 1));
        }
        rows << Limit{QStringLiteral("%1, export with vs without history (%2)").arg(size, kind), withHistory,
                      withoutHistory, QStringLiteral("<= 2")};
        const Measured restored = measure({QStringLiteral("restore"), with + QStringLiteral("/windows")}, 1);
        rows << Limit{QStringLiteral("%1, restore of that export (%2)").arg(size, kind), restored, rows.last().work,
                      QStringLiteral("< 500 MB")};
    }
    return rows;
}

// The capital as the user runs it: `wertal check` and `wertal export` of both methods, each
// against the least it needs: the plan statement and the checks the best of five runs (a single
// run of a few seconds on a shared machine varies by a tenth and more, the per-unit check's reads
// side by side the most), each export one run in a fresh copy of its own.
QVector<Limit> capitalAsRun(const QString& root) {
    QVector<Limit> rows;
    const QStringList types = {QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K")};
    const QStringList jst = QStringList{QStringLiteral("--method"), QStringLiteral("jst")} + types;
    const QStringList units = QStringList{QStringLiteral("--method"), QStringLiteral("units")} + types;
    const QStringList exportArgs = {QStringLiteral("export"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")};
    const auto run = [](const QString& windir, const QStringList& args, int runs = 1) {
        return measure(QStringList{QStringLiteral("program"), windir} + args, runs);
    };
    // Per compared (or written) position, so that the methods' different amounts of work compare.
    const auto perRow = [](Measured m) {
        if (m.rows > 0) m.seconds /= double(m.rows);
        return m;
    };
    for (const QString& kind : {QStringLiteral("paradox"), QStringLiteral("firebird")}) {
        const QString name = QStringLiteral("/capital-") + kind;
        const QString windir = root + name + QStringLiteral("/windows");
        const Measured plan = measure({QStringLiteral("plan"), windir}, 5);
        const Measured jstCheck = run(windir, QStringList{QStringLiteral("check")} + jst, 5);
        const Measured unitsCheck = run(windir, QStringList{QStringLiteral("check")} + units, 5);
        rows << Limit{QStringLiteral("capital, JST check vs plan statement (%1)").arg(kind), jstCheck, plan,
                      QStringLiteral("<= 2.5")};
        rows << Limit{QStringLiteral("capital, per-unit vs JST check (%1)").arg(kind), unitsCheck, jstCheck,
                      QStringLiteral("<= 1.5")};
        // Each export writes into a fresh copy of its own; the seconds are per written position.
        const Measured jstExport = run(
            freshCopy(root, name, QStringLiteral("/export-capital")) + QStringLiteral("/windows"), exportArgs + jst);
        const Measured unitsExport = run(
            freshCopy(root, name, QStringLiteral("/export-capital")) + QStringLiteral("/windows"), exportArgs + units);
        rows << Limit{QStringLiteral("capital, per-unit vs JST export, per row (%1)").arg(kind), perRow(unitsExport),
                      perRow(jstExport), QStringLiteral("<= 1.5")};
        fprintf(
            stderr, "capital %s: plan statement %.1f s; JST export %.1f s for %lld rows, per-unit %.1f s for %lld\n",
            qPrintable(kind), plan.seconds, jstExport.seconds, jstExport.rows, unitsExport.seconds, unitsExport.rows);
    }
    QDir(root + QStringLiteral("/export-capital")).removeRecursively();
    return rows;
}

// One table of limits: its title and column heads, a row per limit, and a closing line.
// Rows that say "per row" show microseconds per row where the run counted rows.
struct TableHeads {
    QString title, work, limit, limitMb, footnote;
    bool microsecondsPerRow = false;
};

void printTable(const QVector<Limit>& rows, const TableHeads& heads) {
    out() << "\n"
          << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                 .arg(heads.title, -48)
                 .arg(heads.work, 9)
                 .arg(heads.limit, 9)
                 .arg(QStringLiteral("ratio"), 7)
                 .arg(QStringLiteral("goal"), -8)
                 .arg(QStringLiteral("work MB"), 8)
                 .arg(heads.limitMb, 8);
    for (const Limit& r : rows) {
        const bool perRow = heads.microsecondsPerRow && r.work.rows > 0 && r.what.contains(QStringLiteral("per row"));
        const double scale = perRow ? 1e6 : 1.0;
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
                     .arg(r.what, -48)
                     .arg(r.work.seconds * scale, 9, 'f', perRow ? 1 : 3)
                     .arg(r.limit.seconds * scale, 9, 'f', perRow ? 1 : 3)
                     .arg(r.work.seconds / r.limit.seconds, 7, 'f', 2)
                     .arg(r.goal, -8)
                     .arg(r.work.peakMb, 8, 'f', 1)
                     .arg(r.limit.peakMb, 8, 'f', 1);
    }
    out() << heads.footnote << "\n";
    out().flush();
}

void printLimits(const QVector<Limit>& rows) {
    printTable(rows, {QStringLiteral("against the real limits"), QStringLiteral("work s"), QStringLiteral("limit s"),
                      QStringLiteral("limit MB"), QStringLiteral("(peak memory goal: < 500 MB at capital size)")});
}

void printAsRun(const QVector<Limit>& rows) {
    printTable(rows, {QStringLiteral("the capital as the user runs it"), QStringLiteral("work"),
                      QStringLiteral("against"), QStringLiteral("vs MB"),
                      QStringLiteral("(seconds; the lines \"per row\" in microseconds per written row)"), true});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--child")) {
        try {
            return child(args.mid(1));
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    // --units-only: only the per-unit against JST lines and the start-up (the capital run is long).
    const bool unitsOnly = args.contains(QStringLiteral("--units-only"));
    // --history-only: only the export history's lines, city and capital.
    const bool historyOnly = args.contains(QStringLiteral("--history-only"));
    // --capital-as-run: only the capital as the user runs it, and its export history's lines.
    const bool capitalOnly = args.contains(QStringLiteral("--capital-as-run"));
    QStringList positional = args;
    positional.removeAll(QStringLiteral("--units-only"));
    positional.removeAll(QStringLiteral("--history-only"));
    positional.removeAll(QStringLiteral("--capital-as-run"));
    const QString root = positional.value(0, QStringLiteral("/tmp/wertal-bench"));
    QDir().mkpath(root);
    if (capitalOnly) {
        try {
            out() << "Writing the demo installations (once) in " << root << Qt::endl;
            writeDemo(root + QStringLiteral("/capital-paradox"), demo::ReportingKind::Paradox, true, true);
            writeDemo(root + QStringLiteral("/capital-firebird"), demo::ReportingKind::Firebird, true, true);
            // Every figure the capital is judged by in one table: the checks and exports as run, then
            // the export with and without its history and the restore of that export.
            printAsRun(capitalAsRun(root) + historyLimitsAt(root, QStringLiteral("capital")));
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (historyOnly) {
        try {
            out() << "Writing the demo installations (once) in " << root << Qt::endl;
            QVector<Limit> rows;
            for (const bool capital : {false, true}) {
                const QString size = capital ? QStringLiteral("capital") : QStringLiteral("large");
                writeDemo(root + QStringLiteral("/%1-paradox").arg(size), demo::ReportingKind::Paradox, true, capital);
                writeDemo(root + QStringLiteral("/%1-firebird").arg(size), demo::ReportingKind::Firebird, true,
                          capital);
                rows += historyLimitsAt(root, size);
            }
            printLimits(rows);
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (unitsOnly) {
        try {
            out() << "Writing the demo installations (once) in " << root << Qt::endl;
            writeDemo(root + QStringLiteral("/small"), demo::ReportingKind::Paradox, false);
            writeDemo(root + QStringLiteral("/large-firebird"), demo::ReportingKind::Firebird, true);
            writeDemo(root + QStringLiteral("/capital-firebird"), demo::ReportingKind::Firebird, true, true);
            QVector<Limit> rows;
            for (const QString& size : {QStringLiteral("large"), QStringLiteral("capital")})
                rows << unitsAgainstJst(
                    size, size == QLatin1String("large") ? QStringLiteral("300 units") : QStringLiteral("1500 units"),
                    QStringLiteral("firebird"), root + QStringLiteral("/%1-firebird/windows").arg(size));
            printLimits(rows);
            const Measured startup = measure({QStringLiteral("startup"), root + QStringLiteral("/small/windows")});
            out() << QStringLiteral("start-up to the welcome page (demo): %1 s, %2 MB (goal < 1 s)\n")
                         .arg(startup.seconds, 0, 'f', 3)
                         .arg(startup.peakMb, 0, 'f', 1);
        } catch (const std::exception& e) {
            fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        return 0;
    }
    try {
        out() << "Writing the demo installations (once) in " << root << Qt::endl;
        writeDemo(root + QStringLiteral("/small"), demo::ReportingKind::Paradox, false);
        writeDemo(root + QStringLiteral("/large-paradox"), demo::ReportingKind::Paradox, true);
        writeDemo(root + QStringLiteral("/large-firebird"), demo::ReportingKind::Firebird, true);

        struct Row {
            QString what;
            Measured wertal, raw;
            QString goal;
            bool higherIsBetter = false;
        };
        QVector<Row> rows;
        QMap<QString, Measured> exports;
        for (const QString& kind : {QStringLiteral("paradox"), QStringLiteral("firebird")}) {
            const QString windir = root + QStringLiteral("/large-") + kind + QStringLiteral("/windows");
            rows << Row{QStringLiteral("JST method, Next to check page (%1)").arg(kind),
                        measure({QStringLiteral("jst"), windir}), measure({QStringLiteral("jst-raw"), windir}),
                        QStringLiteral("<= 1.3"), false};
            rows << Row{QStringLiteral("per-unit method, 300 units (%1)").arg(kind),
                        measure({QStringLiteral("units"), windir}, 1),
                        measure({QStringLiteral("units-raw"), windir}, 1), QStringLiteral("<= 2"), false};
            const QString a = freshCopy(root, QStringLiteral("/large-") + kind, QStringLiteral("/export-a"));
            const QString b = freshCopy(root, QStringLiteral("/large-") + kind, QStringLiteral("/export-b"));
            const QString list = root + QStringLiteral("/statements.bin");
            rows << Row{QStringLiteral("export, atomic (%1)").arg(kind),
                        measure({QStringLiteral("export"), a + QStringLiteral("/windows"), list}, 1),
                        measure({QStringLiteral("export-raw"), b + QStringLiteral("/windows"), list}, 1),
                        QStringLiteral("<= 2"), false};
            exports[kind] = rows.last().wertal;
        }
        // The same export, the same statements: the Paradox directory against the Firebird database.
        rows << Row{QStringLiteral("export, Paradox against Firebird"), exports[QStringLiteral("paradox")],
                    exports[QStringLiteral("firebird")], QStringLiteral("<= 2"), false};
        const QString data = root + QStringLiteral("/large-paradox/olmara/dane");
        const Measured scanned = measure({QStringLiteral("scan"), QString(), data});
        rows << Row{QStringLiteral("Paradox full scan of the largest table"), scanned,
                    measure({QStringLiteral("cat"), QString(), data}), QStringLiteral(">= 0.5 x cat speed"), true};
        rows << Row{QStringLiteral("Paradox scan vs reading + decrypting"), scanned,
                    measure({QStringLiteral("decrypt"), QString(), data}), QStringLiteral("<= 2"), false};
        const Measured startup = measure({QStringLiteral("startup"), root + QStringLiteral("/small/windows")});

        out() << "\n"
              << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(QStringLiteral("measurement"), -44)
                     .arg(QStringLiteral("wertal s"), 10)
                     .arg(QStringLiteral("raw s"), 10)
                     .arg(QStringLiteral("ratio"), 8)
                     .arg(QStringLiteral("goal"), -20)
                     .arg(QStringLiteral("peak MB"), 8);
        for (const Row& r : rows) {
            const double ratio = r.higherIsBetter ? r.raw.seconds / r.wertal.seconds : r.wertal.seconds / r.raw.seconds;
            out() << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                         .arg(r.what, -44)
                         .arg(r.wertal.seconds, 10, 'f', 3)
                         .arg(r.raw.seconds, 10, 'f', 3)
                         .arg(ratio, 8, 'f', 2)
                         .arg(r.goal, -20)
                         .arg(r.wertal.peakMb, 8, 'f', 1);
        }
        out() << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                     .arg(QStringLiteral("start-up to the welcome page (demo)"), -44)
                     .arg(startup.seconds, 10, 'f', 3)
                     .arg(QString(), 10)
                     .arg(QString(), 8)
                     .arg(QStringLiteral("< 1 s"), -20)
                     .arg(startup.peakMb, 8, 'f', 1);
        out().flush();

        // The large JST and the capital city, both kinds of reporting database.
        writeDemo(root + QStringLiteral("/capital-paradox"), demo::ReportingKind::Paradox, true, true);
        writeDemo(root + QStringLiteral("/capital-firebird"), demo::ReportingKind::Firebird, true, true);
        QVector<Limit> limits = limitsAt(root, QStringLiteral("large"), QStringLiteral("300 units"));
        limits += limitsAt(root, QStringLiteral("capital"), QStringLiteral("1500 units"));
        limits += historyLimitsAt(root, QStringLiteral("large"));
        limits += historyLimitsAt(root, QStringLiteral("capital"));
        printLimits(limits);
        printAsRun(capitalAsRun(root));
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
