// The two small parsers everything else rests on: amounts as users and databases write them, and
// the ":NAME" parameters of the program's SQL.
#include <gtest/gtest.h>

#include <QString>

#include "data/Connection.h"
#include "data/Decimal.h"

using namespace wertal;
using namespace wertal::data;

namespace {

// One parse case. Its name becomes the test's suffix, so it must be a valid identifier and unique
// in the list below.
struct AmountCase {
    const char* name;
    QString text;
    std::optional<std::int64_t> units;  // ten-thousandths; nullopt: not a number
};

class AmountParsing : public ::testing::TestWithParam<AmountCase> {};

// Acceptance is compared first, so a text that is refused where an amount was expected (or the
// other way round) fails before units() is read from an empty optional.
TEST_P(AmountParsing, GivesTheExactAmountOrRefuses) {
    const AmountCase& c = GetParam();
    const std::optional<Decimal> d = Decimal::parse(c.text);
    ASSERT_EQ(d.has_value(), c.units.has_value()) << c.text.toStdString();
    if (c.units) {
        EXPECT_EQ(d->units(), *c.units) << c.text.toStdString();
    }
}

// U+00A0, the no-break space that locale-aware formatting puts between groups of thousands.
const QChar kNbsp(0xA0);

// The worked units: four decimals are kept, so 1234.5 is 12 345 000 units. The fifth decimal
// rounds half away from zero: 0,99995 carries to 10 000 units and -2,00005 becomes -20 001. Digits
// after the fifth are ignored, so 1,000049999 stays 10 000. 92233720368547 times 10 000 fits in
// int64. 922 337 203 685 478 times 10 000 passes INT64_MAX and is refused, grouped or not. A dot
// and a comma together (1.234,50) are refused rather than read as grouping plus decimal mark.
INSTANTIATE_TEST_SUITE_P(
    Texts, AmountParsing,
    ::testing::Values(
        AmountCase{"plain", QStringLiteral("1234.5"), 12345000},
        AmountCase{"grouped_with_comma", QStringLiteral("1 234,50"), 12345000},
        AmountCase{"grouped_with_nbsp",
                   QStringLiteral("1") + kNbsp + QStringLiteral("234") + kNbsp + QStringLiteral("567,89"), 12345678900},
        AmountCase{"surrounding_blanks", QStringLiteral("  7,00 "), 70000},
        AmountCase{"negative", QStringLiteral("-1 234,50"), -12345000},
        AmountCase{"explicit_plus", QStringLiteral("+0,01"), 100},
        AmountCase{"leading_dot", QStringLiteral(",5"), 5000}, AmountCase{"trailing_dot", QStringLiteral("5,"), 50000},
        AmountCase{"fourth_decimal_kept", QStringLiteral("0,0001"), 1},
        AmountCase{"fifth_decimal_below_half", QStringLiteral("0,00004"), 0},
        AmountCase{"fifth_decimal_half_rounds_up", QStringLiteral("0,00005"), 1},
        AmountCase{"fifth_decimal_carries_into_whole", QStringLiteral("0,99995"), 10000},
        AmountCase{"negative_half_rounds_away_from_zero", QStringLiteral("-2,00005"), -20001},
        AmountCase{"later_decimals_ignored", QStringLiteral("1,000049999"), 10000},
        AmountCase{"largest_accepted", QStringLiteral("92233720368547"), 922337203685470000},
        AmountCase{"overflow", QStringLiteral("9223372036854775807"), std::nullopt},
        AmountCase{"overflow_grouped", QStringLiteral("922 337 203 685 478"), std::nullopt},
        AmountCase{"empty", QString(), std::nullopt}, AmountCase{"blanks_only", QStringLiteral("   "), std::nullopt},
        AmountCase{"sign_only", QStringLiteral("-"), std::nullopt},
        AmountCase{"two_separators", QStringLiteral("1.234,50"), std::nullopt},
        AmountCase{"sign_after_digits", QStringLiteral("5-"), std::nullopt},
        AmountCase{"exponent", QStringLiteral("1e3"), std::nullopt},
        AmountCase{"currency_suffix", QStringLiteral("12 zł"), std::nullopt}),
    [](const ::testing::TestParamInfo<AmountCase>& i) { return std::string(i.param.name); });

// One amount with its two text forms. The display form groups thousands with spaces and always
// shows two decimals after a comma. The plain form uses a dot and drops trailing zeros.
struct DisplayCase {
    std::int64_t units;
    const char* display;  // "### ### ### ##0.00"
    const char* plain;    // toString()
};

// The display form rounds to cents half away from zero. 50 units (0.005) shows 0,01 and -50 shows
// -0,01, while -49 rounds to zero and shows no minus sign.
TEST(AmountTexts, DisplayAndPlainFormsRoundTrip) {
    const DisplayCase cases[] = {
        {0, "0,00", "0"},
        {1, "0,00", "0.0001"},
        {50, "0,01", "0.005"},
        {-50, "-0,01", "-0.005"},
        {-49, "0,00", "-0.0049"},
        {12345000, "1 234,50", "1234.5"},
        {-12345678900, "-1 234 567,89", "-1234567.89"},
        {10000000000000, "1 000 000 000,00", "1000000000"},
        {9999900, "999,99", "999.99"},
        {10000000, "1 000,00", "1000"},
        {-1000000000, "-100 000,00", "-100000"},
        {98765432101234567, "9 876 543 210 123,46", "9876543210123.4567"},
    };
    for (const DisplayCase& c : cases) {
        // The amounts are built from units, so the test never depends on parsing a double.
        const Decimal d = Decimal::fromUnits(c.units);
        EXPECT_EQ(d.toDisplay().toStdString(), c.display) << c.units;
        EXPECT_EQ(d.toString().toStdString(), c.plain) << c.units;
        // The plain form reads back to the same amount; the display form to its rounded cents.
        EXPECT_EQ(Decimal::parse(d.toString()), d) << c.units;
        // toScaled(2) gives whole cents, and multiplying by 100 returns to ten-thousandths. For
        // 98765432101234567 units that is 987654321012346 cents, and the parsed display form holds
        // 98765432101234600 units.
        EXPECT_EQ(Decimal::parse(d.toDisplay())->units(), d.toScaled(2) * 100) << c.units;
    }
}

// fromScaled(v, e) reads v times 10^e. For example, 123456 at -2 is 1234.56, which is 12 345 600
// units, and 123455 at -5 is 1.23455, which rounds to 12 346 units.
TEST(AmountTexts, ScaledValuesFromTheDatabases) {
    // Firebird gives NUMERIC(15,2) as value * 10^-2, DOUBLE-backed money as more digits.
    EXPECT_EQ(Decimal::fromScaled(123456, -2).units(), 12345600);
    EXPECT_EQ(Decimal::fromScaled(7, 0).units(), 70000);
    EXPECT_EQ(Decimal::fromScaled(123455, -5).units(), 12346);  // half away from zero
    EXPECT_EQ(Decimal::fromScaled(-123455, -5).units(), -12346);
    // toScaled rounds half away from zero: 12 345 units (1.2345) gives 123 cents, and 12 350
    // (1.235) gives 124.
    EXPECT_EQ(Decimal::fromUnits(12345).toScaled(2), 123);
    EXPECT_EQ(Decimal::fromUnits(12350).toScaled(2), 124);
    EXPECT_EQ(Decimal::fromUnits(-12350).toScaled(2), -124);
    // roundHalfEven rounds to a whole number, ties going to the even neighbour: 2.5 gives 2, 3.5
    // gives 4 and -3.5 gives -4. It differs from toScaled's rule only on ties.
    EXPECT_EQ(Decimal::fromUnits(25000).roundHalfEven(), 2);
    EXPECT_EQ(Decimal::fromUnits(35000).roundHalfEven(), 4);
    EXPECT_EQ(Decimal::fromUnits(-35000).roundHalfEven(), -4);
}

// names holds one entry per placeholder, in order and with repeats, so the caller can bind one
// value to each "?" by position.
struct ParameterCase {
    const char* name;
    const char* sql;
    const char* positional;
    QStringList names;
};

class NamedParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(NamedParameters, BecomePositionalOnlyOutsideQuotesAndComments) {
    const ParameterCase& c = GetParam();
    // The text is read from UTF-8, so names with Polish letters reach the parser as real
    // characters rather than single bytes.
    const PreparedText p = parseNamedParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.sql.toStdString(), c.positional);
    EXPECT_EQ(p.names, c.names);
}

// A name starts with a letter or underscore and goes on with letters, digits or underscores,
// Unicode letters included, so ":1", ": X" and the "1:2" slice stay as written. Single-quoted
// texts (with doubled quotes), double-quoted identifiers, line comments and block comments are
// copied untouched. An unclosed quote or comment runs to the end of the text. A lone "-" is
// subtraction; only "--" starts a comment.
INSTANTIATE_TEST_SUITE_P(
    Statements, NamedParameters,
    ::testing::Values(
        ParameterCase{"plain",
                      "SELECT * FROM D2 WHERE IDSPRAW=:IDSPRAW AND ROK=:ROK",
                      "SELECT * FROM D2 WHERE IDSPRAW=? AND ROK=?",
                      {"IDSPRAW", "ROK"}},
        ParameterCase{"repeated_name",
                      "UPDATE D2 SET R1=:R1 WHERE (PAR4=:PAR4 OR PAR4 IS NULL) AND :PAR4=''",
                      "UPDATE D2 SET R1=? WHERE (PAR4=? OR PAR4 IS NULL) AND ?=''",
                      {"R1", "PAR4", "PAR4"}},
        ParameterCase{"underscore_and_digits",
                      "WHERE ID_JBPlan=:ID_JB2 AND X=:_x",
                      "WHERE ID_JBPlan=? AND X=?",
                      {"ID_JB2", "_x"}},
        ParameterCase{"polish_letters", "WHERE NAZWA=:NAZWAŁ", "WHERE NAZWA=?", {"NAZWAŁ"}},
        ParameterCase{"colon_in_text",
                      "SELECT 'godz. 12:30 :ROK' FROM RDB$DATABASE WHERE A=:A",
                      "SELECT 'godz. 12:30 :ROK' FROM RDB$DATABASE WHERE A=?",
                      {"A"}},
        ParameterCase{"doubled_quote_in_text", "WHERE N='O''Neil :X' AND Y=:Y", "WHERE N='O''Neil :X' AND Y=?", {"Y"}},
        ParameterCase{"text_ending_in_doubled_quote", "WHERE N='a''' AND Y=:Y", "WHERE N='a''' AND Y=?", {"Y"}},
        ParameterCase{"quoted_identifier",
                      "SELECT \"A:B\" FROM \"T\"\"X\" WHERE C=:C",
                      "SELECT \"A:B\" FROM \"T\"\"X\" WHERE C=?",
                      {"C"}},
        ParameterCase{
            "line_comment", "SELECT 1 -- :NOT\nFROM T WHERE A=:A", "SELECT 1 -- :NOT\nFROM T WHERE A=?", {"A"}},
        ParameterCase{"line_comment_at_end", "SELECT :A -- :NOT", "SELECT ? -- :NOT", {"A"}},
        ParameterCase{"block_comment", "SELECT /* :NOT 'x */ :A FROM T", "SELECT /* :NOT 'x */ ? FROM T", {"A"}},
        ParameterCase{"unclosed_block_comment", "SELECT :A /* :NOT", "SELECT ? /* :NOT", {"A"}},
        ParameterCase{"unclosed_text", "SELECT :A, ':NOT", "SELECT ?, ':NOT", {"A"}},
        ParameterCase{
            "colon_not_followed_by_a_name", "SELECT a[1:2], :1, : X FROM T", "SELECT a[1:2], :1, : X FROM T", {}},
        ParameterCase{"minus_not_a_comment", "SELECT 5-:A-1 FROM T", "SELECT 5-?-1 FROM T", {"A"}}),
    [](const ::testing::TestParamInfo<ParameterCase>& i) { return std::string(i.param.name); });

}  // namespace
