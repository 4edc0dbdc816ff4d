/*
 * Converts the result rows of the mapping's statements into plain value structs through
 * data::rowsOf. It is given the field names to read and a lambda that builds one value from them
 * by position. value(i) refers to the i-th name in the list passed with it, so the list and the
 * lambda must keep the same order. Plan and reporting unit texts are cut to the lengths their
 * structs declare; stored mappings keep their texts whole.
 */
#include "mapping/MappingRows.h"

#include "data/Decimal.h"
#include "data/FieldNames.h"

namespace wertal {

using data::integerOf;
using data::rowsOf;
using data::textOf;

MappingRows planUnitRowsOf(data::Dataset& planUnits) {
    return rowsOf<MappingRow>(planUnits, {field::ID_JB, field::KOD_JB, field::TYP_JB, field::NAZWA, field::REGON},
                              [](const auto& value) {
                                  MappingRow m;
                                  m.planId = integerOf(value(0));
                                  // left() truncates without error: a longer code keeps only its
                                  // first kPlanCodeChars characters, and shorter texts are
                                  // unchanged.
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
                                     // Positions 0 to 4 follow the field list above and the member
                                     // order of StoredMapping: plan id, reporting id, type, name
                                     // and REGON.
                                     return StoredMapping{integerOf(value(0)), integerOf(value(1)), textOf(value(2)),
                                                          textOf(value(3)), textOf(value(4))};
                                 });
}

QVector<int> mappedPeriodsOf(data::Dataset& periods) {
    return rowsOf<int>(periods, {field::ID_OKRES}, [](const auto& value) { return integerOf(value(0)); });
}

QVector<UnitTypeRow> unitTypeRowsOf(data::Dataset& types) {
    // position is captured by reference and goes up by one on each call, so rows are numbered from
    // 0 in the order the lambda is called.
    int position = 0;
    return rowsOf<UnitTypeRow>(types, {field::TYP_JB, field::NAZWA}, [&position](const auto& value) {
        return UnitTypeRow{position++, textOf(value(0)), textOf(value(1))};
    });
}

}  // namespace wertal
