#pragma once
// The reporting catalogue's statements' results as typed rows: the only places that name their
// fields.
#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include "data/Dataset.h"
#include "domain/CheckContext.h"

namespace wertal {

// A period of the reporting catalogue (a row of OKRESD) as the period list shows it.
struct CataloguePeriod {
    QString rok;       // ROK
    QString okres;     // OKRES: the quarter
    int okres2 = 0;    // OKRES2: the month in the quarter, 0 for the quarter itself
    QString opZam;     // OPZAM: what the period list is keyed by
    QDate start, end;  // DPOCZ, DKON

    // The command line's code of the period ("A", "1").
    QString code() const;
    // As the period list shows it ("styczeń", "kwart. 2").
    QString text() const;
};

// The years of OKRESD (ROK), in the statement's order.
QVector<QString> catalogueYearsOf(data::Dataset& years);
// Each row of OKRESD, in the statement's order.
QVector<CataloguePeriod> cataloguePeriodsOf(data::Dataset& periods);
// The first row of S_JstWyk as the context keeps the JST; an empty identity when there is none.
JstIdentity reportingJstOf(data::Dataset& jst);

// A row of a report list (SPRAWAKT, or JBSPRAWAKT with its unit).
struct ListedReport {
    int id = 0;      // IDSPRAW
    int unitId = 0;  // ID_JB; 0 in the JST's list
    QString type;    // TYPSPR
    QDate date;      // DAT_SKW
};
QVector<ListedReport> listedReportsOf(data::Dataset& reports, bool unitList);

// What a report's header (SPRAWOZD or JBSPRAWOZD) tells of its version and status, as stored.
struct ReportHeader {
    QVariant wersja;   // WERSJA
    QVariant dataZak;  // DATAZAK
};
// The headers keyed by reportHeaderKey; the first row of a key wins, as a look-up from the top
// would find it.
QHash<QString, ReportHeader> reportHeadersOf(data::Dataset& headers);
QString reportHeaderKey(const QVariant& idspraw, const QString& rok);

// The short names of the report types (S_TYPSPR: TYPSPR -> NazwaS); the first row of a type wins.
QHash<QString, QString> reportTypeNamesOf(data::Dataset& types);

}  // namespace wertal
