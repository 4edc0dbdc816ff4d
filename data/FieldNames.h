/*
 * Holds each field name as an inline const QString built with QStringLiteral, one object per name
 * shared by every file that includes it.
 */
#pragma once
#include <QString>

// The field names of the two databases and of the working tables, spelt once: a misspelt name
// is a compile error instead of an empty value at run time.
namespace wertal::field {

inline const QString DATA_U = QStringLiteral("DATA_U");
inline const QString DAT_SKW = QStringLiteral("DAT_SKW");
inline const QString DATAZAK = QStringLiteral("DATAZAK");
inline const QString DKON = QStringLiteral("DKON");
inline const QString DPOCZ = QStringLiteral("DPOCZ");
inline const QString DZIAL = QStringLiteral("DZIAL");
inline const QString GK = QStringLiteral("GK");
inline const QString GT = QStringLiteral("GT");
inline const QString IDJST = QStringLiteral("IDJST");
// Spellings that differ only in case are separate constants with distinct text. Lookups that
// ignore case, such as DatasetModel's columnOf and its upper-cased character limits, reach the
// same column with either spelling.
inline const QString IdJST = QStringLiteral("IdJST");
inline const QString IDSPRAW = QStringLiteral("IDSPRAW");
inline const QString ID_JB = QStringLiteral("ID_JB");
inline const QString ID_JBjb = QStringLiteral("ID_JBjb");
inline const QString ID_JBplan = QStringLiteral("ID_JBplan");
inline const QString ID_JST = QStringLiteral("ID_JST");
inline const QString ID_OKRES = QStringLiteral("ID_OKRES");
inline const QString ID_UCHWALY = QStringLiteral("ID_UCHWALY");
inline const QString KOD_JB = QStringLiteral("KOD_JB");
inline const QString KOD_JBPlan = QStringLiteral("KOD_JBPlan");
inline const QString NAZWA = QStringLiteral("NAZWA");
inline const QString NAZWAJst = QStringLiteral("NAZWAJst");
inline const QString NAZWAPlan = QStringLiteral("NAZWAPlan");
// Equal to NAZWAPlan under a case-insensitive comparison but not under QString's default ==, so a
// case-sensitive hash or equality test keeps the two apart.
inline const QString NAZWAplan = QStringLiteral("NAZWAplan");
inline const QString NazwaS = QStringLiteral("NazwaS");
inline const QString NAZWA_jb = QStringLiteral("NAZWA_jb");
inline const QString OBOW = QStringLiteral("OBOW");
inline const QString OKRES = QStringLiteral("OKRES");
// As with ROK and Rok, OKRES and Okres name one field only where names compare without case.
inline const QString Okres = QStringLiteral("Okres");
inline const QString OKRES2 = QStringLiteral("OKRES2");
inline const QString Okres2 = QStringLiteral("Okres2");
inline const QString OpOtw = QStringLiteral("OpOtw");
inline const QString OpZam = QStringLiteral("OpZam");
inline const QString PAR = QStringLiteral("PAR");
inline const QString PAR4 = QStringLiteral("PAR4");
inline const QString Pas = QStringLiteral("Pas");
inline const QString PK = QStringLiteral("PK");
inline const QString PLANPOZ = QStringLiteral("PLANPOZ");
inline const QString PODTYP = QStringLiteral("PODTYP");
inline const QString POROWNANIE = QStringLiteral("POROWNANIE");
inline const QString PRZEKAZ = QStringLiteral("PRZEKAZ");
inline const QString PRZEKPUSTE = QStringLiteral("PRZEKPUSTE");
inline const QString PT = QStringLiteral("PT");
inline const QString Ptype = QStringLiteral("Ptype");
inline const QString R1 = QStringLiteral("R1");
inline const QString REGON = QStringLiteral("REGON");
inline const QString ROK = QStringLiteral("ROK");
inline const QString Rok = QStringLiteral("Rok");
inline const QString ROKB = QStringLiteral("ROKB");
inline const QString ROZDZIAL = QStringLiteral("ROZDZIAL");
inline const QString STATUS = QStringLiteral("STATUS");
inline const QString TYPJST = QStringLiteral("TYPJST");
inline const QString TYPSPR = QStringLiteral("TYPSPR");
inline const QString TYP_JB = QStringLiteral("TYP_JB");
inline const QString TYP_JBjb = QStringLiteral("TYP_JBjb");
inline const QString TYP_JBPlan = QStringLiteral("TYP_JBPlan");
inline const QString Val1 = QStringLiteral("Val1");
inline const QString WARTOSC = QStringLiteral("WARTOSC");
inline const QString WERSJA = QStringLiteral("WERSJA");
inline const QString WK = QStringLiteral("WK");
inline const QString WybraneJB = QStringLiteral("WybraneJB");

}  // namespace wertal::field
