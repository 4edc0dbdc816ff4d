// One long database statement under the wizard's progress dialog: it runs on a thread of its own
// while the window goes on processing events, "Anuluj" stops it on the database within a second
// and leaves the data as it was, and what fails on that thread reaches the caller. Both
// databases, real ones: Firebird (embedded or the test server) and a Paradox directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/ProgressDialog.h"
#include "data/Decimal.h"
#include "data/FirebirdConnection.h"
#include "data/ParadoxConnection.h"
#include "data/paradox/paradox.h"
#include "tests/support/QtTestApplication.h"
#include "tests/support/TestSupport.h"

using namespace wertal;
using data::Connection;
using data::DatabaseError;

namespace {

[[maybe_unused]] const auto* const kApp = wertal::test::addQtApplication<QApplication>("test_live_statements", true);

bool anyProgressVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible()) return true;
    return false;
}

// A database with table T (ID key, V amount) holding rows 1 and 2, both V = 1, and statements
// that take as long as asked while the database works the whole time.
class Database {
public:
    virtual ~Database() = default;
    virtual Connection& db() = 0;
    // A read that runs about `ms` milliseconds (for ever, for practical purposes, at 600000).
    virtual QString longRead(int ms) const = 0;
    // One statement that changes V of row 1 and then works for ever before it changes row 2.
    virtual QString longUpdate() const = 0;
    QStringList values() {
        QStringList out;
        for (const auto& r : db().query(QStringLiteral("SELECT ID, V FROM T ORDER BY ID"), {}).rows)
            out << r[0].toString() + QLatin1Char('=') + r[1].toString();
        return out;
    }
};

class FirebirdDatabase : public Database {
public:
    explicit FirebirdDatabase(test::FirebirdMode mode) : m_conn(test::createFirebird(mode, m_dir.path())) {
        m_conn->executeScript(
            QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n"
                           "INSERT INTO T VALUES (1, 1);\nINSERT INTO T VALUES (2, 1);\n"));
    }
    Connection& db() override { return *m_conn; }
    // 'NOW' is read again at each turn, unlike CURRENT_TIMESTAMP, which stays the statement's start.
    QString longRead(int ms) const override {
        return QStringLiteral(
                   "EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE E TIMESTAMP; BEGIN "
                   "E = DATEADD(MILLISECOND, %1, CAST('NOW' AS TIMESTAMP)); N = 0; "
                   "WHILE (CAST('NOW' AS TIMESTAMP) < E) DO N = N + 1; SUSPEND; END")
            .arg(ms);
    }
    QString longUpdate() const override {
        return QStringLiteral(
            "EXECUTE BLOCK AS DECLARE N INTEGER = 0; BEGIN UPDATE T SET V = 2 WHERE ID = 1; "
            "WHILE (N >= 0) DO N = BIN_AND(N + 1, 1048575); UPDATE T SET V = 2 WHERE ID = 2; END");
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<data::FirebirdConnection> m_conn;
};

class ParadoxDatabase : public Database {
public:
    ParadoxDatabase() {
        paradox::TableSpec layout;
        layout.fields = {{QStringLiteral("ID"), paradox::FieldType::Long, 4},
                         {QStringLiteral("V"), paradox::FieldType::Long, 4}};
        layout.keyFieldCount = 1;
        layout.codePage = 1250;
        paradox::createTable(QDir(m_dir.path()).filePath(QStringLiteral("T.DB")), layout);
        {
            paradox::Database pd(m_dir.path(), {});
            auto tx = pd.begin();
            tx->insert(QStringLiteral("T.DB"), {1, 1});
            tx->insert(QStringLiteral("T.DB"), {2, 1});
            tx->commit();
        }
        m_conn = std::make_unique<data::ParadoxConnection>(m_dir.path(), paradox::OpenOptions{});
    }
    Connection& db() override { return *m_conn; }
    // SQLite counts some millions of rows a second: the count stands for the time, generously
    // (the wait must outlast the dialog's delay on a fast machine too).
    QString longRead(int ms) const override {
        return QStringLiteral(
                   "WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C WHERE X < %1) "
                   "SELECT COUNT(*) FROM C")
            .arg(qint64(ms) * 10000);
    }
    // Row 1 is changed first (the key's order), then the count holds up row 2.
    QString longUpdate() const override {
        return QStringLiteral(
            "UPDATE T SET V = CASE WHEN ID = 1 THEN 2 ELSE (WITH RECURSIVE C(X) AS (SELECT 1 "
            "UNION ALL SELECT X + 1 FROM C WHERE X < 4000000000) SELECT COUNT(*) FROM C) END");
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<data::ParadoxConnection> m_conn;
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Database>()> make;
};

std::vector<Kind> kinds() {
    std::vector<Kind> out = {
        {"Paradox", [] { return std::unique_ptr<Database>(std::make_unique<ParadoxDatabase>()); }},
        {"Firebird embedded",
         [] { return std::unique_ptr<Database>(std::make_unique<FirebirdDatabase>(test::FirebirdMode::Embedded)); }},
    };
    if (!test::testServerHost().isEmpty())
        out.push_back(
            {"Firebird server",
             [] { return std::unique_ptr<Database>(std::make_unique<FirebirdDatabase>(test::FirebirdMode::Server)); }});
    return out;
}

// Counts the turns of the event loop while a statement runs, and presses "Anuluj" in the
// progress dialog once it shows, when asked to.
class LoopWatch {
public:
    explicit LoopWatch(const std::atomic<bool>& running, bool cancel) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &running, cancel] {
            if (running.load()) ++turnsWhileRunning;
            if (!cancel || cancelledAt.isValid()) return;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible() || !running.load()) continue;
                for (QPushButton* b : d->findChildren<QPushButton*>()) cancelText = b->text();
                cancelledAt.start();
                d->cancel();
            }
        });
        m_timer.start(5);
    }
    int turnsWhileRunning = 0;
    QString cancelText;
    QElapsedTimer cancelledAt;

private:
    QTimer m_timer;
};

class LiveStatements : public ::testing::Test {
protected:
    void SetUp() override { window.show(); }
    QWidget window;
};

// The statement runs while the window's loop turns; its rows reach the caller; the dialog goes.
TEST_F(LiveStatements, ALongStatementRunsWhileTheWindowProcessesEvents) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const auto database = kind.make();
        Connection& db = database->db();
        std::atomic<bool> running{false};
        LoopWatch watch(running, false);
        ProgressTracker progress;
        data::ResultSet rows;
        {
            app::ProgressDialogSink sink(&window, QStringLiteral("Wczytywanie planu..."), true);
            progress.setSink(&sink);
            progress.runBlocking(
                [&] {
                    running = true;
                    rows = db.query(database->longRead(800), {});
                    running = false;
                },
                [&db] { db.cancelRunning(); });
            EXPECT_TRUE(sink.dialog()->isVisible()) << "a wait this long shows its dialog";
        }
        EXPECT_GT(watch.turnsWhileRunning, 5) << "the window's loop went on turning";
        ASSERT_FALSE(rows.rows.isEmpty());
        EXPECT_GT(rows.rows.last()[0].toLongLong(), 0);
        EXPECT_FALSE(anyProgressVisible());
        QTest::qWait(500);
        EXPECT_FALSE(anyProgressVisible()) << "no dialog brought back after its work";
    }
}

// "Anuluj" during a statement that would run for ever: the caller hears of a cancel within a
// second (five allowed on a loaded machine), the statement's change is taken back, and the
// connection answers the next statement.
TEST_F(LiveStatements, AnulujStopsTheRunningStatementAndLeavesTheDataAsItWas) {
    for (const Kind& kind : kinds()) {
        for (const bool writes : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (writes ? ", a statement that writes" : ", a read"));
            const auto database = kind.make();
            Connection& db = database->db();
            const QStringList before = database->values();
            std::atomic<bool> running{false};
            LoopWatch watch(running, true);
            ProgressTracker progress;
            bool cancelled = false;
            qint64 stoppedAfterMs = -1;
            try {
                app::ProgressDialogSink sink(&window, QStringLiteral("Porównywanie..."), true);
                progress.setSink(&sink);
                progress.runBlocking(
                    [&] {
                        running = true;
                        const auto end = qScopeGuard([&] { running = false; });
                        if (writes)
                            db.execute(database->longUpdate(), {});
                        else
                            db.query(database->longRead(600000), {});
                    },
                    [&db] { db.cancelRunning(); });
            } catch (const OperationCancelled&) {
                cancelled = true;
                stoppedAfterMs = watch.cancelledAt.elapsed();
            }
            ASSERT_TRUE(cancelled);
            EXPECT_EQ(watch.cancelText, QStringLiteral("Anuluj"));
            EXPECT_LT(stoppedAfterMs, 5000);
            EXPECT_FALSE(anyProgressVisible());
            EXPECT_EQ(database->values(), before) << "nothing of the stopped statement stays";
            EXPECT_EQ(db.query(database->longRead(1), {}).rows.size(), 1) << "the connection goes on";
        }
    }
}

// A cancel that reaches the connection when nothing runs (the statement had just ended) does
// not stop the next statement.
TEST_F(LiveStatements, ACancelWithNothingRunningLeavesTheNextStatementAlone) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const auto database = kind.make();
        database->db().cancelRunning();
        EXPECT_EQ(database->values(), (QStringList{"1=1", "2=1"}));
        EXPECT_NO_THROW(database->db().execute(QStringLiteral("UPDATE T SET V = 3 WHERE ID = 2"), {}));
        EXPECT_EQ(database->values(), (QStringList{"1=1", "2=3"}));
    }
}

// What fails on the statement's thread reaches the caller as it was thrown, and the dialog
// goes with it; a cancel asked for before the step begins stops it before it runs.
TEST_F(LiveStatements, AFailureOnTheStatementsThreadReachesTheCaller) {
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const auto database = kind.make();
        Connection& db = database->db();
        ProgressTracker progress;
        QString error;
        try {
            app::ProgressDialogSink sink(&window, QStringLiteral("Wczytywanie planu..."), true);
            sink.showNow();
            progress.setSink(&sink);
            progress.runBlocking([&] { db.query(QStringLiteral("SELECT NO_SUCH_COLUMN FROM T"), {}); },
                                 [&db] { db.cancelRunning(); });
        } catch (const DatabaseError& e) {
            error = e.text();
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(anyProgressVisible());

        bool ran = false, cancelled = false;
        try {
            app::ProgressDialogSink sink(&window, QStringLiteral("Wczytywanie planu..."), true);
            sink.showNow();
            sink.dialog()->cancel();
            progress.setSink(&sink);
            progress.runBlocking([&] { ran = true; }, [&db] { db.cancelRunning(); });
        } catch (const OperationCancelled&) {
            cancelled = true;
        }
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(anyProgressVisible());
    }
}

// Without a sink (the command line) the step runs in place, on the caller's thread.
TEST(BlockingSteps, RunInPlaceWithNobodyWatching) {
    ProgressTracker progress;
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    progress.runBlocking([&] { ranOn = std::this_thread::get_id(); }, [] {});
    EXPECT_EQ(ranOn, caller);
    EXPECT_THROW(progress.runBlocking([] { throw DatabaseError(QStringLiteral("x")); }, [] {}), DatabaseError);
}

}  // namespace
