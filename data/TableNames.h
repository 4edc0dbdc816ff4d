#pragma once
#include <QString>
#include <QStringList>

// The reporting database's tables that code names outside its SQL texts, spelt once.
namespace wertal::table {

inline const QString D2 = QStringLiteral("D2");      // the JST's income reports' rows
inline const QString W2 = QStringLiteral("W2");      // the JST's expense reports' rows
inline const QString JBD2 = QStringLiteral("JBD2");  // the units' income reports' rows
inline const QString JBW2 = QStringLiteral("JBW2");  // the units' expense reports' rows
inline const QString SPRAWOZD = QStringLiteral("SPRAWOZD");
inline const QString SPRAWAKT = QStringLiteral("SPRAWAKT");
inline const QString JBSPRAWOZD = QStringLiteral("JBSPRAWOZD");
inline const QString JBSPRAWAKT = QStringLiteral("JBSPRAWAKT");
inline const QString PARAMS = QStringLiteral("PARAMS");

// The report headers of the JST's reports or of the units'.
inline const QString& reportHeaders(bool unit) { return unit ? JBSPRAWOZD : SPRAWOZD; }
// The two tables holding a report's version: its header and its row in the report list.
inline QStringList versionTables(bool unit) { return {reportHeaders(unit), unit ? JBSPRAWAKT : SPRAWAKT}; }

}  // namespace wertal::table
