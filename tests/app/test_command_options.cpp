// The option parser: what a command gets back from its words.
#include <gtest/gtest.h>

#include "app/CommandOptions.h"

using namespace wertal::app;

namespace {

// A declaration to parse against: one positional word N, --user with a value named NAZWA, and
// --dry-run, whose empty value name makes it a flag.
const CommandDeclaration kDeclaration{
    QStringLiteral("restore"),
    {QStringLiteral("N")},
    {{QStringLiteral("--user"), QStringLiteral("NAZWA")}, {QStringLiteral("--dry-run"), QString()}},
    QStringLiteral("opis")};

// Each case must parse with N as the only positional word; --user reports as present exactly when
// it got a value.
TEST(CommandOptions, BothSpellingsGiveTheSameValues) {
    struct Case {
        const char* what;
        QStringList words;
        QString n, user;
        bool dryRun;
    };
    const Case cases[] = {
        {"space", {"3", "--user", "KOWALSKI"}, "3", "KOWALSKI", false},
        {"equals", {"--user=KOWALSKI", "3"}, "3", "KOWALSKI", false},
        {"equals inside the value", {"3", "--user=a=b"}, "3", "a=b", false},
        {"value that starts with a dash", {"3", "--user", "-x"}, "3", "-x", false},
        {"flag", {"--dry-run", "3"}, "3", "", true},
        {"word after --", {"--dry-run", "--", "--3"}, "--3", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParseResult r = parseArguments(kDeclaration, c.words);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.args.arguments(), QStringList{c.n});
        EXPECT_EQ(r.args.value("--user"), c.user);
        EXPECT_EQ(r.args.has("--user"), !c.user.isEmpty());
        EXPECT_EQ(r.args.has("--dry-run"), c.dryRun);
    }
}

// A refused parse gives exactly one message naming the offending word, the missing value with the
// option's own synopsis, or the missing positional word.
TEST(CommandOptions, FaultsNameTheWord) {
    struct Case {
        QStringList words;
        const char* error;
    };
    const Case cases[] = {
        {{"3", "--dry-run=yes"}, "Opcja --dry-run nie przyjmuje wartości: --dry-run=yes"},
        {{"3", "--dry-run=no"}, "Opcja --dry-run nie przyjmuje wartości: --dry-run=no"},
        {{"3", "--dry-run="}, "Opcja --dry-run nie przyjmuje wartości: --dry-run="},
        {{"3", "--user"}, "Brak wartości opcji --user (--user NAZWA)"},
        {{"3", "--user="}, "Brak wartości opcji --user (--user NAZWA)"},
        {{"3", "--user", "--dry-run"}, "Brak wartości opcji --user (--user NAZWA)"},
        {{"3", "--user", "A", "--user", "B"}, "Opcja --user została podana dwa razy"},
        {{"3", "--dry-run", "--dry-run"}, "Opcja --dry-run została podana dwa razy"},
        {{"3", "--uzer", "A"}, "Nieznana opcja: --uzer"},
        {{"3", "-u"}, "Nieznana opcja: -u"},
        {{"3", "4"}, "Nadmiarowy argument: 4"},
        {{"--dry-run"}, "Brak argumentu N"},
        {{}, "Brak argumentu N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const ParseResult r = parseArguments(kDeclaration, c.words);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
}

// --help and -h succeed with or without the positional word, so help works when N is absent.
TEST(CommandOptions, HelpNeedsNoOtherWord) {
    for (const QStringList& words : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"3", "--help"}}) {
        const ParseResult r = parseArguments(kDeclaration, words);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.help);
    }
}

TEST(CommandOptions, UsageWrapsBetweenOptions) {
    CommandDeclaration many{QStringLiteral("check"), {}, {}, QStringLiteral("porównanie")};
    // Twelve options of about 18 to 19 characters each add up to some 240 characters after "
    // wertal check ", so the usage must take at least three lines of at most 100.
    for (int i = 0; i < 12; ++i) many.options.append({QStringLiteral("--opcja%1").arg(i), QStringLiteral("WARTOŚĆ")});
    // SkipEmptyParts drops the blank lines, so the indexes below count only text lines.
    const QStringList lines = usageText({kDeclaration, many}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines[0], QStringLiteral("Użycie:"));
    EXPECT_EQ(lines[1], QStringLiteral("  wertal restore N [--user NAZWA] [--dry-run]"));
    EXPECT_EQ(lines[2], QStringLiteral("        opis"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("  wertal check [--opcja0 WARTOŚĆ]")));
    for (int i = 3; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 100) << lines[i].toStdString();
        // Balanced brackets on every line show the wrap falls between options and never inside
        // one.
        EXPECT_EQ(lines[i].count(QLatin1Char('[')), lines[i].count(QLatin1Char(']'))) << lines[i].toStdString();
    }
    // The description comes last, indented by eight spaces under the wrapped synopsis.
    EXPECT_EQ(lines.last(), QStringLiteral("        porównanie"));
}

}  // namespace
