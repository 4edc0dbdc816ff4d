// `wertal check` on a demo installation: what it prints and how it ends.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "tests/support/TestSupport.h"

namespace {

// Result of one run of the command: its exit code and both output streams decoded to text.
struct Outcome {
    int exitCode;
    QString out, err;
};

// Fixture whose demo installation is built once for the whole suite and shared by every test in
// it. Tests also write their own files (CSV, PDF) into the same directory, so these files outlive
// a single test.
class CheckCommand : public ::testing::Test {
protected:
    // Runs once before the suite's first test. The demo uses Paradox reporting tables, and its
    // "windows" subdirectory is what every run passes as --windir.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        wertal::test::writeDemo(dir->path(), wertal::demo::ReportingKind::Paradox);
    }
    // Deleting the QTemporaryDir removes the directory together with everything the tests wrote
    // into it.
    static void TearDownTestSuite() { delete dir; }

    // Runs "check --windir <dir>/windows" followed by args, and waits up to 120000 ms (two
    // minutes) for it to end. HOME is pointed at the temporary directory and LANG is set to C, so
    // neither the user's settings nor the machine's locale change what is printed.
    static Outcome check(QStringList args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir->path());  // no user settings of the machine
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        // WERTAL_BINARY is a string-literal macro naming the binary under test. The extra args are
        // appended after the fixed --windir pair, so every test gets the same installation.
        p.start(QStringLiteral(WERTAL_BINARY), QStringList{QStringLiteral("check"), QStringLiteral("--windir"),
                                                           dir->path() + QStringLiteral("/windows")} +
                                                   args);
        p.waitForFinished(120000);
        // Both streams are read only after the wait. They are decoded as UTF-8 because the
        // expected texts contain Polish letters.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Set in SetUpTestSuite and deleted in TearDownTestSuite; it is null outside the suite's
    // lifetime.
    static QTemporaryDir* dir;
};
QTemporaryDir* CheckCommand::dir = nullptr;

// Default method (by JST) with five unit types ticked. The output is the summary block, then a
// "---" separator line, then one semicolon-separated row per shown position.
TEST_F(CheckCommand, ByJstPrintsTheSummaryThenTheShownRows) {
    const Outcome r = check({QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // SkipEmptyParts drops blank lines, so the indices below count only non-blank lines.
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Twelve lines at least make lines.mid(0, 6) and lines[8] valid indices before they are
    // compared.
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.mid(0, 6),
              (QStringList{"PORÓWNYWANE DANE:", "Rok budżetowy: 2010", "Okres: Styczeń",
                           "Sprawozdania w programie Olmara:", "dochody budżetowe", "wydatki budżetowe"}));
    // Index 8 is the resolution line of the summary, counted after blank lines were dropped.
    EXPECT_EQ(lines[8], QStringLiteral("Uchwala: Plan - projekt  Data uchwaly  29.12.2009"));
    const int sep = lines.indexOf(QStringLiteral("---"));
    // The separator must exist and cannot be the first line, since the summary comes before it.
    ASSERT_GT(sep, 0);
    // Fields are section, two empty fields, then dział, rozdział, PAR, PAR4, plan, report,
    // difference and class. The difference is report minus plan: 1 250 000,00 − 1 200 000,00 = 50
    // 000,00, classed as not equal.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("DOCHODY;;;756;75616;031;0;1 200 000,00;1 250 000,00;50 000,00;Niezgodne")));
    // With no plan value the difference equals the report value, 85 000,00.
    EXPECT_TRUE(lines.contains(QStringLiteral("DOCHODY;;;756;75618;041;0;;85 000,00;85 000,00;Brak pozycji Orvel")));
    // With no report value the difference is minus the plan: 0 − 350 000,00 = −350 000,00.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("DOCHODY;;;700;70005;075;0;350 000,00;;-350 000,00;Brak pozycji Olmara")));
    // A difference of 0,30 still counts as equal (compare the 0.50 boundary in the Classes test).
    EXPECT_TRUE(lines.contains(QStringLiteral("DOCHODY;;;756;75621;001;0;6 800 000,00;6 800 000,30;0,30;Zgodne")));
    // The searched text is a whole field between semicolons, so any shown row with PAR 0910 would
    // match it.
    EXPECT_FALSE(r.out.contains(QStringLiteral(";0910;"))) << "a four-character PAR is never shown";
    // incomes come before expenses
    EXPECT_TRUE(lines[sep + 1].startsWith(QStringLiteral("DOCHODY;")));
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("WYDATKI;")));
}

// --show different keeps only rows of the not-equal class, both on standard output and in the file
// that --csv names.
TEST_F(CheckCommand, ShowAndCsvKeepOnlyTheChosenClasses) {
    const QString csv = dir->path() + QStringLiteral("/out.csv");
    const Outcome r = check({QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K"), QStringLiteral("--show"),
                             QStringLiteral("different"), QStringLiteral("--csv"), csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // section(…, 1) keeps everything after the first "---\n", that is, only the rows.
    const QStringList rows = r.out.section(QStringLiteral("---\n"), 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An empty list would make the loop below pass without checking anything.
    ASSERT_FALSE(rows.isEmpty());
    for (const QString& row : rows) EXPECT_TRUE(row.endsWith(QStringLiteral(";Niezgodne"))) << row.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // CSV lines end in CRLF, so splitting on "\r\n" leaves no stray carriage returns.
    const QStringList csvLines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The CSV has nine columns; it lacks the two empty fields of the standard-output rows.
    EXPECT_EQ(csvLines.first(),
              QStringLiteral("Sekcja;DZIAŁ;ROZDZIAŁ;PAR;PAR4;Wartość planu Orvel;Plan Olmara;Różnica planów;Klasa"));
    // One header line plus exactly as many lines as rows were shown: the file follows the same
    // class filter.
    EXPECT_EQ(csvLines.size(), rows.size() + 1);
    // Amounts in the CSV have no thousands separators (1200000,00), unlike the 1 200 000,00
    // printed on screen.
    EXPECT_TRUE(csvLines.contains(QStringLiteral("DOCHODY;756;75616;031;0;1200000,00;1250000,00;50000,00;Niezgodne")));
}

// --method units with --units 1,2 prints one section per reporting unit and flow, headed by the
// unit's name, two spaces and the flow's name.
TEST_F(CheckCommand, ByUnitsNamesEachReportingUnit) {
    const Outcome r =
        check({QStringLiteral("--method"), QStringLiteral("units"), QStringLiteral("--units"), QStringLiteral("1,2")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The surrounding "\n" characters make the heading match a whole line, not part of a longer
    // one.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nUrząd Miejski w Źródłowie  dochody budżetowe\n")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nSzkoła Podstawowa nr 1 im. Marii Konopnickiej  wydatki budżetowe\n")));
    EXPECT_FALSE(r.out.contains(QStringLiteral("Przedszkole"))) << "only the chosen plan units";
    // Per-unit rows carry a unit number and name in the second and third fields, which are empty
    // in JST rows.
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("WYDATKI;202;Szkoła Podstawowa nr 1 im. Marii Konopnickiej;801;80101;401;0;1 012 "
                                      "345,67;1 012 445,67;100,00;Niezgodne")));
}

// Each case gives an argument list, the exit code it must end with and a text that must appear in
// the output.
TEST_F(CheckCommand, ExitCodes) {
    struct Case {
        QStringList args;
        int code;
        const char* text;
    };
    // Every refused option ends with code 2. The last case is a valid year and quarter, which ends
    // with 0 and prints the quarter in the summary.
    const Case cases[] = {
        {{"--year", "2011"}, 2, "Nieznany rok budżetowy: 2011"},
        {{"--period", "Q"}, 2, "Nieznany okres Q"},
        {{"--method", "both"}, 2, "Nieznana metoda"},
        {{"--reports", "12a"}, 2, "muszą być liczbami"},
        {{"--unit-types", "Q"}, 2, "Nieznany typ jednostki"},
        // What the command cannot honour is refused with the value named, never silently dropped.
        {{"--reports", "999"}, 2, "Nie ma sprawozdania o IDSPRAW 999 wśród sprawozdań roku 2010, okresu A"},
        {{"--reports", "10101,99999"}, 2, "Nie ma sprawozdania o IDSPRAW 99999"},
        {{"--reports", ","}, 2, "bez pustych pozycji: --reports ,"},
        {{"--reports", "10101,"}, 2, "bez pustych pozycji: --reports 10101,"},
        {{"--units", "1"}, 2, "Opcja --units 1 dotyczy tylko metody units"},
        {{"--units", "1", "--method", "jst"}, 2, "Opcja --units 1 dotyczy tylko metody units"},
        {{"--method", "units", "--units", "99999"}, 2, "Nie ma jednostki o ID_JBPlan 99999"},
        {{"--method", "units", "--units", ",3"}, 2, "bez pustych pozycji: --units ,3"},
        {{"--unit-types", "U,,S"}, 2, "Pusta pozycja na liście typów jednostek: --unit-types U,,S"},
        {{"--show", "equal,"}, 2, "Pusta pozycja na liście klas pozycji: --show equal,"},
        {{"--year", "2010", "--period", "4"}, 0, "Okres: kwart. 4"},
    };
    // Each case runs a separate process against the shared installation.
    for (const Case& c : cases) {
        const Outcome r = check(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(QLatin1Char(' ')).toStdString() << "\n" << r.err.toStdString();
        // Both streams are searched together, so a case does not fix which stream its message goes
        // to.
        EXPECT_TRUE((r.out + r.err).contains(QString::fromUtf8(c.text)))
            << c.args.join(QLatin1Char(' ')).toStdString() << "\n"
            << (r.out + r.err).toStdString();
    }
}

}  // namespace

namespace {

// --pdf writes the comparative report to the named file. Its text is then extracted with
// pdftotext, which must be on PATH for this test to pass.
TEST_F(CheckCommand, PdfWritesTheComparativeReport) {
    const QString pdf = dir->path() + QStringLiteral("/raport.pdf");
    const Outcome r =
        check({QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QProcess text;
    // -layout keeps the page layout in the extracted text, and "-" sends the text to standard
    // output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Unlike the fixture's helper, a timeout here fails the test.
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString body = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(body.contains(QStringLiteral("Raport porównawczy DOCHODY")));
    EXPECT_TRUE(body.contains(QStringLiteral("Raport porównawczy WYDATKI")));
    // The PDF formats amounts with space-separated thousands, as standard output does.
    EXPECT_TRUE(body.contains(QStringLiteral("1 250 000,00")));
}

}  // namespace

namespace {

// A report table whose header names a code page Wertal cannot decode: the check says so once,
// on standard error, and the configured code page silences it.
TEST(CheckCommandReading, AnUndecodableCodePageIsToldOnceUnlessOneIsConfigured) {
    // This test builds its own installation instead of using the fixture's, because it changes a
    // table file in place.
    QTemporaryDir dir;
    wertal::test::writeDemo(dir.path(), wertal::demo::ReportingKind::Paradox);
    const QString d2 = dir.path() + QStringLiteral("/olmara/dane/D2.DB");
    QFile f(d2);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << d2.toStdString();
    // Overwrites two bytes of the D2.DB header at this offset. The bytes A4 03 read little-endian
    // give 0x03A4 = 932.
    ASSERT_TRUE(f.seek(0x6A));
    // write() returns the number of bytes written; anything other than 2 means the header was not
    // changed.
    ASSERT_EQ(f.write("\xA4\x03", 2), 2);  // 932, little-endian
    f.close();
    // Without a configured code page the remark must appear exactly once; with
    // WERTAL_PARADOX_CODEPAGE set to 1250 it must not appear at all.
    const struct {
        const char* configured;
        int remarks;
    } cases[] = {{nullptr, 1}, {"1250", 0}};
    for (const auto& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        // The variable is removed first, so a value in the machine's environment cannot change the
        // first case.
        env.remove(QStringLiteral("WERTAL_PARADOX_CODEPAGE"));
        if (c.configured) env.insert(QStringLiteral("WERTAL_PARADOX_CODEPAGE"), QString::fromLatin1(c.configured));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WERTAL_BINARY),
                {QStringLiteral("check"), QStringLiteral("--windir"), dir.path() + QStringLiteral("/windows"),
                 QStringLiteral("--unit-types"), QStringLiteral("U,S,P,O,K")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        // The remark is counted, not just searched, so printing it once per row or per read would
        // fail the test.
        EXPECT_EQ(err.count(QStringLiteral("Uwaga: D2.DB: strona kodowa 932")), c.remarks) << err.toStdString();
        // The run still completes and prints its summary despite the undecodable code page.
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("PORÓWNYWANE DANE:")));
    }
}

}  // namespace
