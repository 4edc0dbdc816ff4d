// The session walked through both methods on a demo installation, from opening it to the
// compared rows: what it gives must be what `wertal check` prints for the same choices.
#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <cctype>

#include "app/HeadlessRun.h"
#include "session/CheckSession.h"
#include "tests/support/TestSupport.h"

using namespace wertal;

namespace {

// One parameterised case: the choices made through the session, the same choices as command-line
// arguments, and lines that both outputs must contain.
struct Case {
    const char* name;
    CheckSession::Method method;
    QStringList unitTypes;
    QSet<int> units;  // empty: every mapped unit
    // A default-constructed filter in most cases; the case with explicit flags pairs them with the
    // args' --show option.
    ClassFilter show;
    QStringList args;                // the same choices on the command line
    QStringList summaryLines, rows;  // some of what must be printed
};

const Case kCases[] = {
    {"by JST",
     CheckSession::Method::ByJst,
     {"U", "S", "P", "O", "K"},
     {},
     {},
     {"--unit-types", "U,S,P,O,K"},
     {"PORÓWNYWANE DANE:", "Rok budżetowy: 2010", "Okres: Styczeń", "Sprawozdania w programie Olmara:",
      "dochody budżetowe", "wydatki budżetowe", "Uchwala: Plan - projekt  Data uchwaly  29.12.2009"},
     {"DOCHODY;;;756;75616;031;0;1 200 000,00;1 250 000,00;50 000,00;Niezgodne",
      "DOCHODY;;;756;75618;041;0;;85 000,00;85 000,00;Brak pozycji Orvel",
      "DOCHODY;;;700;70005;075;0;350 000,00;;-350 000,00;Brak pozycji Olmara",
      "DOCHODY;;;756;75621;001;0;6 800 000,00;6 800 000,30;0,30;Zgodne"}},
    {"by JST, only the different rows shown",
     CheckSession::Method::ByJst,
     {"U", "S", "P", "O", "K"},
     {},
     {false, true, false, false},
     {"--unit-types", "U,S,P,O,K", "--show", "different"},
     {"PORÓWNYWANE DANE:"},
     {"DOCHODY;;;756;75616;031;0;1 200 000,00;1 250 000,00;50 000,00;Niezgodne"}},
    {"by budgetary units, two plan units",
     CheckSession::Method::ByUnits,
     {},
     {1, 2},
     {},
     {"--method", "units", "--units", "1,2"},
     {"Urząd Miejski w Źródłowie  dochody budżetowe",
      "Szkoła Podstawowa nr 1 im. Marii Konopnickiej  wydatki budżetowe"},
     {"WYDATKI;202;Szkoła Podstawowa nr 1 im. Marii Konopnickiej;801;80101;401;0;1 012 345,67;1 012 445,67;100,00;"
      "Niezgodne"}},
};

class CheckSessionTest : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        // Static because every parameter shares the one demo tree; it is deleted in
        // TearDownTestSuite.
        dir = new QTemporaryDir;
        test::writeDemo(dir->path(), demo::ReportingKind::Paradox);
        // Dates of the check page as the program writes them.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static QString windir() { return dir->path() + QStringLiteral("/windows"); }

    // What `wertal check` prints for the arguments: the summary, then the rows after "---".
    static QStringList check(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME points at the temporary directory, so the child process looks for per-user files
        // there instead of the real home.
        env.insert(QStringLiteral("HOME"), dir->path());
        // LANG=C makes the child's output independent of the machine's locale settings.
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WERTAL_BINARY),
                QStringList{QStringLiteral("check"), QStringLiteral("--windir"), windir()} + args);
        // Waits up to two minutes; the exit code is checked even if the wait timed out, and
        // standard error is attached to the failure.
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // SkipEmptyParts drops blank lines, which is why the session's summary has its empty
        // entries removed before it is compared.
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static QTemporaryDir* dir;
};
QTemporaryDir* CheckSessionTest::dir = nullptr;

TEST_P(CheckSessionTest, WalksToTheRowsTheCheckCommandPrints) {
    // GetParam is an index into kCases, as generated by the Range below.
    const Case& c = kCases[GetParam()];
    // The command first: the session then holds the embedded plan database until it ends.
    const QStringList printedByCommand = check(c.args);
    test::RecordingUserInterface ui;
    CheckSession::Startup started{};
    auto session = test::startSession(windir(), ui, &started);
    // On failure, prints every message the session sent to the recording interface.
    ASSERT_EQ(started, CheckSession::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(session->openError().isEmpty());

    // The context the welcome page opens on: the latest year and its first period.
    const CheckContext& context = session->checkContext();
    EXPECT_EQ(context.year().full(), QStringLiteral("2010"));
    bool yearListed = false;
    // The chosen year must be among those the session lists.
    for (const CheckSession::Year& y : session->years()) yearListed = yearListed || y.full == context.year().full();
    EXPECT_TRUE(yearListed);
    EXPECT_EQ(session->yearCode(context.year().full()), context.year().code());
    // An unknown year gives an empty code rather than an error.
    EXPECT_TRUE(session->yearCode(QStringLiteral("2011")).isEmpty());
    int periodsListed = 0;
    for (const CheckSession::Period& p : session->periods()) {
        EXPECT_EQ(session->periodKey(p.code), p.key) << p.text.toStdString();
        // Each listed period must map back to its own key, and exactly one of them is the chosen
        // period.
        periodsListed += p.key == context.period().key;
    }
    EXPECT_EQ(periodsListed, 1) << "the chosen period is one of the year's";
    EXPECT_TRUE(session->periodKey(QStringLiteral("Q")).isEmpty());

    // Each case type must toggle successfully; an unknown type "Q" returns false below.
    for (const QString& type : c.unitTypes) ASSERT_TRUE(session->toggleUnitType(type)) << type.toStdString();
    EXPECT_EQ(session->markedUnitTypes(), c.unitTypes);
    EXPECT_FALSE(session->toggleUnitType(QStringLiteral("Q")));

    session->chooseMethod(c.method);
    EXPECT_EQ(session->method(), c.method);
    // By JST, reports are listed directly. By units, the ticked units are narrowed first and then
    // their reports are listed, so keepOnlyUnits must come before listUnitReports.
    if (c.method == CheckSession::Method::ByJst) {
        session->listReports();
    } else {
        session->keepOnlyUnits(c.units);
        for (const CheckSession::Unit& u : session->units())
            EXPECT_EQ(u.ticked, c.units.contains(u.planId)) << u.planName.toStdString();
        session->listUnitReports();
    }
    ASSERT_FALSE(session->reports().isEmpty());
    // Every listed report starts ticked.
    for (const ReportChoice& r : session->reports()) EXPECT_TRUE(r.ticked) << r.name.toStdString();

    QStringList summary;
    ASSERT_TRUE(session->checkSummary(summary)) << summary.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(session->showingUnitComparison(), c.method == CheckSession::Method::ByUnits);
    // The filter is stored first and then applied; the shown rows below reflect it only after
    // applyClassFilter.
    session->setShownClasses(c.show);
    session->applyClassFilter();
    QStringList rows;
    // Each row is formatted with the same app::checkLine function used for the command's lines, so
    // the two lists can be compared as text.
    for (const ComparisonRow& r : session->shownRows()) rows << app::checkLine(r);

    for (const QString& line : c.summaryLines) EXPECT_TRUE(summary.contains(line)) << line.toStdString();
    for (const QString& row : c.rows) EXPECT_TRUE(rows.contains(row)) << row.toStdString();
    // The command prints the summary, then "---", then the rows. A separator at index 0 or missing
    // would mean no summary, so it is asserted to be above 0.
    const int sep = printedByCommand.indexOf(QStringLiteral("---"));
    ASSERT_GT(sep, 0);
    QStringList summaryShown = summary;
    summaryShown.removeAll(QString());  // the command's output is read without its empty lines
    EXPECT_EQ(summaryShown, printedByCommand.mid(0, sep));
    // Rows must match exactly and in order, not just contain the sample lines.
    EXPECT_EQ(rows, printedByCommand.mid(sep + 1));
}

// Turns each case's name into a valid test name by replacing every character that is not a letter
// or digit with '_'; "by JST" becomes "by_JST".
INSTANTIATE_TEST_SUITE_P(Cases, CheckSessionTest, ::testing::Range(0, int(std::size(kCases))), [](const auto& info) {
    std::string n = kCases[info.param].name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace
