#pragma once
// Demo installations for the export tests, in both kinds of reporting database, and what the
// tests read back from them.
#include <QByteArray>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

#include "app/HeadlessRun.h"
#include "compare/Classification.h"
#include "tests/support/TestSupport.h"

namespace wertal::test {

struct Demo {
    demo::ReportingKind kind;
    QTemporaryDir dir;
    QString windir() const { return dir.path() + QStringLiteral("/windows"); }
    QString dataDir() const { return dir.path() + QStringLiteral("/olmara/dane"); }
};

std::unique_ptr<Demo> makeDemo(demo::ReportingKind kind);

// A connection of its own to the demo's reporting database.
std::unique_ptr<data::Connection> reportingConnection(const Demo& d);

// Runs one statement on the demo's reporting database, committed.
void exec(const Demo& d, const QString& sql, const QVector<QVariant>& params = {});

// Every row of a table, each as one text, sorted: equal lists mean equal tables row for row.
QStringList tableRows(const Demo& d, const QString& table);
// Every file of the Paradox data directory with its bytes.
QHash<QString, QByteArray> directoryBytes(const Demo& d);

// The selection of `wertal check` over every unit type, by JST, 2010 period A.
app::Selection selection(const Demo& d, const QString& method = QStringLiteral("jst"), const QString& period = {});

// A data module walked to the comparison page (filters on); fails the test when it cannot.
std::unique_ptr<CheckData> toComparisonPage(RecordingUserInterface& ui, const app::Selection& sel);

const char* kindName(demo::ReportingKind k);

// The class a compared row must have, worked out here from its two amounts instead of by the
// program's own rule: a position on both sides is equal when plan and report differ by at most
// half a złoty (a half rounds to the even whole, 0), else different; a position on one side only
// lacks the other.
inline ComparisonClass expectedClass(bool isPlan, bool isJST, Decimal plan, Decimal value) {
    if (isPlan && isJST) {
        const std::int64_t d = (plan - value).units();
        return d >= -Decimal::kOne / 2 && d <= Decimal::kOne / 2 ? ComparisonClass::Equal : ComparisonClass::Different;
    }
    if (isJST) return ComparisonClass::NoPlan;
    if (isPlan) return ComparisonClass::NoReport;
    return ComparisonClass::None;
}

}  // namespace wertal::test
