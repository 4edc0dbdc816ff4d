#pragma once
// What the small and the large demo installation share.
#include <QDate>
#include <QString>
#include <QVector>
#include <memory>

#include "data/FirebirdConnection.h"
#include "demo/DemoInstallation.h"

namespace wertal::demo {

constexpr int kIdJst = 1;
extern const QString kJstName;

// The plan program's tables as the demo creates them.
QString planSchemaScript();
// A reporting table by the name the program uses ("D2", "USER", ...).
const TableDef& table(const char* name);

struct PeriodRow {
    QString code;   // "A".."L", "1".."4"
    QString okres;  // quarter digit
    int okres2;     // -200, -100, -50, 0
};
// The sixteen periods of a year in calendar order.
QVector<PeriodRow> periods();
QDate periodStart(const QString& rok, const PeriodRow& p);

std::unique_ptr<ReportingSink> makeParadoxSink(const QString& dataDir, const Options& options);
std::unique_ptr<ReportingSink> makeFirebirdSink(std::unique_ptr<data::FirebirdConnection> db);

// A city-size JST: 300 units of 6 types, 20 corrections, 100 000 plan positions, 20 000 JST
// report rows, 150 rows per unit report, the mapping stored for every period; seeded.
// A capital city: 1 500 units, 500 000 plan positions, 100 000 JST report rows.
void writeLargePlan(data::FirebirdConnection& db, quint32 seed, bool capital = false);
void writeLargeReporting(ReportingSink& sink, quint32 seed, bool capital = false);

}  // namespace wertal::demo
