/*
 * Checks the helpers that turn a stored period, a quarter digit (okres) plus a month offset
 * (okres2), into its one-character code, name, list text, end date and rank. The kYear table is
 * the reference: each row must map the same way through every helper, and its order must match
 * both the rank and the PeriodOrder string. The other tests feed the helpers codes, offsets and
 * year texts outside the table and pin what each one gives, such as an empty text, a fallback code
 * or kZeroDate.
 */
#include "domain/BudgetTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace wertal;

// Lets GoogleTest print QString values as quoted text in failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One row per period of the year, in calendar order.
struct PeriodRow {
    const char* code;
    const char* okres;
    int okres2;
    const char* name;      // UTF-8
    const char* listText;  // UTF-8
    int endMonth;
    int endDay;  // in 2010
};

// Offsets -200, -100 and -50 pick the first, second and third month of the quarter named in okres,
// and 0 picks the quarter itself; okres 2 with -100 is E, May.
const std::vector<PeriodRow> kYear = {
    {"A", "1", -200, "Styczeń", "styczeń", 1, 31},
    {"B", "1", -100, "Luty", "luty", 2, 28},
    {"C", "1", -50, "Marzec", "marzec", 3, 31},
    {"1", "1", 0, "kwart. 1", "kwart. 1", 3, 31},
    {"D", "2", -200, "Kwiecień", "kwiecień", 4, 30},
    {"E", "2", -100, "Maj", "maj", 5, 31},
    {"F", "2", -50, "Czerwiec", "czerwiec", 6, 30},
    {"2", "2", 0, "kwart. 2", "kwart. 2", 6, 30},
    {"G", "3", -200, "Lipiec", "lipiec", 7, 31},
    {"H", "3", -100, "Sierpień", "sierpień", 8, 31},
    {"I", "3", -50, "Wrzesień", "wrzesień", 9, 30},
    {"3", "3", 0, "kwart. 3", "kwart. 3", 9, 30},
    {"J", "4", -200, "Październik", "październik", 10, 31},
    {"K", "4", -100, "Listopad", "listopad", 11, 30},
    {"L", "4", -50, "Grudzień", "grudzień", 12, 31},
    {"4", "4", 0, "kwart. 4", "kwart. 4", 12, 31},
};

QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// Row i must have rank i+1 and sit at position i of PeriodOrder, so the table, the ranks and the
// order string cannot drift apart.
TEST(Periods, EveryPeriodOfTheYearMapsConsistently) {
    for (size_t i = 0; i < kYear.size(); ++i) {
        const PeriodRow& r = kYear[i];
        SCOPED_TRACE(r.code);
        EXPECT_EQ(periodCode(u(r.okres), r.okres2), u(r.code));
        EXPECT_EQ(periodSubNumber(u(r.okres), r.okres2), 0);
        EXPECT_EQ(periodName(u(r.code)), u(r.name));
        EXPECT_EQ(periodText(u(r.okres), r.okres2), u(r.listText));
        EXPECT_EQ(periodEndDate("10", u(r.code)), QDate(2010, r.endMonth, r.endDay));
        // Ranks run from 1, so the first row, A, is 1 and the last, quarter 4, is 16.
        EXPECT_EQ(reportPeriodRank(u(r.code)), int(i) + 1);
        EXPECT_EQ(QString(PeriodOrder).at(int(i)), u(r.code).at(0));
    }
}

TEST(Periods, OkresdSortOrderEqualsRankOrder) {
    // periods sorts by OKRES then OKRES2; that must be the calendar order.
    std::vector<PeriodRow> sorted = kYear;
    // okres is compared as text and okres2 as a number; since -200 < -100 < -50 < 0, okres 1 sorts
    // A, B, C, then quarter 1.
    std::sort(sorted.begin(), sorted.end(), [](const PeriodRow& a, const PeriodRow& b) {
        const int c = QString::compare(u(a.okres), u(b.okres));
        return c != 0 ? c < 0 : a.okres2 < b.okres2;
    });
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LT(reportPeriodRank(u(sorted[i - 1].code)), reportPeriodRank(u(sorted[i].code)));
}

TEST(Periods, PeriodLetterEdgeCases) {
    struct Case {
        const char* okres;
        int okres2;
        const char* want;
    };
    // A negative offset that is none of the three month offsets (-150), or any positive one (7),
    // gives the quarter digit. An okres outside 1 to 4 comes back as it is, and only the first
    // character of okres counts, so 3x with -100 is H.
    const Case cases[] = {
        {"2", -100, "E"}, {"2", 0, "2"},    {"2", 7, "2"},    {"", -200, ""},    {"1", -200, "A"}, {"4", -50, "L"},
        {"5", -200, "5"}, {"X", -100, "X"}, {"3", -150, "3"}, {"3x", -100, "H"}, {"0", -50, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.okres) + " " + std::to_string(c.okres2));
        EXPECT_EQ(periodCode(u(c.okres), c.okres2), u(c.want));
        EXPECT_EQ(periodSubNumber(u(c.okres), c.okres2), 0);
    }
}

TEST(Periods, PeriodNameEdgeCases) {
    struct Case {
        const char* code;
        const char* want;
    };
    // A code that starts with 1 to 4 gives "kwart. " followed by the whole code, so 12 reads as
    // quarter 12. Only the upper-case letters A to L are months, judged by the first character (Bx
    // is February); anything else gives an empty name.
    const Case cases[] = {
        {"1", "kwart. 1"}, {"J", "Październik"}, {"", ""},       {"M", ""}, {"a", ""}, {"5", ""},
        {"0", ""},         {"12", "kwart. 12"},  {"Bx", "Luty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(periodName(u(c.code)), u(c.want));
    }
}

TEST(Periods, PeriodEndDateEdgeCases) {
    struct Case {
        const char* rok;
        const char* code;
        QDate want;
    };
    // The year is "20" joined to the code: leap years follow the calendar, and an unknown code or
    // a year with spaces or letters gives kZeroDate.
    const Case cases[] = {
        {"08", "B", QDate(2008, 2, 29)},
        {"09", "B", QDate(2009, 2, 28)},
        {"10", "4", QDate(2010, 12, 31)},
        {"10", "K", QDate(2010, 11, 30)},
        {"00", "B", QDate(2000, 2, 29)},  // divisible by 400
        {"10", "", kZeroDate},
        {"10", "X", kZeroDate},
        {"10", "a", kZeroDate},
        {"10", "0", kZeroDate},
        {"1x", "A", kZeroDate},
        {" 9", "A", kZeroDate},
        {"09 ", "A", kZeroDate},
        {"123", "A", kZeroDate},        // year 20123
        {"9", "C", QDate(209, 3, 31)},  // "20"+"9" is a valid integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rok) + "/" + c.code);
        EXPECT_EQ(periodEndDate(u(c.rok), u(c.code)), c.want);
    }
    // kZeroDate is the date every failed conversion above returns.
    EXPECT_EQ(kZeroDate, QDate(1899, 12, 30));
}

TEST(Periods, OkresTekstEdgeCases) {
    struct Case {
        const char* okres;
        QVariant okres2;
        const char* want;
    };
    // Unlike periodCode, an unknown offset gives an empty text, not the quarter. okres2 arrives as
    // a QVariant: null reads as 0, numeric text is converted, other text gives an empty text.
    const Case cases[] = {
        {"3", -50, "wrzesień"},
        {"3", 0, "kwart. 3"},
        {"3", 7, ""},
        {"3", -150, ""},
        {"", 0, ""},
        {"", -200, ""},
        {"5", 0, ""},
        {"A", -200, ""},
        {"2", QVariant(), "kwart. 2"},            // an empty integer field reads as 0
        {"2", QVariant(QString("x")), ""},        // not a number at all
        {"2", QVariant(QString("-100")), "maj"},  // numeric text is a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.okres) + " " + c.okres2.toString().toStdString());
        EXPECT_EQ(periodText(u(c.okres), c.okres2), u(c.want));
    }
}

TEST(Periods, YearTexts) {
    struct Case {
        const char* rok;
        int full;
        const char* fullText;
    };
    // fullYear gives 2000 plus a two-digit code and 0 otherwise, while full() always just puts
    // "20" before the code, so 9 becomes 209 and an empty code becomes 20.
    const Case cases[] = {
        {"09", 2009, "2009"}, {"10", 2010, "2010"}, {"00", 2000, "2000"}, {"99", 2099, "2099"}, {"9", 0, "209"},
        {"", 0, "20"},        {"1a", 0, "201a"},    {"100", 0, "20100"},  {"-1", 0, "20-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rok);
        EXPECT_EQ(fullYear(u(c.rok)), c.full);
        EXPECT_EQ(BudgetYear(u(c.rok)).full(), u(c.fullText));
        EXPECT_EQ(BudgetYear(u(c.rok)).code(), u(c.rok));
    }
    // A year written in full gives its code only when it is one of this century.
    for (const auto& [full, code] : {std::pair{"2010", "10"}, std::pair{"2000", "00"}, std::pair{"1999", ""},
                                     std::pair{"210", ""}, std::pair{"20100", ""}, std::pair{"", ""}}) {
        SCOPED_TRACE(full);
        EXPECT_EQ(BudgetYear::fromFull(u(full)).code(), u(code));
    }
}

TEST(Periods, RankOfCodesOutsideTheTableIsZero) {
    // Codes are not trimmed or shortened: "1 " and AB rank 0 like the unknown letters.
    for (const char* code : {"", "M", "a", "0", "5", "AB", "1 "}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(reportPeriodRank(u(code)), 0);
    }
    EXPECT_EQ(QString(PeriodOrder), QStringLiteral("ABC1DEF2GHI3JKL4"));
}
