// A real crash (SIGKILL) at every step of a commit: what another program reads from the files
// right after it, and what our next open of the directory makes of them.
#include "data/paradox/paradox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/PxlibReader.h"
#include "tests/support/TestSupport.h"

using namespace wertal::paradox;

namespace {

const QStringList kTables = {QStringLiteral("CUSTOMER"), QStringLiteral("ORDERS")};

void copyTables(const QString& dir) {
    const QDir src(QStringLiteral(WERTAL_FIXTURES_DIR "/paradox-public/paradoxdriver/db"));
    for (const QString& n : src.entryList(QDir::Files)) {
        if (kTables.contains(QFileInfo(n).completeBaseName(), Qt::CaseInsensitive)) {
            ASSERT_TRUE(QFile::copy(src.filePath(n), QDir(dir).filePath(n)));
        }
    }
}

// Two keyed tables, one with a memo file and a secondary index: an insert into each and an
// update of an existing record.
void change(const QString& dir) {
    Database db(dir);
    auto tx = db.begin();
    tx->insert("CUSTOMER", {QVariant(), "A", "B", "C", "D", "Aptos", "F", "G", QString(3000, 'q'), QVariant()});
    tx->insert("ORDERS",
               {4242.0, 1221.0, QDate(2024, 5, 6), QDate(2024, 5, 7), "UPS", 10.5, 10.5, 0.0, "FOB", "Visa", "May"});
    QVector<QVariant> first = tx->values("ORDERS", 0);
    first[4] = QStringLiteral("DHL");
    tx->update("ORDERS", 0, first);
    tx->commit();
}

using Records = std::map<QString, QStringList>;

Records readWithPxlib(const QString& dir) {
    Records out;
    for (const QString& t : kTables) {
        const auto r = wertal::test::pxlibRecords(QDir(dir).filePath(t + QStringLiteral(".DB")));
        EXPECT_TRUE(r.has_value()) << "pxlib cannot read " << t.toStdString();
        if (r) out[t] = *r;
    }
    return out;
}

QStringList leftovers(const QString& dir) {
    QStringList out;
    for (const QString& n : QDir(dir).entryList(QDir::Files))
        if (n.endsWith(QLatin1String(".wnew")) || n == QLatin1String("WERTAL.WJN")) out << n;
    return out;
}

// Runs change() in a child process that kills itself with SIGKILL at commit step killAt.
void crashAt(const QString& dir, int killAt) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setCommitStepHook([killAt](int step) {
            if (step == killAt) ::raise(SIGKILL);
        });
        try {
            change(dir);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << killAt << " status " << status;
}

struct Reference {
    Records before, after;
    int steps = 0;        // hook calls of one commit
    int journalStep = 0;  // the step before which the journal is written
};

Reference reference() {
    Reference r;
    QTemporaryDir tmp;
    copyTables(tmp.path());
    r.before = readWithPxlib(tmp.path());
    setCommitStepHook([&r](int step) { r.steps = step + 1; });
    change(tmp.path());
    setCommitStepHook(nullptr);
    r.after = readWithPxlib(tmp.path());
    // Every changed file is written (one step each), then the journal, then one rename per file.
    r.journalStep = (r.steps - 1) / 2;
    return r;
}

TEST(CrashDuringCommit, EachTableIsWhollyBeforeOrAfterAndTheNextOpenMakesThemAgree) {
    const Reference ref = reference();
    for (const QString& t : kTables) ASSERT_NE(ref.before.at(t), ref.after.at(t)) << t.toStdString();
    ASSERT_GT(ref.steps, 4);

    for (int step = 0; step < ref.steps; ++step) {
        SCOPED_TRACE("killed at commit step " + std::to_string(step));
        QTemporaryDir tmp;
        copyTables(tmp.path());
        crashAt(tmp.path(), step);

        // What the reporting program would read before Wertal runs again.
        const Records crashed = readWithPxlib(tmp.path());
        for (const QString& t : kTables)
            EXPECT_TRUE(crashed.at(t) == ref.before.at(t) || crashed.at(t) == ref.after.at(t)) << t.toStdString();

        // Our next open finishes the swap once the journal is there and forgets it otherwise.
        const bool committed = step > ref.journalStep;
        const auto customer = Table::open(QDir(tmp.path()).filePath(QStringLiteral("CUSTOMER.DB")));
        EXPECT_EQ(leftovers(tmp.path()), QStringList());
        EXPECT_EQ(readWithPxlib(tmp.path()), committed ? ref.after : ref.before);
        for (const QString& t : kTables)
            EXPECT_EQ(checkTable(QDir(tmp.path()).filePath(t + QStringLiteral(".DB"))), QString()) << t.toStdString();
        bool memoFound = false;
        customer->scan([&](int, const QVector<QVariant>& v) {
            memoFound = memoFound || v.value(8).toString() == QString(3000, 'q');
            return true;
        });
        EXPECT_EQ(memoFound, committed);
    }
}

TEST(CrashDuringCommit, JournalCutShortLeavesEveryTableAsItWas) {
    const Reference ref = reference();
    QTemporaryDir tmp;
    copyTables(tmp.path());
    // Killed right after the journal: every new file and the journal are complete.
    crashAt(tmp.path(), ref.journalStep + 1);
    // The same directory as a crash halfway through writing the journal would leave it.
    const QString journal = QDir(tmp.path()).filePath(QStringLiteral("WERTAL.WJN"));
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    ASSERT_TRUE(QFile::remove(journal));
    QFile partial(journal + QStringLiteral(".wnew"));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(text.left(text.indexOf('\n') + 3));
    partial.close();

    EXPECT_EQ(Table::open(QDir(tmp.path()).filePath(QStringLiteral("ORDERS.DB")))->recordCount(),
              ref.before.at(QStringLiteral("ORDERS")).size());
    EXPECT_EQ(leftovers(tmp.path()), QStringList());
    EXPECT_EQ(readWithPxlib(tmp.path()), ref.before);
    for (const QString& t : kTables)
        EXPECT_EQ(checkTable(QDir(tmp.path()).filePath(t + QStringLiteral(".DB"))), QString()) << t.toStdString();
}

}  // namespace
