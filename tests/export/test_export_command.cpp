// `wertal export` on demo installations: refusals, the dry run, the run, a database error.
#include <gtest/gtest.h>

#include <QFile>
#include <sstream>

#include "app/ExportCommand.h"
#include "tests/export/ExportTestSupport.h"

using namespace wertal;
using demo::ReportingKind;

namespace {

// The extra arguments go after the fixed ones, so each case only adds its user, period or flags.
QStringList exportArgs(const test::Demo& d, QStringList extra) {
    return QStringList{QStringLiteral("export"), QStringLiteral("--windir"), d.windir(), QStringLiteral("--unit-types"),
                       QStringLiteral("U,S,P,O,K")} +
           extra;
}

// The password reaches the command as one input line; an empty string still sends the newline.
int runExport(const test::Demo& d, const QStringList& extra, const std::string& password) {
    std::istringstream in(password + "\n");
    return exporting::runExportCommand(exportArgs(d, extra), in);
}

// Each test of this fixture runs once per reporting kind, as instantiated at the end of the file.
class ExportCommand : public ::testing::TestWithParam<ReportingKind> {};

TEST_P(ExportCommand, RefusesWritesNothingOnADryRunAndWritesOnARun) {
    auto d = test::makeDemo(GetParam());
    const QStringList tables = {QStringLiteral("D2"),   QStringLiteral("W2"),       QStringLiteral("JBD2"),
                                QStringLiteral("JBW2"), QStringLiteral("SPRAWOZD"), QStringLiteral("SPRAWAKT")};
    // Snapshot of the six report tables, taken before any run; unchanged() compares against it
    // after each attempt.
    QHash<QString, QStringList> before;
    for (const QString& t : tables) before.insert(t, test::tableRows(*d, t));
    const auto unchanged = [&] {
        for (const QString& t : tables)
            if (test::tableRows(*d, t) != before.value(t)) return false;
        return true;
    };

    struct Case {
        const char* what;
        QStringList extra;
        std::string password;
        int exitCode;
    };
    // The cases run in order on the same demo, so one that wrote would also fail every check after
    // it. Refusals give 3, a rejected command-line option gives 2, and the dry run gives 0, with a
    // lower-case user name accepted.
    const Case refusals[] = {
        {"wrong password", {QStringLiteral("--user"), QStringLiteral("KOWALSKI")}, "tajne123", 3},
        {"unknown user", {QStringLiteral("--user"), QStringLiteral("KOWAL")}, "Tajne123", 3},
        {"no user", {}, "Tajne123", 3},
        {"no export right", {QStringLiteral("--user"), QStringLiteral("nowak")}, "haslo", 3},
        {"another stored password form", {QStringLiteral("--user"), QStringLiteral("ZIELIŃSKA")}, "9F1C03AE", 3},
        {"approved expenses report of period B ticked",
         {QStringLiteral("--period"), QStringLiteral("B"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")},
         "Tajne123",
         3},
        {"a password on the command line is not an option",
         {QStringLiteral("--user"), QStringLiteral("KOWALSKI"), QStringLiteral("--password"),
          QStringLiteral("Tajne123")},
         "",
         2},
        {"dry run", {QStringLiteral("--user"), QStringLiteral("kowalski"), QStringLiteral("--dry-run")}, "Tajne123", 0},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runExport(*d, c.extra, c.password), c.exitCode);
        EXPECT_TRUE(unchanged());
    }

    // Firebird only: a trigger makes every update of W2 raise, so a run that has already written
    // other rows must come back with exit code 1 and leave every table as it was.
    if (GetParam() == ReportingKind::Firebird) {
        // A database error halfway: rolled back, exit code 1.
        test::exec(*d, QStringLiteral("CREATE EXCEPTION E_W2_LOCKED 'wydatki zablokowane'"));
        test::exec(
            *d, QStringLiteral("CREATE TRIGGER T_W2_LOCKED FOR W2 BEFORE UPDATE AS BEGIN EXCEPTION E_W2_LOCKED; END"));
        EXPECT_EQ(runExport(*d, {QStringLiteral("--user"), QStringLiteral("KOWALSKI")}, "Tajne123"), 1);
        EXPECT_TRUE(unchanged());
        // Dropped so that the final run can update W2; the exception object stays but nothing
        // raises it.
        test::exec(*d, QStringLiteral("DROP TRIGGER T_W2_LOCKED"));
    }

    // A password line ending in "\r\n" is still accepted.
    EXPECT_EQ(runExport(*d, {QStringLiteral("--user"), QStringLiteral("KOWALSKI")}, "Tajne123\r"), 0);
    // The written run adds rows to D2 and changes W2, while JBD2 stays as it was.
    EXPECT_GT(test::tableRows(*d, QStringLiteral("D2")).size(), before.value(QStringLiteral("D2")).size())
        << "plan-only rows inserted";
    EXPECT_NE(test::tableRows(*d, QStringLiteral("W2")), before.value(QStringLiteral("W2")));
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("JBD2")), before.value(QStringLiteral("JBD2")));

    // Only the written run is logged, with the user's name and never the password.
    QFile log(d->dir.path() + QStringLiteral("/olmara/WERTAL_EKSPORT.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // A line per report written before the commit, and the line that completes the entry.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 3);
    EXPECT_EQ(text.count(QStringLiteral(";KOWALSKI;")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("Tajne123")));
}

// A table the check cannot read because its file was cut short is a damaged table the export
// refuses (exit code 3), not a failure; nothing else is written.
TEST(ExportCommandParadox, ATruncatedTableIsRefusedAsDamaged) {
    auto d = test::makeDemo(ReportingKind::Paradox);
    const QString w2 = d->dataDir() + QStringLiteral("/W2.DB");
    // Cuts W2.DB down to 3000 bytes; the byte snapshot then shows that the refused run left every
    // file of the directory untouched.
    ASSERT_TRUE(QFile::resize(w2, 3000));
    const auto bytes = test::directoryBytes(*d);
    EXPECT_EQ(runExport(*d, {QStringLiteral("--user"), QStringLiteral("KOWALSKI")}, "Tajne123"), 3);
    EXPECT_EQ(test::directoryBytes(*d), bytes);
}

// The name generator appends "Paradox" or "Firebird" to each test name.
INSTANTIATE_TEST_SUITE_P(BothKinds, ExportCommand, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const auto& info) { return std::string(test::kindName(info.param)); });

}  // namespace
