// The export never writes silently wrong: blank key parts, updates that find no row, an empty
// plan, a report approved meanwhile, a damaged table, a dry run that is the real run taken
// back, a stop by signal, and the records that cannot be written. Both kinds of reporting
// database, real files and real Firebird.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <optional>
#include <sstream>

#include "compare/Classification.h"
#include "config/Interruption.h"
#include "data/paradox/format.h"
#include "app/ExportCommand.h"
#include "app/RestoreCommand.h"
#include "export/ExportEngine.h"
#include "export/ExportRecords.h"
#include "export/HistoryLog.h"
#include "export/ReportingUsers.h"
#include "tests/export/ExportTestSupport.h"

using namespace wertal;
using namespace wertal::exporting;
using demo::ReportingKind;
using test::Demo;
using test::RecordingUserInterface;

namespace {

const int kIncomesA = 10101;  // JST incomes report of 2010, period A

// The eight tables that Snapshot reads and expectUnchanged compares; a change a run made to any
// other table would pass unseen.
const QStringList kReportTables = {
    QStringLiteral("D2"),       QStringLiteral("W2"),       QStringLiteral("JBD2"),       QStringLiteral("JBW2"),
    QStringLiteral("SPRAWOZD"), QStringLiteral("SPRAWAKT"), QStringLiteral("JBSPRAWOZD"), QStringLiteral("JBSPRAWAKT")};

// Every report table row by row, and on Paradox every file byte by byte.
struct Snapshot {
    // Each table name maps to its rows as test::tableRows returns them, in that order.
    QHash<QString, QStringList> rows;
    // Each file maps to its whole contents from test::directoryBytes; this stays empty on
    // Firebird, so there the byte check in expectUnchanged has nothing to compare.
    QHash<QString, QByteArray> bytes;
    // Reads every table in kReportTables, and on Paradox also every file of the demo, so that
    // byte-level damage that the row reading would not show is caught as well.
    static Snapshot of(const Demo& d) {
        Snapshot s;
        for (const QString& t : kReportTables) s.rows.insert(t, test::tableRows(d, t));
        if (d.kind == ReportingKind::Paradox) s.bytes = test::directoryBytes(d);
        return s;
    }
};

// Takes a fresh snapshot and compares it table by table, naming the table on a failure, then file
// by file.
void expectUnchanged(const Demo& d, const Snapshot& before) {
    const Snapshot now = Snapshot::of(d);
    for (const QString& t : kReportTables) EXPECT_EQ(now.rows.value(t), before.rows.value(t)) << t.toStdString();
    // The count catches a file the run added. A removed file is caught by the loop below, because
    // value() on a missing key gives an empty array, which differs from any non-empty file.
    EXPECT_EQ(now.bytes.keys().size(), before.bytes.keys().size());
    for (auto it = before.bytes.begin(); it != before.bytes.end(); ++it)
        EXPECT_TRUE(now.bytes.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
}

// The demo's plan database, to change a plan position.
std::unique_ptr<data::FirebirdConnection> planConnection(const Demo& d) {
    // A default Settings supplies the administrator user and password used for the plan database.
    const Settings s;
    data::FirebirdSettings f;
    f.database = d.dir.path() + QStringLiteral("/orvel/ORVEL.FDB");
    f.user = s.adminUser();
    f.password = s.adminPassword();
    auto c = std::make_unique<data::FirebirdConnection>(f);
    // Connected before it is returned, so callers can execute on it at once, as the tests do with
    // a temporary.
    c->connect();
    return c;
}

// One shown comparison row, flattened: key[0] to key[3] are dzial, rozdzial, par and par4 in that
// order, so key[3] is always PAR4.
struct Position {
    QStringList key;
    bool isPlan = false, isJST = false;
    Decimal plan, value;
    // Computed by test::expectedClass from the two sides and the two values, not read from the
    // row, so a test compares the pairing the program made against that rule.
    ComparisonClass cls = ComparisonClass::None;
};

// Walks only the rows that t.shown() returns; a row hidden by the filters does not appear in the
// result.
QVector<Position> positions(const ComparisonTable& t) {
    QVector<Position> out;
    for (const ComparisonRow& r : t.shown()) {
        Position p;
        p.key = {r.key.dzial, r.key.rozdzial, r.key.par, r.key.par4};
        p.isPlan = r.inPlan;
        p.isJST = r.inReport;
        // A side without a value is taken as a default Decimal, so expectedClass always gets two
        // values.
        p.plan = r.plan.value_or(Decimal());
        p.value = r.value.value_or(Decimal());
        p.cls = test::expectedClass(p.isPlan, p.isJST, p.plan, p.value);
        out << p;
    }
    return out;
}

// The first incomes position that both the plan and the report hold.
Position pairedIncomesPosition(const Demo& d) {
    // A comparison of its own with the default selection, built only to find a key; the caller
    // builds the comparison it exports with.
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(d));
    for (const Position& p : positions(dm->comparison().table(false, Flow::Income)))
        if (p.isPlan && p.isJST && !p.key[3].isEmpty()) return p;
    // A non-fatal failure that returns an empty Position; each caller stops on it with
    // ASSERT_FALSE(p.key.isEmpty()).
    ADD_FAILURE() << "the demo has no incomes position on both sides";
    return {};
}

// A Firebird reporting table keyed like the reporting program's own: no primary key, so a
// key part may be NULL as well as empty.
void dropFirebirdKey(const Demo& d, const QString& table) {
    // The reporting database of the demo, where the export writes; the plan database is reached
    // through planConnection instead.
    auto c = test::reportingConnection(d);
    const data::ResultSet rs =
        c->query(QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS "
                                "WHERE RDB$RELATION_NAME=? AND RDB$CONSTRAINT_TYPE='PRIMARY KEY'"),
                 {table});
    // Exactly one primary key is expected. ASSERT_EQ in a void helper only leaves this function;
    // the test itself goes on.
    ASSERT_EQ(rs.rows.size(), 1);
    // The name is trimmed because Firebird system columns are fixed-width CHAR padded with spaces,
    // and the padded name would not name the constraint.
    c->execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, rs.rows[0][0].toString()), {});
    // Once the key is gone, PAR4 may also hold NULL, which the blank-key cases then write.
    c->execute(QStringLiteral("ALTER TABLE %1 ALTER PAR4 DROP NOT NULL").arg(table), {});
}

// Reads R1 of the one row of a report under a key. PAR4=? alone never matches a NULL, because a
// comparison with NULL is never true; the OR IS NULL also finds the row whose PAR4 is NULL.
Decimal r1Where(const Demo& d, const QString& table, int idSpraw, const QStringList& key) {
    auto c = test::reportingConnection(d);
    const data::ResultSet rs = c->query(
        QStringLiteral(
            "SELECT R1 FROM %1 WHERE IDSPRAW=? AND DZIAL=? AND ROZDZIAL=? AND PAR=? AND (PAR4=? OR PAR4 IS NULL)")
            .arg(table),
        {idSpraw, key[0], key[1], key[2], key[3]});
    // EXPECT rather than ASSERT because the helper returns a value; with no row, or with several,
    // the first branch below or the first row decides the result.
    EXPECT_EQ(rs.rows.size(), 1);
    // No row, or a NULL R1, gives a default Decimal, so a missing write shows as a value mismatch
    // in the caller.
    return rs.rows.isEmpty() || rs.rows[0][0].isNull() ? Decimal() : rs.rows[0][0].value<Decimal>();
}

// Turns the exception text into a std::string so it can be streamed into gtest failure messages.
std::string what(const std::exception& e) { return e.what(); }

// Parameterised on the reporting kind; every TEST_P below runs once for Paradox and once for
// Firebird through the instantiation after the last of them.
class ExportSafety : public ::testing::TestWithParam<ReportingKind> {};

// ---------------------------------------------------------------- blank key parts

TEST_P(ExportSafety, ABlankKeyPartIsTheSameKeyAsAnEmptyText) {
    auto d = test::makeDemo(GetParam());
    const Position p = pairedIncomesPosition(*d);
    ASSERT_FALSE(p.key.isEmpty());
    // Only a server table can hold NULL, and only after its key is dropped; Paradox keeps its key
    // and gets an empty text.
    const bool firebird = GetParam() == ReportingKind::Firebird;
    if (firebird) dropFirebirdKey(*d, QStringLiteral("D2"));
    // The plan keeps the position with an empty PAR4; the report row has it blank (Paradox
    // stores an empty text so) or NULL (a server table), and a value that differs.
    planConnection(*d)->execute(
        QStringLiteral(
            "UPDATE PB_BUDZET_J_POZ SET PAR4='' WHERE DZIAL=? AND ROZDZIAL=? AND PAR=? AND PAR4=? AND PRZEPLYW='D'"),
        {p.key[0], p.key[1], p.key[2], p.key[3]});
    // The demo itself is changed before the comparison is built, so the comparison sees the blank
    // key on both sides.
    test::exec(
        *d,
        QStringLiteral("UPDATE D2 SET PAR4=%1, R1=1 WHERE IDSPRAW=? AND DZIAL=? AND ROZDZIAL=? AND PAR=? AND PAR4=?")
            .arg(firebird ? QStringLiteral("NULL") : QStringLiteral("''")),
        {kIncomesA, p.key[0], p.key[1], p.key[2], p.key[3]});
    // A null QString compares equal to an empty one in Qt, so this key matches the row whether its
    // PAR4 came back empty or as NULL.
    const QStringList blankKey = {p.key[0], p.key[1], p.key[2], QString()};

    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    const QVector<Position> before = positions(dm->comparison().table(false, Flow::Income));
    const auto found = std::find_if(before.begin(), before.end(), [&](const Position& x) { return x.key == blankKey; });
    ASSERT_NE(found, before.end());
    EXPECT_EQ(found->cls, ComparisonClass::Different) << "the plan position and the report row are paired";
    // Exactly one row: the plan side and the report side were joined, not shown as one plan-only
    // row and one report-only row.
    EXPECT_EQ(std::count_if(before.begin(), before.end(), [&](const Position& x) { return x.key == blankKey; }), 1);

    ExportEngine engine(*dm);
    ASSERT_NO_THROW(engine.run());
    // The plan value reached the report row, found by r1Where whether its PAR4 is empty or NULL.
    EXPECT_EQ(r1Where(*d, QStringLiteral("D2"), kIncomesA, blankKey), found->plan);

    // The comparison is rebuilt from the written data, and the filters are set again before the
    // table is read, so the class below reflects what is now stored.
    dm->rebuildAfterExport(true);
    dm->comparison().setComparisonFilters(true);
    const QVector<Position> after = positions(dm->comparison().table(false, Flow::Income));
    const auto again = std::find_if(after.begin(), after.end(), [&](const Position& x) { return x.key == blankKey; });
    ASSERT_NE(again, after.end());
    EXPECT_EQ(again->cls, ComparisonClass::Equal) << "the next check calls the position \"Zgodne\"";
}

// ---------------------------------------------------------------- an update that misses

TEST_P(ExportSafety, AnUpdateThatFindsNoRowOrSeveralTakesTheWholeRunBack) {
    // One way the paired report row changes between the comparison and the export.
    struct Case {
        const char* what;
        bool firebirdOnly;
        bool blankKey;   // on a server table whose key was dropped, the position keyed with an empty PAR4
        QString change;  // run on the reporting database after the comparison; ? = IDSPRAW, key
        QString found;   // part of the message
    };
    // Three cases; the first and third run only on Firebird.
    const Case cases[] = {
        // The Paradox tables take no DELETE: there the key is changed instead.
        {"the paired report row is gone", true, false,
         QStringLiteral("DELETE FROM D2 WHERE IDSPRAW=? AND DZIAL=? AND ROZDZIAL=? AND PAR=? AND PAR4=?"),
         QStringLiteral("nie znaleziono w tabeli D2 wiersza tej pozycji")},
        {"its key was changed meanwhile", false, false,
         QStringLiteral("UPDATE D2 SET PAR4='9' WHERE IDSPRAW=? AND DZIAL=? AND ROZDZIAL=? AND PAR=? AND PAR4=?"),
         QStringLiteral("nie znaleziono w tabeli D2 wiersza tej pozycji")},
        {"a second row of the key, blank where the first is empty", true, true,
         QStringLiteral(
             "INSERT INTO D2 (IDSPRAW, ID_JST, DZIAL, ROZDZIAL, PAR, PAR4, R1) VALUES (?, 1, ?, ?, ?, NULL, 3)"),
         QStringLiteral("w tabeli D2 jest 2 wierszy tej pozycji zamiast jednego")},
    };
    for (const Case& c : cases) {
        if (c.firebirdOnly && GetParam() != ReportingKind::Firebird) continue;
        SCOPED_TRACE(c.what);
        // A fresh demo for each case, so a change made by one case never reaches the next.
        auto d = test::makeDemo(GetParam());
        const Position p = pairedIncomesPosition(*d);
        ASSERT_FALSE(p.key.isEmpty());
        QStringList key = p.key;
        // Blanks PAR4 on both sides before the comparison, so the comparison pairs the blank-key
        // position; then key[3] is cleared, which makes the statement parameters and the expected
        // message use the empty part.
        if (c.blankKey) {
            dropFirebirdKey(*d, QStringLiteral("D2"));
            test::exec(
                *d,
                QStringLiteral("UPDATE D2 SET PAR4='' WHERE IDSPRAW=? AND DZIAL=? AND ROZDZIAL=? AND PAR=? AND PAR4=?"),
                {kIncomesA, key[0], key[1], key[2], key[3]});
            planConnection(*d)->execute(QStringLiteral("UPDATE PB_BUDZET_J_POZ SET PAR4='' WHERE DZIAL=? AND "
                                                       "ROZDZIAL=? AND PAR=? AND PAR4=? AND PRZEPLYW='D'"),
                                        {key[0], key[1], key[2], key[3]});
            key[3].clear();
        }
        RecordingUserInterface ui;
        // The comparison is taken first and the change comes after it, so the engine works from
        // rows that no longer match the reporting tables.
        auto dm = test::toComparisonPage(ui, test::selection(*d));
        // The INSERT writes NULL for PAR4 as a literal, so it takes only four parameters.
        if (c.blankKey)
            test::exec(*d, c.change, {kIncomesA, key[0], key[1], key[2]});
        else
            test::exec(*d, c.change, {kIncomesA, key[0], key[1], key[2], key[3]});
        // Taken after the change, so only what the export itself might write is compared.
        const Snapshot before = Snapshot::of(*d);

        // The position text the message must hold; an empty PAR4 is shown with the placeholder
        // text instead of nothing.
        const QString position =
            QStringLiteral("pozycja %1 %2 %3 %4")
                .arg(key[0], key[1], key[2], key[3].isEmpty() ? QStringLiteral("(puste)") : key[3]);
        // Indexed by the bool dry: errors[1] holds the dry run's text and errors[0] the real
        // run's.
        QString errors[2];
        // The dry run goes first on the same data module; if it left anything behind, the real run
        // and the checks after it would show it.
        for (bool dry : {true, false}) {
            ExportEngine engine(*dm);
            engine.dryRun = dry;
            try {
                engine.run();
                ADD_FAILURE() << (dry ? "the dry run" : "the run") << " must fail";
            } catch (const data::DatabaseError& e) {
                errors[dry] = e.text();
            }
            // Each failed run must end its transaction; one left open would hold the data module's
            // reporting connection in it.
            EXPECT_FALSE(dm->reporting()->inTransaction());
            expectUnchanged(*d, before);
        }
        EXPECT_EQ(errors[0], errors[1]) << "the dry run fails as the real run does";
        // The real run's text; the two texts are already required to be equal.
        const QString& e = errors[0];
        EXPECT_TRUE(e.contains(QStringLiteral("Sprawozdanie \"dochody budżetowe\" (IDSPRAW 10101)")))
            << e.toStdString();
        EXPECT_TRUE(e.contains(position)) << e.toStdString();
        EXPECT_TRUE(e.contains(c.found)) << e.toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("Eksport wycofano, sprawozdania są takie jak przed eksportem.")))
            << e.toStdString();
    }
}

// ---------------------------------------------------------------- the empty plan

TEST_P(ExportSafety, AnEmptyPlanIsWarnedOnTheCheckPageAndRefusedWritingNothing) {
    // One snapshot for the whole test: no case is expected to write, so it stays the reference for
    // the command run at the end.
    auto d = test::makeDemo(GetParam());
    const Snapshot before = Snapshot::of(*d);
    struct Case {
        const char* what;
        QString method;
        QStringList unitTypes;
        QString warning;
    };
    const Case cases[] = {
        {"JST, no unit type marked (as at every start)",
         QStringLiteral("jst"),
         {},
         QStringLiteral("!!!NIE WYBRANO TYPÓW JEDNOSTEK - PLAN Z PROGRAMU Orvel JEST PUSTY")},
        {"JST, a marked type that no plan unit has",
         QStringLiteral("jst"),
         {QStringLiteral("Z")},
         QStringLiteral("!!!PLAN Z PROGRAMU Orvel NIE MA POZYCJI DLA PORÓWNYWANYCH SPRAWOZDAŃ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUserInterface ui;
        // Each case sets the unit types itself, in place of those the selection would have.
        app::Selection sel = test::selection(*d, c.method);
        sel.unitTypes = c.unitTypes;
        auto dm = test::toComparisonPage(ui, sel);
        QStringList lines;
        dm->comparison().buildCheckSummary(lines);
        EXPECT_TRUE(lines.contains(c.warning)) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dm->comparison().comparedPlanEmpty());
        // Both the dry and the real run are refused with the same text before any row is planned.
        for (bool dry : {true, false}) {
            ExportEngine engine(*dm);
            engine.dryRun = dry;
            try {
                engine.run();
                ADD_FAILURE() << "an empty plan must be refused";
            } catch (const ExportRefused& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), texts::kEmptyPlan);
            }
            EXPECT_TRUE(engine.rows().isEmpty());
        }
        expectUnchanged(*d, before);
    }
    // With the types marked the warning is gone.
    RecordingUserInterface ui;
    // The default selection, which goes past the empty plan; only the summary and the flag are
    // checked, nothing is exported.
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    QStringList lines;
    dm->comparison().buildCheckSummary(lines);
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("PLAN Z PROGRAMU Orvel")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(dm->comparison().comparedPlanEmpty());
    // `wertal export` refuses it with exit code 3.
    std::istringstream password("Tajne123\n");
    // Given no --unit-types, the command meets the first case's empty plan; the password is read
    // from the stream, one line.
    EXPECT_EQ(runExportCommand({QStringLiteral("export"), QStringLiteral("--windir"), d->windir(),
                                QStringLiteral("--user"), QStringLiteral("KOWALSKI")},
                               password),
              3);
    expectUnchanged(*d, before);
}

// ---------------------------------------------------------------- approved meanwhile

TEST_P(ExportSafety, AReportApprovedByAnotherProgramAfterTheListWasShownIsRefused) {
    for (const QString& method : {QStringLiteral("jst"), QStringLiteral("units")}) {
        SCOPED_TRACE(method.toStdString());
        auto d = test::makeDemo(GetParam());
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d, method));
        // The report is not approved when the list is built, so the engine's refusal can come only
        // from the change below.
        ASSERT_FALSE(approvedReportTicked(*dm));
        // The first report offered; its id is the one approved below and the one looked for again
        // after the new check.
        const int approved = dm->reportChoice().value(0).id;
        // The header table follows the grouping of the comparison: SPRAWOZD when it is by JST,
        // JBSPRAWOZD otherwise.
        const QString headers = dm->context().byJst() ? QStringLiteral("SPRAWOZD") : QStringLiteral("JBSPRAWOZD");
        // The reporting program approves the report through a connection of its own.
        test::exec(*d, QStringLiteral("UPDATE %1 SET DATAZAK=? WHERE IDSPRAW=?").arg(headers),
                   {QDate(2010, 2, 20), approved});
        // Taken after the approval, so the comparison below covers only what the refused runs
        // might have written.
        const Snapshot before = Snapshot::of(*d);

        for (bool dry : {true, false}) {
            ExportEngine engine(*dm);
            engine.dryRun = dry;
            try {
                engine.run();
                ADD_FAILURE() << "the approved report must be refused";
            } catch (const ExportRefused& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), texts::kApprovedReport);
            }
            EXPECT_FALSE(dm->reporting()->inTransaction());
        }
        expectUnchanged(*d, before);
        // Entering the check page again shows the report as it is stored now.
        CheckSession(*dm).compare();
        ASSERT_FALSE(dm->reportChoice().isEmpty());
        EXPECT_EQ(dm->reportChoice().first().id, approved);
        EXPECT_EQ(dm->reportChoice().first().statusText, QStringLiteral("Zatwierdzone"));
        EXPECT_TRUE(approvedReportTicked(*dm));
    }
}

// ---------------------------------------------------------------- the dry run

TEST_P(ExportSafety, ADryRunCountsWhatTheRealRunWritesAndWritesNothing) {
    for (const QString& method : {QStringLiteral("jst"), QStringLiteral("units")}) {
        SCOPED_TRACE(method.toStdString());
        auto d = test::makeDemo(GetParam());
        // The stored report header is changed before the comparison is built, so both runs start
        // from the same changed data.
        test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kIncomesA});
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d, method));
        const Snapshot before = Snapshot::of(*d);
        // Both runs use the same data module and comparison, so any difference between them comes
        // from dryRun alone.
        ExportEngine dry(*dm);
        dry.dryRun = true;
        dry.run();
        expectUnchanged(*d, before);
        // The copy directory and the log file are what a real run leaves beside the data; the dry
        // run must leave neither.
        EXPECT_TRUE(dry.backupDir().isEmpty()) << "a dry run copies nothing";
        EXPECT_FALSE(QFile::exists(d->dir.path() + QStringLiteral("/olmara/WERTAL_EKSPORT.LOG"))) << "and logs nothing";

        ExportEngine real(*dm);
        real.run();
        // Counts, summary lines and then every planned row are compared in order, so the dry run
        // must plan the same statements in the same sequence.
        ASSERT_EQ(dry.reports().size(), real.reports().size());
        EXPECT_FALSE(real.reports().isEmpty());
        EXPECT_EQ(summaryLines(dry.reports()), summaryLines(real.reports()));
        ASSERT_EQ(dry.rows().size(), real.rows().size());
        for (int i = 0; i < dry.rows().size(); ++i) {
            EXPECT_EQ(dry.rows()[i].table, real.rows()[i].table);
            EXPECT_EQ(dry.rows()[i].action, real.rows()[i].action);
            EXPECT_EQ(dry.rows()[i].value, real.rows()[i].value);
        }
        // The real run did change the incomes table of the method: D2 for jst, JBD2 for units.
        EXPECT_NE(
            Snapshot::of(*d).rows.value(method == QLatin1String("jst") ? QStringLiteral("D2") : QStringLiteral("JBD2")),
            before.rows.value(method == QLatin1String("jst") ? QStringLiteral("D2") : QStringLiteral("JBD2")));
    }
}

// ---------------------------------------------------------------- a stop by signal

TEST_P(ExportSafety, SigtermDuringTheRunTakesItBackWhole) {
    // Each signal gets a fresh demo and a fresh comparison.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        auto d = test::makeDemo(GetParam());
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d));
        // Ours in front of the Firebird client's (which would shut this process's attachments
        // down); raised on this thread, the signal only sets the request the engine checks.
        installInterruptionHandlers();
        const Snapshot before = Snapshot::of(*d);
        ExportEngine engine(*dm);
        engine.keepRecords = false;
        int position = 0;
        // The signal arrives after some statements of the run have been executed.
        engine.onProgress = [&](int p, int) {
            position = p;
            // std::raise runs the handler on this thread before it returns, so the request is
            // already set when the engine goes on.
            if (p == 5) std::raise(signal);
        };
        try {
            engine.run();
            ADD_FAILURE() << "the run must stop";
        } catch (const ExportInterrupted& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), texts::kInterrupted);
        }
        // No progress after 5 was reported, so the engine stopped before the next statement.
        EXPECT_EQ(position, 5) << "stopped at the next statement";
        EXPECT_EQ(interruptSignal(), signal);
        // The request is cleared before the next run, which is expected to write.
        clearInterruptRequest();
        EXPECT_FALSE(dm->reporting()->inTransaction());
        expectUnchanged(*d, before);
        // Nothing is left locked: the next run writes.
        ExportEngine next(*dm);
        next.keepRecords = false;
        ASSERT_NO_THROW(next.run());
        // The next run changed D2, so the interrupted one left no lock or open transaction that
        // would block it.
        EXPECT_NE(test::tableRows(*d, QStringLiteral("D2")), before.rows.value(QStringLiteral("D2")));
    }
}

// ---------------------------------------------------------------- records beside the data

TEST_P(ExportSafety, ACopyThatCannotBeMadeSaysWhyAndNothingIsWritten) {
    auto d = test::makeDemo(GetParam());
    // Where the copies go there is a file, not a folder.
    QFile blocker(d->dir.path() + QStringLiteral("/olmara/WERTAL_KOPIE"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    const Snapshot before = Snapshot::of(*d);
    ExportEngine engine(*dm);
    try {
        engine.run();
        ADD_FAILURE() << "without its copy the export must not run";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Nie można utworzyć katalogu kopii")))
            << what(e);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("w tym miejscu jest plik, a nie katalog")))
            << what(e);
    }
    // Without its copy, no table is touched.
    expectUnchanged(*d, before);
}

// The log is written before the commit: a log that cannot be written refuses the run with
// nothing written and no copy left, wherever before the commit it fails; one that fails only
// after the commit leaves the entry pending, and the next start completes it from the tables.
TEST_P(ExportSafety, ALogThatCannotBeWrittenIsToldBeforeTheCommitAndAnEntryLeftPendingIsCompletedLater) {
    struct Case {
        const char* what;
        // The record step after which the log breaks.
        std::optional<RecordStep> brokenAt;  // none: broken from the start
    };
    // Three points before the commit at which the log fails; each must refuse the whole run.
    const Case refused[] = {
        {"the log is a link to a full disk", std::nullopt},
        {"the disk fills up once the copy is made", RecordStep::CopyMade},
        {"the disk fills up once the rows after are recorded", RecordStep::RowsAfterRecorded},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        auto d = test::makeDemo(GetParam());
        const QString log = d->dir.path() + QStringLiteral("/olmara/WERTAL_EKSPORT.LOG");
        // Writes to /dev/full fail as on a full disk. The old log is removed first because
        // QFile::link does not replace an existing file.
        const auto breakLog = [&] {
            QFile::remove(log);
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), log));
        };
        if (!c.brokenAt) breakLog();
        // The hook is global, so it is reset to nullptr once the run is over and does not reach
        // the next case.
        setRecordStepHook([&](RecordStep s) {
            if (c.brokenAt && s == *c.brokenAt) breakLog();
        });
        const Snapshot before = Snapshot::of(*d);
        {
            RecordingUserInterface ui;
            auto dm = test::toComparisonPage(ui, test::selection(*d));
            ExportEngine engine(*dm);
            try {
                engine.run();
                ADD_FAILURE() << "a run that cannot be listed must not be written";
            } catch (const std::exception& e) {
                EXPECT_TRUE(
                    QString::fromUtf8(e.what()).contains(QStringLiteral("nic nie zapisano"), Qt::CaseInsensitive))
                    << what(e);
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("nie jest zwykłym plikiem")))
                    << what(e);
            }
        }
        setRecordStepHook(nullptr);
        expectUnchanged(*d, before);
        // The copy directory holds no entry: a copy made before the failure was removed again.
        EXPECT_EQ(QDir(d->dir.path() + QStringLiteral("/olmara/WERTAL_KOPIE"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList())
            << "no copy is left behind";
        // With the unit types given, the command gets past the empty plan and, with the log still
        // broken, ends with exit code 1.
        std::istringstream password("Tajne123\n");
        EXPECT_EQ(runExportCommand({QStringLiteral("export"), QStringLiteral("--windir"), d->windir(),
                                    QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K"),
                                    QStringLiteral("--user"), QStringLiteral("KOWALSKI")},
                                   password),
                  1);
        expectUnchanged(*d, before);
    }

    // The disk fills up right after the commit: the reports hold the plan and the entry is listed
    // as pending; once the log can be written again, the next start completes it.
    auto d = test::makeDemo(GetParam());
    const QString records = d->dir.path() + QStringLiteral("/olmara");
    const QString log = records + QStringLiteral("/WERTAL_EKSPORT.LOG");
    QByteArray logged;
    // At the commit the log is read into memory and then broken, so the entry written for this run
    // is kept as it stood at that moment.
    setRecordStepHook([&](RecordStep s) {
        if (s != RecordStep::Committed) return;
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        logged = f.readAll();
        f.close();
        QFile::remove(log);
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), log));
    });
    const Snapshot before = Snapshot::of(*d);
    {
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d));
        ExportEngine engine(*dm);
        // The run itself succeeds, because the tables were already committed; only the finishing
        // of its history entry failed, as recordError says.
        ASSERT_NO_THROW(engine.run());
        EXPECT_TRUE(engine.recordError().startsWith(QStringLiteral(
            "Plan zapisano w sprawozdaniach, ale zapisu pozycji nr 1 w historii eksportu nie dokończono")))
            << engine.recordError().toStdString();
        EXPECT_NE(test::tableRows(*d, QStringLiteral("D2")), before.rows.value(QStringLiteral("D2")))
            << "the reports were written";
    }
    setRecordStepHook(nullptr);
    // The link to /dev/full is removed, and the log is written back as saved at the commit, so its
    // one entry is still pending.
    ASSERT_TRUE(QFile::remove(log));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(logged);
    }
    const auto pending = readHistory(records);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].state, EntryState::Pending);
    {
        RecordingUserInterface ui;
        // A new start of the program reads the pending entry, finds its changes in the reports,
        // and marks it as applied.
        auto dm = test::startDataModule(d->windir(), ui);
        EXPECT_EQ(settleHistory(*dm),
                  QStringList{QStringLiteral("Pozycja nr 1 historii eksportu: jej zmiany są w sprawozdaniach; zapis w "
                                             "historii dokończono.")});
    }
    const auto settled = readHistory(records);
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0].state, EntryState::Applied);
    std::istringstream password("Tajne123\n");
    // Restoring entry 1 from the command line succeeds and takes the reports back, so the settled
    // entry holds the true earlier rows.
    EXPECT_EQ(runRestoreCommand({QStringLiteral("restore"), QStringLiteral("1"), QStringLiteral("--windir"),
                                 d->windir(), QStringLiteral("--user"), QStringLiteral("KOWALSKI")},
                                password),
              0);
    // After the restore the tables, and on Paradox each file byte for byte, are as before the
    // export.
    expectUnchanged(*d, before);
}

// Each test name gets the kind's name from test::kindName as its suffix.
INSTANTIATE_TEST_SUITE_P(BothKinds, ExportSafety, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const auto& info) { return std::string(test::kindName(info.param)); });

// ---------------------------------------------------------------- a damaged Paradox table

// Swaps the first two records of the table's first block, decrypted and encrypted again as
// the desktop engine keeps them: the records are out of key order.
void swapFirstTwoRecords(const QString& dbPath) {
    using namespace wertal::paradox::detail;
    QFile f(dbPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    // The header gives the block size, the first data block, the record size, the header size and
    // the encryption.
    const Header h = parseHeader(all, dbPath);
    const int bs = h.blockSize, b = h.firstBlock, rs = h.recordSize;
    // Blocks follow the header and are numbered from 1; with a header of 2048 bytes, 4096-byte
    // blocks and first block 1, the block starts at byte 2048.
    const qint64 at = h.headerSize + qint64(b - 1) * bs;
    QByteArray blk = all.mid(at, bs);
    // The block is decrypted with its own number, and the same number is used to encrypt it again
    // below.
    if (h.encryption) decryptDbBlock(blk.data(), bs, h.encryption, b);
    // The word at offset 4 holds the offset of the last record; 2*rs gives 3 records. An empty
    // block holds -rs, which gives 0 and fails the check below.
    const int records = qint16(rd16(blk.constData() + 4)) / rs + 1;
    ASSERT_GE(records, 2);
    // Records start after the 6-byte block header, one every rs bytes.
    const QByteArray first = blk.mid(6, rs), second = blk.mid(6 + rs, rs);
    blk.replace(6, rs, second);
    blk.replace(6 + rs, rs, first);
    if (h.encryption) encryptDbBlock(blk.data(), bs, h.encryption, b);
    all.replace(at, bs, blk);
    // The whole file is written back from its start at the same length, so nothing needs
    // truncating.
    f.seek(0);
    f.write(all);
}

TEST(ExportOnParadox, ATableThatFailsItsCheckIsRefusedWithTheCheckersMessage) {
    auto d = test::makeDemo(ReportingKind::Paradox);
    const QString d2 = QDir(d->dataDir()).filePath(QStringLiteral("D2.DB"));
    paradox::OpenOptions session;
    session.password = Settings().sessionPassword();
    // The table passes the check before the swap, so the problem found after it comes from the
    // swap alone.
    ASSERT_EQ(paradox::checkTable(d2, session), QString());
    swapFirstTwoRecords(d2);
    const QString problem = paradox::checkTable(d2, session);
    ASSERT_FALSE(problem.isEmpty());

    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    const Snapshot before = Snapshot::of(*d);
    QString errors[2];
    for (bool dry : {true, false}) {
        ExportEngine engine(*dm);
        engine.dryRun = dry;
        try {
            engine.run();
            ADD_FAILURE() << "a damaged table must not be written";
        } catch (const ExportRefused& e) {
            errors[dry] = QString::fromUtf8(e.what());
        }
        // A refused run, dry or real, made no copy.
        EXPECT_TRUE(engine.backupDir().isEmpty());
    }
    EXPECT_EQ(errors[0], errors[1]) << "the dry run refuses as the real run does";
    // The refusal quotes the checker's own text and names the damaged file.
    EXPECT_TRUE(errors[0].contains(problem)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("D2.DB"))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("nic nie zapisano"))) << errors[0].toStdString();
    expectUnchanged(*d, before);
    EXPECT_FALSE(QDir(d->dir.path() + QStringLiteral("/olmara/WERTAL_KOPIE")).exists());
}

// The reporting program rebuilds a table's indexes: an export never writes a keyed table whose
// primary index is gone (writing would make a new one behind the program's back), and says
// which file is missing and what to do, in words the user can act on.
TEST(ExportOnParadox, AKeyedTableWithoutItsPrimaryIndexIsRefusedNamingTheFile) {
    auto d = test::makeDemo(ReportingKind::Paradox);
    const QDir dir(d->dataDir());
    const QStringList px = dir.entryList({QStringLiteral("D2.PX")}, QDir::Files);
    ASSERT_EQ(px.size(), 1);
    const QString pxPath = dir.filePath(px[0]);
    // Only the primary index of D2 is removed; the table file itself stays as it was.
    ASSERT_TRUE(QFile::remove(pxPath));

    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    const Snapshot before = Snapshot::of(*d);
    QString message;
    ExportEngine engine(*dm);
    try {
        engine.run();
        ADD_FAILURE() << "a keyed table without its primary index must not be written";
    } catch (const ExportRefused& e) {
        message = QString::fromUtf8(e.what());
    }
    // The message names the full path in native separators and the file name in the details line.
    EXPECT_EQ(message, QStringLiteral("Tabela D2 jest uszkodzona: brakuje pliku indeksu głównego tabeli (plik %1).\n"
                                      "Eksportu nie wykonano, nic nie zapisano. Odbuduj tabelę D2 w programie "
                                      "sprawozdawczym (Olmara lub Pezlin) albo odtwórz jej pliki z kopii zapasowej, a "
                                      "potem wykonaj eksport ponownie.\n"
                                      "Szczegóły: %2: brak pliku indeksu głównego tabeli z kluczem")
                           .arg(QDir::toNativeSeparators(pxPath), px[0]));
    expectUnchanged(*d, before);
    // The refused run did not build a new index in its place.
    EXPECT_FALSE(QFileInfo::exists(pxPath)) << "the index is left for the reporting program to rebuild";
    EXPECT_FALSE(QDir(d->dir.path() + QStringLiteral("/olmara/WERTAL_KOPIE")).exists());
}

}  // namespace
