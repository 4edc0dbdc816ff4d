#pragma once
#include <QDate>
#include <QLatin1String>
#include <QString>
#include <QVariant>

// Period codes of the reporting programs and the Polish texts of report versions,
// report statuses and budget resolutions. Pure functions, no state.
namespace wertal {

// Delphi's day zero: the date an empty TDateTime holds. Returned where no date can be formed.
inline const QDate kZeroDate{1899, 12, 30};

// A budget year as the reporting program keys it (ROK, two digits) and in full.
class BudgetYear {
public:
    BudgetYear() = default;
    explicit BudgetYear(QString code) : m_code(std::move(code)) {}
    // The year of this century written in full ("2010"); an empty year for anything else.
    static BudgetYear fromFull(const QString& full);

    const QString& code() const { return m_code; }  // "10"
    // "20" followed by the code as it is, the form the plan database's ROKB and ROK hold.
    QString full() const { return QStringLiteral("20") + m_code; }
    bool isEmpty() const { return m_code.isEmpty(); }
    bool operator==(const BudgetYear& o) const { return m_code == o.m_code; }
    bool operator!=(const BudgetYear& o) const { return m_code != o.m_code; }

private:
    QString m_code;
};

// Period codes in calendar order: each quarter's digit follows its last month. Positions count from 0.
inline constexpr QLatin1String PeriodOrder{"ABC1DEF2GHI3JKL4"};

// Names of the two report kinds (S_TYPSPR.NAZWA) that hold the plan: incomes and expenses.
inline const QString kIncomesReport = QStringLiteral("dochody budżetowe");
inline const QString kExpensesReport = QStringLiteral("wydatki budżetowe");

// Period code from an OKRESD row: quarter digit plus month offset (-200, -100, -50) gives the month
// letter ("1",-200 -> "A"); anything else gives `okres` unchanged; an empty `okres` gives "".
QString periodCode(const QString& okres, int okres2);

// OKRES2 of the working context: the month travels in the letter, so this is 0 for every input.
int periodSubNumber(const QString& okres, int okres2);

// Capitalised Polish name of a period code ("Styczeń", "kwart. 1"); "" outside the table.
QString periodName(const QString& code);

// Last day of the period `code` in year "20"+`rok`; kZeroDate when the code is empty or unknown
// or the year is not a decimal integer (or lies outside the years 1..9999).
QDate periodEndDate(const QString& rok, const QString& code);

// Text of an OKRESD row in the period list ("styczeń", "kwart. 2"). A null `okres2` reads as 0,
// as an integer field holding no value does; a value that is not an integer gives "".
QString periodText(const QString& okres, const QVariant& okres2);

// Four-digit year of a years row: 2000 plus the value of a two-digit `rok`. A year that is not
// exactly two decimal digits gives 0, which the year list shows as a plain 0 rather than a
// made-up year.
int fullYear(const QString& rok);

// Chronological rank 1..16 of a one-character period code within its year (position in
// PeriodOrder plus one); 0 for anything else, the empty code included.
int reportPeriodRank(const QString& code);

// Version text of a report header: "Brak" when no header or WERSJA < 0, "Pierwotne" for 0 or
// null, "Korekta N" above 0.
QString versionInWords(bool headerFound, const QVariant& wersja);

// Status text from a header's DATAZAK: "Zatwierdzone" when later than 1999-01-01, "Otwarte" when
// null/invalid or on/before that day. Accepts QDate, QDateTime or ISO text.
QString reportStatusText(const QVariant& datazak);

// Both texts a report row shows, as the calculated-field handlers fill them.
struct ReportHeaderTexts {
    QString wersjaSlownie;
    QString statusSpraw;  // empty when no header or WERSJA < 0
};
// headerFound: a header with the row's IDSPRAW in the context's year exists; wersja/datazak are
// its WERSJA and DATAZAK (ignored when not found).
ReportHeaderTexts reportTexts(bool headerFound, const QVariant& wersja, const QVariant& datazak);

// s_STATUS of a budget resolution: 0 "zamknnięty" (spelt as the plan program spells it),
// 1 "otwarty", 9 "uchwalona"; any other value, null included, gives "".
QString resolutionStatusText(const QVariant& status);

// s_TYP of a budget resolution: prefix ("Plan" for "PB", "Korekta" for "KP", else ""), " - ",
// subtype name. Callers pass a null PODTYP as 0 (QVariant::toInt does that).
QString resolutionTypeText(const QString& typspr, int podtyp);

}  // namespace wertal
