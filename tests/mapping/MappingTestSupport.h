#pragma once
// Shared set-up of the mapping tests: a demo installation per reporting kind, contexts by
// year and period code, stored mapping rows written and read straight through SQL.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <memory>

#include "session/CheckData.h"
#include "demo/DemoInstallation.h"
#include "domain/BudgetTerms.h"
#include "tests/support/TestSupport.h"

namespace wertal::test::mapping {

inline const char* kindName(demo::ReportingKind k) {
    return k == demo::ReportingKind::Firebird ? "Firebird" : "Paradox";
}

// One demo installation per reporting kind for the whole test program; tests that change
// stored rows each keep to their own year and period. skip is set when the kind cannot be
// written here yet.
struct DemoSite {
    std::unique_ptr<QTemporaryDir> dir;
    QString skip;
    QString windir() const { return demo::windowsDirOf(dir->path()); }
};

inline DemoSite& demoSite(demo::ReportingKind kind) {
    static std::map<demo::ReportingKind, DemoSite> sites;
    DemoSite& s = sites[kind];
    if (!s.dir && s.skip.isEmpty()) {
        auto dir = std::make_unique<QTemporaryDir>();
        try {
            writeDemo(dir->path(), kind);
            s.dir = std::move(dir);
        } catch (const std::exception& e) {
            const QString what = QString::fromUtf8(e.what());
            // The Paradox reporting directory of the demo is still being finished.
            if (!what.contains(QLatin1String("not yet available"))) throw;
            s.skip = what;
        }
    }
    return s;
}

// A data module started on the kind's demo site; a start-up that does not end ready fails the test.
inline void startOnDemoSite(demo::ReportingKind kind, RecordingUserInterface& ui, std::unique_ptr<CheckData>& dm) {
    CheckData::Startup r{};
    dm = startDataModule(demoSite(kind).windir(), ui, &r);
    ASSERT_EQ(r, CheckData::Startup::Ready) << ui.messages.join(QLatin1Char('\n')).toStdString();
}

// "YYrr": the key of the period list for a year and a period code (rank in calendar order).
inline QString opZam(const QString& rok, const QString& code) {
    return rok + QStringLiteral("%1").arg(QString(PeriodOrder).indexOf(code) + 1, 2, 10, QLatin1Char('0'));
}

inline void chooseContext(CheckData& dm, const QString& rok, const QString& code) {
    dm.chooseYear(rok);
    dm.choosePeriod(opZam(rok, code));
    ASSERT_EQ(dm.context().year().code(), rok);
    ASSERT_EQ(dm.context().period().code, code);
}

struct PlanUnitRow {
    int id = 0;
    QString kod, typ, nazwa, regon;
};

// The plan unit as the plan database holds it.
inline PlanUnitRow planUnit(CheckData& dm, int id) {
    const auto rs = dm.planDatabase()->query(
        QStringLiteral("SELECT ID_JB, KOD_JB, TYP_JB, NAZWA, REGON FROM PB_S_JB WHERE ID_JB=?"), {id});
    if (rs.rows.size() != 1) throw std::runtime_error("no such plan unit");
    const auto& r = rs.rows[0];
    return {r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
}

struct StoredRow {
    int idJst = 0;
    QString rok, okres;
    int okres2 = -1;
    int planId = 0;
    QString nazwaPlan, kodPlan, typPlan;
    int jbId = 0;
    QString typJb, nazwaJb, regon;
};

// Every stored row of a context, by plan unit.
inline std::map<int, StoredRow> storedRows(CheckData& dm, const QString& rok, const QString& okres) {
    const auto rs = dm.reporting()->query(
        QStringLiteral("SELECT ID_JST, ROK, OKRES, OKRES2, ID_JBplan, NAZWAplan, KOD_JBPlan, TYP_JBPlan, "
                       "ID_JBjb, TYP_JBjb, NAZWA_jb, REGON FROM WERTALMAP WHERE ROK=? AND OKRES=?"),
        {rok, okres});
    std::map<int, StoredRow> out;
    for (const auto& r : rs.rows) {
        StoredRow s{r[0].toInt(), r[1].toString(), r[2].toString(),  r[3].toInt(),
                    r[4].toInt(), r[5].toString(), r[6].toString(),  r[7].toString(),
                    r[8].toInt(), r[9].toString(), r[10].toString(), r[11].toString()};
        out[s.planId] = s;
    }
    return out;
}

// A stored row written as another session of the program would have left it.
inline void storeRow(CheckData& dm, const QString& rok, const QString& okres, int planId, int jbId,
                     const QString& typJb, const QString& nazwaJb, const QString& regon) {
    const PlanUnitRow p = planUnit(dm, planId);
    dm.reporting()->execute(
        QStringLiteral(
            "INSERT INTO WERTALMAP (ID_JST, ROK, OKRES, OKRES2, ID_JBplan, NAZWAplan, KOD_JBPlan, TYP_JBPlan, "
            "ID_JBjb, TYP_JBjb, NAZWA_jb, REGON) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {1, rok, okres, 0, planId, p.nazwa, p.kod, p.typ, jbId, typJb, nazwaJb, regon});
}

struct WorkingRow {
    bool mapped = false, chosen = false;
    std::optional<int> jbId;
    QString typJb, nazwaJb, regon;
};

// The working mapping row of a plan unit, whatever the row filter hides.
inline WorkingRow workingRow(CheckData& dm, int planId) {
    const int r = dm.mapping().rowOfPlanUnit(planId);
    if (r < 0) throw std::runtime_error("no such working row");
    const MappingRow& m = dm.mapping().rows()[r];
    return {m.mapped, m.ticked, m.reportingId, m.reportingType, m.reportingName, m.regon};
}

// Plan unit id -> reporting unit id of every mapped working row.
inline std::map<int, int> mappedUnits(CheckData& dm) {
    std::map<int, int> out;
    for (const MappingRow& m : dm.mapping().rows())
        if (m.mapped) out[m.planId] = m.reportingId.value_or(0);
    return out;
}

// The row of a plan unit among the mapping's rows (the operations act on a row).
inline int rowOf(CheckData& dm, int planId) {
    const int r = dm.mapping().rowOfPlanUnit(planId);
    if (r < 0) throw std::runtime_error("plan unit not listed");
    return r;
}

}  // namespace wertal::test::mapping
