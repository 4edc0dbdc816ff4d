// The export end to end on demo installations of both kinds: who may export, what the row
// rule writes, versions, class filters, all or nothing, and the comparison afterwards.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "compare/Classification.h"
#include "export/ExportEngine.h"
#include "export/ReportingUsers.h"
#include "tests/export/ExportTestSupport.h"

using namespace wertal;
using namespace wertal::exporting;
using demo::ReportingKind;
using test::Demo;
using test::RecordingUserInterface;

namespace {

const int kIncomesA = 10101;   // JST incomes report of 2010, period A
const int kExpensesA = 10102;  // JST expenses report of 2010, period A
// Unit 201's incomes report of period A: the refusal suite marks it approved, and the unit tests
// give it a "Brak" header.
const int kUnit201IncomesA = 101402;

// One report row by its key, as column name -> value (empty when there is none).
QHash<QString, QVariant> reportRow(const Demo& d, const QString& table, int idSpraw, const QStringList& key,
                                   int idJb = 0) {
    // The key is matched in the order DZIAL, ROZDZIAL, PAR, PAR4, so callers must pass at least
    // four parts. An idJb of 0 leaves ID_JB out of the filter, which is how the JST tables D2 and
    // W2 are read.
    auto c = test::reportingConnection(d);
    QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE IDSPRAW=? AND DZIAL=? AND ROZDZIAL=? AND PAR=? AND PAR4=?").arg(table);
    QVector<QVariant> params = {idSpraw, key[0], key[1], key[2], key[3]};
    if (idJb) {
        sql += QStringLiteral(" AND ID_JB=?");
        params << idJb;
    }
    const data::ResultSet rs = c->query(sql, params);
    QHash<QString, QVariant> out;
    // No match and several matches both come back as an empty hash, so callers cannot tell a
    // duplicate from a missing row.
    if (rs.rows.size() != 1) return out;
    // Column names are upper-cased, so lookups such as row["R1"] work whatever case the driver
    // reports for the column.
    for (int i = 0; i < rs.columns.size(); ++i) out.insert(rs.columns[i].name.toUpper(), rs.rows[0][i]);
    return out;
}

// Counts by fetching every matching row rather than with COUNT(*).
int countRows(const Demo& d, const QString& table, int idSpraw) {
    auto c = test::reportingConnection(d);
    return int(c->query(QStringLiteral("SELECT * FROM %1 WHERE IDSPRAW=?").arg(table), {idSpraw}).rows.size());
}

// Gives the first column of the first row, or a null QVariant when the query returns nothing.
QVariant single(const Demo& d, const QString& sql, const QVector<QVariant>& params) {
    auto c = test::reportingConnection(d);
    const data::ResultSet rs = c->query(sql, params);
    return rs.rows.isEmpty() ? QVariant() : rs.rows[0][0];
}

// A missing or NULL cell reads as Decimal(), the same value the tests expect for report-only and
// untouched amounts.
Decimal amount(const QVariant& v) { return v.isNull() ? Decimal() : v.value<Decimal>(); }

// A shown comparison row as the export sees it.
struct Shown {
    // The four key parts in the order reportRow expects: dzial, rozdzial, par, par4.
    QStringList key;
    // isPlan mirrors ComparisonRow::inPlan and isJST mirrors inReport, so a plan-only position is
    // isPlan && !isJST.
    bool isPlan, isJST;
    // Either amount is Decimal() when that side is absent.
    Decimal plan, value;
    // 0 when the row carries no unit, as on the JST tables.
    int unit;
    // Recomputed by test::expectedClass from the four fields, not read from the table.
    ComparisonClass cls;
};

// The version text the JST's report list shows for a report, as its header now holds it.
QString versionTextOf(CheckData& dm, int idSpraw) {
    // Only the ByJst list is searched, so unit reports are never found here.
    for (const ReportChoice& r : dm.reportChoice(CheckMethod::ByJst))
        if (r.id == idSpraw) return r.versionText;
    // This sentinel matches no real version text, so a report missing from the list fails the
    // equality checks instead of passing.
    return QStringLiteral("(not listed)");
}

QVector<Shown> shown(const ComparisonTable& t) {
    QVector<Shown> out;
    for (const ComparisonRow& r : t.shown()) {
        Shown s{{r.key.dzial, r.key.rozdzial, r.key.par, r.key.par4},
                r.inPlan,
                r.inReport,
                r.plan.value_or(Decimal()),
                r.value.value_or(Decimal()),
                r.unitId.value_or(0),
                ComparisonClass::None};
        // cls starts as None in the initializer and is set here, once the other fields it depends
        // on are filled.
        s.cls = test::expectedClass(s.isPlan, s.isJST, s.plan, s.value);
        out << s;
    }
    return out;
}

// The fixture is empty on purpose: each test of this suite writes to its demo, so each builds a
// fresh one from GetParam().
class ExportOnDemo : public ::testing::TestWithParam<ReportingKind> {};

// ---------------------------------------------------------------- refusals and login

class ExportRefusals : public ::testing::TestWithParam<ReportingKind> {
protected:
    // Both demos are built once for the whole suite and shared by every case of both parameters.
    // This works only because these tests never write to the demos.
    static void SetUpTestSuite() {
        for (auto kind : {ReportingKind::Paradox, ReportingKind::Firebird}) {
            // Each demo gets the same three changes below; only the table names differ by kind.
            auto d = test::makeDemo(kind);
            // Unit 201's incomes report of period A approved; more users for the login rules.
            test::exec(*d, QStringLiteral("UPDATE JBSPRAWOZD SET DATAZAK=? WHERE IDSPRAW=?"),
                       {QDate(2010, 2, 20), kUnit201IncomesA});
            // Paradox tables are files and need quoting in SQL. The unquoted file name is what
            // ReportingUsers reports as its tableName.
            const QString user =
                kind == ReportingKind::Paradox ? QStringLiteral("\"USER.DB\"") : QStringLiteral("USER_");
            const QString rights =
                kind == ReportingKind::Paradox ? QStringLiteral("\"RIGHTS.db\"") : QStringLiteral("RIGHTS");
            // This user has a Ptype of 0 and a plain password, but the right added below does not
            // grant the export.
            test::exec(*d, QStringLiteral("INSERT INTO %1 (UserID, Ptype, Pas) VALUES (?, ?, ?)").arg(user),
                       {QStringLiteral("WIŚNIEWSKI"), 0, QStringLiteral("lato")});
            // This user has no Ptype, which the login test expects to come out as
            // UnknownPasswordForm.
            test::exec(*d, QStringLiteral("INSERT INTO %1 (UserID, Pas) VALUES (?, ?)").arg(user),
                       {QStringLiteral("PUSTY"), QStringLiteral("abc")});
            // The value "tak" is stored in Val1 so the login test can show that this value does
            // not grant the export right.
            test::exec(*d, QStringLiteral("INSERT INTO %1 (UserID, Opcja, Val1) VALUES (?, ?, ?)").arg(rights),
                       {QStringLiteral("WIŚNIEWSKI"), QStringLiteral("Wczytywanie danych"), QStringLiteral("tak")});
            // release() hands ownership to the static array, and TearDownTestSuite deletes it. The
            // index int(kind) means the two kinds must convert to 0 and 1.
            demos[int(kind)] = d.release();
        }
    }
    static void TearDownTestSuite() {
        // Pointers are reset to null so a later suite setup starts from an empty array.
        for (auto*& d : demos) {
            delete d;
            d = nullptr;
        }
    }
    // Picks the demo that matches the current test parameter.
    static const Demo& demo() { return *demos[int(GetParam())]; }
    static Demo* demos[2];
};
Demo* ExportRefusals::demos[2] = {nullptr, nullptr};

TEST_P(ExportRefusals, OnlyATickedApprovedReportOfTheCurrentMethodBlocks) {
    struct Case {
        const char* what;
        QString method, period;
        // The id of the report to untick, looked up by id in the current method's list because
        // tickReport takes a position.
        int untick;  // report unticked before asking, 0 for none
        bool blocked;
    };
    // Each case differs from its neighbour in one thing: the method, the period, or whether the
    // approved report is ticked.
    const Case cases[] = {
        {"JST, period B: the approved expenses report is ticked", QStringLiteral("jst"), QStringLiteral("B"), 0, true},
        {"JST, period B: the approved report unticked", QStringLiteral("jst"), QStringLiteral("B"), 10202, false},
        {"JST, period C: a report without a header (\"Brak\") never blocks", QStringLiteral("jst"), QStringLiteral("C"),
         0, false},
        {"JST, period A: unit reports are not examined", QStringLiteral("jst"), QStringLiteral("A"), 0, false},
        {"units, period A: unit 201's approved incomes report ticked", QStringLiteral("units"), QStringLiteral("A"), 0,
         true},
        {"units, period A: that report unticked", QStringLiteral("units"), QStringLiteral("A"), kUnit201IncomesA,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingUserInterface ui;
        // A fresh RecordingUserInterface and data module for each case, so an untick from one case
        // cannot carry over into the next.
        auto dm = test::toComparisonPage(ui, test::selection(demo(), c.method, c.period));
        if (c.untick) {
            const ReportChoiceList& list = dm->reportChoice();
            // The list index, not the report id, is what tickReport expects. Hence the search
            // followed by the iterator difference.
            const auto row =
                std::find_if(list.begin(), list.end(), [&](const ReportChoice& r) { return r.id == c.untick; });
            // ASSERT ends the whole test here, not just the case, if the report is missing from
            // the list.
            ASSERT_NE(row, list.end());
            dm->tickReport(dm->context().method(), int(row - list.begin()), false);
        }
        EXPECT_EQ(approvedReportTicked(*dm), c.blocked);
    }
}

TEST_P(ExportRefusals, LoginAdmitsOnlyAKnownUserWithTheRightPasswordAndTheRight) {
    RecordingUserInterface ui;
    // Only the data module is needed here: the login works on the installation, not on a
    // comparison.
    auto dm = test::startDataModule(demo().windir(), ui);
    // ReportingUsers exposes the two tables it opens, so their names can be checked per kind.
    ReportingUsers users(*dm);
    EXPECT_EQ(users.users.tableName(),
              GetParam() == ReportingKind::Firebird ? QStringLiteral("USER_") : QStringLiteral("USER.DB"));
    EXPECT_EQ(users.rights.tableName(),
              GetParam() == ReportingKind::Firebird ? QStringLiteral("RIGHTS") : QStringLiteral("RIGHTS.db"));
    using L = ReportingUsers::Login;
    // The full message is pinned, because the user must see it word for word in place of "Błędne
    // hasło".
    const QString kCannotCheck = QStringLiteral(
        "Hasło tego użytkownika jest zapisane w programie Olmara w postaci, której Wertal nie potrafi sprawdzić. "
        "Eksportu nie wykonano. Zaloguj się jako użytkownik z hasłem zapisanym jawnie albo zmień hasło w programie "
        "Olmara.");
    struct Case {
        QString user, password;
        L login;
        QString message;
        // Whether checkExportRight grants the right. It is checked on its own, so a user keeps it
        // even when the password is wrong.
        bool right;
    };
    // The password cases show that the comparison is exact. A different case, a trailing space or
    // an empty string each count as WrongPassword for a known user.
    const Case cases[] = {
        {QStringLiteral("KOWALSKI"), QStringLiteral("Tajne123"), L::Admitted, QString(), true},
        {QString(), QStringLiteral("Tajne123"), L::EmptyUser, QStringLiteral("Wprowadź identyfikator użytkownika"),
         false},
        {QStringLiteral("KOWALSKA"), QStringLiteral("Tajne123"), L::UnknownUser,
         QStringLiteral("Taki użytkownik nie istnieje !"), false},
        // The dialog upper-cases what is typed; the lookup itself is exact.
        {QStringLiteral("kowalski"), QStringLiteral("Tajne123"), L::UnknownUser,
         QStringLiteral("Taki użytkownik nie istnieje !"), false},
        {QStringLiteral("KOWALSKI"), QStringLiteral("tajne123"), L::WrongPassword, QStringLiteral("Błędne hasło"),
         true},
        {QStringLiteral("KOWALSKI"), QStringLiteral("Tajne123 "), L::WrongPassword, QStringLiteral("Błędne hasło"),
         true},
        {QStringLiteral("KOWALSKI"), QString(), L::WrongPassword, QStringLiteral("Błędne hasło"), true},
        // A stored password of another form (or of none) is never taken as it stands, and the
        // user is told Wertal cannot check it rather than that it is wrong.
        {QStringLiteral("ZIELIŃSKA"), QStringLiteral("9F1C03AE"), L::UnknownPasswordForm, kCannotCheck, false},
        {QStringLiteral("ZIELIŃSKA"), QStringLiteral("cokolwiek"), L::UnknownPasswordForm, kCannotCheck, false},
        {QStringLiteral("PUSTY"), QStringLiteral("abc"), L::UnknownPasswordForm, kCannotCheck, false},
        // Admitted, but the right reads "Nie" or "tak".
        {QStringLiteral("NOWAK"), QStringLiteral("haslo"), L::Admitted, QString(), false},
        {QStringLiteral("WIŚNIEWSKI"), QStringLiteral("lato"), L::Admitted, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.user + QLatin1Char('/') + c.password).toStdString());
        // checkUserPassword takes the typed text by reference and clears it. A copy is passed so
        // the case table stays intact.
        QString typed = c.password;
        EXPECT_EQ(users.checkUserPassword(c.user, typed), c.login);
        EXPECT_TRUE(typed.isEmpty()) << "the typed password is not kept after the check";
        EXPECT_EQ(loginMessage(c.login), c.message);
        EXPECT_EQ(users.checkExportRight(c.user), c.right);
        // Checked after each case, so a table left open by one check fails at that case.
        EXPECT_FALSE(users.users.active()) << "the user table is closed after the check";
    }
    // The texts are compared verbatim, including their spelling, because they are shown to the
    // user unchanged.
    EXPECT_EQ(texts::kNoExportRight,
              QStringLiteral("Wybrany użytkownik nie ma wystarczjących uprawnień umożliwających eksport!"));
    // Exactly one carriage return splits the login message into two lines.
    EXPECT_EQ(texts::kLoginRequired.count(QLatin1Char('\r')), 1);
    EXPECT_TRUE(texts::kLoginRequired.endsWith(QStringLiteral("dostępu \rdo programu Olmara!")));
}

// Each instance is named by test::kindName, so failures read as Paradox or Firebird rather than an
// index.
INSTANTIATE_TEST_SUITE_P(BothKinds, ExportRefusals, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const auto& info) { return std::string(test::kindName(info.param)); });

// ---------------------------------------------------------------- the row rule

TEST_P(ExportOnDemo, ByJstWritesThePlanOfEveryShownRowAndResetsABrakReport) {
    // Each run writes to its own demo, which is why this demo is not shared.
    auto d = test::makeDemo(GetParam());
    // The incomes report reads "Brak" (header version below 0); the expenses report stays "Pierwotne".
    test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kIncomesA});
    test::exec(*d, QStringLiteral("UPDATE SPRAWAKT SET WERSJA=5 WHERE IDSPRAW=?"), {kIncomesA});
    test::exec(*d, QStringLiteral("UPDATE SPRAWAKT SET WERSJA=7 WHERE IDSPRAW=?"), {kExpensesA});
    // A snapshot of a unit table, used to prove that the JST method leaves it alone.
    const QStringList otherD2Before = test::tableRows(*d, QStringLiteral("JBD2"));

    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    // The precondition for the reset checks: without "Brak" here, the version assertions below
    // would test nothing.
    ASSERT_EQ(versionTextOf(*dm, kIncomesA), QStringLiteral("Brak"));
    // The first argument false selects the JST-side tables; the units test passes true.
    const QVector<Shown> incomes = shown(dm->comparison().table(false, Flow::Income)),
                         expenses = shown(dm->comparison().table(false, Flow::Expense));
    const int d2Before = countRows(*d, QStringLiteral("D2"), kIncomesA);

    // The full D2 contents and the raw files are taken before run(), to compare against the backup
    // the engine makes.
    const QStringList d2Rows = test::tableRows(*d, QStringLiteral("D2"));
    const auto paradoxBefore = test::directoryBytes(*d);
    ExportEngine engine(*dm);
    engine.userName = QStringLiteral("KOWALSKI");
    QVector<int> positions;
    int maximum = -1;
    // Records every position reported and keeps the last maximum, to check that progress only
    // rises and ends at the maximum.
    engine.onProgress = [&](int p, int m) {
        positions << p;
        maximum = m;
    };
    engine.run();

    // One step per shown row of both flows, so with 40 income and 30 expense rows the maximum is
    // 70 and the last position is 70.
    EXPECT_EQ(maximum, incomes.size() + expenses.size());
    EXPECT_EQ(positions.last(), maximum);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

    const QDate today = QDate::currentDate();
    int inserted = 0, equalRewritten = 0;
    // One entry per flow: the shown rows, the report table, the report id, and the amount columns
    // an inserted row must leave at zero.
    const struct {
        const QVector<Shown>& rows;
        QString table;
        int id;
        QStringList otherAmounts;
    } flows[] = {{incomes,
                  QStringLiteral("D2"),
                  kIncomesA,
                  {"R2", "R3", "R4", "R9", "R10", "R5", "R6", "R7", "R8", "R11", "R11Z", "R11R"}},
                 {expenses, QStringLiteral("W2"), kExpensesA, {"R10", "R4", "R11", "R12", "R9", "R12U", "R12B"}}};
    for (const auto& f : flows) {
        for (const Shown& s : f.rows) {
            SCOPED_TRACE((f.table + QLatin1Char(' ') + s.key.join(QLatin1Char('/'))).toStdString());
            // Every shown row is looked up afterwards. A row missing from the report makes the
            // ASSERT stop this flow's loop.
            const auto row = reportRow(*d, f.table, f.id, s.key);
            ASSERT_FALSE(row.isEmpty()) << "every shown row has its report row afterwards, report-only rows included";
            // The row rule: R1 becomes the plan where there is one and zero otherwise, so
            // report-only positions are zeroed, not deleted.
            EXPECT_EQ(amount(row[QStringLiteral("R1")]), s.isPlan ? s.plan : Decimal());
            // Plan-only positions are inserted rows. Every field besides R1 is checked against the
            // values the engine fills from the selected period, today's date and the JST's own
            // codes.
            if (s.isPlan && !s.isJST) {
                ++inserted;
                for (const QString& r : f.otherAmounts) EXPECT_EQ(amount(row[r]), Decimal()) << r.toStdString();
                EXPECT_EQ(row[QStringLiteral("STATUS")].toString(), QStringLiteral("0"));
                EXPECT_EQ(row[QStringLiteral("KWARTAL")].toString(), QStringLiteral("A"));
                EXPECT_EQ(row[QStringLiteral("DAT_SKW")].toDate(), today);
                EXPECT_EQ(row[QStringLiteral("ROK")].toString(), QStringLiteral("10"));
                EXPECT_EQ(row[QStringLiteral("ID_JST")].toInt(), 1);
                EXPECT_EQ(row[QStringLiteral("REGON")].toString(), QStringLiteral("670223451"));
                EXPECT_EQ(row[QStringLiteral("WK")].toString(), QStringLiteral("14"));
                EXPECT_EQ(row[QStringLiteral("GK")].toString(), QStringLiteral("01"));
            }
            // Positions already equal must still be written as SetToPlan; the engine does not skip
            // them.
            if (s.cls == ComparisonClass::Equal) {
                const bool rewritten =
                    std::any_of(engine.rows().begin(), engine.rows().end(), [&](const ExportedRow& r) {
                        return r.table == f.table && r.action == RowAction::SetToPlan &&
                               QStringList{r.dzial, r.rozdzial, r.par, r.par4} == s.key;
                    });
                EXPECT_TRUE(rewritten) << "agreeing positions are written all the same";
                // A bool is added as 0 or 1, so this counts the agreeing positions actually
                // written.
                equalRewritten += rewritten;
            }
        }
    }
    EXPECT_GT(inserted, 0) << "the demo has plan-only positions";
    EXPECT_GT(equalRewritten, 0) << "the demo has agreeing positions";
    // D2 grows by exactly the number of plan-only income positions. Any extra insert or delete
    // would change this count.
    EXPECT_EQ(countRows(*d, QStringLiteral("D2"), kIncomesA),
              d2Before + int(std::count_if(incomes.begin(), incomes.end(),
                                           [](const Shown& s) { return s.isPlan && !s.isJST; })));

    // A copy of what was about to change, beside the data, and one log line per report.
    const QDir backup(engine.backupDir());
    ASSERT_TRUE(backup.exists()) << engine.backupDir().toStdString();
    // Backups go into a WERTAL_KOPIE directory, one subdirectory per run.
    EXPECT_EQ(QFileInfo(backup.path()).dir().dirName(), QStringLiteral("WERTAL_KOPIE"));
    if (GetParam() == ReportingKind::Paradox) {
        // Paradox backups are byte copies of the four files the run changes, compared with the
        // bytes read before run().
        for (const char* f : {"D2.DB", "W2.DB", "SPRAWOZD.DB", "SPRAWAKT.DB"}) {
            QFile copy(backup.filePath(QString::fromLatin1(f)));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << f;
            EXPECT_TRUE(copy.readAll() == paradoxBefore.value(QString::fromLatin1(f))) << f;
        }
        // JBD2 is not copied because the JST method does not change unit tables.
        EXPECT_FALSE(backup.exists(QStringLiteral("JBD2.DB")));
    } else {
        QFile copy(backup.filePath(QStringLiteral("D2.csv")));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // Firebird backups are CSV text. The copy has a title line plus one line for each D2 row
        // taken before the run.
        EXPECT_EQ(QString::fromUtf8(copy.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(),
                  d2Rows.size() + 1)
            << "a title line and every row of the reports";
    }
    QFile log(d->dir.path() + QStringLiteral("/olmara/WERTAL_EKSPORT.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Lines are split on CR LF and empty lines dropped, so a trailing line end does not add an
    // entry.
    const QStringList logLines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Logged as pending before the commit, then completed with the SHA-256 of the entry's record.
    ASSERT_EQ(logLines.size(), 3);
    // The fields between the separators are the user name, the JST, the year, the period, the
    // table, the report id and 0.
    EXPECT_TRUE(logLines[0].contains(QStringLiteral(";KOWALSKI;1;10;A;D2;10101;0;"))) << logLines[0].toStdString();
    EXPECT_TRUE(logLines[1].contains(QStringLiteral(";KOWALSKI;1;10;A;W2;10102;0;"))) << logLines[1].toStdString();
    EXPECT_TRUE(logLines[1].endsWith(QStringLiteral(";jst;oczekuje"))) << logLines[1].toStdString();
    EXPECT_TRUE(logLines[2].startsWith(QStringLiteral("STAN;1;zapisany;"))) << logLines[2].toStdString();
    // The STAN line must end with the hex SHA-256 of ZMIANY.SQLITE in the backup. If that file
    // cannot be opened, the lambda hashes an empty array and the check fails.
    EXPECT_TRUE(logLines[2].endsWith(
        QString::fromLatin1(QCryptographicHash::hash(
                                [&] {
                                    QFile m(backup.filePath(QStringLiteral("ZMIANY.SQLITE")));
                                    return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
                                }(),
                                QCryptographicHash::Sha256)
                                .toHex())))
        << logLines[2].toStdString();

    // Report-only rows stay with 0; a four-character PAR and a row without a section are never touched.
    EXPECT_EQ(
        amount(reportRow(*d, QStringLiteral("D2"), kIncomesA, {"756", "75618", "041", "0"})[QStringLiteral("R1")]),
        Decimal());
    // Same for the expenses table.
    EXPECT_EQ(
        amount(reportRow(*d, QStringLiteral("W2"), kExpensesA, {"757", "75702", "811", "0"})[QStringLiteral("R1")]),
        Decimal());
    // PAR 0910 has four characters and keeps the 1234.56 the demo gives it.
    EXPECT_EQ(
        amount(reportRow(*d, QStringLiteral("D2"), kIncomesA, {"756", "75615", "0910", "0"})[QStringLiteral("R1")]),
        *Decimal::parse(QStringLiteral("1234.56")));
    // The row without a section is found with DZIAL NULL or empty, because reportRow cannot match
    // it by key, and it keeps its 77.
    EXPECT_EQ(amount(single(*d, QStringLiteral("SELECT R1 FROM D2 WHERE IDSPRAW=? AND (DZIAL IS NULL OR DZIAL='')"),
                            {kIncomesA})),
              Decimal::fromInt(77));

    // Versions: the "Brak" report is 0 in header and list; "Pierwotne" keeps its list version.
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM SPRAWOZD WHERE IDSPRAW=?"), {kIncomesA}).toInt(), 0);
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM SPRAWAKT WHERE IDSPRAW=?"), {kIncomesA}).toInt(), 0);
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM SPRAWAKT WHERE IDSPRAW=?"), {kExpensesA}).toInt(), 7);
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("JBD2")), otherD2Before)
        << "the units' reports are not touched by JST";
    // The reports come in the order incomes, then expenses, and only the first had its version
    // reset.
    ASSERT_EQ(engine.reports().size(), 2);
    EXPECT_TRUE(engine.reports()[0].versionReset);
    EXPECT_FALSE(engine.reports()[1].versionReset);

    // The comparison rebuilt: every position present on both sides now agrees.
    dm->rebuildAfterExport(true);
    dm->comparison().setComparisonFilters(true);
    for (const ComparisonTable* t :
         {&dm->comparison().table(false, Flow::Income), &dm->comparison().table(false, Flow::Expense)}) {
        const QVector<Shown> after = shown(*t);
        EXPECT_FALSE(after.isEmpty());
        for (const Shown& s : after) {
            SCOPED_TRACE(s.key.join(QLatin1Char('/')).toStdString());
            EXPECT_NE(s.cls, ComparisonClass::NoReport);
            EXPECT_NE(s.cls, ComparisonClass::Different);
            if (s.isPlan) {
                EXPECT_EQ(s.cls, ComparisonClass::Equal);
            }
        }
    }
    // With the header at 0, the list now reads "Pierwotne" instead of "Brak".
    EXPECT_EQ(versionTextOf(*dm, kIncomesA), QStringLiteral("Pierwotne"));
}

TEST_P(ExportOnDemo, HiddenClassesAreNotWritten) {
    auto d = test::makeDemo(GetParam());
    RecordingUserInterface ui;
    app::Selection sel = test::selection(*d);
    // The second flag selects "Niezgodne". With only it on, plan-only rows are not shown, so
    // nothing should be inserted.
    sel.show = ClassFilter{false, true, false, false};  // only "Niezgodne"
    auto dm = test::toComparisonPage(ui, sel);
    // Filters off gives every position, for the before values; filters on gives the shown set the
    // export works from.
    dm->comparison().setComparisonFilters(false);
    const QVector<Shown> allD = shown(dm->comparison().table(false, Flow::Income)),
                         allW = shown(dm->comparison().table(false, Flow::Expense));
    dm->comparison().setComparisonFilters(true);
    const QVector<Shown> different =
        shown(dm->comparison().table(false, Flow::Income)) + shown(dm->comparison().table(false, Flow::Expense));
    ASSERT_FALSE(different.isEmpty());
    for (const Shown& s : different) ASSERT_EQ(s.cls, ComparisonClass::Different);
    const QStringList d2 = test::tableRows(*d, QStringLiteral("D2")), w2 = test::tableRows(*d, QStringLiteral("W2"));

    ExportEngine engine(*dm);
    engine.run();

    // Exactly one SetToPlan row per shown Different position, and none for hidden classes.
    EXPECT_EQ(engine.rows().size(), different.size());
    for (const ExportedRow& r : engine.rows()) EXPECT_EQ(r.action, RowAction::SetToPlan);
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("D2")).size(), d2.size()) << "no plan-only row inserted";
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("W2")).size(), w2.size());
    const struct {
        const QVector<Shown>& rows;
        QString table;
        int id;
    } flows[] = {{allD, QStringLiteral("D2"), kIncomesA}, {allW, QStringLiteral("W2"), kExpensesA}};
    // Rows absent from the report are skipped: they are not shown, so they were not written.
    for (const auto& f : flows)
        for (const Shown& s : f.rows) {
            if (!s.isJST) continue;
            SCOPED_TRACE((f.table + QLatin1Char(' ') + s.key.join(QLatin1Char('/'))).toStdString());
            const Decimal r1 = amount(reportRow(*d, f.table, f.id, s.key)[QStringLiteral("R1")]);
            // Different positions now hold the plan, and every other class keeps the value it had
            // before the run.
            EXPECT_EQ(r1, s.cls == ComparisonClass::Different ? s.plan : s.value) << "only the shown class changes";
        }
}

TEST_P(ExportOnDemo, ByUnitWritesIncomesToJbd2AndExpensesToJbw2AfterTheRows) {
    auto d = test::makeDemo(GetParam());
    // Unit 201's incomes report gets a "Brak" header and a list version of 3, so both resets to 0
    // can be seen.
    test::exec(*d, QStringLiteral("UPDATE JBSPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kUnit201IncomesA});
    test::exec(*d, QStringLiteral("UPDATE JBSPRAWAKT SET WERSJA=3 WHERE IDSPRAW=?"), {kUnit201IncomesA});
    // The JST table D2 must not change when exporting by units.
    const QStringList d2Before = test::tableRows(*d, QStringLiteral("D2"));
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d, QStringLiteral("units")));
    const QVector<Shown> incomes = shown(dm->comparison().table(true, Flow::Income)),
                         expenses = shown(dm->comparison().table(true, Flow::Expense));
    ASSERT_FALSE(incomes.isEmpty());
    ASSERT_FALSE(expenses.isEmpty());
    // The ticked reports of each unit, by flow.
    QHash<int, int> incomesReport, expensesReport;
    int ticked = 0;
    // Maps each unit to its ticked report per flow. Any name other than "dochody budżetowe" is
    // taken as expenses.
    for (const ReportChoice& r : dm->reportChoice(CheckMethod::ByUnits)) {
        if (!r.ticked) continue;
        ++ticked;
        (r.name == QStringLiteral("dochody budżetowe") ? incomesReport : expensesReport).insert(r.unitId, r.id);
    }

    ExportEngine engine(*dm);
    int maximum = -1, last = -1;
    engine.onProgress = [&](int p, int m) {
        maximum = m;
        last = p;
    };
    engine.run();
    EXPECT_EQ(maximum, incomes.size() + expenses.size());
    // With 30 income and 20 expense rows, maximum and last must both be 50: each shown row is
    // walked once.
    EXPECT_EQ(last, maximum) << "each shown row walked once, for its unit's one report of the flow";

    const struct {
        const QVector<Shown>& rows;
        QString table, other;
        const QHash<int, int>& reports;
    } flows[] = {{incomes, QStringLiteral("JBD2"), QStringLiteral("JBW2"), incomesReport},
                 {expenses, QStringLiteral("JBW2"), QStringLiteral("JBD2"), expensesReport}};
    int inserted = 0;
    for (const auto& f : flows) {
        for (const Shown& s : f.rows) {
            SCOPED_TRACE((f.table + QStringLiteral(" %1 ").arg(s.unit) + s.key.join(QLatin1Char('/'))).toStdString());
            // Every shown row's unit must have a ticked report of that flow, or the lookup below
            // would use id 0.
            ASSERT_TRUE(f.reports.contains(s.unit));
            const int id = f.reports.value(s.unit);
            // The unit id is passed, so ID_JB filters the row to that unit's report.
            const auto row = reportRow(*d, f.table, id, s.key, s.unit);
            ASSERT_FALSE(row.isEmpty());
            EXPECT_EQ(amount(row[QStringLiteral("R1")]), s.isPlan ? s.plan : Decimal());
            // Incomes go only to JBD2 and expenses only to JBW2. The same report id with the same
            // key must not appear in the other table.
            EXPECT_TRUE(reportRow(*d, f.other, id, s.key, s.unit).isEmpty())
                << "nothing of this report in the other table";
            if (s.isPlan && !s.isJST) {
                ++inserted;
                EXPECT_EQ(row[QStringLiteral("ID_JB")].toInt(), s.unit);
                EXPECT_EQ(row[QStringLiteral("KWARTAL")].toString(), QStringLiteral("A"));
                EXPECT_EQ(row[QStringLiteral("STATUS")].toString(), QStringLiteral("0"));
                EXPECT_EQ(row[QStringLiteral("DAT_SKW")].toDate(), QDate::currentDate());
                // Inserted unit rows carry the JST's own REGON, not a unit code.
                EXPECT_EQ(row[QStringLiteral("REGON")].toString(), QStringLiteral("670223451"))
                    << "the JST's own codes";
            }
        }
    }
    EXPECT_GT(inserted, 0);
    // The engine lists at most one entry per ticked report.
    EXPECT_LE(engine.reports().size(), ticked);
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM JBSPRAWOZD WHERE IDSPRAW=?"), {kUnit201IncomesA}).toInt(),
              0);
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM JBSPRAWAKT WHERE IDSPRAW=?"), {kUnit201IncomesA}).toInt(),
              0);
    EXPECT_EQ(test::tableRows(*d, QStringLiteral("D2")), d2Before);

    // After the rebuild, no shown unit position may lack its report row, and planned ones must
    // agree.
    dm->rebuildAfterExport(true);
    dm->comparison().setComparisonFilters(true);
    for (const ComparisonTable* t :
         {&dm->comparison().table(true, Flow::Income), &dm->comparison().table(true, Flow::Expense)})
        for (const Shown& s : shown(*t)) {
            EXPECT_NE(s.cls, ComparisonClass::NoReport);
            if (s.isPlan) {
                EXPECT_EQ(s.cls, ComparisonClass::Equal) << s.key.join(QLatin1Char('/')).toStdString();
            }
        }
}

// ---------------------------------------------------------------- all or nothing

// A report row written behind the comparison's back makes the insert of that position fail
// with a key violation after the other statements of the run have run.
TEST_P(ExportOnDemo, AFailingStatementLeavesEveryReportAsItWas) {
    // A fresh demo for each method, because a failed run must leave the demo exactly as it was
    // taken.
    for (const QString& method : {QStringLiteral("jst"), QStringLiteral("units")}) {
        SCOPED_TRACE(method.toStdString());
        auto d = test::makeDemo(GetParam());
        const bool byJst = method == QLatin1String("jst");
        // A "Brak" header puts a version reset among the statements that must be rolled back too.
        if (byJst)
            test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kIncomesA});
        else
            test::exec(*d, QStringLiteral("UPDATE JBSPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kUnit201IncomesA});
        RecordingUserInterface ui;
        auto dm = test::toComparisonPage(ui, test::selection(*d, method));
        const ComparisonTable& expenses =
            byJst ? dm->comparison().table(false, Flow::Expense) : dm->comparison().table(true, Flow::Expense);
        const QVector<Shown> rows = shown(expenses);
        // The last plan-only expense position, searched from the end, so its insert comes after
        // earlier statements have run.
        auto last = std::find_if(rows.rbegin(), rows.rend(), [](const Shown& s) { return s.isPlan && !s.isJST; });
        ASSERT_NE(last, rows.rend()) << "a plan-only expenses position";
        int idSpraw = kExpensesA;
        // By units the conflicting row must go into that unit's expenses report, found by unit and
        // name.
        if (!byJst) {
            for (const ReportChoice& r : dm->reportChoice(CheckMethod::ByUnits))
                if (r.unitId == last->unit && r.name == QStringLiteral("wydatki budżetowe")) idSpraw = r.id;
        }
        const QStringList k = last->key;
        // The row is written after the comparison was loaded, so the engine still plans an insert
        // and hits the duplicate key.
        if (byJst)
            test::exec(
                *d,
                QStringLiteral(
                    "INSERT INTO W2 (IDSPRAW, ID_JST, DZIAL, ROZDZIAL, PAR, PAR4, R1) VALUES (?, 1, ?, ?, ?, ?, 5)"),
                {idSpraw, k[0], k[1], k[2], k[3]});
        else
            test::exec(*d,
                       QStringLiteral("INSERT INTO JBW2 (IDSPRAW, ID_JST, ID_JB, DZIAL, ROZDZIAL, PAR, PAR4, R1) "
                                      "VALUES (?, 1, ?, ?, ?, ?, ?, 5)"),
                       {idSpraw, last->unit, k[0], k[1], k[2], k[3]});

        // All report, header and list tables of both methods are snapshotted, since a partial
        // write could land in any of them.
        const QStringList tables = {QStringLiteral("D2"),         QStringLiteral("W2"),
                                    QStringLiteral("JBD2"),       QStringLiteral("JBW2"),
                                    QStringLiteral("SPRAWOZD"),   QStringLiteral("SPRAWAKT"),
                                    QStringLiteral("JBSPRAWOZD"), QStringLiteral("JBSPRAWAKT")};
        QHash<QString, QStringList> before;
        for (const QString& t : tables) before.insert(t, test::tableRows(*d, t));
        // Paradox is also compared byte for byte, which catches changes a row listing would not
        // show.
        const auto bytes = d->kind == ReportingKind::Paradox ? test::directoryBytes(*d) : QHash<QString, QByteArray>();

        ExportEngine engine(*dm);
        int position = 0;
        engine.onProgress = [&](int p, int) { position = p; };
        // The run must end in a data::DatabaseError with text; returning normally is reported as a
        // failure.
        try {
            engine.run();
            ADD_FAILURE() << "the duplicate key must fail the run";
        } catch (const data::DatabaseError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
        // A position above 0 proves the rollback undid statements that had already executed.
        EXPECT_GT(position, 0) << "the failure came after statements that had been executed";
        // The failure must also leave no transaction open on the reporting connection.
        EXPECT_FALSE(dm->reporting()->inTransaction());
        for (const QString& t : tables) EXPECT_EQ(test::tableRows(*d, t), before.value(t)) << t.toStdString();
        if (d->kind == ReportingKind::Paradox) {
            const auto after = test::directoryBytes(*d);
            // The same set of files before and after, so the run leaves no file added or removed
            // where directoryBytes reads.
            EXPECT_EQ(after.keys().size(), bytes.keys().size());
            for (auto it = bytes.begin(); it != bytes.end(); ++it)
                EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString();
        }
    }
}

// Instance names come from kindName, as for ExportRefusals.
INSTANTIATE_TEST_SUITE_P(BothKinds, ExportOnDemo, ::testing::Values(ReportingKind::Paradox, ReportingKind::Firebird),
                         [](const auto& info) { return std::string(test::kindName(info.param)); });

// On Firebird a version reset that fails is taken back as a whole and the export goes on.
TEST(ExportOnFirebird, AFailedVersionResetIsSwallowedAndTakenBackAsAPair) {
    // Firebird only: the trigger and exception below are created in Firebird SQL.
    auto d = test::makeDemo(ReportingKind::Firebird);
    test::exec(*d, QStringLiteral("UPDATE SPRAWOZD SET WERSJA=-1 WHERE IDSPRAW=?"), {kIncomesA});
    // The header is "Brak" with list version 4, so a reset would write both.
    test::exec(*d, QStringLiteral("UPDATE SPRAWAKT SET WERSJA=4 WHERE IDSPRAW=?"), {kIncomesA});
    // Every update of SPRAWAKT now raises this exception, so the list half of the reset always
    // fails.
    test::exec(*d, QStringLiteral("CREATE EXCEPTION E_LIST_LOCKED 'lista sprawozdań zablokowana'"));
    test::exec(*d,
               QStringLiteral(
                   "CREATE TRIGGER T_LIST_LOCKED FOR SPRAWAKT BEFORE UPDATE AS BEGIN EXCEPTION E_LIST_LOCKED; END"));
    RecordingUserInterface ui;
    auto dm = test::toComparisonPage(ui, test::selection(*d));
    ExportEngine engine(*dm);
    // The failed reset must not escape run().
    ASSERT_NO_THROW(engine.run());
    // The header update is undone together with the failed list update, so the pair stays at -1
    // and 4.
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM SPRAWOZD WHERE IDSPRAW=?"), {kIncomesA}).toInt(), -1)
        << "the header's change is taken back with the failed list statement";
    EXPECT_EQ(single(*d, QStringLiteral("SELECT WERSJA FROM SPRAWAKT WHERE IDSPRAW=?"), {kIncomesA}).toInt(), 4);
    // The row statements still ran, and the report-only row is zeroed as usual.
    EXPECT_FALSE(engine.rows().isEmpty());
    EXPECT_EQ(
        amount(reportRow(*d, QStringLiteral("D2"), kIncomesA, {"756", "75618", "041", "0"})[QStringLiteral("R1")]),
        Decimal())
        << "the rows were written all the same";
    // Nothing was shown to the user about the failed reset.
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
