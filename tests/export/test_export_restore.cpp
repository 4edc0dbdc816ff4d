// `wertal history` and `wertal restore` on demo installations of both kinds: an export put back
// exactly, a restore undone in turn, every refusal writing nothing, pruned copies and numbers.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <optional>
#include <sstream>

#include "compare/ComparisonRows.h"
#include "config/Interruption.h"
#include "app/ExportCommand.h"
#include "export/ExportEngine.h"
#include "export/ExportHistory.h"
#include "export/ExportRecords.h"
#include "export/ExportRestore.h"
#include "export/HistoryLog.h"
#include "export/HistoryPruning.h"
#include "export/HistoryStore.h"
#include "export/HistoryTexts.h"
#include "export/HistoryValues.h"
#include "platform/FileLock.h"
#include "app/RestoreCommand.h"
#include "tests/export/ExportTestSupport.h"

using namespace wertal;
using demo::ReportingKind;

namespace {

const QStringList kTables = {QStringLiteral("D2"),         QStringLiteral("W2"),        QStringLiteral("JBD2"),
                             QStringLiteral("JBW2"),       QStringLiteral("SPRAWOZD"),  QStringLiteral("SPRAWAKT"),
                             QStringLiteral("JBSPRAWOZD"), QStringLiteral("JBSPRAWAKT")};

int runExport(const test::Demo& d, const QStringList& extra = {}) {
    std::istringstream in("Tajne123\n");
    return exporting::runExportCommand(
        QStringList{QStringLiteral("export"), QStringLiteral("--windir"), d.windir(), QStringLiteral("--unit-types"),
                    QStringLiteral("U,S,P,O,K"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")} +
            extra,
        in);
}

int runRestore(const test::Demo& d, int number, const QStringList& extra = {},
               const std::string& password = "Tajne123") {
    std::istringstream in(password + "\n");
    return exporting::runRestoreCommand(
        QStringList{QStringLiteral("restore"), QString::number(number), QStringLiteral("--windir"), d.windir(),
                    QStringLiteral("--user"), QStringLiteral("kowalski")} +
            extra,
        in);
}

QString recordsDir(const test::Demo& d) { return d.dir.path() + QStringLiteral("/olmara"); }
QString copiesDir(const test::Demo& d) { return recordsDir(d) + QStringLiteral("/WERTAL_KOPIE"); }

// What the reporting database holds: every file's bytes (Paradox) or every row of the report
// tables (Firebird).
QStringList reportingState(const test::Demo& d) {
    QStringList out;
    if (d.kind == ReportingKind::Paradox) {
        const auto files = test::directoryBytes(d);
        for (auto it = files.begin(); it != files.end(); ++it)
            out << it.key() + QLatin1Char(' ') + QString::fromLatin1(it.value().toHex());
    } else {
        for (const QString& t : kTables)
            out +=
                test::tableRows(d, t).replaceInStrings(QRegularExpression(QStringLiteral("^")), t + QLatin1Char(':'));
    }
    out.sort();
    return out;
}

// What the check shows for the method and period: every compared position with its class.
QString checkResult(const test::Demo& d, const QString& method, const QString& period) {
    test::RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(d, method, period));
    const bool perUnit = dm->comparison().showingUnitComparison();
    QVector<ComparisonRow> rows =
        (perUnit ? dm->comparison().table(true, Flow::Income) : dm->comparison().table(false, Flow::Income))
            .shown()
            .toVector();
    rows += (perUnit ? dm->comparison().table(true, Flow::Expense) : dm->comparison().table(false, Flow::Expense))
                .shown()
                .toVector();
    return comparisonCsv(rows, perUnit);
}

// Everything a refusal must leave alone: the database, the log and the copies.
QStringList everything(const test::Demo& d) {
    QStringList out = reportingState(d);
    QFile log(recordsDir(d) + QStringLiteral("/WERTAL_EKSPORT.LOG"));
    if (log.open(QIODevice::ReadOnly)) out << QString::fromUtf8(log.readAll());
    QDir copies(copiesDir(d));
    for (const QString& c : copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& f : QDir(copies.filePath(c)).entryList(QDir::Files)) out << c + QLatin1Char('/') + f;
    return out;
}

class Restore : public ::testing::TestWithParam<ReportingKind> {};

TEST_P(Restore, PutsTheReportsBackExactlyAndARestoreOfTheRestoreBringsTheExportBack) {
    struct Case {
        const char* what;
        QString method, period;
    };
    const Case cases[] = {
        {"by JST, period A", QStringLiteral("jst"), QString()},
        {"by budgetary units, period A", QStringLiteral("units"), QString()},
        {"by JST, period C: the incomes report's version was reset", QStringLiteral("jst"), QStringLiteral("C")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = test::makeDemo(GetParam());
        QStringList extra{QStringLiteral("--method"), c.method};
        if (!c.period.isEmpty()) extra << QStringLiteral("--period") << c.period;
        const QStringList before = reportingState(*d);
        const QString checkBefore = checkResult(*d, c.method, c.period);

        ASSERT_EQ(runExport(*d, extra), 0);
        const QStringList exported = reportingState(*d);
        ASSERT_NE(exported, before);
        ASSERT_NE(checkResult(*d, c.method, c.period), checkBefore);

        // A dry run lists and writes nothing.
        const QStringList logged = everything(*d);
        EXPECT_EQ(runRestore(*d, 1, {QStringLiteral("--dry-run")}), 0);
        EXPECT_EQ(everything(*d), logged);

        ASSERT_EQ(runRestore(*d, 1), 0);
        // Paradox: the table files are the copies themselves, byte for byte.
        EXPECT_EQ(reportingState(*d), before);
        EXPECT_EQ(checkResult(*d, c.method, c.period), checkBefore);

        // The restore is entry 2 and can be undone: the export's values come back.
        ASSERT_EQ(runRestore(*d, 2), 0);
        EXPECT_EQ(reportingState(*d), exported);
        // ... and that again.
        ASSERT_EQ(runRestore(*d, 3), 0);
        EXPECT_EQ(reportingState(*d), before);
        // Each copy holds its entry's complete record, whose number is read without its rows.
        QDir copies(copiesDir(*d));
        const QStringList entries = copies.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(entries.size(), 4);
        for (const QString& c : entries) {
            SCOPED_TRACE(c.toStdString());
            const auto store = exporting::ChangeStore::open(copies.filePath(c));
            const exporting::ChangeRecord record = store->record();
            EXPECT_GT(record.number, 0);
            EXPECT_TRUE(record.complete);
            EXPECT_FALSE(record.groups.isEmpty());
            EXPECT_EQ(exporting::ChangeStore::storedNumber(copies.filePath(c)), record.number);
            EXPECT_TRUE(c.endsWith(QStringLiteral("-%1").arg(record.number)));
        }

        const auto history = exporting::readHistory(recordsDir(*d));
        ASSERT_EQ(history.size(), 4);
        const int restores[] = {0, 1, 2, 3};
        const int restoredBy[] = {2, 3, 4, 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(history[i].number, i + 1);
            EXPECT_EQ(history[i].kind, i == 0 ? exporting::EntryKind::Export : exporting::EntryKind::Restore);
            EXPECT_EQ(history[i].restores, restores[i]);
            EXPECT_EQ(history[i].restoredBy, restoredBy[i]);
            EXPECT_EQ(history[i].user, QStringLiteral("KOWALSKI"));
            EXPECT_TRUE(history[i].copyExists);
        }
        EXPECT_EQ(history[0].method,
                  c.method == QLatin1String("jst") ? exporting::Method::ByJst : exporting::Method::ByUnits);
        // Entry 1 is already restored: asking again is refused.
        EXPECT_EQ(runRestore(*d, 1), 3);
        EXPECT_EQ(reportingState(*d), before);
    }
}

TEST_P(Restore, EveryRefusalWritesNothing) {
    auto d = test::makeDemo(GetParam());
    const bool paradox = GetParam() == ReportingKind::Paradox;
    const QStringList before = reportingState(*d);
    ASSERT_EQ(runExport(*d), 0);
    const QStringList exported = reportingState(*d);
    const QString copy = exporting::readHistory(recordsDir(*d)).value(0).copyDir;
    ASSERT_FALSE(copy.isEmpty());
    const auto saved = test::directoryBytes(*d);
    // Puts the Paradox files back as the export left them (our engine rewrites a file it updates).
    const auto putBackFiles = [&] {
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            QFile f(QDir(d->dataDir()).filePath(it.key()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(it.value());
        }
    };
    const QString position =
        QStringLiteral("WHERE IDSPRAW=10101 AND DZIAL='756' AND ROZDZIAL='75616' AND PAR='031' AND PAR4='0'");
    QByteArray manifest;

    struct Case {
        const char* what;
        std::function<void()> make, undo;
        int number;
        std::string password;
        QString message;  // a part of what the user reads
    };
    const Case cases[] = {
        {"no such entry", [] {}, [] {}, 7, "Tajne123", QStringLiteral("nie ma pozycji nr 7")},
        {"wrong password", [] {}, [] {}, 1, "tajne123", QString()},
        {"report approved since",
         [&] {
             test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET DATAZAK=? WHERE IDSPRAW=10101"), {QDate(2010, 2, 20)});
         },
         [&] {
             if (paradox)
                 putBackFiles();
             else
                 test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET DATAZAK=NULL WHERE IDSPRAW=10101"));
         },
         1, "Tajne123", QStringLiteral("Sprawozdanie D2 (IDSPRAW 10101) zostało zatwierdzone")},
        {"a position changed since", [&] { test::exec(*d, QStringLiteral("UPDATE D2 SET R1=R1+1 ") + position); },
         [&] {
             if (paradox)
                 putBackFiles();
             else
                 test::exec(*d, QStringLiteral("UPDATE D2 SET R1=R1-1 ") + position);
         },
         1, "Tajne123",
         QStringLiteral("Sprawozdanie D2 (IDSPRAW 10101) zmieniono po zapisie pozycji nr 1: pozycja 756 75616 031 0")},
        {"copy missing", [&] { QDir().rename(copy, copy + QStringLiteral(".x")); },
         [&] { QDir().rename(copy + QStringLiteral(".x"), copy); }, 1, "Tajne123",
         QStringLiteral("Kopia pozycji nr 1 nie istnieje")},
        {"copy damaged",
         [&] {
             QFile f(copy + QStringLiteral("/ZMIANY.SQLITE"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             manifest = f.readAll();
             f.resize(manifest.size() / 2);
         },
         [&] {
             QFile f(copy + QStringLiteral("/ZMIANY.SQLITE"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(manifest);
         },
         1, "Tajne123", QStringLiteral("Kopia pozycji nr 1 jest uszkodzona")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const QStringList state = everything(*d);
        if (!c.message.isEmpty()) {
            test::RecordingUserInterface ui;
            auto dm = test::startDataModule(d->windir(), ui);
            exporting::ExportRestore r(*dm);
            const QString refusal = r.check(c.number);
            EXPECT_TRUE(refusal.contains(c.message)) << refusal.toStdString();
        }
        EXPECT_EQ(runRestore(*d, c.number, {}, c.password), 3);
        EXPECT_EQ(everything(*d), state);
        c.undo();
        EXPECT_EQ(reportingState(*d), exported);
    }

    // A later export over the same reports must be restored first; the newest is offered.
    ASSERT_EQ(runExport(*d), 0);
    ASSERT_EQ(runExport(*d), 0);
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::ExportRestore r(*dm);
        EXPECT_TRUE(r.check(1).contains(QStringLiteral("Najpierw przywróć pozycję nr 3"))) << r.check(1).toStdString();
    }
    EXPECT_EQ(runRestore(*d, 1), 3);
    EXPECT_EQ(runRestore(*d, 2), 3);
    ASSERT_EQ(runRestore(*d, 3), 0);
    ASSERT_EQ(runRestore(*d, 2), 0);
    // Entries 2 and 3 are undone: the first export can go now.
    ASSERT_EQ(runRestore(*d, 1), 0);
    EXPECT_EQ(reportingState(*d), before);
}

// A window watching a restore hears from it at each report of the entry, in its check, its
// list of changes and its run, so it keeps painting; watched, the restore does what it does
// unwatched.
TEST_P(Restore, TellsAWatcherEachReportItGoesThrough) {
    struct Watcher : ProgressSink {
        int range = -1;
        QVector<QPair<int, int>> steps;  // (range, value) as each value came
        void setLabel(const QString&) override {}
        void setRange(int maximum) override { range = maximum; }
        void setValue(int value) override { steps << qMakePair(range, value); }
        bool cancelRequested() const override { return false; }
    };
    auto d = test::makeDemo(GetParam());
    const QStringList before = reportingState(*d);
    ASSERT_EQ(runExport(*d, {QStringLiteral("--method"), QStringLiteral("units")}), 0);
    test::RecordingUserInterface ui;
    auto dm = test::startDataModule(d->windir(), ui);
    Watcher watcher;
    exporting::ExportRestore r(*dm);
    r.reportTo(&watcher);
    ASSERT_TRUE(r.check(1).isEmpty());
    const qsizetype checked = watcher.steps.size();
    EXPECT_FALSE(r.plannedChanges().isEmpty());
    const qsizetype planned = watcher.steps.size();
    r.run(QStringLiteral("KOWALSKI"));
    EXPECT_GT(checked, 0) << "the check";
    EXPECT_GT(planned, checked) << "the list of changes";
    EXPECT_GT(watcher.steps.size(), planned) << "the run";
    for (const auto& [range, value] : watcher.steps) {
        EXPECT_GT(range, 1) << "a per-unit export touches several reports";
        EXPECT_GE(value, 0);
        EXPECT_LT(value, range);
    }
    EXPECT_EQ(reportingState(*d), before);
}

// A restore watched by a window that asks to stop: stopped at any step before its first write,
// it leaves the reports, the history and its copies as they were, and a later restore goes
// through; once it writes (the Paradox files' swap, the commit) the window is told so and a
// stop is no longer asked for, as the wizard's dialog does.
TEST_P(Restore, StopsBeforeItsFirstWriteAndTellsWhenItNoLongerMay) {
    struct Stopper : ProgressSink {
        int stopAtValue = -1;  // the value reports up to this one, then a stop; -1: never
        mutable int values = 0;
        bool forbidden = false;
        QStringList labels, reasons;
        void setLabel(const QString& text) override { labels << text; }
        void setRange(int) override {}
        void setValue(int) override { ++values; }
        bool cancelRequested() const override { return !forbidden && stopAtValue >= 0 && values > stopAtValue; }
        void forbidCancel(const QString& why) override {
            forbidden = true;
            reasons << why;
        }
    };
    auto d = test::makeDemo(GetParam());
    ASSERT_EQ(runExport(*d, {QStringLiteral("--method"), QStringLiteral("units")}), 0);
    const QStringList exported = reportingState(*d);
    const QStringList copies = QDir(copiesDir(*d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    test::RecordingUserInterface ui;
    auto dm = test::startDataModule(d->windir(), ui);
    exporting::ExportRestore restore(*dm);
    ASSERT_TRUE(restore.check(1).isEmpty());
    // How many steps the run reports when nobody stops it is not known here: stops at the
    // first, second and a later step each leave everything as it was.
    for (const int stopAt : {0, 1, 3}) {
        SCOPED_TRACE(stopAt);
        Stopper stopper;
        stopper.stopAtValue = stopAt;
        restore.reportTo(&stopper);
        EXPECT_THROW(restore.run(QStringLiteral("KOWALSKI")), OperationCancelled);
        restore.reportTo(nullptr);
        EXPECT_TRUE(stopper.reasons.isEmpty()) << "stopped before anything was written";
        EXPECT_EQ(reportingState(*d), exported);
        EXPECT_EQ(QDir(copiesDir(*d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), copies)
            << "the stopped restore's own copy goes with it";
        ASSERT_TRUE(restore.check(1).isEmpty()) << "the entry may still be restored";
    }
    Stopper watcher;
    restore.reportTo(&watcher);
    restore.run(QStringLiteral("KOWALSKI"));
    restore.reportTo(nullptr);
    ASSERT_EQ(watcher.reasons.size(), 1);
    EXPECT_TRUE(watcher.reasons[0].contains(QStringLiteral("nie można przerwać"))) << watcher.reasons[0].toStdString();
    const QString writing = GetParam() == ReportingKind::Paradox ? QStringLiteral("Podmienianie plików tabel")
                                                                 : QStringLiteral("Zatwierdzanie przywrócenia");
    ASSERT_FALSE(watcher.labels.isEmpty());
    EXPECT_TRUE(watcher.labels.last().startsWith(writing)) << watcher.labels.last().toStdString();
    EXPECT_NE(reportingState(*d), exported) << "the restore went through";
}

// The restore reads a few hundred reports per statement, table by table, so a later report of
// the entry may be read before an earlier one: a refusal still names the first changed report
// in the entry's order, at its first position.
TEST_P(Restore, ARefusalNamesTheFirstChangedReportInTheEntrysOrder) {
    auto d = test::makeDemo(GetParam());
    ASSERT_EQ(runExport(*d, {QStringLiteral("--method"), QStringLiteral("units")}), 0);
    const QString copy = exporting::readHistory(recordsDir(*d)).value(0).copyDir;
    ASSERT_FALSE(copy.isEmpty());
    QVector<exporting::RowGroup> groups;
    QVector<QStringList> keys;
    {
        auto store = exporting::ChangeStore::open(copy);
        groups = store->record().groups;
        for (int i = 0; i < groups.size(); ++i) keys << store->keys(i);
    }
    const auto isReport = [&](int i) {
        return (groups[i].table == QLatin1String("JBD2") || groups[i].table == QLatin1String("JBW2")) &&
               !keys[i].isEmpty();
    };
    // An earlier report of another table than the first group's, and a later one of the first
    // group's table, which is read first.
    int earlier = -1, later = -1;
    for (int i = 1; i < groups.size() && earlier < 0; ++i)
        if (isReport(i) && groups[i].table != groups[0].table) earlier = i;
    for (int i = earlier + 1; earlier > 0 && i < groups.size() && later < 0; ++i)
        if (isReport(i) && groups[i].table == groups[0].table) later = i;
    ASSERT_GT(earlier, 0);
    ASSERT_GT(later, earlier);
    for (const int i : {later, earlier}) {
        const exporting::RowGroup& g = groups[i];
        const QStringList position = exporting::positionText(keys[i].first()).split(QLatin1Char(' '));
        ASSERT_EQ(position.size(), 4);
        test::exec(*d,
                   QStringLiteral("UPDATE %1 SET R1=R1+1 WHERE IDSPRAW=? AND ID_JB=? AND DZIAL=? AND ROZDZIAL=? AND "
                                  "PAR=? AND PAR4=?")
                       .arg(g.table),
                   {exporting::decodeValue(g.whereValues[0]), exporting::decodeValue(g.whereValues[2]), position[0],
                    position[1], position[2], position[3]});
    }
    test::RecordingUserInterface ui;
    auto dm = test::startDataModule(d->windir(), ui);
    exporting::ExportRestore restore(*dm);
    const QString refusal = restore.check(1);
    const QString expected = QStringLiteral("Sprawozdanie %1 zmieniono po zapisie pozycji nr 1: pozycja %2 ")
                                 .arg(groups[earlier].label, exporting::positionText(keys[earlier].first()));
    EXPECT_TRUE(refusal.startsWith(expected)) << refusal.toStdString();
}

// The rows after an export are added to its record without touching its earlier rows: those
// stay exactly as written, whatever text they hold.
TEST_P(Restore, TheRowsAfterAreAddedAndTheEarlierRowsKeptExactly) {
    using exporting::RowSide;
    auto d = test::makeDemo(GetParam());
    ASSERT_EQ(runExport(*d), 0);
    const QStringList entries = QDir(copiesDir(*d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(entries.size(), 1);
    const QString copy = copiesDir(*d) + QLatin1Char('/') + entries[0];
    auto store = exporting::ChangeStore::open(copy);
    exporting::ChangeRecord record = store->record();
    ASSERT_TRUE(record.complete);

    // Text that a reader of the record by its brackets or separators would take for structure.
    const QString tricky = QStringLiteral("\"before\": {\"after\": [}\\\"] \\\\ ł;%3B\x1f\n");
    QVector<exporting::PackedRows> before, after;
    bool changed = false;
    store->transact([&] {
        for (int i = 0; i < record.groups.size(); ++i) {
            record.groups[i].label += tricky;
            exporting::PackedRows rows = store->rows(i, RowSide::Before);
            if (!changed && !rows.isEmpty()) {
                exporting::StoredRow row = exporting::unpackRow(rows.begin().value());
                row[0] = tricky;
                rows.begin().value() = exporting::packRow(row);
                store->putRows(i, RowSide::Before, rows);
                changed = true;
            }
            before << rows;
            after << store->rows(i, RowSide::After);
            store->putRows(i, RowSide::After, {});
        }
        record.complete = false;
        record.filesAfter.clear();
        store->putRecord(record);
    });
    ASSERT_TRUE(changed);

    auto db = test::reportingConnection(*d);
    exporting::recordRowsAfter(*db, *store);
    exporting::completeRecord(*db, *store);
    store.reset();
    const auto back = exporting::ChangeStore::open(copy);
    const exporting::ChangeRecord read = back->record();
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.filesAfter.isEmpty(), GetParam() == ReportingKind::Firebird);
    ASSERT_EQ(read.groups.size(), record.groups.size());
    for (int i = 0; i < read.groups.size(); ++i) {
        SCOPED_TRACE(record.groups[i].label.toStdString());
        EXPECT_EQ(read.groups[i].label, record.groups[i].label);
        EXPECT_EQ(back->rows(i, RowSide::Before), before[i]);
        EXPECT_EQ(back->rows(i, RowSide::After), after[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, Restore, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const auto& info) { return std::string(test::kindName(info.param)); });

}  // namespace

namespace {

TEST(RestoreCopies, PruningKeepsExactlyTheNewestAndNumbersAreNeverReused) {
    auto d = test::makeDemo(ReportingKind::Paradox);
    // An export logged before entries were numbered: its line, and its copy without a manifest.
    ASSERT_TRUE(QDir().mkpath(copiesDir(*d) + QStringLiteral("/20100101-120000")));
    {
        QFile copied(copiesDir(*d) + QStringLiteral("/20100101-120000/D2.DB"));
        ASSERT_TRUE(copied.open(QIODevice::WriteOnly));
        copied.write("stara kopia");
        QFile log(recordsDir(*d) + QStringLiteral("/WERTAL_EKSPORT.LOG"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(
            "2010-01-01T12:00:04;jan;KOWALSKI;1;10;A;D2;10101;0;1;2;3;0\r\n2010-01-01T12:00:04;jan;KOWALSKI;1;10;A;W2;"
            "10102;0;0;4;0;0\r\n");
    }
    {
        const auto old = exporting::readHistory(recordsDir(*d));
        ASSERT_EQ(old.size(), 1);
        EXPECT_EQ(old[0].number, 1);
        EXPECT_FALSE(old[0].newFormat);
        EXPECT_EQ(old[0].copyDir, copiesDir(*d) + QStringLiteral("/20100101-120000"));
        ASSERT_EQ(old[0].reports.size(), 2);
        EXPECT_EQ(old[0].reports[1].table, QStringLiteral("W2"));
        EXPECT_EQ(old[0].reports[1].setToPlan, 4);
        EXPECT_EQ(runRestore(*d, 1), 3) << "an old copy lacks the state after the export";
    }

    qputenv("WERTAL_KEEP_EXPORT_COPIES", "2");
    for (int i = 0; i < 4; ++i) ASSERT_EQ(runExport(*d), 0);
    qunsetenv("WERTAL_KEEP_EXPORT_COPIES");

    const QStringList kept = QDir(copiesDir(*d)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(kept.size(), 2) << kept.join(',').toStdString();
    QList<int> keptNumbers;
    for (const QString& k : kept)
        keptNumbers << exporting::ChangeStore::open(copiesDir(*d) + QLatin1Char('/') + k)->record().number;
    std::sort(keptNumbers.begin(), keptNumbers.end());
    EXPECT_EQ(keptNumbers, (QList<int>{4, 5}));

    const auto history = exporting::readHistory(recordsDir(*d));
    ASSERT_EQ(history.size(), 5);
    const bool copyExists[] = {false, false, false, true, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(history[i].number, i + 1);
        EXPECT_EQ(history[i].copyExists, copyExists[i]) << i + 1;
    }
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::ExportRestore r(*dm);
        EXPECT_TRUE(r.check(4).contains(QStringLiteral("Najpierw przywróć pozycję nr 5"))) << r.check(4).toStdString();
        EXPECT_EQ(r.check(5), QString());
    }
    // With 5 and 4 undone, entry 3 is next, but its copy is gone.
    ASSERT_EQ(runRestore(*d, 5), 0);
    ASSERT_EQ(runRestore(*d, 4), 0);
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::ExportRestore r(*dm);
        EXPECT_TRUE(r.check(3).contains(QStringLiteral("Kopia pozycji nr 3 nie istnieje"))) << r.check(3).toStdString();
    }

    // Without the log, the kept copies still hold the numbers given (up to 7): the next is 8, not 1.
    ASSERT_TRUE(QFile::remove(recordsDir(*d) + QStringLiteral("/WERTAL_EKSPORT.LOG")));
    ASSERT_EQ(runExport(*d), 0);
    const auto after = exporting::readHistory(recordsDir(*d));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].number, 8);
}

}  // namespace

namespace {

// Another report of the same table written after the export: a Firebird restore puts back only
// the export's rows and keeps that change; a Paradox restore, which puts back whole table
// files, refuses rather than take that change back too.
TEST_P(Restore, AChangeOfAnotherReportInTheSameTableIsKeptOrRefused) {
    auto d = test::makeDemo(GetParam());
    const QStringList d2 = test::tableRows(*d, QStringLiteral("D2"));
    ASSERT_EQ(runExport(*d), 0);
    test::exec(*d,
               QStringLiteral("INSERT INTO D2 (IDSPRAW, ID_JST, DZIAL, ROZDZIAL, PAR, PAR4, R1) VALUES (10201, 1, "
                              "'600', '60016', '690', '0', ?)"),
               {QVariant::fromValue(Decimal::fromInt(5))});
    const QStringList other =
        test::tableRows(*d, QStringLiteral("D2")).filter(QRegularExpression(QStringLiteral("^10201\\|")));
    ASSERT_EQ(other.size(), 1);
    if (GetParam() == ReportingKind::Paradox) {
        const QStringList state = everything(*d);
        test::RecordingUserInterface ui;
        {
            auto dm = test::startDataModule(d->windir(), ui);
            exporting::ExportRestore r(*dm);
            EXPECT_TRUE(r.check(1).startsWith(QStringLiteral("Tabela D2 zmieniła się po zapisie pozycji nr 1")))
                << r.check(1).toStdString();
        }
        EXPECT_EQ(runRestore(*d, 1), 3);
        EXPECT_EQ(everything(*d), state);
    } else {
        ASSERT_EQ(runRestore(*d, 1), 0);
        QStringList expected = d2;
        expected << other.first();
        expected.sort();
        EXPECT_EQ(test::tableRows(*d, QStringLiteral("D2")), expected)
            << "the export's rows as before it, the other report's row kept";
    }
}

}  // namespace

namespace {

// Thrown by the step hook: the program ends right there, nothing of ours runs after it.
struct ProgramEnded {};

QStringList copyFolders(const test::Demo& d) {
    return QDir(copiesDir(d)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

// The state of entry `number`, or nothing when the history does not list it.
std::optional<exporting::EntryState> stateOf(const test::Demo& d, int number) {
    for (const exporting::HistoryEntry& e : exporting::readHistory(recordsDir(d)))
        if (e.number == number) return e.state;
    return std::nullopt;
}

// An export and a restore ended at every step of making their entry: at the next start the
// history and the tables agree. A change that did not reach the tables is not listed as done and
// leaves no copy; one that did is listed, complete, and can be undone.
TEST_P(Restore, ARunEndedAtEveryStepOfItsEntryIsSettledSoThatHistoryAndTablesAgree) {
    using exporting::RecordStep;
    struct Case {
        RecordStep step;
        bool committed;  // the change is in the tables
    };
    const Case cases[] = {
        {RecordStep::CopyMade, false}, {RecordStep::RowsAfterRecorded, false}, {RecordStep::LoggedAsPending, false},
        {RecordStep::Committed, true}, {RecordStep::ManifestCompleted, true},  {RecordStep::LoggedAsApplied, true},
    };
    for (const bool restore : {false, true}) {
        for (const Case& c : cases) {
            // A restore records no rows after its statements: that step is an export's only.
            if (restore && c.step == RecordStep::RowsAfterRecorded) continue;
            SCOPED_TRACE(std::string(restore ? "restore" : "export") + " ended at step " + std::to_string(int(c.step)));
            auto d = test::makeDemo(GetParam());
            const QStringList original = reportingState(*d);
            if (restore) {
                ASSERT_EQ(runExport(*d), 0);
            }
            const QStringList before = reportingState(*d);
            const int number = restore ? 2 : 1;
            exporting::setRecordStepHook([&](RecordStep s) {
                if (s == c.step) throw ProgramEnded();
            });
            EXPECT_THROW(restore ? runRestore(*d, 1) : runExport(*d), ProgramEnded);
            exporting::setRecordStepHook(nullptr);

            // The next start settles the entry.
            {
                test::RecordingUserInterface ui;
                auto dm = test::startDataModule(d->windir(), ui);
                exporting::settleHistory(*dm);
            }
            const QStringList now = reportingState(*d);
            if (c.committed) {
                EXPECT_NE(now, before);
                EXPECT_EQ(stateOf(*d, number), exporting::EntryState::Applied);
                EXPECT_EQ(copyFolders(*d).size(), number);
                // Listed and complete: it can be undone.
                ASSERT_EQ(runRestore(*d, number), 0);
                EXPECT_EQ(reportingState(*d), before);
            } else {
                EXPECT_EQ(now, before);
                const auto state = stateOf(*d, number);
                EXPECT_TRUE(!state || *state == exporting::EntryState::NotApplied);
                EXPECT_EQ(copyFolders(*d).size(), number - 1) << copyFolders(*d).join(',').toStdString();
                // Nothing stands in the way of the next run, which takes the number again unless
                // the history listed it (as not applied).
                if (restore) {
                    ASSERT_EQ(runRestore(*d, 1), 0);
                    EXPECT_EQ(reportingState(*d), original);
                } else {
                    ASSERT_EQ(runExport(*d), 0);
                    EXPECT_NE(reportingState(*d), before);
                }
                EXPECT_EQ(exporting::readHistory(recordsDir(*d)).constLast().number, state ? number + 1 : number);
                if (state) {
                    EXPECT_EQ(stateOf(*d, number), exporting::EntryState::NotApplied);
                }
            }
        }
    }
}

// A pending entry is settled by the positions it altered that still tell: one position changed
// since by someone else does not turn a committed change into one not applied, nor the other way.
TEST_P(Restore, APendingEntryIsSettledByThePositionsThatStillTell) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "ended after the commit" : "ended before the commit");
        auto d = test::makeDemo(GetParam());
        exporting::setRecordStepHook([&](exporting::RecordStep s) {
            if (s == (committed ? exporting::RecordStep::Committed : exporting::RecordStep::LoggedAsPending))
                throw ProgramEnded();
        });
        EXPECT_THROW(runExport(*d), ProgramEnded);
        exporting::setRecordStepHook(nullptr);
        test::exec(*d, QStringLiteral("UPDATE D2 SET R1=R1+1 WHERE IDSPRAW=10101 AND DZIAL='756' AND ROZDZIAL='75616' "
                                      "AND PAR='031' AND PAR4='0'"));
        {
            test::RecordingUserInterface ui;
            auto dm = test::startDataModule(d->windir(), ui);
            exporting::settleHistory(*dm);
        }
        EXPECT_EQ(stateOf(*d, 1), committed ? exporting::EntryState::Applied : exporting::EntryState::NotApplied);
        // As `wertal history` lists it.
        const QStringList details = exporting::entryDetails(exporting::readHistory(recordsDir(*d)).value(0));
        EXPECT_EQ(details.filter(QStringLiteral("Niezapisana: ")).size(), committed ? 0 : 1)
            << details.join('\n').toStdString();
        EXPECT_EQ(details.contains(QStringLiteral("Kopia: brak")), !committed);
    }
}

// What a run that fails or is refused after its copy was made leaves: no copy folder and no
// entry number used up.
TEST_P(Restore, ARunThatFailsOrIsRefusedLeavesNoCopyAndUsesNoNumber) {
    struct Case {
        const char* what;
        std::function<void(const test::Demo&)> spoil;  // after the comparison, before the run
    };
    const Case cases[] = {
        {"a report approved meanwhile",
         [](const test::Demo& d) {
             test::exec(d, QStringLiteral("UPDATE SPRAWOZD SET DATAZAK=? WHERE IDSPRAW=10101"), {QDate(2010, 2, 20)});
         }},
        {"a compared row deleted meanwhile",
         [](const test::Demo& d) {
             test::exec(d, QStringLiteral("UPDATE D2 SET PAR='999' WHERE IDSPRAW=10101 AND DZIAL='756' AND "
                                          "ROZDZIAL='75616' AND PAR='031' AND PAR4='0'"));
         }},
        {"a stop by signal in the middle of the run", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = test::makeDemo(GetParam());
        {
            test::RecordingUserInterface ui;
            auto dm = test::toComparisonPage(ui, test::selection(*d));
            if (c.spoil) c.spoil(*d);
            const QStringList spoilt = reportingState(*d);
            exporting::ExportEngine engine(*dm);
            if (!c.spoil) {
                // Raised on this thread, the signal only sets the request the engine checks.
                installInterruptionHandlers();
                engine.onProgress = [](int p, int) {
                    if (p == 5) std::raise(SIGTERM);
                };
            }
            EXPECT_ANY_THROW(engine.run());
            clearInterruptRequest();
            EXPECT_EQ(reportingState(*d), spoilt);
        }
        EXPECT_EQ(copyFolders(*d), QStringList());
        EXPECT_TRUE(exporting::readHistory(recordsDir(*d)).isEmpty());
        EXPECT_EQ(exporting::nextEntryNumber(recordsDir(*d)), 1);
    }
}

// An entry names exactly the reports its export changed: an export of the incomes report alone
// records no expenses report, so a later export of the expenses report does not stand in the
// way of restoring it.
TEST_P(Restore, AnEntryRecordsExactlyTheReportsTheExportChanged) {
    auto d = test::makeDemo(GetParam());
    const QStringList before = reportingState(*d);
    ASSERT_EQ(runExport(*d, {QStringLiteral("--reports"), QStringLiteral("10101")}), 0);
    const QStringList incomes = reportingState(*d);
    ASSERT_EQ(runExport(*d, {QStringLiteral("--reports"), QStringLiteral("10102")}), 0);
    const auto history = exporting::readHistory(recordsDir(*d));
    ASSERT_EQ(history.size(), 2);
    ASSERT_EQ(history[0].reports.size(), 1);
    EXPECT_EQ(history[0].reports[0].table, QStringLiteral("D2"));
    ASSERT_EQ(history[1].reports.size(), 1);
    EXPECT_EQ(history[1].reports[0].table, QStringLiteral("W2"));
    const exporting::ChangeRecord first = exporting::ChangeStore::open(history[0].copyDir)->record();
    ASSERT_EQ(first.reports.size(), 1);
    EXPECT_EQ(first.reports[0].table, QStringLiteral("D2"));
    if (GetParam() == ReportingKind::Paradox) {
        for (const QString& f : QDir(history[0].copyDir).entryList(QDir::Files)) {
            EXPECT_FALSE(f.startsWith(QStringLiteral("W2."))) << "a copy of a table the export did not change";
        }
    }
    // Entry 1 first: entry 2 changed another report.
    ASSERT_EQ(runRestore(*d, 1), 0);
    ASSERT_EQ(runRestore(*d, 2), 0);
    EXPECT_EQ(reportingState(*d), before);
    (void)incomes;
}

// The entry's log lines and copy are read as they stand, and trusted only as far as they check
// out: a history tampered with is refused, naming the entry and the file, and nothing is written.
TEST_P(Restore, ATamperedHistoryIsRefusedNamingTheEntryAndTheFileAndWritesNothing) {
    const bool paradox = GetParam() == ReportingKind::Paradox;
    struct Case {
        const char* what;
        std::function<void(const test::Demo&, const QString& copy)> tamper;
        QString message;  // a part of the refusal
    };
    const QString log = QStringLiteral("/WERTAL_EKSPORT.LOG");
    const auto readAll = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto writeAll = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // As one would who rewrites the log too: its record of the entry's SHA-256 made to fit.
    const auto reseal = [&](const test::Demo& d, const QString& copy) {
        const QByteArray digest =
            QCryptographicHash::hash(readAll(copy + QStringLiteral("/ZMIANY.SQLITE")), QCryptographicHash::Sha256);
        QByteArray text = readAll(recordsDir(d) + log);
        const QRegularExpression state(QStringLiteral("(STAN;1;zapisany;[^;]*;)[0-9a-f]*"));
        writeAll(recordsDir(d) + log, QString::fromUtf8(text)
                                          .replace(state, QStringLiteral("\\1") + QString::fromLatin1(digest.toHex()))
                                          .toUtf8());
    };
    // Changes the first group of the record through the store's own writer.
    const auto editFirstGroup = [&](const QString& copy,
                                    const std::function<void(exporting::ChangeStore&, exporting::RowGroup&)>& edit) {
        auto store = exporting::ChangeStore::open(copy);
        exporting::ChangeRecord r = store->record();
        store->transact([&] {
            edit(*store, r.groups[0]);
            store->putRecord(r);
        });
    };
    const auto folderInLog = [&](const test::Demo& d, const QString& copy, const QString& instead) {
        const QString name = QFileInfo(copy).fileName();
        writeAll(recordsDir(d) + log, QString::fromUtf8(readAll(recordsDir(d) + log)).replace(name, instead).toUtf8());
    };
    const QString copiedTable = paradox ? QStringLiteral("D2.DB") : QStringLiteral("D2.csv");
    const Case cases[] = {
        {"the log is a link",
         [&](const test::Demo& d, const QString&) {
             ASSERT_TRUE(QFile::rename(recordsDir(d) + log, recordsDir(d) + QStringLiteral("/elsewhere.log")));
             ASSERT_TRUE(QFile::link(recordsDir(d) + QStringLiteral("/elsewhere.log"), recordsDir(d) + log));
         },
         QStringLiteral("WERTAL_EKSPORT.LOG nie jest zwykłym plikiem")},
        {"the copy folder is a link",
         [&](const test::Demo&, const QString& copy) {
             ASSERT_TRUE(QDir().rename(copy, copy + QStringLiteral("-x")));
             ASSERT_TRUE(QFile::link(copy + QStringLiteral("-x"), copy));
         },
         QStringLiteral("Kopia pozycji nr 1")},
        {"the copies' folder is a link",
         [&](const test::Demo& d, const QString&) {
             ASSERT_TRUE(QDir().rename(copiesDir(d), copiesDir(d) + QStringLiteral("-x")));
             ASSERT_TRUE(QFile::link(copiesDir(d) + QStringLiteral("-x"), copiesDir(d)));
         },
         QStringLiteral("Kopia pozycji nr 1")},
        {"the record is a link",
         [&](const test::Demo&, const QString& copy) {
             ASSERT_TRUE(QFile::rename(copy + QStringLiteral("/ZMIANY.SQLITE"), copy + QStringLiteral("/inny.sqlite")));
             ASSERT_TRUE(QFile::link(copy + QStringLiteral("/inny.sqlite"), copy + QStringLiteral("/ZMIANY.SQLITE")));
         },
         QStringLiteral("ZMIANY.SQLITE")},
        {"a .. path in the log",
         [&](const test::Demo& d, const QString& copy) { folderInLog(d, copy, QStringLiteral("../../dane")); },
         QStringLiteral("folder kopii \"../../dane\" nie jest nazwą folderu w WERTAL_KOPIE")},
        {"an absolute path in the log",
         [&](const test::Demo& d, const QString& copy) { folderInLog(d, copy, QStringLiteral("/tmp")); },
         QStringLiteral("folder kopii \"/tmp\" nie jest nazwą folderu w WERTAL_KOPIE")},
        {"an altered copy",
         [&](const test::Demo&, const QString& copy) {
             QByteArray bytes = readAll(copy + QLatin1Char('/') + copiedTable);
             bytes[bytes.size() - 3] = char(bytes[bytes.size() - 3] ^ 0x55);
             writeAll(copy + QLatin1Char('/') + copiedTable, bytes);
         },
         copiedTable},
        {"a deleted copy",
         [&](const test::Demo&, const QString& copy) {
             ASSERT_TRUE(QFile::remove(copy + QLatin1Char('/') + copiedTable));
         },
         copiedTable},
        {"an altered record",
         [&](const test::Demo&, const QString& copy) {
             auto store = exporting::ChangeStore::open(copy);
             exporting::ChangeRecord r = store->record();
             r.user = QStringLiteral("NOWAK");
             store->transact([&] { store->putRecord(r); });
         },
         QStringLiteral("ZMIANY.SQLITE różni się od zapisanego w dzienniku")},
        {"an altered column list, the log made to fit",
         [&](const test::Demo& d, const QString& copy) {
             editFirstGroup(copy, [](exporting::ChangeStore&, exporting::RowGroup& g) {
                 for (QString& c : g.columns)
                     if (c == QLatin1String("R1")) c = QStringLiteral("1=1 OR R1");
             });
             reseal(d, copy);
         },
         QStringLiteral("kolumny tabeli D2 nie są takie jak w bazie")},
        {"altered conditions, the log made to fit",
         [&](const test::Demo& d, const QString& copy) {
             editFirstGroup(copy, [](exporting::ChangeStore&, exporting::RowGroup& g) {
                 g.whereColumns = QStringList{QStringLiteral("1=1 OR IDSPRAW"), QStringLiteral("ID_JST")};
             });
             reseal(d, copy);
         },
         QStringLiteral("nieprawidłowe kolumny warunku")},
        {"a row moved to another report, the log made to fit",
         [&](const test::Demo& d, const QString& copy) {
             editFirstGroup(copy, [](exporting::ChangeStore& store, exporting::RowGroup& g) {
                 exporting::PackedRows before = store.rows(0, exporting::RowSide::Before);
                 ASSERT_FALSE(before.isEmpty());
                 exporting::StoredRow row = exporting::unpackRow(before.begin().value());
                 row[int(g.columns.indexOf(QStringLiteral("IDSPRAW")))] = QStringLiteral("i:10201");
                 before.begin().value() = exporting::packRow(row);
                 store.putRows(0, exporting::RowSide::Before, before);
             });
             reseal(d, copy);
         },
         QStringLiteral("wiersz innego sprawozdania")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = test::makeDemo(GetParam());
        ASSERT_EQ(runExport(*d), 0);
        const QString copy = exporting::readHistory(recordsDir(*d)).value(0).copyDir;
        ASSERT_FALSE(copy.isEmpty());
        c.tamper(*d, copy);
        const QStringList state = everything(*d);
        {
            test::RecordingUserInterface ui;
            auto dm = test::startDataModule(d->windir(), ui);
            exporting::ExportRestore r(*dm);
            const QString refusal = r.check(1);
            EXPECT_TRUE(refusal.contains(c.message)) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QStringLiteral("nr 1")) || refusal.contains(QStringLiteral("WERTAL_EKSPORT")))
                << refusal.toStdString();
        }
        EXPECT_EQ(runRestore(*d, 1), 3);
        EXPECT_EQ(everything(*d), state);
        const QDir data(d->dataDir());
        EXPECT_FALSE(QFileInfo::exists(d->dir.path() + QStringLiteral("/dane"))) << "nothing written outside";
    }
}

}  // namespace

namespace {

// A restore met by the reporting program's lock file says the table is in use, not changed;
// a chain of restores names the entry that stands now.
TEST(RestoreMessages, ATableInUseAndAChainOfRestoresAreToldAsTheyAre) {
    auto d = test::makeDemo(ReportingKind::Paradox);
    ASSERT_EQ(runExport(*d), 0);
    QFile lock(d->dataDir() + QStringLiteral("/D2.LCK"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::ExportRestore r(*dm);
        EXPECT_TRUE(r.check(1).startsWith(
            QStringLiteral("Tabela D2 jest teraz używana przez program sprawozdawczy (Olmara/Pezlin)")))
            << r.check(1).toStdString();
    }
    EXPECT_EQ(runRestore(*d, 1), 3);
    ASSERT_TRUE(lock.remove());

    ASSERT_EQ(runRestore(*d, 1), 0);  // entry 2
    ASSERT_EQ(runRestore(*d, 2), 0);  // entry 3: the export's values back
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::ExportRestore r(*dm);
        EXPECT_EQ(r.check(1),
                  QStringLiteral("Pozycja nr 1 została przywrócona (pozycja nr 2), a potem zapisana "
                                 "ponownie (pozycja nr 3), więc jej zmiany znów są w sprawozdaniach. Aby je "
                                 "cofnąć, przywróć pozycję nr 3."));
        EXPECT_TRUE(r.check(2).contains(QStringLiteral("przywróć pozycję nr 3"))) << r.check(2).toStdString();
    }
    ASSERT_EQ(runRestore(*d, 3), 0);  // entry 4
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::ExportRestore r(*dm);
        EXPECT_EQ(r.check(1), QStringLiteral("Pozycja nr 1 została już przywrócona (pozycja nr 2). Aby ją zapisać "
                                             "ponownie, przywróć pozycję nr 4."));
    }
}

}  // namespace

namespace {

// The copy folders that runs killed before logging their entry left are removed at the next
// start; a copy of an entry, an old copy from before numbering and a copy another process is
// still making are kept, and the numbers of the removed ones are given again.
TEST(RestoreCopies, TheNextStartRemovesTheCopiesOfRunsThatNeverLoggedTheirEntry) {
    auto d = test::makeDemo(ReportingKind::Paradox);
    ASSERT_EQ(runExport(*d), 0);
    const QString copies = copiesDir(*d);
    const QString logged = exporting::readHistory(recordsDir(*d)).value(0).copyDir;
    const auto leftover = [&](const QString& name, int number, bool withFile) {
        const QString dir = copies + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(dir));
        if (number) {
            exporting::ChangeRecord stub;
            stub.number = number;
            stub.kind = exporting::EntryKind::Export;
            stub.database = exporting::CopiedDatabase::Paradox;
            exporting::ChangeStore::create(dir, stub);
        }
        if (withFile) {
            QFile f(dir + QStringLiteral("/D2.DB"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("kopia");
        }
        return dir;
    };
    const QString killedAfterCopy = leftover(QStringLiteral("20260101-120000-2"), 2, true);
    const QString killedAtOnce = leftover(QStringLiteral("20260101-120001-3"), 0, false);
    const QString beforeNumbering = leftover(QStringLiteral("20090101-120000"), 0, true);
    const QString inMaking = leftover(QStringLiteral("20260101-120002-4"), 4, true);
    platform::DirectoryLock held;
    ASSERT_EQ(held.take(inMaking, false), platform::DirectoryLock::Outcome::Taken);
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        EXPECT_EQ(exporting::settleHistory(*dm), QStringList());
    }
    EXPECT_FALSE(QFileInfo::exists(killedAfterCopy));
    EXPECT_FALSE(QFileInfo::exists(killedAtOnce));
    EXPECT_TRUE(QFileInfo::exists(beforeNumbering + QStringLiteral("/D2.DB")));
    EXPECT_TRUE(QFileInfo::exists(inMaking + QStringLiteral("/ZMIANY.SQLITE")));
    EXPECT_TRUE(QFileInfo::exists(logged + QStringLiteral("/ZMIANY.SQLITE")));
    held.release();
    {
        test::RecordingUserInterface ui;
        auto dm = test::startDataModule(d->windir(), ui);
        exporting::settleHistory(*dm);
    }
    EXPECT_FALSE(QFileInfo::exists(inMaking)) << "once its maker is gone it is a leftover too";
    EXPECT_EQ(exporting::nextEntryNumber(recordsDir(*d)), 2);
}

}  // namespace

namespace {

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString& name : source.entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(source.filePath(name), QDir(to).filePath(name))) << name.toStdString();
    for (const QString& name : source.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyTree(source.filePath(name), QDir(to).filePath(name));
}

// An entry written by the version before the store (its ZMIANY.JSON, its rows as text and its
// log lines, made by that version's export of the Firebird demo, in tests/export/fixtures) is
// listed as it was and restored; left pending before its record was completed, it is settled
// and completed in the store's form.
TEST(RestoreLanded, AnEntryOfTheVersionBeforeTheStoreIsListedAndRestored) {
    const QString fixture = QStringLiteral(WERTAL_EXPORT_FIXTURES "/landed-history");
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "left pending" : "completed");
        auto d = test::makeDemo(ReportingKind::Firebird);
        const QStringList before = reportingState(*d);
        // The tables as that export left them, then its history in place of this one's.
        ASSERT_EQ(runExport(*d), 0);
        const QStringList exported = reportingState(*d);
        ASSERT_TRUE(QDir(copiesDir(*d)).removeRecursively());
        ASSERT_TRUE(QFile::remove(recordsDir(*d) + QStringLiteral("/WERTAL_EKSPORT.LOG")));
        copyTree(fixture, recordsDir(*d));
        if (pending) {
            QFile log(recordsDir(*d) + QStringLiteral("/WERTAL_EKSPORT.LOG"));
            ASSERT_TRUE(log.open(QIODevice::ReadWrite));
            QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            ASSERT_TRUE(lines.last().startsWith(QStringLiteral("STAN;1;")));
            lines.removeLast();
            log.resize(0);
            log.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
            // Ended after its commit, before its record was completed.
            QFile record(QDir(copiesDir(*d)).filePath(QStringLiteral("20261216-040841-1/ZMIANY.JSON")));
            ASSERT_TRUE(record.open(QIODevice::ReadWrite));
            QJsonObject o = QJsonDocument::fromJson(record.readAll()).object();
            ASSERT_TRUE(o.value(QStringLiteral("complete")).toBool());
            o.insert(QStringLiteral("complete"), false);
            record.resize(0);
            record.write(QJsonDocument(o).toJson());
        }

        const auto listed = exporting::readHistory(recordsDir(*d));
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].number, 1);
        EXPECT_EQ(listed[0].kind, exporting::EntryKind::Export);
        EXPECT_EQ(listed[0].method, exporting::Method::ByJst);
        EXPECT_EQ(listed[0].state, pending ? exporting::EntryState::Pending : exporting::EntryState::Applied);
        EXPECT_EQ(exporting::entryTitle(listed[0]),
                  QStringLiteral("Nr 1  2026-12-16 04:08:41  eksport  użytkownik KOWALSKI  JST 1, rok 10, okres A, "
                                 "metoda: JST"));
        EXPECT_EQ(exporting::entryDetails(listed[0]).mid(0, 2),
                  (QStringList{QStringLiteral("D2 (IDSPRAW 10101) dochody budżetowe: dopisane 1, ustawione na plan 7, "
                                              "wyzerowane 1"),
                               QStringLiteral("W2 (IDSPRAW 10102) wydatki budżetowe: dopisane 8, ustawione na plan 7, "
                                              "wyzerowane 1")}));
        {
            test::RecordingUserInterface ui;
            auto dm = test::startDataModule(d->windir(), ui);
            const QStringList notes = exporting::settleHistory(*dm);
            EXPECT_EQ(notes.size(), pending ? 1 : 0) << notes.join('\n').toStdString();
            exporting::ExportRestore r(*dm);
            EXPECT_EQ(r.check(1), QString());
        }
        const QString copy = exporting::readHistory(recordsDir(*d)).value(0).copyDir;
        EXPECT_EQ(QFileInfo::exists(copy + QStringLiteral("/ZMIANY.SQLITE")), pending)
            << "a pending entry is completed in the store's form, a completed one is left as written";
        EXPECT_EQ(exporting::nextEntryNumber(recordsDir(*d)), 2);

        ASSERT_EQ(runRestore(*d, 1), 0);
        EXPECT_EQ(reportingState(*d), before);
        // The restore is an entry of the store's form, and undoes in turn.
        ASSERT_EQ(runRestore(*d, 2), 0);
        EXPECT_EQ(reportingState(*d), exported);
    }
}

}  // namespace

// The rows an entry records are read for many reports at once, a few hundred reports per
// statement; each report must get exactly the rows a statement of its own gives it. The unit
// tables get 1 100 reports more (three statements' worth), and rows of report pairs that no
// group asks for although both their ids are in the lists.
class HistoryRows : public ::testing::TestWithParam<ReportingKind> {};

TEST_P(HistoryRows, ReportsReadTogetherGetExactlyTheRowsEachReadsAlone) {
    auto d = test::makeDemo(GetParam());
    auto db = test::reportingConnection(*d);
    const QString jbd2 = db->tableReference(QStringLiteral("JBD2"));
    const data::ResultSet model = db->query(QStringLiteral("SELECT * FROM %1").arg(jbd2), {});
    ASSERT_FALSE(model.rows.isEmpty());
    const auto at = [&](const char* name) {
        for (int i = 0; i < model.columns.size(); ++i)
            if (model.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        ADD_FAILURE() << name;
        return 0;
    };
    const int sprawAt = at("IDSPRAW"), jbAt = at("ID_JB"), parAt = at("PAR"), jstAt = at("ID_JST"), r1At = at("R1");
    const QVector<QVariant> base = model.rows.first();
    const int spraw = base[sprawAt].toInt(), otherSpraw = spraw + 777, jst = base[jstAt].toInt();
    QStringList names, marks;
    for (const data::ColumnInfo& c : model.columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(jbd2, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const int reports = 1100, firstJb = 900000;
    db->startTransaction();
    const auto add = [&](int idSpraw, int jb, const QString& par, int units) {
        QVector<QVariant> row = base;
        row[sprawAt] = idSpraw;
        row[jbAt] = jb;
        row[parAt] = par;
        row[r1At] = QVariant::fromValue(Decimal::fromUnits(units));
        db->execute(insert, row);
    };
    for (int n = 0; n < reports; ++n) {
        add(spraw, firstJb + n, QStringLiteral("901"), n * 10001);
        add(spraw, firstJb + n, QStringLiteral("902"), -n);
    }
    // Rows of the other report kind at the same positions for units 0..9; the groups of that
    // kind are units 5..14, read with units of the first kind whose ids are in the same lists.
    for (int n = 0; n < 10; ++n) add(otherSpraw, firstJb + n, QStringLiteral("901"), 5000);
    // A position of unit 1 held only under another JST (no report's row), and one of unit 3
    // with no amount.
    {
        QVector<QVariant> row = base;
        row[sprawAt] = spraw;
        row[jbAt] = firstJb + 1;
        row[parAt] = QStringLiteral("903");
        row[jstAt] = jst + 1;
        db->execute(insert, row);
        row[jbAt] = firstJb + 3;
        row[parAt] = QStringLiteral("904");
        row[jstAt] = jst;
        row[r1At] = QVariant();
        db->execute(insert, row);
    }
    db->commit();

    const auto positionKey = [&](const QString& par) {
        const QVector<QVariant> v = base;
        return exporting::keyText({exporting::encodeValue(v[at("DZIAL")]), exporting::encodeValue(v[at("ROZDZIAL")]),
                                   exporting::encodeValue(par), exporting::encodeValue(v[at("PAR4")])});
    };
    QVector<exporting::RowGroup> groups;
    QVector<QStringList> keys;
    const auto group = [&](int idSpraw, int jb, const QStringList& wanted) {
        exporting::RowGroup g;
        g.table = QStringLiteral("JBD2");
        g.label = QStringLiteral("JBD2 (IDSPRAW %1, ID_JB %2)").arg(idSpraw).arg(jb);
        g.whereColumns = QStringList{QStringLiteral("IDSPRAW"), QStringLiteral("ID_JST"), QStringLiteral("ID_JB")};
        g.whereValues =
            QStringList{exporting::encodeValue(idSpraw), exporting::encodeValue(jst), exporting::encodeValue(jb)};
        g.keyColumns = QStringList{QStringLiteral("DZIAL"), QStringLiteral("ROZDZIAL"), QStringLiteral("PAR"),
                                   QStringLiteral("PAR4")};
        groups << g;
        keys << wanted;
    };
    // The demo's own first unit report, whole: its positions as the table holds them.
    QStringList demoKeys;
    for (const QVector<QVariant>& row : model.rows)
        if (row[sprawAt] == base[sprawAt] && row[jbAt] == base[jbAt])
            demoKeys << exporting::keyText(
                {exporting::encodeValue(row[at("DZIAL")]), exporting::encodeValue(row[at("ROZDZIAL")]),
                 exporting::encodeValue(row[parAt]), exporting::encodeValue(row[at("PAR4")])});
    group(spraw, base[jbAt].toInt(), demoKeys);
    for (int n = 0; n < reports; ++n) {
        // Odd reports ask for both positions, even ones for one, and each for one it does not hold.
        QStringList wanted{positionKey(QStringLiteral("901")), positionKey(QStringLiteral("999"))};
        if (n % 2) wanted << positionKey(QStringLiteral("902"));
        if (n == 1) wanted << positionKey(QStringLiteral("903"));
        if (n == 3) wanted << positionKey(QStringLiteral("904"));
        group(spraw, firstJb + n, wanted);
    }
    for (int n = 5; n < 15; ++n) group(otherSpraw, firstJb + n, {positionKey(QStringLiteral("901"))});

    QVector<exporting::RowGroup> copiedGroups = groups;
    QHash<int, exporting::PackedRows> together;
    exporting::rowsNowOfGroups(
        *db, groups, [&](int i) { return keys[i]; },
        [&](int i, const exporting::PackedRows& rows) {
            EXPECT_FALSE(together.contains(i)) << "group " << i << " given twice";
            together.insert(i, rows);
        });
    ASSERT_EQ(together.size(), groups.size());

    // Each report alone, every value encoded one by one: the rows as the entries always kept them.
    int rowsSeen = 0;
    for (int i = 0; i < groups.size(); ++i) {
        const exporting::RowGroup& g = groups[i];
        SCOPED_TRACE(g.label.toStdString());
        EXPECT_EQ(g.columns, names);
        const QSet<QString> wanted(keys[i].cbegin(), keys[i].cend());
        exporting::PackedRows alone;
        db->forEachRow(QStringLiteral("SELECT * FROM %1 WHERE IDSPRAW=? AND ID_JST=? AND ID_JB=?").arg(jbd2),
                       {exporting::decodeValue(g.whereValues[0]), exporting::decodeValue(g.whereValues[1]),
                        exporting::decodeValue(g.whereValues[2])},
                       [&](const QVector<data::ColumnInfo>& columns, QVector<QVariant>& values) {
                           exporting::StoredRow row;
                           QStringList key;
                           for (int c = 0; c < columns.size(); ++c) row << exporting::encodeValue(values[c]);
                           for (const QString& k : g.keyColumns)
                               for (int c = 0; c < columns.size(); ++c)
                                   if (columns[c].name.compare(k, Qt::CaseInsensitive) == 0) key << row[c];
                           const QString k = exporting::keyText(key);
                           if (wanted.contains(k)) alone.insert(k, exporting::packRow(row));
                       });
        EXPECT_EQ(together.value(i), alone);
        rowsSeen += alone.size();
    }
    // The demo's report, 1 100 reports with 1 or 2 rows each, units 5..9 of the other kind, unit
    // 3's position with no amount.
    EXPECT_EQ(rowsSeen, demoKeys.size() + reports / 2 * 3 + 5 + 1);

    // The same groups given their rows by a copy of the table as it reads them: a server hands
    // over every row it copies (its IN lists cut past 25 reports, row-less ids among them), and
    // each group gets exactly the rows of its own read. Files are copied whole: nothing handed
    // over, every group left to its read.
    exporting::CopiedRowsOfGroups copied(copiedGroups, keys);
    QVector<QVariant> ids{spraw};
    for (int id = 950000; ids.size() < 60; ++id) ids << id;
    ids << otherSpraw;
    QTemporaryDir copyDir;
    ASSERT_TRUE(copyDir.isValid());
    db->copyTablesHandingRows(copyDir.path(), {QStringLiteral("JBD2")}, QStringLiteral("IDSPRAW"), ids,
                              [&](const QString& table, const QVector<data::ColumnInfo>& columns,
                                  const QVector<QVariant>& row) { copied.take(table, columns, row); });
    const bool handsRows = !db->keepsTablesInFiles();
    for (int i = 0; i < copiedGroups.size(); ++i) {
        SCOPED_TRACE(copiedGroups[i].label.toStdString());
        ASSERT_EQ(copied.taken(i), handsRows);
        if (!handsRows) continue;
        EXPECT_EQ(copiedGroups[i].columns, names);
        EXPECT_EQ(copied.takeRows(i), together.value(i));
    }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, HistoryRows, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const ::testing::TestParamInfo<ReportingKind>& i) { return test::kindName(i.param); });
