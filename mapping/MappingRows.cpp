#include "mapping/MappingRows.h"

#include "data/Decimal.h"
#include "data/FieldNames.h"

namespace wertal {

namespace {
// A field's value read as the working tables have always read it: a number as an integer, and
// anything as text, an amount in its plain form.
int integerOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return int(v.value<Decimal>().toScaled(0));
    return v.toInt();
}
QString textOf(const QVariant& v) {
    if (v.userType() == qMetaTypeId<Decimal>()) return v.value<Decimal>().toString();
    return v.toString();
}

// Reads the rows of a data set through the indexes of the fields it names.
template <class Row, class Make>
QVector<Row> rowsOf(data::Dataset& d, const QStringList& fields, Make make) {
    if (!d.active()) d.open();
    QVector<int> at;
    for (const QString& f : fields) at << d.fieldIndex(f);
    QVector<Row> out;
    out.reserve(d.visibleCount());
    for (int r = 0; r < d.visibleCount(); ++r) {
        const QVector<QVariant> values = d.rowValuesAt(r);
        const auto value = [&](int k) { return at[k] >= 0 && at[k] < values.size() ? values[at[k]] : QVariant(); };
        out << make(value);
    }
    return out;
}
}  // namespace

MappingRows planUnitRowsOf(data::Dataset& planUnits) {
    return rowsOf<MappingRow>(planUnits, {field::ID_JB, field::KOD_JB, field::TYP_JB, field::NAZWA, field::REGON},
                              [](const auto& value) {
                                  MappingRow m;
                                  m.planId = integerOf(value(0));
                                  m.planCode = textOf(value(1)).left(MappingRow::kPlanCodeChars);
                                  m.planType = textOf(value(2)).left(MappingRow::kPlanTypeChars);
                                  m.planName = textOf(value(3)).left(MappingRow::kNameChars);
                                  m.regon = textOf(value(4)).left(MappingRow::kRegonChars);
                                  return m;
                              });
}

QVector<ReportingUnit> reportingUnitsOf(data::Dataset& units) {
    return rowsOf<ReportingUnit>(units, {field::ID_JB, field::TYP_JB, field::NAZWA, field::REGON},
                                 [](const auto& value) {
                                     ReportingUnit u;
                                     u.id = integerOf(value(0));
                                     u.type = textOf(value(1)).left(ReportingUnit::kTypeChars);
                                     u.name = textOf(value(2)).left(ReportingUnit::kNameChars);
                                     u.regon = textOf(value(3)).left(ReportingUnit::kRegonChars);
                                     return u;
                                 });
}

QVector<StoredMapping> storedMappingsOf(data::Dataset& stored) {
    return rowsOf<StoredMapping>(stored,
                                 {field::ID_JBplan, field::ID_JBjb, field::TYP_JBjb, field::NAZWA_jb, field::REGON},
                                 [](const auto& value) {
                                     return StoredMapping{integerOf(value(0)), integerOf(value(1)), textOf(value(2)),
                                                          textOf(value(3)), textOf(value(4))};
                                 });
}

QVector<int> mappedPeriodsOf(data::Dataset& periods) {
    return rowsOf<int>(periods, {field::ID_OKRES}, [](const auto& value) { return integerOf(value(0)); });
}

QVector<UnitTypeRow> unitTypeRowsOf(data::Dataset& types) {
    int position = 0;
    return rowsOf<UnitTypeRow>(types, {field::TYP_JB, field::NAZWA}, [&position](const auto& value) {
        return UnitTypeRow{position++, textOf(value(0)), textOf(value(1))};
    });
}

}  // namespace wertal
