#pragma once
#include <QString>
#include <QVector>
#include <optional>

namespace wertal {

// One plan unit of Orvel with the reporting unit it stands for, as the unit mapping holds it:
// the plan's own texts, the mapped unit's id, type and name, and whether the per-unit
// comparison takes it. Texts are cut to the widths the mapping has always kept.
struct MappingRow {
    static constexpr int kPlanCodeChars = 6, kPlanTypeChars = 2, kNameChars = 200, kRegonChars = 20,
                         kReportingTypeChars = 1;

    int planId = 0;                  // ID_JB of PB_S_JB
    QString planCode;                // KOD_JB
    QString planType;                // TYP_JB
    QString planName;                // NAZWA
    QString regon;                   // the plan unit's REGON, or the one stored with its mapping
    std::optional<int> reportingId;  // ID_JB of JBOBS; none while the unit is not mapped
    QString reportingType;           // TYP_JB of JBOBS
    QString reportingName;           // NAZWA of JBOBS
    bool mapped = false;
    bool ticked = false;  // chosen for the per-unit comparison; only a mapped unit is ever ticked
};

// A reporting unit of the period (JBOBS), as the mapping dialog offers it.
struct ReportingUnit {
    static constexpr int kTypeChars = 1, kNameChars = 252, kRegonChars = 9;

    int id = 0;  // ID_JB
    QString type, name, regon;
};

using MappingRows = QVector<MappingRow>;

}  // namespace wertal
