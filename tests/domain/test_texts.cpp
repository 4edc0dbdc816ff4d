/*
 * Checks the helpers that turn stored header and resolution fields into the Polish texts the
 * program shows. A report header's version gives a word (missing, original or correction n) and
 * its closing date gives a status; a resolution's status code and its type with subtype give their
 * texts. Each case table pins the edge cases: null values, values stored as text, unknown codes,
 * and the exact bound of the closing date.
 */
#include "domain/BudgetTerms.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace wertal;

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// With no header, or with version -1, the version reads as missing and the status is empty
// whatever the date. A null or 0 version is the original, n > 0 is correction n. The status is
// approved only for a closing date after midnight of 1999-01-01; an invalid or null date counts as
// open.
TEST(reportTexts, VersionAndStatusOfAHeader) {
    struct Case {
        const char* what;
        bool found;
        QVariant wersja;
        QVariant datazak;
        const char* version;
        const char* status;
    };
    const QVariant noDate;
    const Case cases[] = {
        {"no header", false, 0, QDate(2010, 5, 1), "Brak", ""},
        {"no header, null version", false, QVariant(), noDate, "Brak", ""},
        {"version -1 with a closing date", true, -1, QDate(2010, 5, 1), "Brak", ""},
        {"version -1 without a date", true, -1, noDate, "Brak", ""},
        {"version 0, empty date", true, 0, noDate, "Pierwotne", "Otwarte"},
        {"null version, empty date", true, QVariant(), noDate, "Pierwotne", "Otwarte"},
        {"version 3, day after threshold", true, 3, QDate(1999, 1, 2), "Korekta 3", "Zatwierdzone"},
        {"version 3, threshold itself", true, 3, QDate(1999, 1, 1), "Korekta 3", "Otwarte"},
        {"version 3, before threshold", true, 3, QDate(1998, 12, 31), "Korekta 3", "Otwarte"},
        {"version 12", true, 12, QDate(2011, 1, 31), "Korekta 12", "Zatwierdzone"},
        {"invalid date", true, 1, QDate(), "Korekta 1", "Otwarte"},
        {"timestamp later on the threshold day", true, 0, QDateTime(QDate(1999, 1, 1), QTime(12, 0)), "Pierwotne",
         "Zatwierdzone"},
        {"timestamp at threshold midnight", true, 0, QDateTime(QDate(1999, 1, 1), QTime(0, 0)), "Pierwotne", "Otwarte"},
        {"version as text", true, QVariant(QString("2")), QDate(2000, 1, 1), "Korekta 2", "Zatwierdzone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportHeaderTexts t = reportTexts(c.found, c.wersja, c.datazak);
        EXPECT_EQ(t.wersjaSlownie, u(c.version));
        EXPECT_EQ(t.statusSpraw, u(c.status));
        // versionInWords must give the same word as the full reportTexts call.
        EXPECT_EQ(versionInWords(c.found, c.wersja), u(c.version));
    }
}

// Null values, typed or untyped, and dates up to the bound count as open; a date given as ISO text
// is converted before the comparison.
TEST(reportTexts, StatusOfClosingDate) {
    EXPECT_EQ(reportStatusText(QVariant()), u("Otwarte"));
    EXPECT_EQ(reportStatusText(QVariant(QMetaType::fromType<QDate>())), u("Otwarte"));  // typed null
    EXPECT_EQ(reportStatusText(QDate(1900, 1, 1)), u("Otwarte"));
    EXPECT_EQ(reportStatusText(kZeroDate), u("Otwarte"));
    EXPECT_EQ(reportStatusText(QDate(2026, 12, 15)), u("Zatwierdzone"));
    EXPECT_EQ(reportStatusText(QString("1999-01-02")), u("Zatwierdzone"));
}

TEST(ResolutionTexts, Status) {
    struct Case {
        QVariant status;
        const char* want;
    };
    // Only codes 0, 1 and 9 have a text; numeric text such as "1" is converted first, and any
    // other code gives an empty text.
    const Case cases[] = {
        {0, "zamknnięty"}, {1, "otwarty"}, {9, "uchwalona"}, {2, ""},
        {-1, ""},          {10, ""},       {QVariant(), ""}, {QVariant(QString("1")), "otwarty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toString().toStdString());
        EXPECT_EQ(resolutionStatusText(c.status), u(c.want));
    }
}

TEST(ResolutionTexts, Type) {
    struct Case {
        const char* typspr;
        int podtyp;
        const char* want;
    };
    // PB gives Plan and KP gives Korekta; any other type code gives an empty prefix before " - ".
    // Unlisted subtypes fall back to autopoprawka, except under PB, where they give uchwała
    // budżetowa.
    const Case cases[] = {
        {"PB", 0, "Plan - uchwała budżetowa"},
        {"PB", 1, "Plan - autopoprawka"},
        {"PB", 2, "Plan - uchwała"},
        {"PB", 3, "Plan - zarządzenie"},
        {"PB", 7, "Plan - układ wykonawczy"},
        {"PB", 8, "Plan - projekt"},
        {"PB", 9, "Plan - wniosek"},
        {"PB", 5, "Plan - uchwała budżetowa"},
        {"PB", -1, "Plan - uchwała budżetowa"},
        {"PB", 10, "Plan - uchwała budżetowa"},
        {"KP", 5, "Korekta - autopoprawka"},
        {"KP", 1, "Korekta - autopoprawka"},
        {"KP", 0, "Korekta - uchwała budżetowa"},
        {"KP", 7, "Korekta - układ wykonawczy"},
        {"KP", 4, "Korekta - autopoprawka"},
        {"XX", 3, " - zarządzenie"},
        {"", 6, " - autopoprawka"},
        {"pb", 8, " - projekt"},  // the type code is compared case-sensitively
        {"PB ", 8, " - projekt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typspr) + "/" + std::to_string(c.podtyp));
        EXPECT_EQ(resolutionTypeText(u(c.typspr), c.podtyp), u(c.want));
    }
    // The longest text fits the 30 characters of s_TYP.
    EXPECT_EQ(resolutionTypeText("KP", 7).size(), 26);
}
