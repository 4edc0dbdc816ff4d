// A city-size JST for measurements: the same tables as the small demo, filled from a seed.
#include <QHash>
#include <algorithm>
#include <random>

#include "data/Decimal.h"
#include "demo/DemoCommon.h"
#include "domain/BudgetTerms.h"

namespace wertal::demo {
namespace {

using data::FirebirdConnection;

// How big the installation is: a city, or a capital city of five times as many units.
struct Scale {
    int units;
    // Must not exceed the pool size, because each unit takes this many distinct keys from the head
    // of a shuffled copy of the pool.
    int basePositionsPerUnit;
    int corrections;
    int positionsPerCorrection;
    // jstReportRows caps the D2/W2 rows of period A. unitReportRows caps each unit's JBD2/JBW2
    // rows, which also never exceed basePositionsPerUnit.
    int jstReportRows;
    int unitReportRows;
    int chaptersPerSection;  // ROZDZIAL codes under each DZIAL
    int expenseParagraphs;   // PAR codes of expenses under each ROZDZIAL
};
// 100 000 positions; 23 sections x 12 chapters x 80 paragraphs = 22 080 keys.
const Scale kCity = {300, 250, 20, 1250, 20000, 150, 12, 70};
// 500 000 positions; 23 x 50 x 90 = 103 500 keys, enough for 100 000 distinct JST report rows.
const Scale kCapital = {1500, 300, 20, 2500, 100000, 150, 50, 80};

// Unit u takes kTypes[u % 6], so types repeat every six units. code starts the unit's code and
// unitName starts its name.
struct UnitType {
    const char* code;
    const char* name;
    const char* unitName;
};
const UnitType kTypes[] = {{"U", "Urzędy", "Urząd Dzielnicy"},
                           {"S", "Szkoły", "Szkoła Podstawowa"},
                           {"P", "Przedszkola", "Przedszkole Miejskie"},
                           {"O", "Pomoc społeczna", "Ośrodek Pomocy Społecznej"},
                           {"K", "Kultura", "Dom Kultury"},
                           {"Z", "Zakłady budżetowe", "Zakład Gospodarki Komunalnej"}};

// flow is 'D' or 'W', the two codes the S_TYPSPR rows name. Reporting picks the D2/JBD2 or W2/JBW2
// tables by it.
struct Key {
    QString dzial, rozdzial, par;
    QChar flow;
};

// The whole model, built the same way from the same seed by both writers.
struct Model {
    // Every budget key of the installation. The other fields refer to keys by their index in it.
    QVector<Key> pool;
    QVector<QVector<int>> unitKeys;      // per unit: indexes into pool
    // unitBase[u][i] is the base value of pool key unitKeys[u][i].
    QVector<QVector<Decimal>> unitBase;  // per unit: base values
    struct Change {
        int unit, key;
        Decimal delta;
    };
    // A correction may name the same unit and key twice; both changes are then written and both
    // are summed.
    QVector<QVector<Change>> corrections;  // per correction
    QVector<QDate> correctionDates;
    // Only status 9 counts in planInForce. correctionDates[c] is the date compared with the cutoff
    // there.
    QVector<int> correctionStatus;
};

// Draws from one generator in a fixed order: all units first, then all corrections. The same Scale
// and seed therefore always give the same model, and writeLargePlan and writeLargeReporting rely
// on that to agree.
Model buildModel(const Scale& sc, quint32 seed) {
    std::mt19937 rng(seed);
    Model m;
    const char* dzialy[] = {"010", "020", "600", "630", "700", "710", "750", "751", "752", "754", "756", "757",
                            "758", "801", "803", "851", "852", "853", "854", "855", "900", "921", "926"};
    for (const char* d : dzialy)
        for (int r = 1; r <= sc.chaptersPerSection; ++r) {
            // A chapter code is the section plus r*7 mod 100 in two digits, e.g. section 600 with
            // r=1 gives 60007 and with r=15 gives 60005. Because 7 and 100 are coprime, up to 100
            // chapters stay distinct.
            const QString rozdzial =
                QString::fromLatin1(d) + QStringLiteral("%1").arg(r * 7 % 100, 2, 10, QLatin1Char('0'));
            // Ten 'D' paragraphs 001, 010, ..., 082 (p*9+1), then 'W' paragraphs from 200 in steps
            // of 7, so the two kinds never share a code.
            for (int p = 0; p < 10; ++p)
                m.pool << Key{QString::fromLatin1(d), rozdzial,
                              QStringLiteral("%1").arg(p * 9 + 1, 3, 10, QLatin1Char('0')), QLatin1Char('D')};
            for (int p = 0; p < sc.expenseParagraphs; ++p)
                m.pool << Key{QString::fromLatin1(d), rozdzial, QString::number(200 + p * 7), QLatin1Char('W')};
        }
    // Base values are integers drawn in 100000..50000000 and passed to Decimal::fromScaled with
    // scale -2.
    std::uniform_int_distribution<int> cents(100000, 50000000);
    std::vector<int> all(m.pool.size());
    for (int i = 0; i < int(all.size()); ++i) all[i] = i;
    for (int u = 0; u < sc.units; ++u) {
        // Shuffling the whole index list and taking its head gives each unit distinct keys.
        // Sorting them fixes the insert order.
        std::shuffle(all.begin(), all.end(), rng);
        QVector<int> keys(all.begin(), all.begin() + sc.basePositionsPerUnit);
        std::sort(keys.begin(), keys.end());
        QVector<Decimal> values;
        for (int i = 0; i < keys.size(); ++i) values << Decimal::fromScaled(cents(rng), -2);
        m.unitKeys << keys;
        m.unitBase << values;
    }
    std::uniform_int_distribution<int> unitPick(0, sc.units - 1), slotPick(0, sc.basePositionsPerUnit - 1),
        delta(-2000000, 2000000);
    for (int c = 0; c < sc.corrections; ++c) {
        QVector<Model::Change> changes;
        for (int i = 0; i < sc.positionsPerCorrection; ++i) {
            const int u = unitPick(rng);
            // The key comes from the unit's own base slots, so a correction only changes positions
            // the unit already plans.
            changes << Model::Change{u, m.unitKeys[u][slotPick(rng)], Decimal::fromScaled(delta(rng), -2)};
        }
        m.corrections << changes;
        // Correction c is dated 20 January 2010 plus 17c days: c=0 gives 20 January and c=1 gives
        // 6 February, so a 31 January cutoff sees only correction 0.
        m.correctionDates << QDate(2010, 1, 20).addDays(c * 17);
        // With 20 corrections, c = 6 and c = 13 get status 1.
        m.correctionStatus << (c % 7 == 6 ? 1 : 9);  // a few never adopted
    }
    return m;
}

// Plan in force on a day, per unit and key, as the plan queries sum it.
QHash<QPair<int, int>, Decimal> planInForce(const Model& m, QDate cutoff) {
    // Starts from every base value, then adds the deltas of status-9 corrections dated on or
    // before the cutoff. Keys are (unit index, pool index).
    QHash<QPair<int, int>, Decimal> out;
    for (int u = 0; u < m.unitKeys.size(); ++u)
        for (int i = 0; i < m.unitKeys[u].size(); ++i) out[{u, m.unitKeys[u][i]}] += m.unitBase[u][i];
    for (int c = 0; c < m.corrections.size(); ++c)
        if (m.correctionDates[c] <= cutoff && m.correctionStatus[c] == 9)
            for (const auto& ch : m.corrections[c]) out[{ch.unit, ch.key}] += ch.delta;
    return out;
}

QString regonOf(int unit) {
    // % binds before +, so the number is 1000000 plus (unit*3217 mod 9000000) and always has seven
    // digits: unit 0 gives 671000000 and unit 1 gives 671003217.
    return QStringLiteral("67%1").arg(1000000 + unit * 3217 % 9000000, 7, 10, QLatin1Char('0'));
}
// unitName(0) is "Urząd Dzielnicy nr 1" and unitName(7) is "Szkoła Podstawowa nr 8".
QString unitName(int u) { return QStringLiteral("%1 nr %2").arg(QString::fromUtf8(kTypes[u % 6].unitName)).arg(u + 1); }

}  // namespace

// Writes all rows after the schema in one transaction that is committed only at the end.
void writeLargePlan(FirebirdConnection& db, quint32 seed, bool capital) {
    const Scale& sc = capital ? kCapital : kCity;
    const Model m = buildModel(sc, seed);
    db.executeScript(planSchemaScript());
    db.startTransaction();
    db.execute(QStringLiteral("INSERT INTO PARAMS VALUES (?)"), {kIdJst});
    db.execute(QStringLiteral("INSERT INTO S_JSTWYK VALUES (?, '14', '12', '01', '1', ?)"), {kIdJst, kJstName});
    for (const UnitType& t : kTypes)
        db.execute(QStringLiteral("INSERT INTO PB_S_JB_TYPY VALUES (?, ?)"),
                   {QString::fromLatin1(t.code), QString::fromUtf8(t.name)});
    // Plan-side unit ids are u+1. A unit code is the type letter plus the id in four digits, e.g.
    // u=7 gives S0008.
    for (int u = 0; u < sc.units; ++u)
        db.execute(
            QStringLiteral("INSERT INTO PB_S_JB VALUES (?, ?, ?, ?, ?, ?, '14', '12', '01', '1')"),
            {u + 1, QStringLiteral("%1%2").arg(QLatin1String(kTypes[u % 6].code)).arg(u + 1, 4, 10, QLatin1Char('0')),
             QString::fromLatin1(kTypes[u % 6].code), unitName(u).left(25), unitName(u), regonOf(u)});
    // Resolution 1 is the 2010 budget. Correction c becomes resolution c+2, with a first date
    // seven days before its date and subtypes alternating between 2 and 3.
    const QString res = QStringLiteral("INSERT INTO PB_UCHWALY VALUES (?, '2010', ?, ?, ?, ?, ?, ?, ?)");
    db.execute(res, {1, 9, QStringLiteral("PB"), 8, QDate(2009, 12, 1), QDate(2009, 12, 29), QDate(2009, 12, 29),
                     QStringLiteral("Budżet 2010")});
    for (int c = 0; c < sc.corrections; ++c)
        db.execute(res,
                   {c + 2, m.correctionStatus[c], QStringLiteral("KP"), 2 + c % 2, m.correctionDates[c].addDays(-7),
                    m.correctionDates[c], m.correctionDates[c], QStringLiteral("Zmiana budżetu nr %1").arg(c + 1)});
    const QString plan = QStringLiteral("INSERT INTO PB_BUDZET_J VALUES (?, ?, ?, 9, '2010')");
    const QString pos = QStringLiteral("INSERT INTO PB_BUDZET_J_POZ VALUES (?, ?, ?, ?, ?, '0', ?, ?)");
    // Shared by base and correction positions, so position ids are unique across both.
    int posId = 0;
    for (int u = 0; u < sc.units; ++u) {
        // Base plans get ids 1000+u and refer to resolution 1.
        const int id = 1000 + u;
        db.execute(plan, {id, u + 1, 1});
        for (int i = 0; i < m.unitKeys[u].size(); ++i) {
            const Key& k = m.pool[m.unitKeys[u][i]];
            db.execute(
                pos, {++posId, id, k.dzial, k.rozdzial, k.par, QString(k.flow), QVariant::fromValue(m.unitBase[u][i])});
        }
    }
    for (int c = 0; c < sc.corrections; ++c) {
        QHash<int, int> planOfUnit;
        for (const auto& ch : m.corrections[c]) {
            // A zero entry means the unit has no plan in this correction yet; real ids start at
            // 100000, so zero never collides. Unit counts stay below 1000 for a city and 10000 for
            // a capital, so correction plan ids never repeat.
            int& id = planOfUnit[ch.unit];
            if (!id) {
                id = 100000 + c * (capital ? 10000 : 1000) + ch.unit;
                db.execute(plan, {id, ch.unit + 1, c + 2});
            }
            const Key& k = m.pool[ch.key];
            db.execute(pos, {++posId, id, k.dzial, k.rozdzial, k.par, QString(k.flow), QVariant::fromValue(ch.delta)});
        }
    }
    db.commit();
}

// Rebuilds the same model as writeLargePlan from seed. The report's own variations come from a
// second generator seeded with seed+1, so they are reproducible without changing the model. Every
// table is created before the first insert.
void writeLargeReporting(ReportingSink& sink, quint32 seed, bool capital) {
    const Scale& sc = capital ? kCapital : kCity;
    const Model m = buildModel(sc, seed);
    std::mt19937 rng(seed + 1);
    for (const TableDef& t : reportingTables()) sink.create(t);
    const QString wk = QStringLiteral("14"), pk = QStringLiteral("12"), gk = QStringLiteral("01"),
                  gt = QStringLiteral("1"), pt = QStringLiteral("1"), regon = QStringLiteral("670223451");
    sink.insert(table("Params"), {kIdJst});
    sink.insert(table("S_JstWyk"), {kIdJst, QDate(1999, 1, 1), QDate(2099, 12, 31), wk, pk, gk, gt, pt, regon,
                                    QStringLiteral("GMM"), kJstName});
    sink.insert(table("S_TYPSPR"), {QStringLiteral("D"), QStringLiteral("dochody budżetowe")});
    sink.insert(table("S_TYPSPR"), {QStringLiteral("W"), QStringLiteral("wydatki budżetowe")});
    sink.insert(table("USER"), {QStringLiteral("KOWALSKI"), 0, QStringLiteral("Tajne123")});
    sink.insert(table("RIGHTS"),
                {QStringLiteral("KOWALSKI"), QStringLiteral("Wczytywanie danych"), QStringLiteral("Tak")});

    const QString rok = QStringLiteral("10");
    int rank = 0;
    for (const PeriodRow& p : periods()) {
        ++rank;
        // The year plus the period's rank in two digits, e.g. "1001" for the first period.
        const QString op = QStringLiteral("%1%2").arg(rok).arg(rank, 2, 10, QLatin1Char('0'));
        sink.insert(table("OKRESD"), {rok, p.okres, p.okres2, op, op, periodStart(rok, p), periodEndDate(rok, p.code)});
        for (int k = 0; k < 2; ++k) {
            // The first period gets ids 10101 (D) and 10102 (W), the ids the D2 and W2 rows below
            // use.
            const int id = 10000 + rank * 100 + k + 1;
            sink.insert(table("SPRAWAKT"), {id, kIdJst, rok, p.code, 0, QString::fromLatin1(k ? "W" : "D"), 0, 0,
                                            periodEndDate(rok, p.code).addDays(10), QStringLiteral("N"),
                                            QStringLiteral("T"), QStringLiteral("N")});
            sink.insert(table("SPRAWOZD"), {id, rok, kIdJst, p.code, 0, 0, QVariant(), QVariant()});
        }
        // Every unit appears in every period. WERTALMAP pairs the plan-side id u+1 and code with
        // the reporting id 1001+u.
        for (int u = 0; u < sc.units; ++u) {
            sink.insert(table("JBOBS"), {rok, p.code, 1001 + u, QString::fromLatin1(kTypes[u % 6].code), unitName(u),
                                         wk, pk, gk, gt, regonOf(u), kIdJst, QStringLiteral("01"), pt});
            sink.insert(
                table("WERTALMAP"),
                {kIdJst, rok, p.code, 0, u + 1, unitName(u),
                 QStringLiteral("%1%2").arg(QLatin1String(kTypes[u % 6].code)).arg(u + 1, 4, 10, QLatin1Char('0')),
                 QString::fromLatin1(kTypes[u % 6].code), 1001 + u, QString::fromLatin1(kTypes[u % 6].code),
                 unitName(u), regonOf(u)});
        }
    }

    // Report rows of period "A" (cut-off 31 January).
    const auto inForce = planInForce(m, QDate(2010, 1, 31));
    QHash<int, Decimal> jst;  // pool key -> JST sum
    // Summing over units turns the per-unit plans into one JST total per pool key.
    for (auto it = inForce.cbegin(); it != inForce.cend(); ++it) jst[it.key().second] += it.value();
    QVector<int> keys = jst.keys().toVector();
    // QHash order is not fixed, so sorting before the shuffle keeps the row order reproducible for
    // a seed.
    std::sort(keys.begin(), keys.end());
    std::shuffle(keys.begin(), keys.end(), rng);
    const QDate skw(2010, 2, 10);
    // Builds the row in column order. It starts with the id, then the unit (lead[2]) for tables
    // with six key columns, then dzial, rozdzial, par and "0". It adds the rest of lead, another
    // "0" and the amount, and pads with default Decimals to the column count. A D2 row is
    // therefore id, dzial, rozdzial, par, "0", kIdJst, regon, ..., skw, "0", amount.
    const auto reportRow = [&](const char* tbl, QVector<QVariant> lead, const Key& k, const Decimal& r1) {
        const TableDef& t = table(tbl);
        const bool unit = t.keyCount == 6;
        QVector<QVariant> row = {lead[0]};
        if (unit) row << lead[2];
        row << k.dzial << k.rozdzial << k.par << QStringLiteral("0");
        for (int i = 1; i < lead.size(); ++i)
            if (!(unit && i == 2)) row << lead[i];
        row << QStringLiteral("0") << QVariant::fromValue(r1);
        while (row.size() < t.columns.size()) row << QVariant::fromValue(Decimal());
        sink.insert(t, row);
    };
    std::uniform_int_distribution<int> percent(0, 99), small(1, 100000);
    int written = 0;
    for (int key : keys) {
        if (written >= sc.jstReportRows) break;
        const Key& k = m.pool[key];
        Decimal v = jst[key];
        // About 15% of rows get 0.01..1000.00 added to the plan sum (draws of 1..100000 at scale
        // -2); the rest equal it.
        const int roll = percent(rng);
        if (roll < 15) v += Decimal::fromScaled(small(rng), -2);  // differs
        const bool inc = k.flow == QLatin1Char('D');
        reportRow(inc ? "D2" : "W2",
                  {inc ? 10101 : 10102, kIdJst, regon, wk, pk, gk, gt, pt, rok, QStringLiteral("A"), skw}, k, v);
        ++written;
    }
    // Report-only positions fill up to the row count.
    for (int i = 0; written < sc.jstReportRows && i < m.pool.size(); ++i) {
        // Keys with no plan sum give report-only rows. Together with the loop above, every JST row
        // has its own key, so the row count never exceeds the pool size.
        if (jst.contains(i)) continue;
        const Key& k = m.pool[i];
        const bool inc = k.flow == QLatin1Char('D');
        reportRow(inc ? "D2" : "W2",
                  {inc ? 10101 : 10102, kIdJst, regon, wk, pk, gk, gt, pt, rok, QStringLiteral("A"), skw}, k,
                  Decimal::fromScaled(small(rng), -2));
        ++written;
    }

    for (int u = 0; u < sc.units; ++u) {
        const int unit = 1001 + u;
        for (int k = 0; k < 2; ++k) {
            // Unit report ids are 200000+2u for D and one more for W, e.g. unit 3 gives 200006 and
            // 200007. The rows below pick the same id by flow.
            const int id = 200000 + u * 2 + k;
            sink.insert(table("JBSPRAWAKT"),
                        {id, kIdJst, unit, rok, QStringLiteral("A"), 0, QString::fromLatin1(k ? "W" : "D"), 0, 0, skw,
                         QStringLiteral("N"), QStringLiteral("T"), QStringLiteral("N")});
            sink.insert(table("JBSPRAWOZD"), {id, rok, kIdJst, unit, QStringLiteral("A"), 0, 0, QVariant()});
        }
        // Takes at most unitReportRows of the unit's base keys, in ascending pool order since
        // unitKeys is sorted.
        for (int i = 0; i < sc.unitReportRows && i < m.unitKeys[u].size(); ++i) {
            const int key = m.unitKeys[u][i];
            const Key& k = m.pool[key];
            // The key is a base key of unit u, so it is always in inForce. About 10% of values are
            // raised by 1.
            Decimal v = inForce.value({u, key});
            if (percent(rng) < 10) v += Decimal::fromInt(1);
            const bool inc = k.flow == QLatin1Char('D');
            reportRow(inc ? "JBD2" : "JBW2",
                      {200000 + u * 2 + (inc ? 0 : 1), kIdJst, unit, regon, wk, pk, gk, gt, pt, rok,
                       QStringLiteral("A"), skw},
                      k, v);
        }
    }
    // Lets the sink complete its writes; ParadoxSink commits its transaction here.
    sink.finish();
}

}  // namespace wertal::demo
