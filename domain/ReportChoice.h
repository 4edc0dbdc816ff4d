#pragma once
#include <QDate>
#include <QString>
#include <QVector>

namespace wertal {

// A report offered for comparison on a report list, with its tick. The texts are those of the
// report's header as stored when the list was last brought up to date.
struct ReportChoice {
    int id = 0;           // IDSPRAW
    QString name;         // the report type's short name (S_TYPSPR.NazwaS)
    QString versionText;  // "Pierwotne", "Korekta 1", "Brak", ...
    QString statusText;   // "Zatwierdzone", "Otwarte", ...
    QDate date;           // DAT_SKW
    bool ticked = true;
    int unitId = 0;    // the reporting unit (ID_JB) of a unit's report; 0 for the JST's
    QString unitName;  // that unit's name as the unit mapping gives it

    bool notInitialised() const { return versionText == QLatin1String("Brak"); }
    bool approved() const { return statusText == QLatin1String("Zatwierdzone"); }
};

using ReportChoiceList = QVector<ReportChoice>;

}  // namespace wertal
