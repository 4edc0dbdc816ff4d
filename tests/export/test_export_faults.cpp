// `wertal export` and `wertal restore` meeting real faults: the process killed (SIGKILL) at random
// points and the Firebird server dying mid-run. After each, an independent reader (pxlib for Paradox, Firebird's
// isql for Firebird) must find every report table wholly as before or wholly as after the export.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include "data/paradox/paradox.h"
#include "export/HistoryLog.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/PxlibReader.h"

using namespace wertal;
using demo::ReportingKind;

namespace {

constexpr int kKillsPerKind = 8;

// Where the reporting database is and how to reach it, as `wertal export` and isql see it.
struct Target {
    QString connectString;  // what the client gets: a file or "host/port:file"
    QString password;       // empty: embedded, no password needed
};

QProcessEnvironment childEnvironment(const Target& t) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!t.password.isEmpty()) env.insert(QStringLiteral("WERTAL_ADMIN_PASSWORD"), t.password);
    // Embedded Firebird shares a mutex among all processes of one lock directory; a child killed
    // while holding it would hang every later embedded user, so each child gets a directory of
    // its own (the engine's exclusive lock on the database file still keeps two processes apart).
    static int children = 0;
    const QString parent = env.value(QStringLiteral("FIREBIRD_LOCK"), QDir::tempPath());
    const QString locks =
        QStringLiteral("%1/wertal-child-%2-%3").arg(parent).arg(QCoreApplication::applicationPid()).arg(++children);
    QDir().mkpath(locks);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
    return env;
}

struct Outcome {
    bool killed = false;
    int exitCode = -1;
    QString output;  // standard output and error together
};

// Runs `wertal export` as a user would, the password typed on its input. While it runs,
// `meanwhile` gets its process id and may kill it or anything else.
Outcome runExport(const test::Demo& d, const Target& t, const std::function<void(qint64 pid)>& meanwhile = {}) {
    QProcess p;
    p.setProcessEnvironment(childEnvironment(t));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(WERTAL_BINARY),
            {QStringLiteral("export"), QStringLiteral("--windir"), d.windir(), QStringLiteral("--unit-types"),
             QStringLiteral("U,S,P,O,K"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")});
    EXPECT_TRUE(p.waitForStarted());
    // Delivered now: while `meanwhile` runs, no event loop would write it.
    p.write("Tajne123\n");
    EXPECT_TRUE(p.waitForBytesWritten(10000));
    p.closeWriteChannel();
    if (meanwhile) meanwhile(p.processId());
    EXPECT_TRUE(p.waitForFinished(120000)) << "the export did not end";
    Outcome o;
    o.killed = p.exitStatus() == QProcess::CrashExit;
    o.exitCode = p.exitCode();
    o.output = QString::fromUtf8(p.readAll());
    return o;
}

// Runs `wertal history` as the user would next: it settles what a run that ended early left.
Outcome runHistory(const test::Demo& d, const Target& t) {
    QProcess p;
    p.setProcessEnvironment(childEnvironment(t));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(WERTAL_BINARY), {QStringLiteral("history"), QStringLiteral("--windir"), d.windir()});
    EXPECT_TRUE(p.waitForFinished(120000)) << "the history did not end";
    Outcome o;
    o.killed = p.exitStatus() == QProcess::CrashExit;
    o.exitCode = p.exitCode();
    o.output = QString::fromUtf8(p.readAll());
    return o;
}

// After the next start the history agrees with the tables: entry `number` is listed as done
// exactly when its change is in them, nothing is left pending, and a change that is not in them
// leaves no copy behind.
void expectHistoryAgrees(const test::Demo& d, const Target& t, int number, bool inTables) {
    const Outcome h = runHistory(d, t);
    EXPECT_EQ(h.exitCode, 0) << h.output.toStdString();
    const QString records = d.dir.path() + QStringLiteral("/olmara");
    int applied = 0;
    for (const exporting::HistoryEntry& e : exporting::readHistory(records)) {
        EXPECT_NE(e.state, exporting::EntryState::Pending) << "entry " << e.number << " left pending";
        if (e.number == number && e.state == exporting::EntryState::Applied) ++applied;
    }
    EXPECT_EQ(applied, inTables ? 1 : 0) << h.output.toStdString();
    const QStringList copies =
        QDir(records + QStringLiteral("/WERTAL_KOPIE")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(copies.size(), inTables ? number : number - 1) << copies.join(',').toStdString();
}

void killAfter(qint64 pid, int micros) {
    ::usleep(useconds_t(micros));
    ::kill(pid_t(pid), SIGKILL);
}

// ---------------------------------------------------------------- independent readers

using Tables = std::map<QString, QStringList>;  // table -> its records, sorted

Tables readParadox(const QString& dataDir) {
    Tables out;
    const QDir dir(dataDir);
    for (const QString& n : dir.entryList({QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files)) {
        const auto records = test::pxlibRecords(dir.filePath(n));
        EXPECT_TRUE(records.has_value()) << "pxlib cannot read " << n.toStdString();
        out[n] = records.value_or(QStringList{QStringLiteral("<nieczytelna>")});
    }
    return out;
}

QString isql(const Target& t, const QString& script) {
    QProcess p;
    QStringList args{QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1250"), QStringLiteral("-user"),
                     QStringLiteral("SYSDBA")};
    if (!t.password.isEmpty()) args << QStringLiteral("-password") << t.password;
    p.start(QStringLiteral("isql-fb"), args << t.connectString);
    p.write(script.toUtf8());
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(p.readAllStandardError());
    EXPECT_TRUE(errors.trimmed().isEmpty()) << errors.toStdString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

Tables readFirebird(const Target& t) {
    // Blob ids are where the engine keeps a blob, not data: blobs are compared by their contents.
    const QStringList columns =
        isql(t,
             QStringLiteral("SET HEADING OFF; SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || "
                            "'.' || F.RDB$FIELD_TYPE "
                            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
                            "ORDER BY RF.RDB$RELATION_NAME, RF.RDB$FIELD_POSITION;"))
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    EXPECT_FALSE(columns.isEmpty());
    std::map<QString, QStringList> selects;
    for (const QString& c : columns) {
        const QStringList parts = c.split(QLatin1Char('.'));
        if (parts.size() != 3) continue;
        const QString col = QLatin1Char('"') + parts[1] + QLatin1Char('"');
        selects[parts[0]] << (parts[2] == QLatin1String("261") ? QStringLiteral("HASH(%1), CHAR_LENGTH(%1)").arg(col)
                                                               : col);
    }
    QString script = QStringLiteral("SET HEADING OFF;\n");
    for (const auto& [table, list] : selects)
        script += QStringLiteral("SELECT '#TABLE %1' FROM RDB$DATABASE;\nSELECT %2 FROM \"%1\";\n")
                      .arg(table, list.join(QStringLiteral(", ")));
    Tables out;
    QString current;
    for (const QString& line : isql(t, script).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.trimmed().isEmpty()) continue;
        if (line.startsWith(QLatin1String("#TABLE "))) {
            current = line.mid(7).trimmed();
            out[current];
        } else {
            out[current] << line;
        }
    }
    for (auto& [name, rows] : out) rows.sort();
    return out;
}

Tables readTables(const test::Demo& d, const Target& t) {
    return d.kind == ReportingKind::Paradox ? readParadox(d.dataDir()) : readFirebird(t);
}

// Names of the tables that differ between a and b.
QStringList differing(const Tables& a, const Tables& b) {
    QStringList out;
    for (const auto& [name, rows] : a)
        if (!b.count(name) || b.at(name) != rows) out << name;
    return out;
}

// Each table wholly as in before or wholly as in after.
void expectEachTableBeforeOrAfter(const Tables& now, const Tables& before, const Tables& after) {
    for (const auto& [name, rows] : before) {
        ASSERT_TRUE(now.count(name)) << name.toStdString() << " is gone";
        const QStringList& seen = now.at(name);
        if (seen == rows || seen == after.at(name)) continue;
        QStringList unexpected;
        for (const QString& r : seen)
            if (!rows.contains(r) && !after.at(name).contains(r)) unexpected << r;
        ADD_FAILURE() << name.toStdString() << " is half written; rows of neither state:\n"
                      << unexpected.join(QLatin1Char('\n')).toStdString();
    }
}

void pointReportingAt(const test::Demo& d, const QString& gdbPath) {
    const QString ini = d.dir.path() + QStringLiteral("/olmara/OLMARA.INI");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    text.replace(QRegularExpression(QStringLiteral("GDBPath=[^\r\n]*")), QStringLiteral("GDBPath=") + gdbPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The demo installation a run starts from, and how its reporting database is reached.
struct Installation {
    std::unique_ptr<test::Demo> demo;
    Target target;
};

enum class Reach { ParadoxFiles, Embedded, TestServer };

std::string reachName(Reach r) {
    switch (r) {
        case Reach::ParadoxFiles:
            return "Paradox";
        case Reach::Embedded:
            return "FirebirdEmbedded";
        case Reach::TestServer:
            return "FirebirdServer";
    }
    return {};
}

// Readable parameters in the test list and in failure messages.
void PrintTo(Reach r, std::ostream* os) { *os << reachName(r); }

Installation install(Reach reach) {
    Installation i;
    i.demo = test::makeDemo(reach == Reach::ParadoxFiles ? ReportingKind::Paradox : ReportingKind::Firebird);
    const QString fdb = i.demo->dir.path() + QStringLiteral("/olmara/OLMARA.FDB");
    i.target.connectString = fdb;
    if (reach == Reach::TestServer) {
        i.target.connectString = test::testServerHost() + QLatin1Char(':') + fdb;
        i.target.password = test::testServerPassword();
        pointReportingAt(*i.demo, i.target.connectString);
    }
    return i;
}

// Watches the Paradox directory for the first file of a commit; fd < 0 when not watching.
class CommitWatch {
public:
    explicit CommitWatch(const QString& dir) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0) ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_CREATE);
    }
    ~CommitWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Waits until a commit writes its first new file; false when none came in time.
    bool waitForCommit(int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        alignas(inotify_event) char buf[4096];
        while (timer.elapsed() < timeoutMs) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                if (e->len && QByteArray(e->name).endsWith(".wnew")) return true;
                off += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return false;
    }

private:
    int m_fd = -1;
};

class ExportKilled : public ::testing::TestWithParam<Reach> {};

TEST_P(ExportKilled, AtRandomPointsLeavesEachTableWhollyBeforeOrAfter) {
    if (GetParam() == Reach::TestServer && test::testServerHost().isEmpty()) GTEST_SKIP() << "no test server";

    // One undisturbed run tells what "after" is and how long a run takes.
    Tables before, after;
    qint64 runMs = 0, commitMs = 0;
    {
        Installation ref = install(GetParam());
        before = readTables(*ref.demo, ref.target);
        QElapsedTimer timer, commitTimer;
        timer.start();
        CommitWatch watch(ref.demo->dataDir());
        const Outcome o = runExport(*ref.demo, ref.target, [&](qint64) {
            if (GetParam() == Reach::ParadoxFiles && watch.waitForCommit(60000)) commitTimer.start();
        });
        runMs = timer.elapsed();
        if (commitTimer.isValid()) commitMs = commitTimer.elapsed();
        ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
        after = readTables(*ref.demo, ref.target);
        ASSERT_FALSE(differing(before, after).isEmpty());
    }

    std::mt19937 random(20101231u + unsigned(GetParam()));
    int killedBeforeEnd = 0;
    for (int run = 0; run < kKillsPerKind; ++run) {
        Installation inst = install(GetParam());
        // On Paradox every other kill lands inside the commit, whose files can be watched.
        const bool inCommit = GetParam() == Reach::ParadoxFiles && run % 2 == 1;
        const int delayUs = int(random() % ((inCommit ? commitMs : runMs) * 1100 + 1));
        SCOPED_TRACE((inCommit ? "killed inside the commit after " : "killed after ") + std::to_string(delayUs) +
                     " us");
        std::unique_ptr<CommitWatch> watch;
        if (inCommit) watch = std::make_unique<CommitWatch>(inst.demo->dataDir());
        const Outcome o = runExport(*inst.demo, inst.target, [&](qint64 pid) {
            if (watch && !watch->waitForCommit(60000)) return;
            killAfter(pid, delayUs);
        });
        if (o.killed)
            ++killedBeforeEnd;
        else
            EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();

        // What another program reads right after the crash.
        const Tables crashed = readTables(*inst.demo, inst.target);
        expectEachTableBeforeOrAfter(crashed, before, after);

        if (GetParam() == Reach::ParadoxFiles) {
            // Our next open completes or forgets the interrupted commit: then all tables agree.
            paradox::recoverDirectory(inst.demo->dataDir());  // as every open of ours does first
            paradox::OpenOptions session;
            session.password = Settings().sessionPassword();
            for (const auto& [name, rows] : before)
                EXPECT_EQ(paradox::checkTable(QDir(inst.demo->dataDir()).filePath(name), session), QString())
                    << name.toStdString();
            const Tables recovered = readTables(*inst.demo, inst.target);
            EXPECT_TRUE(differing(recovered, before).isEmpty() || differing(recovered, after).isEmpty())
                << "differ from before: " << differing(recovered, before).join(',').toStdString()
                << "; from after: " << differing(recovered, after).join(',').toStdString();
            expectHistoryAgrees(*inst.demo, inst.target, 1, differing(recovered, after).isEmpty());
        } else {
            EXPECT_TRUE(differing(crashed, before).isEmpty() || differing(crashed, after).isEmpty());
            expectHistoryAgrees(*inst.demo, inst.target, 1, differing(crashed, after).isEmpty());
        }

        // Nothing is left locked or half done: the next export runs and brings the plan in.
        const Outcome again = runExport(*inst.demo, inst.target);
        EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
        EXPECT_TRUE(differing(readTables(*inst.demo, inst.target), after).isEmpty());
    }
    EXPECT_GT(killedBeforeEnd, 0) << "no kill landed while the export ran";
}

INSTANTIATE_TEST_SUITE_P(Reporting, ExportKilled,
                         ::testing::Values(Reach::ParadoxFiles, Reach::Embedded, Reach::TestServer),
                         [](const auto& info) { return reachName(info.param); });

// ---------------------------------------------------------------- a stop by signal

// SIGTERM while a statement of the export runs on the server: the run stops at the next
// statement, is taken back whole, and the program says so and ends with an error.
TEST(ExportSignalled, SigtermMidRunLeavesTheReportsAsBefore) {
    if (test::testServerHost().isEmpty()) GTEST_SKIP() << "no test server";
    Installation inst = install(Reach::TestServer);
    // Every written row takes a while, so that the signal lands in the middle of the run.
    for (const char* t : {"D2", "W2"})
        test::exec(*inst.demo, QStringLiteral("CREATE TRIGGER T_SLOW_%1 FOR %1 BEFORE INSERT OR UPDATE AS "
                                              "DECLARE I INTEGER = 0; BEGIN WHILE (I < 300000) DO I = I + 1; END")
                                   .arg(QLatin1String(t)));
    const Tables before = readFirebird(inst.target);

    data::FirebirdSettings s;
    s.host = test::testServerHost();
    s.database = inst.demo->dir.path() + QStringLiteral("/olmara/OLMARA.FDB");
    s.user = QStringLiteral("SYSDBA");
    s.password = test::testServerPassword();
    bool signalled = false;
    const Outcome o = runExport(*inst.demo, inst.target, [&](qint64 pid) {
        data::FirebirdConnection monitor(s);
        monitor.connect();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const auto rs = monitor.query(
                QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                               "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                               "AND (MON$SQL_TEXT STARTING WITH 'UPDATE' OR MON$SQL_TEXT STARTING WITH 'INSERT')"),
                {});
            if (rs.rows.value(0).value(0).toInt() > 0) {
                ::kill(pid_t(pid), SIGTERM);
                signalled = true;
                return;
            }
            QThread::msleep(20);
        }
    });
    ASSERT_TRUE(signalled) << o.output.toStdString();
    EXPECT_FALSE(o.killed) << "the program ends by itself, not by the signal";
    EXPECT_EQ(o.exitCode, 1) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains(
        QStringLiteral("Eksport przerwano na żądanie zakończenia programu. Wszystkie zmiany wycofano, "
                       "sprawozdania są takie jak przed eksportem.")))
        << o.output.toStdString();
    EXPECT_FALSE(o.output.contains(QStringLiteral("Plan zapisany w sprawozdaniach.")));
    EXPECT_TRUE(differing(readFirebird(inst.target), before).isEmpty())
        << differing(readFirebird(inst.target), before).join(',').toStdString();
}

// Runs `wertal restore 1` as a user would, like runExport.
Outcome runRestore(const test::Demo& d, const Target& t, const std::function<void(qint64 pid)>& meanwhile = {}) {
    QProcess p;
    p.setProcessEnvironment(childEnvironment(t));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(WERTAL_BINARY), {QStringLiteral("restore"), QStringLiteral("1"), QStringLiteral("--windir"),
                                            d.windir(), QStringLiteral("--user"), QStringLiteral("KOWALSKI")});
    EXPECT_TRUE(p.waitForStarted());
    p.write("Tajne123\n");
    EXPECT_TRUE(p.waitForBytesWritten(10000));
    p.closeWriteChannel();
    if (meanwhile) meanwhile(p.processId());
    EXPECT_TRUE(p.waitForFinished(120000)) << "the restore did not end";
    Outcome o;
    o.killed = p.exitStatus() == QProcess::CrashExit;
    o.exitCode = p.exitCode();
    o.output = QString::fromUtf8(p.readAll());
    return o;
}

class RestoreKilled : public ::testing::TestWithParam<Reach> {};

TEST_P(RestoreKilled, AtRandomPointsLeavesEachTableWhollyBeforeOrAfter) {
    if (GetParam() == Reach::TestServer && test::testServerHost().isEmpty()) GTEST_SKIP() << "no test server";

    // One undisturbed export and restore tell what the two states are and how long a restore takes.
    Tables exported, restored;
    qint64 runMs = 0, commitMs = 0;
    {
        Installation ref = install(GetParam());
        const Tables original = readTables(*ref.demo, ref.target);
        const Outcome e = runExport(*ref.demo, ref.target);
        ASSERT_EQ(e.exitCode, 0) << e.output.toStdString();
        exported = readTables(*ref.demo, ref.target);
        QElapsedTimer timer, commitTimer;
        timer.start();
        CommitWatch watch(ref.demo->dataDir());
        const Outcome o = runRestore(*ref.demo, ref.target, [&](qint64) {
            if (GetParam() == Reach::ParadoxFiles && watch.waitForCommit(60000)) commitTimer.start();
        });
        runMs = timer.elapsed();
        if (commitTimer.isValid()) commitMs = commitTimer.elapsed();
        ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
        restored = readTables(*ref.demo, ref.target);
        ASSERT_FALSE(differing(exported, restored).isEmpty());
        EXPECT_TRUE(differing(restored, original).isEmpty()) << differing(restored, original).join(',').toStdString();
    }

    std::mt19937 random(20101130u + unsigned(GetParam()));
    int killedBeforeEnd = 0;
    for (int run = 0; run < kKillsPerKind; ++run) {
        Installation inst = install(GetParam());
        const Outcome e = runExport(*inst.demo, inst.target);
        ASSERT_EQ(e.exitCode, 0) << e.output.toStdString();
        const bool inCommit = GetParam() == Reach::ParadoxFiles && run % 2 == 1;
        const int delayUs = int(random() % ((inCommit ? commitMs : runMs) * 1100 + 1));
        SCOPED_TRACE((inCommit ? "killed inside the commit after " : "killed after ") + std::to_string(delayUs) +
                     " us");
        std::unique_ptr<CommitWatch> watch;
        if (inCommit) watch = std::make_unique<CommitWatch>(inst.demo->dataDir());
        const Outcome o = runRestore(*inst.demo, inst.target, [&](qint64 pid) {
            if (watch && !watch->waitForCommit(60000)) return;
            killAfter(pid, delayUs);
        });
        if (o.killed)
            ++killedBeforeEnd;
        else
            EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();

        const Tables crashed = readTables(*inst.demo, inst.target);
        expectEachTableBeforeOrAfter(crashed, exported, restored);
        if (GetParam() == Reach::ParadoxFiles) {
            paradox::recoverDirectory(inst.demo->dataDir());
            paradox::OpenOptions session;
            session.password = Settings().sessionPassword();
            for (const auto& [name, rows] : exported)
                EXPECT_EQ(paradox::checkTable(QDir(inst.demo->dataDir()).filePath(name), session), QString())
                    << name.toStdString();
            const Tables recovered = readTables(*inst.demo, inst.target);
            EXPECT_TRUE(differing(recovered, exported).isEmpty() || differing(recovered, restored).isEmpty())
                << "differ from the export: " << differing(recovered, exported).join(',').toStdString()
                << "; from the restore: " << differing(recovered, restored).join(',').toStdString();
            expectHistoryAgrees(*inst.demo, inst.target, 2, differing(recovered, restored).isEmpty());
        } else {
            EXPECT_TRUE(differing(crashed, exported).isEmpty() || differing(crashed, restored).isEmpty());
            expectHistoryAgrees(*inst.demo, inst.target, 2, differing(crashed, restored).isEmpty());
        }
    }
    EXPECT_GT(killedBeforeEnd, 0) << "no kill landed while the restore ran";
}

INSTANTIATE_TEST_SUITE_P(Reporting, RestoreKilled,
                         ::testing::Values(Reach::ParadoxFiles, Reach::Embedded, Reach::TestServer),
                         [](const auto& info) { return reachName(info.param); });

// ---------------------------------------------------------------- signals at random moments

// How a child of ours ended, as the system tells it: by its own exit, or killed by a signal.
struct Ending {
    bool signalled = false;
    int code = -1;  // the exit code, or the signal that killed it
    QString err;
};

// Runs the real program with standard input from `input` and waits; `meanwhile` gets its pid.
// fork/exec rather than QProcess: a death by signal is told apart from an exit with its number.
Ending runChild(const Target& t, const QStringList& args, const QString& input,
                const std::function<void(pid_t)>& meanwhile) {
    const QProcessEnvironment env = childEnvironment(t);
    QTemporaryDir dir;
    const QByteArray errFile = QFile::encodeName(dir.path() + QStringLiteral("/err.txt"));
    QVector<QByteArray> argv{QByteArrayLiteral(WERTAL_BINARY)}, envp;
    for (const QString& a : args) argv << a.toLocal8Bit();
    for (const QString& e : env.toStringList()) envp << e.toLocal8Bit();
    std::vector<char*> av, ev;
    for (QByteArray& a : argv) av.push_back(a.data());
    for (QByteArray& e : envp) ev.push_back(e.data());
    av.push_back(nullptr);
    ev.push_back(nullptr);
    const QByteArray in = QFile::encodeName(input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fdIn = ::open(in.constData(), O_RDONLY);
        const int fdOut = ::open("/dev/null", O_WRONLY);
        const int fdErr = ::open(errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fdIn, 0);
        ::dup2(fdOut, 1);
        ::dup2(fdErr, 2);
        ::execve(av[0], av.data(), ev.data());
        ::_exit(127);
    }
    Ending e;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return e;
    }
    if (meanwhile) meanwhile(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    e.signalled = WIFSIGNALED(status);
    e.code = e.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    QFile f(QString::fromLocal8Bit(errFile));
    if (f.open(QIODevice::ReadOnly)) e.err = QString::fromUtf8(f.readAll());
    return e;
}

QString historyText(const test::Demo& d, const Target& t) {
    QProcess p;
    p.setProcessEnvironment(childEnvironment(t));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(WERTAL_BINARY), {QStringLiteral("history"), QStringLiteral("--windir"), d.windir()});
    EXPECT_TRUE(p.waitForFinished(120000));
    return QString::fromUtf8(p.readAll());
}

enum class Work { Export, Restore };

// SIGTERM or SIGINT at a random moment of an export or a restore: the program never crashes;
// it ends with 1 and everything as before, or (the signal came once the commit had begun) with
// 0, the change written and listed in the history; 4 would say the history line is missing.
class WorkSignalled : public ::testing::TestWithParam<std::tuple<Reach, Work>> {};

TEST_P(WorkSignalled, AtRandomMomentsEndsCleanlyWithAnExitCodeThatTellsWhatWasWritten) {
    const auto [reach, work] = GetParam();
    if (reach == Reach::TestServer && test::testServerHost().isEmpty()) GTEST_SKIP() << "no test server";
    QTemporaryDir scratch;
    const QString password = scratch.path() + QStringLiteral("/haslo.txt");
    {
        QFile f(password);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Tajne123\n");
    }
    const auto args = [&](const test::Demo& d) {
        return work == Work::Export
                   ? QStringList{QStringLiteral("export"),       QStringLiteral("--windir"),  d.windir(),
                                 QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K"), QStringLiteral("--user"),
                                 QStringLiteral("KOWALSKI")}
                   : QStringList{QStringLiteral("restore"),  QStringLiteral("1"),
                                 QStringLiteral("--windir"), d.windir(),
                                 QStringLiteral("--user"),   QStringLiteral("KOWALSKI")};
    };
    // A restore starts from an exported installation.
    const auto prepare = [&](const test::Demo& d, const Target& t) {
        if (work == Work::Restore) {
            const Outcome e = runExport(d, t);
            ASSERT_EQ(e.exitCode, 0) << e.output.toStdString();
        }
    };

    // One undisturbed run: the two states and how long a run takes.
    Tables before, after;
    qint64 runMs = 0;
    {
        Installation ref = install(reach);
        prepare(*ref.demo, ref.target);
        before = readTables(*ref.demo, ref.target);
        QElapsedTimer timer;
        timer.start();
        const Ending e = runChild(ref.target, args(*ref.demo), password, {});
        runMs = timer.elapsed();
        ASSERT_FALSE(e.signalled);
        ASSERT_EQ(e.code, 0) << e.err.toStdString();
        after = readTables(*ref.demo, ref.target);
        ASSERT_FALSE(differing(before, after).isEmpty());
    }

    std::mt19937 random(20101215u + unsigned(reach) * 2 + unsigned(work));
    int stoppedBefore = 0, finished = 0;
    for (int run = 0; run < kKillsPerKind; ++run) {
        Installation inst = install(reach);
        prepare(*inst.demo, inst.target);
        const int signal = run % 2 ? SIGINT : SIGTERM;
        // On Paradox every third signal lands inside the commit, whose files can be watched.
        const bool inCommit = reach == Reach::ParadoxFiles && run % 3 == 2;
        // The rest land in the first part of the run, where most of its time goes before the commit.
        const int delayUs = inCommit ? 0 : int(random() % (runMs * 700 + 1));
        SCOPED_TRACE((inCommit ? std::string("signal ") : "signal after " + std::to_string(delayUs) + " us, ") +
                     (inCommit ? "inside the commit, " : "") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        std::unique_ptr<CommitWatch> watch;
        if (inCommit) watch = std::make_unique<CommitWatch>(inst.demo->dataDir());
        const Ending e = runChild(inst.target, args(*inst.demo), password, [&](pid_t pid) {
            if (watch && !watch->waitForCommit(60000)) return;
            ::usleep(useconds_t(delayUs));
            ::kill(pid, signal);
        });
        const Tables now = readTables(*inst.demo, inst.target);
        const QString history = historyText(*inst.demo, inst.target);
        // The one death by the signal itself that can be: before the program installed its handler.
        if (e.signalled) {
            EXPECT_EQ(e.code, signal) << "crashed: " << e.err.toStdString();
            EXPECT_TRUE(differing(now, before).isEmpty());
            continue;
        }
        if (e.code == 1) {
            ++stoppedBefore;
            EXPECT_TRUE(differing(now, before).isEmpty()) << e.err.toStdString();
            EXPECT_TRUE(e.err.contains(QStringLiteral("przerwano na żądanie zakończenia programu")))
                << e.err.toStdString();
        } else {
            EXPECT_EQ(e.code, 0) << e.err.toStdString();
            ++finished;
            EXPECT_TRUE(differing(now, after).isEmpty()) << e.err.toStdString();
            // The history lists what was written: the export, or the restore as an entry of its own.
            EXPECT_TRUE(history.contains(work == Work::Export ? QStringLiteral("Nr 1 ") : QStringLiteral("Nr 2 ")))
                << history.toStdString();
        }
        if (inCommit) {
            EXPECT_EQ(e.code, 0) << "a signal inside the commit waits for it";
        }
    }
    EXPECT_GT(stoppedBefore, 0) << "no signal landed before the commit";
    // On Paradox the signals inside the commit make sure some runs finish.
    if (reach == Reach::ParadoxFiles) {
        EXPECT_GT(finished, 0) << "no run finished";
    }
}

INSTANTIATE_TEST_SUITE_P(Reporting, WorkSignalled,
                         ::testing::Combine(::testing::Values(Reach::ParadoxFiles, Reach::Embedded, Reach::TestServer),
                                            ::testing::Values(Work::Export, Work::Restore)),
                         [](const auto& info) {
                             return reachName(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Work::Export ? "Export" : "Restore");
                         });

// A signal while a check reads the reporting database (on Firebird the client library's own
// shutdown once raced the program's exit into a crash): the program ends by itself with 1.
TEST(CheckSignalled, WhileReadingEndsByItselfWithExitCodeOne) {
    for (Reach reach : {Reach::Embedded, Reach::TestServer}) {
        if (reach == Reach::TestServer && test::testServerHost().isEmpty()) continue;
        SCOPED_TRACE(reachName(reach));
        Installation inst = install(reach);
        const QStringList check{QStringLiteral("check"), QStringLiteral("--windir"), inst.demo->windir(),
                                QStringLiteral("--method"), QStringLiteral("units")};
        // The signals land within the time a whole check takes here, however fast that is.
        QElapsedTimer whole;
        whole.start();
        ASSERT_EQ(runChild(inst.target, check, QStringLiteral("/dev/null"), [](pid_t) {}).code, 0);
        const qint64 wholeUs = std::max<qint64>(whole.nsecsElapsed() / 1000, 1000);
        std::mt19937 random(7u + unsigned(reach));
        int stopped = 0;
        for (int run = 0; run < 6; ++run) {
            const int signal = run % 2 ? SIGINT : SIGTERM;
            const int delayUs = int(wholeUs / 10 + qint64(random() % 1000) * (wholeUs * 7 / 10) / 1000);
            SCOPED_TRACE("signal after " + std::to_string(delayUs) + " us of " + std::to_string(wholeUs));
            const Ending e = runChild(inst.target, check, QStringLiteral("/dev/null"), [&](pid_t pid) {
                ::usleep(useconds_t(delayUs));
                ::kill(pid, signal);
            });
            EXPECT_FALSE(e.signalled && e.code != signal) << "crashed with signal " << e.code;
            if (!e.signalled) {
                EXPECT_TRUE(e.code == 0 || e.code == 1) << e.code << e.err.toStdString();
            }
            if (!e.signalled && e.code == 1) {
                ++stopped;
                EXPECT_TRUE(e.err.contains(QStringLiteral("Przerwano na żądanie zakończenia programu")))
                    << e.err.toStdString();
            }
        }
        EXPECT_GT(stopped, 0) << "no signal landed while the check ran";
    }
}

// ---------------------------------------------------------------- the password input

// An input that never ends a line, or ends it far too late, is no password: the program stops
// reading at once and ends with 1, nothing written.
TEST(PasswordInput, EndlessOrOversizedEndsWithExitCodeOne) {
    Installation inst = install(Reach::ParadoxFiles);
    const Tables before = readTables(*inst.demo, inst.target);
    QTemporaryDir scratch;
    const QString longLine = scratch.path() + QStringLiteral("/dlugi.txt");
    {
        QFile f(longLine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4 << 20, 'a') + "\n");
    }
    const QString fifo = scratch.path() + QStringLiteral("/bez-konca");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* what;
        QString input;
        std::function<void()> feed;  // writes the endless input, on a thread of its own
        const char* message;
    };
    std::atomic<bool> done{false};
    const Case cases[] = {
        {"zeros without end", QStringLiteral("/dev/zero"), {}, "dane binarne (znak NUL)"},
        {"a line of 4 MB", longLine, {}, "dłuższy niż 256 znaków"},
        {"letters without end", fifo,
         [&] {
             const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
             const QByteArray chunk(4096, 'x');
             while (!done && fd >= 0 && ::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
             }
             if (fd >= 0) ::close(fd);
         },
         "dłuższy niż 256 znaków"},
    };
    ::signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        done = false;
        std::thread feeder;
        if (c.feed) feeder = std::thread(c.feed);
        const Ending e = runChild(
            inst.target,
            {QStringLiteral("export"), QStringLiteral("--windir"), inst.demo->windir(), QStringLiteral("--unit-types"),
             QStringLiteral("U,S,P,O,K"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")},
            c.input, {});
        done = true;
        if (feeder.joinable()) feeder.join();
        EXPECT_FALSE(e.signalled);
        EXPECT_EQ(e.code, 1) << e.err.toStdString();
        EXPECT_TRUE(e.err.contains(QString::fromUtf8(c.message))) << e.err.toStdString();
        EXPECT_TRUE(differing(readTables(*inst.demo, inst.target), before).isEmpty());
    }
}

// Waiting for a password that does not come, the program still ends at a signal.
TEST(PasswordInput, ASignalWhileWaitingEndsTheProgram) {
    Installation inst = install(Reach::Embedded);
    QTemporaryDir scratch;
    const QString fifo = scratch.path() + QStringLiteral("/cisza");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A writer that keeps the pipe open and never writes.
    std::atomic<bool> done{false};
    std::thread holder([&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        for (int i = 0; i < 600 && !done; ++i) ::usleep(100000);
        if (fd >= 0) ::close(fd);
    });
    const Ending e = runChild(
        inst.target,
        {QStringLiteral("export"), QStringLiteral("--windir"), inst.demo->windir(), QStringLiteral("--unit-types"),
         QStringLiteral("U,S,P,O,K"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")},
        fifo, [&](pid_t pid) {
            // Long enough to reach the password: the check of the demo takes well under this.
            ::sleep(8);
            ::kill(pid, SIGTERM);
        });
    done = true;
    holder.join();
    EXPECT_FALSE(e.signalled) << "killed by signal " << e.code;
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(e.err.contains(QStringLiteral("zanim cokolwiek zapisano"))) << e.err.toStdString();
}

// ---------------------------------------------------------------- a server of our own

// A private Firebird server for a test that stops it: the shared test server must stay up.
class OwnServer {
public:
    OwnServer() : m_password(QStringLiteral("s%1").arg(std::random_device{}() % 1000000000u)) {
        // A port nothing listens on: the one the system hands out for port 0.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        if (fd >= 0) ::close(fd);
    }
    ~OwnServer() { stop(); }
    bool start() { return script({QStringLiteral("start"), m_dir.path(), QString::number(m_port), m_password}); }
    void stop() { script({QStringLiteral("stop"), m_dir.path()}); }
    // Dies at once, as on a power cut of the server machine.
    void crash() {
        QFile pidFile(m_dir.path() + QStringLiteral("/server.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) ::kill(pid_t(pidFile.readAll().trimmed().toLongLong()), SIGKILL);
        QThread::msleep(200);
    }
    QString host() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }
    QString password() const { return m_password; }

private:
    bool script(const QStringList& args) {
        return QProcess::execute(
                   QStringLiteral("bash"),
                   QStringList{QStringLiteral(WERTAL_SOURCE_DIR "/scripts/firebird-test-server.sh")} + args) == 0;
    }
    QTemporaryDir m_dir;
    QString m_password;
    quint16 m_port = 0;
};

TEST(ExportServerStops, MidRunGivesAClearMessageAndNoDamage) {
    Installation inst = install(Reach::Embedded);
    // Every statement of the export takes a while on the server, so that it dies mid-statement.
    test::exec(*inst.demo, QStringLiteral("CREATE TRIGGER T_SLOW_W2 FOR W2 BEFORE INSERT OR UPDATE AS "
                                          "DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000000) DO I = I + 1; END"));
    test::exec(*inst.demo, QStringLiteral("CREATE TRIGGER T_SLOW_D2 FOR D2 BEFORE INSERT OR UPDATE AS "
                                          "DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000000) DO I = I + 1; END"));
    OwnServer server;
    ASSERT_TRUE(server.start());
    inst.target = Target{server.host() + QLatin1Char(':') + inst.target.connectString, server.password()};
    pointReportingAt(*inst.demo, inst.target.connectString);
    const Tables before = readFirebird(inst.target);

    data::FirebirdSettings s;
    s.host = server.host();
    s.database = inst.demo->dir.path() + QStringLiteral("/olmara/OLMARA.FDB");
    s.user = QStringLiteral("SYSDBA");
    s.password = server.password();
    bool crashedMidStatement = false;
    const Outcome o = runExport(*inst.demo, inst.target, [&](qint64) {
        data::FirebirdConnection monitor(s);
        monitor.connect();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            const auto rs = monitor.query(
                QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                               "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                               "AND (MON$SQL_TEXT STARTING WITH 'UPDATE' OR MON$SQL_TEXT STARTING WITH 'INSERT')"),
                {});
            if (rs.rows.value(0).value(0).toInt() > 0) {
                server.crash();
                crashedMidStatement = true;
                return;
            }
            QThread::msleep(20);
        }
    });
    ASSERT_TRUE(crashedMidStatement) << o.output.toStdString();
    EXPECT_FALSE(o.killed);
    EXPECT_EQ(o.exitCode, 1) << o.output.toStdString();
    EXPECT_TRUE(
        o.output.contains(QStringLiteral("Utracono połączenie z serwerem bazy danych. "
                                         "Zmiany niezatwierdzone przed utratą połączenia nie zostały zapisane.")))
        << o.output.toStdString();
    EXPECT_FALSE(o.output.contains(QStringLiteral("Plan zapisany w sprawozdaniach.")));

    // Back up again: nothing of the run is in the reports and the database is sound.
    server.stop();
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(differing(readFirebird(inst.target), before).isEmpty());
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"), QStringLiteral("-user"),
                QStringLiteral("SYSDBA"), QStringLiteral("-password"), server.password(), inst.target.connectString});
    ASSERT_TRUE(gfix.waitForFinished(60000));
    EXPECT_EQ(gfix.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(gfix.readAll()).trimmed(), QString());
}

TEST(ExportServerStops, WrongCredentialsAndUnreachableHostGiveClearMessages) {
    OwnServer server;
    ASSERT_TRUE(server.start());
    struct Case {
        const char* what;
        QString host;
        QString password;
        QString message;
    };
    const Case cases[] = {
        {"wrong password", server.host(), QStringLiteral("zle-haslo"),
         QStringLiteral("Serwer bazy danych odrzucił nazwę użytkownika lub hasło.")},
        {"nothing listens there", QStringLiteral("127.0.0.1/1"), server.password(),
         QStringLiteral("Serwer bazy danych nie działa lub jest nieosiągalny.")},
        {"no such host", QStringLiteral("nieznany-serwer.invalid"), server.password(),
         QStringLiteral("Serwer bazy danych nie działa lub jest nieosiągalny.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation inst = install(Reach::Embedded);
        inst.target = Target{c.host + QLatin1Char(':') + inst.target.connectString, c.password};
        pointReportingAt(*inst.demo, inst.target.connectString);
        const Outcome o = runExport(*inst.demo, inst.target);
        EXPECT_NE(o.exitCode, 0);
        EXPECT_TRUE(o.output.contains(c.message)) << o.output.toStdString();
        EXPECT_FALSE(o.output.contains(c.password)) << "the password is never shown";
    }
}

}  // namespace
