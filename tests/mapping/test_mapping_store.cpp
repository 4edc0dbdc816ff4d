// The mapping store over a real plan database and a real reporting database of each kind:
// loading, assigning, saving, the previous period's mapping and the automatic matching.
#include "mapping/MappingActions.h"
#include "tests/mapping/MappingTestSupport.h"

namespace wertal::test::mapping {
namespace {

using demo::ReportingKind;
using wertal::mapping::assignPickedUnit;
using wertal::mapping::matchUnitsAutomatically;
using wertal::mapping::pickReportingUnit;
using wertal::mapping::prepareMappingDialog;
using wertal::mapping::withdrawAllMappings;

class MappingStore : public ::testing::TestWithParam<ReportingKind> {
protected:
    void SetUp() override {
        DemoSite& site = demoSite(GetParam());
        if (!site.skip.isEmpty()) GTEST_SKIP() << site.skip.toStdString();
        ASSERT_NO_FATAL_FAILURE(startOnDemoSite(GetParam(), ui, dm));
    }

    // What opening the mapping dialog loads, without the copy of the previous period.
    void load(const QString& rok, const QString& okres) {
        chooseContext(*dm, rok, okres);
        dm->mapping().setMappedOnly(false);
        dm->mapping().loadUnitMapping();
        dm->mapping().loadReportingUnits();
    }

    void assign(int planId, int jbId, const QString& typ, const QString& nazwa) {
        dm->mapping().assignUnit(rowOf(*dm, planId), jbId, typ, nazwa);
    }

    void unassign(int planId) { dm->mapping().unassignUnit(rowOf(*dm, planId)); }

    RecordingUserInterface ui;
    std::unique_ptr<CheckData> dm;
};

const QString kUrzad = QStringLiteral("Urząd Miejski w Źródłowie");
const QString kGimnazjum = QStringLiteral("Gimnazjum nr 1");
const QString kSp3 = QStringLiteral("Szkoła Podstawowa nr 3");
const QString kBiblioteka = QStringLiteral("Biblioteka Publiczna Gminy Źródłowo");

TEST_P(MappingStore, StoredMappingLoadsMappedRowsAndLeavesWithdrawnOnesUnmapped) {
    load(QStringLiteral("10"), QStringLiteral("A"));
    // Every plan unit of every type is listed, in ID_JBPlan order.
    ASSERT_EQ(dm->mapping().rows().size(), 16);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(dm->mapping().rows()[r].planId, r + 1);
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {2, 202}, {3, 203}, {4, 204}, {7, 206}, {10, 207}}));
    const WorkingRow urzad = workingRow(*dm, 1);
    EXPECT_TRUE(urzad.chosen);
    EXPECT_EQ(urzad.nazwaJb, kUrzad);
    EXPECT_EQ(urzad.typJb, QStringLiteral("U"));
    // Stored with ID_JBjb 0: loads as a plan unit without a mapping.
    const WorkingRow withdrawn = workingRow(*dm, 16);
    EXPECT_FALSE(withdrawn.mapped);
    EXPECT_FALSE(withdrawn.chosen);
    EXPECT_FALSE(withdrawn.jbId.has_value());
    // The filter keeps exactly the mapped units.
    dm->mapping().setMappedOnly(true);
    EXPECT_EQ(dm->mapping().shown().size(), 6);
    dm->mapping().setMappedOnly(false);
    EXPECT_EQ(dm->mapping().shown().size(), 16);
    // The reporting units of the context, in the order read.
    EXPECT_EQ(dm->mapping().reportingUnitList().size(), 9);
}

TEST_P(MappingStore, AssignSaveWithdrawAndReloadKeepStoredRowsAsWritten) {
    const QString rok = QStringLiteral("10"), okres = QStringLiteral("K");
    load(rok, okres);
    EXPECT_TRUE(mappedUnits(*dm).empty());
    // Nothing assigned: saving writes nothing.
    dm->mapping().saveUnitMapping();
    EXPECT_TRUE(storedRows(*dm, rok, okres).empty());

    assign(1, 201, QStringLiteral("U"), kUrzad);
    assign(5, 205, QStringLiteral("S"), kGimnazjum);
    assign(16, 201, QStringLiteral("U"), kUrzad);  // two plan units on one reporting unit
    EXPECT_TRUE(workingRow(*dm, 5).chosen);
    dm->mapping().saveUnitMapping();

    auto stored = storedRows(*dm, rok, okres);
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& [planId, jbId, typ, nazwa] :
         {std::tuple{1, 201, "U", kUrzad}, std::tuple{5, 205, "S", kGimnazjum}, std::tuple{16, 201, "U", kUrzad}}) {
        SCOPED_TRACE(planId);
        const StoredRow& s = stored.at(planId);
        const PlanUnitRow p = planUnit(*dm, planId);
        EXPECT_EQ(s.idJst, 1);
        EXPECT_EQ(s.rok, rok);
        EXPECT_EQ(s.okres, okres);
        EXPECT_EQ(s.okres2, 0);
        EXPECT_EQ(s.jbId, jbId);
        EXPECT_EQ(s.typJb, QString::fromLatin1(typ));
        EXPECT_EQ(s.nazwaJb, nazwa);
        EXPECT_EQ(s.nazwaPlan, p.nazwa);
        EXPECT_EQ(s.kodPlan, p.kod);
        EXPECT_EQ(s.typPlan, p.typ);
        EXPECT_EQ(s.regon, p.regon);
    }

    // What is written only at creation stays as it was, whatever the plan says later.
    dm->reporting()->execute(
        QStringLiteral("UPDATE WERTALMAP SET NAZWAplan=?, KOD_JBPlan=?, TYP_JBPlan=?, REGON=? WHERE ROK=? "
                       "AND OKRES=? AND ID_JBplan=?"),
        {QStringLiteral("Gimnazjum (nazwa z 2010)"), QStringLiteral("G001"), QStringLiteral("G"),
         QStringLiteral("123456785"), rok, okres, 5});

    // A fresh load sees the stored mapping; withdrawing and saving keeps the row with ID_JBjb 0.
    load(rok, okres);
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {5, 205}, {16, 201}}));
    EXPECT_EQ(workingRow(*dm, 5).regon, QStringLiteral("123456785"));  // the REGON held by the mapping
    unassign(5);
    const WorkingRow w = workingRow(*dm, 5);
    EXPECT_FALSE(w.mapped);
    EXPECT_FALSE(w.chosen);
    EXPECT_FALSE(w.jbId.has_value());
    EXPECT_TRUE(w.nazwaJb.isEmpty());
    dm->mapping().saveUnitMapping();

    stored = storedRows(*dm, rok, okres);
    ASSERT_EQ(stored.size(), 3u);
    const StoredRow& s = stored.at(5);
    EXPECT_EQ(s.jbId, 0);
    EXPECT_TRUE(s.typJb.isEmpty());
    EXPECT_TRUE(s.nazwaJb.isEmpty());
    EXPECT_EQ(s.nazwaPlan, QStringLiteral("Gimnazjum (nazwa z 2010)"));
    EXPECT_EQ(s.kodPlan, QStringLiteral("G001"));
    EXPECT_EQ(s.typPlan, QStringLiteral("G"));
    EXPECT_EQ(s.regon, QStringLiteral("123456785"));
    EXPECT_EQ(stored.at(1).jbId, 201);

    // Reloaded: the withdrawn unit is unmapped; saving again adds nothing and changes nothing.
    load(rok, okres);
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {16, 201}}));
    dm->mapping().saveUnitMapping();
    const auto again = storedRows(*dm, rok, okres);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again.at(5).jbId, 0);
    EXPECT_EQ(again.at(5).nazwaPlan, QStringLiteral("Gimnazjum (nazwa z 2010)"));

    // Mapping the withdrawn unit again edits its row instead of adding one.
    assign(5, 204, QStringLiteral("S"), kSp3);
    dm->mapping().saveUnitMapping();
    const auto remapped = storedRows(*dm, rok, okres);
    ASSERT_EQ(remapped.size(), 3u);
    EXPECT_EQ(remapped.at(5).jbId, 204);
    EXPECT_EQ(remapped.at(5).nazwaJb, kSp3);
    EXPECT_EQ(remapped.at(5).regon, QStringLiteral("123456785"));
}

TEST_P(MappingStore, WithdrawingEverythingStoresZeroForEveryStoredRow) {
    const QString rok = QStringLiteral("09"), okres = QStringLiteral("L");
    load(rok, okres);
    assign(2, 202, QStringLiteral("S"), QStringLiteral("Szkoła Podstawowa nr 1 im. Marii Konopnickiej"));
    assign(14, 209, QStringLiteral("K"), kBiblioteka);
    dm->mapping().saveUnitMapping();
    load(rok, okres);
    withdrawAllMappings(dm->mapping());
    EXPECT_TRUE(mappedUnits(*dm).empty());
    dm->mapping().saveUnitMapping();
    const auto stored = storedRows(*dm, rok, okres);
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& [planId, s] : stored) {
        EXPECT_EQ(s.jbId, 0) << planId;
        EXPECT_TRUE(s.nazwaJb.isEmpty()) << planId;
    }
}

TEST_P(MappingStore, MappingParametersKeepTheLoadedContextAndFollowOnlyTheJst) {
    load(QStringLiteral("10"), QStringLiteral("B"));
    chooseContext(*dm, QStringLiteral("09"), QStringLiteral("E"));
    EXPECT_EQ(dm->mapping().storedMapping().param(QStringLiteral("ROK")).toString(), QStringLiteral("10"));
    EXPECT_EQ(dm->mapping().storedMapping().param(QStringLiteral("OKRES")).toString(), QStringLiteral("B"));
    EXPECT_EQ(dm->mapping().storedMapping().param(QStringLiteral("OKRES2")).toInt(), 0);
    EXPECT_EQ(dm->mapping().storedMapping().param(QStringLiteral("ID_JST")).toInt(), dm->context().jst().id);
}

// The previous period's mapping: the latest period before the current one that has stored rows.
TEST_P(MappingStore, CopyTakesTheLatestEarlierPeriodAndOnlyUnitsWhoseNameIsUnchanged) {
    const QString rok = QStringLiteral("10");
    {
        // Stored rows of "C" and of the quarter "1" (which comes after "C"), and of "D" itself.
        load(rok, QStringLiteral("A"));
        storeRow(*dm, rok, QStringLiteral("C"), 5, 205, QStringLiteral("S"), kGimnazjum, QStringLiteral("670224040"));
        storeRow(*dm, rok, QStringLiteral("C"), 11, 207, QStringLiteral("O"),
                 QStringLiteral("Miejski Ośrodek Pomocy Społecznej"), QString());
        storeRow(*dm, rok, QStringLiteral("1"), 5, 204, QStringLiteral("S"), kSp3, QStringLiteral("670224040"));
        storeRow(*dm, rok, QStringLiteral("1"), 6, 299, QStringLiteral("S"), kGimnazjum, QStringLiteral("670224057"));
        storeRow(*dm, rok, QStringLiteral("1"), 8, 206, QStringLiteral("P"),
                 QStringLiteral("Przedszkole nr 1 (dawna nazwa)"), QString());
        storeRow(*dm, rok, QStringLiteral("1"), 9, 0, QString(), QString(), QString());
        storeRow(*dm, rok, QStringLiteral("D"), 5, 202, QStringLiteral("S"),
                 QStringLiteral("Szkoła Podstawowa nr 1 im. Marii Konopnickiej"), QString());
        storeRow(*dm, rok, QStringLiteral("D"), 13, 208, QStringLiteral("K"), QStringLiteral("Miejski Ośrodek Kultury"),
                 QString());
    }
    load(rok, QStringLiteral("D"));
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{5, 202}, {13, 208}}));
    dm->mapping().copyPreviousMappingFromStore();
    // From "1": unit 5 overridden, unit 6 with the id stored then; the renamed unit and the
    // withdrawn row are not copied; "C" is not used; unit 13 keeps its own mapping.
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{5, 204}, {6, 299}, {13, 208}}));
    EXPECT_EQ(workingRow(*dm, 6).nazwaJb, kGimnazjum);
    EXPECT_TRUE(workingRow(*dm, 6).chosen);
    // The copy changes only the working table, and leaves the query on the context's period.
    EXPECT_EQ(storedRows(*dm, rok, QStringLiteral("D")).size(), 2u);
    EXPECT_EQ(dm->mapping().storedMapping().param(QStringLiteral("OKRES")).toString(), QStringLiteral("D"));
    EXPECT_EQ(dm->mapping().storedMapping().param(QStringLiteral("OKRES2")).toInt(), 0);
}

// The round trip: an earlier period's mapping copied, saved, and read back by a fresh load;
// a second save of the reloaded mapping leaves the stored rows as they were.
TEST_P(MappingStore, CopiedMappingSavedReloadsAsCopiedAndSavesAgainUnchanged) {
    const QString rok = QStringLiteral("09");
    load(rok, QStringLiteral("F"));
    storeRow(*dm, rok, QStringLiteral("F"), 1, 201, QStringLiteral("U"), kUrzad, QStringLiteral("670223468"));
    storeRow(*dm, rok, QStringLiteral("F"), 14, 209, QStringLiteral("K"), kBiblioteka, QString());
    storeRow(*dm, rok, QStringLiteral("F"), 5, 0, QString(), QString(), QString());  // withdrawn there
    load(rok, QStringLiteral("G"));
    assign(3, 203, QStringLiteral("S"), QStringLiteral("SP nr 2 im. Jana Pawła II w Źródłowie"));
    dm->mapping().copyPreviousMappingFromStore();
    const std::map<int, int> copied{{1, 201}, {3, 203}, {14, 209}};
    ASSERT_EQ(mappedUnits(*dm), copied);
    dm->mapping().saveUnitMapping();

    const auto stored = storedRows(*dm, rok, QStringLiteral("G"));
    std::map<int, int> ids;
    for (const auto& [plan, s] : stored) ids[plan] = s.jbId;
    EXPECT_EQ(ids, copied) << "only mapped units get a stored row";
    const struct {
        int plan;
        const char* typ;
        QString nazwa;
    } rows[] = {
        {1, "U", kUrzad}, {3, "S", QStringLiteral("SP nr 2 im. Jana Pawła II w Źródłowie")}, {14, "K", kBiblioteka}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.plan);
        const StoredRow& s = stored.at(r.plan);
        const PlanUnitRow p = planUnit(*dm, r.plan);
        EXPECT_EQ(s.okres, QStringLiteral("G"));
        EXPECT_EQ(s.okres2, 0);
        EXPECT_EQ(s.typJb, QString::fromLatin1(r.typ));
        EXPECT_EQ(s.nazwaJb, r.nazwa);
        EXPECT_EQ(s.nazwaPlan, p.nazwa);
        EXPECT_EQ(s.kodPlan, p.kod);
        EXPECT_EQ(s.regon, p.regon) << "the REGON the row had when it was stored: the plan unit's own";
    }

    load(rok, QStringLiteral("G"));
    EXPECT_EQ(mappedUnits(*dm), copied);
    for (const auto& r : rows) {
        const WorkingRow w = workingRow(*dm, r.plan);
        EXPECT_TRUE(w.chosen) << r.plan;
        EXPECT_EQ(w.nazwaJb, r.nazwa) << r.plan;
    }
    dm->mapping().saveUnitMapping();
    const auto again = storedRows(*dm, rok, QStringLiteral("G"));
    ASSERT_EQ(again.size(), stored.size());
    for (const auto& [plan, s] : stored) {
        EXPECT_EQ(again.at(plan).jbId, s.jbId) << plan;
        EXPECT_EQ(again.at(plan).nazwaJb, s.nazwaJb) << plan;
        EXPECT_EQ(again.at(plan).regon, s.regon) << plan;
    }
}

TEST_P(MappingStore, CopyFallsBackToJanuaryWhenOnlyLaterPeriodsHaveRows) {
    // 2009: rows only for "E", after "D": the copy reads "A", which has none.
    const QString rok = QStringLiteral("09");
    load(rok, QStringLiteral("A"));
    storeRow(*dm, rok, QStringLiteral("E"), 1, 201, QStringLiteral("U"), kUrzad, QStringLiteral("670223468"));
    load(rok, QStringLiteral("D"));
    dm->mapping().copyPreviousMappingFromStore();
    EXPECT_TRUE(mappedUnits(*dm).empty());

    // 2010: "F" lies after "B"; of the periods with rows only "A" is earlier, and it is used.
    storeRow(*dm, QStringLiteral("10"), QStringLiteral("F"), 5, 205, QStringLiteral("S"), kGimnazjum, QString());
    load(QStringLiteral("10"), QStringLiteral("B"));
    dm->mapping().copyPreviousMappingFromStore();
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {2, 202}, {3, 203}, {4, 204}, {7, 206}, {10, 207}}));
}

TEST_P(MappingStore, CopyInJanuaryReappliesTheStoredMappingOverUnsavedChanges) {
    load(QStringLiteral("10"), QStringLiteral("A"));
    unassign(1);
    assign(2, 209, QStringLiteral("K"), kBiblioteka);
    assign(5, 205, QStringLiteral("S"), kGimnazjum);
    dm->mapping().copyPreviousMappingFromStore();
    // Stored units come back; the unsaved mapping of a unit without a stored one stays.
    EXPECT_EQ(mappedUnits(*dm),
              (std::map<int, int>{{1, 201}, {2, 202}, {3, 203}, {4, 204}, {5, 205}, {7, 206}, {10, 207}}));
}

TEST_P(MappingStore, OpeningTheDialogLoadsNothingPickedAndAppliesThePreviousPeriod) {
    load(QStringLiteral("10"), QStringLiteral("A"));
    pickReportingUnit(dm->mapping(), 205);
    dm->mapping().setMappedOnly(true);
    chooseContext(*dm, QStringLiteral("10"), QStringLiteral("B"));
    prepareMappingDialog(dm->mapping());
    EXPECT_FALSE(dm->mapping().mappedOnly());
    EXPECT_EQ(dm->mapping().shown().size(), 16);
    EXPECT_FALSE(dm->mapping().pickedUnit().has_value());
    // "B" has no rows of its own: January's mapping is laid over it.
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{1, 201}, {2, 202}, {3, 203}, {4, 204}, {7, 206}, {10, 207}}));
}

TEST_P(MappingStore, AssignPickedUnitNeedsAPickAndANamedRow) {
    load(QStringLiteral("10"), QStringLiteral("G"));
    assignPickedUnit(dm->mapping(), rowOf(*dm, 8));  // nothing picked
    EXPECT_TRUE(mappedUnits(*dm).empty());
    pickReportingUnit(dm->mapping(), 209);
    EXPECT_EQ(dm->mapping().pickedUnit(), 209);
    assignPickedUnit(dm->mapping(), rowOf(*dm, 8));
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{8, 209}}));
    const WorkingRow w = workingRow(*dm, 8);
    EXPECT_EQ(w.nazwaJb, kBiblioteka);
    EXPECT_EQ(w.typJb, QStringLiteral("K"));
    // A pick that is not among the reporting units assigns nothing.
    pickReportingUnit(dm->mapping(), 999);
    assignPickedUnit(dm->mapping(), rowOf(*dm, 9));
    EXPECT_EQ(mappedUnits(*dm), (std::map<int, int>{{8, 209}}));
    // Nor does a row without a plan unit name (unit 10's name cleared in the plan database).
    const QString rok = QStringLiteral("10"), okres = QStringLiteral("G");
    const QString name = planUnit(*dm, 10).nazwa;
    dm->planDatabase()->execute(QStringLiteral("UPDATE PB_S_JB SET NAZWA=? WHERE ID_JB=?"), {QLatin1String(""), 10});
    load(rok, okres);
    dm->planDatabase()->execute(QStringLiteral("UPDATE PB_S_JB SET NAZWA=? WHERE ID_JB=?"), {name, 10});
    ASSERT_TRUE(dm->mapping().rows()[rowOf(*dm, 10)].planName.isEmpty());
    pickReportingUnit(dm->mapping(), 208);
    assignPickedUnit(dm->mapping(), rowOf(*dm, 10));
    EXPECT_TRUE(mappedUnits(*dm).empty());
    // A null pick empties the pick.
    pickReportingUnit(dm->mapping(), QVariant());
    EXPECT_FALSE(dm->mapping().pickedUnit().has_value());
}

TEST_P(MappingStore, AStoredRowOfAPlanUnitNoLongerInThePlanIsIgnoredAndKept) {
    const QString rok = QStringLiteral("10"), okres = QStringLiteral("L");
    load(rok, okres);
    dm->reporting()->execute(
        QStringLiteral(
            "INSERT INTO WERTALMAP (ID_JST, ROK, OKRES, OKRES2, ID_JBplan, NAZWAplan, KOD_JBPlan, TYP_JBPlan, "
            "ID_JBjb, TYP_JBjb, NAZWA_jb, REGON) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {1, rok, okres, 0, 999, QStringLiteral("Zlikwidowana jednostka"), QStringLiteral("X999"), QStringLiteral("S"),
         205, QStringLiteral("S"), kGimnazjum, QStringLiteral("670200999")});
    load(rok, okres);
    EXPECT_EQ(dm->mapping().rows().size(), 16);
    EXPECT_TRUE(mappedUnits(*dm).empty());
    assign(1, 201, QStringLiteral("U"), kUrzad);
    dm->mapping().saveUnitMapping();
    const auto stored = storedRows(*dm, rok, okres);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at(999).jbId, 205);
    EXPECT_EQ(stored.at(999).nazwaPlan, QStringLiteral("Zlikwidowana jednostka"));
    EXPECT_EQ(stored.at(1).jbId, 201);
}

TEST_P(MappingStore, AutomaticMatchingOnTheDemoUnitsByRegonThenName) {
    load(QStringLiteral("10"), QStringLiteral("I"));
    matchUnitsAutomatically(dm->mapping());
    // 3 by REGON under another name, 4 by name under another REGON; 5 has neither.
    EXPECT_EQ(mappedUnits(*dm),
              (std::map<int, int>{{1, 201}, {2, 202}, {3, 203}, {4, 204}, {7, 206}, {10, 207}, {13, 208}, {14, 209}}));
    EXPECT_TRUE(workingRow(*dm, 3).chosen);
}

TEST_P(MappingStore, AutomaticMatchingPrefersRegonTakesTheFirstAndMatchesEmptyRegonByExactNameOnly) {
    const QString rok = QStringLiteral("10"), okres = QStringLiteral("H");
    load(rok, QStringLiteral("A"));
    // Unit 3's mapping is stored with an empty REGON: that is the REGON matching compares.
    storeRow(*dm, rok, okres, 3, 203, QStringLiteral("S"), QStringLiteral("SP nr 2 im. Jana Pawła II w Źródłowie"),
             QString());
    load(rok, okres);
    EXPECT_TRUE(workingRow(*dm, 3).regon.isEmpty());
    assign(1, 310, QStringLiteral("U"), QStringLiteral("Stare przypisanie"));
    assign(12, 311, QStringLiteral("O"), QStringLiteral("Przypisanie bez dopasowania"));

    // The period's reporting units rewritten in the reporting database, in place so that the
    // statement keeps reading them in their order (ids 201 to 209); one more added whose place
    // matters to no case.
    struct Unit {
        int id;
        const char* typ;
        QString nazwa;
        QString regon;
    };
    const QVector<Unit> units = {
        {201, "U", kUrzad, QStringLiteral("111111111")},                                // plan 1's name, another REGON
        {202, "U", QStringLiteral("Urząd (inna nazwa)"), QStringLiteral("670223468")},  // plan 1's REGON
        {203, "S", QStringLiteral("Szkoła A"), QStringLiteral("670224011")},            // plan 2's REGON, first
        {204, "S", QStringLiteral("Szkoła B"), QStringLiteral("670224011")},            // plan 2's REGON, second
        {205, "S", QStringLiteral("Szkoła Podstawowa nr 2 im. Jana Pawła II"),
         QStringLiteral("670299990")},                                                       // plan 3's name
        {206, "K", QStringLiteral("Miejski Ośrodek Kultury"), QStringLiteral("670227013")},  // plan 13, first
        {207, "K", QStringLiteral("Miejski Ośrodek Kultury"), QStringLiteral("670227013")},  // plan 13, second
        {208, "S", QStringLiteral("szkoła podstawowa nr 3"), QStringLiteral("670299991")},  // plan 4's name, other case
        {209, "S", QStringLiteral("Szkoła Podstawowa nr 3 "),
         QStringLiteral("670299992")},  // plan 4's name and a blank
    };
    for (const Unit& u : units)
        dm->reporting()->execute(
            QStringLiteral("UPDATE JBOBS SET TYP_JB=?, NAZWA=?, REGON=? WHERE ROK=? AND OKRES=? AND ID_JB=?"),
            {QString::fromLatin1(u.typ), u.nazwa, u.regon, rok, okres, u.id});
    dm->reporting()->execute(
        QStringLiteral("INSERT INTO JBOBS (ROK, OKRES, ID_JB, TYP_JB, NAZWA, REGON, ID_JST) VALUES (?, ?, ?, ?, ?, ?, "
                       "?)"),
        {rok, okres, 210, QStringLiteral("S"), QStringLiteral("Szkoła bez REGON"), QString(), 1});  // empty REGON
    dm->mapping().loadReportingUnits();
    ASSERT_EQ(dm->mapping().reportingUnitList().size(), units.size() + 1);
    for (int i = 0; i < units.size(); ++i) {
        EXPECT_EQ(dm->mapping().reportingUnitList()[i].id, units[i].id);
        EXPECT_EQ(dm->mapping().reportingUnitList()[i].name, units[i].nazwa);
    }
    matchUnitsAutomatically(dm->mapping());

    const std::map<int, int> mapped = mappedUnits(*dm);
    const struct {
        int plan;
        int expected;  // 0: not mapped
        const char* why;
    } cases[] = {
        {1, 202, "REGON wins over a name match listed earlier, and overrides the old mapping"},
        {2, 203, "two units with the same REGON: the first in the list"},
        {3, 205, "empty REGON: exact name only, never the unit with an empty REGON"},
        {4, 0, "name differing in case or blanks does not match"},
        {12, 311, "no match keeps the mapping the row had"},
        {13, 206, "REGON and name agree on the first of two"},
        {16, 0, "no match and no mapping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto it = mapped.find(c.plan);
        if (c.expected == 0)
            EXPECT_EQ(it, mapped.end());
        else {
            ASSERT_NE(it, mapped.end());
            EXPECT_EQ(it->second, c.expected);
        }
    }
    const WorkingRow w = workingRow(*dm, 1);
    EXPECT_EQ(w.nazwaJb, QStringLiteral("Urząd (inna nazwa)"));
    EXPECT_EQ(w.typJb, QStringLiteral("U"));
    EXPECT_TRUE(w.chosen);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MappingStore, ::testing::Values(ReportingKind::Firebird, ReportingKind::Paradox),
                         [](const ::testing::TestParamInfo<ReportingKind>& i) {
                             return std::string(kindName(i.param));
                         });

}  // namespace
}  // namespace wertal::test::mapping
