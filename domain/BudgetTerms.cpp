/*
 * Translates the reporting program's period, year and status codes into the values and Polish
 * texts it shows. A period is either a quarter '1'..'4' or a month letter 'A'..'L'. OKRESD rows
 * hold a quarter plus an offset that picks a month within it. periodCode, periodName, periodText
 * and periodEndDate handle both forms through the shared kMonths table and the quarterOf and
 * monthOf helpers. The other functions map report versions, closing dates, resolution status and
 * resolution type to texts, each on its own.
 */
#include "domain/BudgetTerms.h"

#include <QDateTime>

namespace wertal {
namespace {

struct MonthRow {
    char letter;
    const char* capitalised;  // UTF-8
    const char* lower;        // UTF-8
};

// Months in calendar order; index = month - 1.
constexpr MonthRow kMonths[12] = {
    {'A', "Styczeń", "styczeń"},         {'B', "Luty", "luty"},         {'C', "Marzec", "marzec"},
    {'D', "Kwiecień", "kwiecień"},       {'E', "Maj", "maj"},           {'F', "Czerwiec", "czerwiec"},
    {'G', "Lipiec", "lipiec"},           {'H', "Sierpień", "sierpień"}, {'I', "Wrzesień", "wrzesień"},
    {'J', "Październik", "październik"}, {'K', "Listopad", "listopad"}, {'L', "Grudzień", "grudzień"},
};

// Month index 0..2 within a quarter for an OKRESD offset, -1 when the offset is not a month.
int monthInQuarter(int okres2) {
    // Offsets -200, -100 and -50 select the first, second and third month of the quarter.
    switch (okres2) {
        case -200:
            return 0;
        case -100:
            return 1;
        case -50:
            return 2;
        default:
            return -1;
    }
}

// Quarter 1..4 from the first character, 0 when it is not a quarter digit.
int quarterOf(const QString& s) {
    if (s.isEmpty()) return 0;
    const QChar c = s.at(0);
    // Only the first character is read, so "2x" still counts as quarter 2.
    return (c >= QLatin1Char('1') && c <= QLatin1Char('4')) ? c.digitValue() : 0;
}

// Month 1..12 from a month letter "A".."L" in the first character, 0 otherwise.
int monthOf(const QString& s) {
    if (s.isEmpty()) return 0;
    const QChar c = s.at(0);
    // 'A' gives 1 and 'L' gives 12.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('L')) ? c.unicode() - 'A' + 1 : 0;
}

// Accepts ASCII digits only; empty text gives false.
bool isDecimalDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

const QString kKwart = QStringLiteral("kwart. ");

}  // namespace

// Quarter "2" with offset -100 gives kMonths[4], 'E'. Any other combination returns okres
// unchanged.
QString periodCode(const QString& okres, int okres2) {
    if (okres.isEmpty()) return QString();
    const int q = quarterOf(okres);
    const int m = monthInQuarter(okres2);
    if (q > 0 && m >= 0) return QString(QLatin1Char(kMonths[(q - 1) * 3 + m].letter));
    return okres;
}

int periodSubNumber(const QString&, int) { return 0; }

// The quarter test comes first: "3" gives "kwart. 3", "C" gives "Marzec", and anything else gives
// empty text.
QString periodName(const QString& code) {
    if (quarterOf(code) > 0) return kKwart + code;
    if (const int m = monthOf(code)) return QString::fromUtf8(kMonths[m - 1].capitalised);
    return QString();
}

// Every invalid input returns kZeroDate. A quarter ends in month 3q, e.g. quarter 2 gives 30 June.
// A month letter gives that month's last day, so "B" in 2012 gives 29 February.
QDate periodEndDate(const QString& rok, const QString& code) {
    if (code.isEmpty()) return kZeroDate;
    const QString yearText = BudgetYear(rok).full();
    if (!isDecimalDigits(yearText)) return kZeroDate;
    bool ok = false;
    const int year = yearText.toInt(&ok);
    if (!ok || year < 1 || year > 9999) return kZeroDate;

    int month = 0;
    if (const int q = quarterOf(code))
        month = q * 3;
    else
        month = monthOf(code);
    if (month == 0) return kZeroDate;
    const int day = QDate(year, month, 1).daysInMonth();  // Gregorian leap years for February
    return QDate(year, month, day);
}

QString periodText(const QString& okres, const QVariant& okres2) {
    const int q = quarterOf(okres);
    if (q == 0) return QString();
    int o2 = 0;
    if (!okres2.isNull()) {
        bool ok = false;
        o2 = okres2.toInt(&ok);
        if (!ok) return QString();
    }
    // A null offset counts as 0 and gives the quarter text; an offset that is not a number gives
    // empty text.
    if (o2 == 0) return kKwart + okres;
    const int m = monthInQuarter(o2);
    if (m < 0) return QString();
    // Quarter "4" with -50 gives kMonths[11], "grudzień".
    return QString::fromUtf8(kMonths[(q - 1) * 3 + m].lower);
}

int fullYear(const QString& rok) {
    // "10" gives 2010; any other length or any non-digit gives 0.
    if (rok.size() != 2 || !isDecimalDigits(rok)) return 0;
    return 2000 + rok.toInt();
}

BudgetYear BudgetYear::fromFull(const QString& full) {
    // The years of the reporting program are the last two digits of one of this century.
    if (full.size() != 4 || !full.startsWith(QLatin1String("20"))) return {};
    // "2010" becomes BudgetYear("10"); other input, such as "1999", returns a default-constructed
    // year above.
    return BudgetYear(full.mid(2));
}

int reportPeriodRank(const QString& code) {
    if (code.size() != 1) return 0;
    // The rank is the code's position in PeriodOrder plus one. Codes of another length, or not in
    // PeriodOrder, rank 0.
    const int pos = QString(PeriodOrder).indexOf(code.at(0));
    return pos < 0 ? 0 : pos + 1;
}

QString versionInWords(bool headerFound, const QVariant& wersja) {
    if (!headerFound) return QStringLiteral("Brak");
    int v = 0;
    if (!wersja.isNull()) {
        bool ok = false;
        v = wersja.toInt(&ok);
        if (!ok) v = 0;  // an unreadable number counts as no number
    }
    // A negative version reads as no report and 0 (also null or unreadable) as the original; e.g.
    // 3 gives "Korekta 3".
    if (v < 0) return QStringLiteral("Brak");
    if (v == 0) return QStringLiteral("Pierwotne");
    return QStringLiteral("Korekta ") + QString::number(v);
}

QString reportStatusText(const QVariant& datazak) {
    const QString open = QStringLiteral("Otwarte");
    const QString approved = QStringLiteral("Zatwierdzone");
    if (datazak.isNull()) return open;
    // A closing time later on the threshold day itself is later than the threshold.
    const QDateTime threshold(QDate(1999, 1, 1), QTime(0, 0));
    // A date-time is compared as its date and time rebuilt without a time spec, so 1999-01-01
    // 00:00:01 is approved. A plain date must come after 1 January 1999, so that day itself stays
    // open.
    if (datazak.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = datazak.toDateTime();
        if (!dt.isValid()) return open;
        return QDateTime(dt.date(), dt.time()) > threshold ? approved : open;
    }
    const QDate d = datazak.toDate();
    if (!d.isValid()) return open;
    return d > threshold.date() ? approved : open;
}

ReportHeaderTexts reportTexts(bool headerFound, const QVariant& wersja, const QVariant& datazak) {
    ReportHeaderTexts t;
    t.wersjaSlownie = versionInWords(headerFound, wersja);
    // The status is filled only when a header exists and the version is not a negative number;
    // otherwise it keeps the struct's default.
    if (!headerFound) return t;
    if (!wersja.isNull()) {
        bool ok = false;
        if (wersja.toInt(&ok) < 0 && ok) return t;
    }
    t.statusSpraw = reportStatusText(datazak);
    return t;
}

QString resolutionStatusText(const QVariant& status) {
    if (status.isNull()) return QString();
    bool ok = false;
    const int s = status.toInt(&ok);
    if (!ok) return QString();
    // Only 0, 1 and 9 have texts; other numbers and unreadable values give empty text.
    switch (s) {
        case 0:
            return QStringLiteral("zamknnięty");
        case 1:
            return QStringLiteral("otwarty");
        case 9:
            return QStringLiteral("uchwalona");
        default:
            return QString();
    }
}

QString resolutionTypeText(const QString& typspr, int podtyp) {
    const bool pb = typspr == QLatin1String("PB");
    QString prefix;
    // Types other than PB and KP leave the prefix empty, which gives " - " plus the name.
    if (pb)
        prefix = QStringLiteral("Plan");
    else if (typspr == QLatin1String("KP"))
        prefix = QStringLiteral("Korekta");

    QString name;
    switch (podtyp) {
        case 0:
            name = QStringLiteral("uchwała budżetowa");
            break;
        case 1:
            name = QStringLiteral("autopoprawka");
            break;
        case 2:
            name = QStringLiteral("uchwała");
            break;
        case 3:
            name = QStringLiteral("zarządzenie");
            break;
        case 7:
            name = QStringLiteral("układ wykonawczy");
            break;
        case 8:
            name = QStringLiteral("projekt");
            break;
        case 9:
            name = QStringLiteral("wniosek");
            break;
        default:
            // Unknown subtypes fall back to "uchwała budżetowa" for PB and to "autopoprawka"
            // otherwise.
            name = pb ? QStringLiteral("uchwała budżetowa") : QStringLiteral("autopoprawka");
            break;
    }
    return prefix + QStringLiteral(" - ") + name;
}

}  // namespace wertal
