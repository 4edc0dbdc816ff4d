/*
 * Turns the reporting catalogue's query results into typed rows. Each function hands a dataset and
 * the list of fields it reads to data::rowsOf or data::forEachRowOf, and its lambda builds one row
 * from value(n) by the field's position in that list, so the list's order and the indices must
 * match. The list builders keep the statement's row order. The two hash builders keep the first
 * row of each key.
 */
#include "session/CatalogueRows.h"

#include "data/FieldNames.h"
#include "domain/BudgetTerms.h"

namespace wertal {

using data::integerOf;
using data::rowsOf;
using data::textOf;

// Code and text come from okres and okres2 alone; rok and opZam play no part, so periods of
// different years with the same quarter and month give the same code.
QString CataloguePeriod::code() const { return periodCode(okres, okres2); }

QString CataloguePeriod::text() const { return periodText(okres, okres2); }

QVector<QString> catalogueYearsOf(data::Dataset& years) {
    // One text per row, read from the ROK field.
    return rowsOf<QString>(years, {field::ROK}, [](const auto& value) { return textOf(value(0)); });
}

QVector<CataloguePeriod> cataloguePeriodsOf(data::Dataset& periods) {
    return rowsOf<CataloguePeriod>(
        periods, {field::ROK, field::Okres, field::Okres2, field::OpZam, field::DPOCZ, field::DKON},
        [](const auto& value) {
            CataloguePeriod p;
            p.rok = textOf(value(0));
            p.okres = textOf(value(1));
            p.okres2 = integerOf(value(2));
            p.opZam = textOf(value(3));
            // QVariant::toDate gives a null QDate when a stored value is not a date, so start or
            // end may be null.
            p.start = value(4).toDate();
            p.end = value(5).toDate();
            return p;
        });
}

JstIdentity reportingJstOf(data::Dataset& jst) {
    const QVector<JstIdentity> rows =
        rowsOf<JstIdentity>(jst,
                            {field::ID_JST, field::NAZWA, field::TYPJST, field::WK, field::PK, field::GK, field::GT,
                             field::PT, field::REGON},
                            [](const auto& value) {
                                JstIdentity j;
                                j.id = integerOf(value(0));
                                j.name = textOf(value(1));
                                j.type = textOf(value(2));
                                j.wk = textOf(value(3));
                                j.pk = textOf(value(4));
                                j.gk = textOf(value(5));
                                j.gt = textOf(value(6));
                                j.pt = textOf(value(7));
                                j.regon = textOf(value(8));
                                return j;
                            });
    // Only the first row counts; further rows are dropped, and with no row the caller gets a
    // default-built identity.
    return rows.isEmpty() ? JstIdentity{} : rows.first();
}

QVector<ListedReport> listedReportsOf(data::Dataset& reports, bool unitList) {
    return rowsOf<ListedReport>(reports, {field::IDSPRAW, field::ID_JB, field::TYPSPR, field::DAT_SKW},
                                [unitList](const auto& value) {
                                    ListedReport r;
                                    r.id = integerOf(value(0));
                                    // The JST's list never reads value(1), so its rows keep unitId
                                    // 0.
                                    r.unitId = unitList ? integerOf(value(1)) : 0;
                                    r.type = textOf(value(2));
                                    r.date = value(3).toDate();
                                    return r;
                                });
}

QString reportHeaderKey(const QVariant& idspraw, const QString& rok) {
    // For example, IDSPRAW 17 and rok "24" give "17|24"; the separator keeps 1 with "24" ("1|24")
    // apart from 12 with "4" ("12|4").
    return idspraw.toString() + QLatin1Char('|') + rok;
}

QHash<QString, ReportHeader> reportHeadersOf(data::Dataset& headers) {
    QHash<QString, ReportHeader> out;
    data::forEachRowOf(headers, {field::IDSPRAW, field::ROK, field::WERSJA, field::DATAZAK},
                       [&out](const auto& value) {
                           const QString key = reportHeaderKey(value(0), value(1).toString());
                           // QHash::insert would replace an existing entry, so this check is what
                           // keeps the first row of a key and skips the later ones.
                           if (!out.contains(key)) out.insert(key, ReportHeader{value(2), value(3)});
                       });
    return out;
}

QHash<QString, QString> reportTypeNamesOf(data::Dataset& types) {
    QHash<QString, QString> out;
    data::forEachRowOf(types, {field::TYPSPR, field::NazwaS}, [&out](const auto& value) {
        const QString type = textOf(value(0));
        // Same first-wins rule as the headers: a repeated type keeps the name of its first row.
        if (!out.contains(type)) out.insert(type, textOf(value(1)));
    });
    return out;
}

}  // namespace wertal
