#pragma once
#include "config/IniFile.h"

#include <QString>
#include <QStringList>

// Finding the sibling installations through WIN.INI and their configuration files. Only
// reading and deciding happens here; the data module connects with what is found.
namespace wertal {

// Message when neither the JST-level nor the unit-level reporting program is registered, or its
// configuration file names no data directory.
QString reportingNotInstalledMessage();  // BŁĄD!! Niepoprawnie zainstalowany system "TALBIS". ...
// Message when the plan program is not registered.
QString planNotInstalledMessage();  // BŁĄD!! Niepoprawnie zainstalowany system "Orvel". ...
// Warning when the reporting configuration file cannot be read; `path` as WIN.INI gives it.
QString configReadErrorMessage(const QString& path);
// Warning when the plan program's configuration file cannot be read.
QString planConfigReadErrorMessage();  // Błąd podczas odczytu pliku konfiguracyjnego Orvel.ini

struct ReportingInstallation {
    bool ok = false;
    QString message;         // shown to the user when !ok
    bool unitLevel = false;  // WIN.INI has no "TALBIS", so "MERKAS" is consulted: method fixed on units
    QString configFile;      // the configuration file as found on this machine
    QString section;         // the section whose "PathData" was used
    QString dataPath;        // "PathData", a Windows path mapped through the Wine prefix
    QString gdbPath;         // "GDBPath", trimmed, as the InterBase client takes it (server:path)
    bool paradox() const { return gdbPath.isEmpty(); }
    QStringList warnings;  // e.g. configReadErrorMessage(path)
};

// Reads WIN.INI [MIRTANO] "TALBIS" (else "MERKAS") through `ini`, then "PathData" from the first
// of the sections `adapterSection` (skipped when empty), "configTalbis", "configOlmara",
// "configPezlin" that has one, and "GDBPath" from the same section. A configuration file that
// is missing or unreadable gives a warning; without a "PathData" (missing file included) the
// result is not ok. `ini` is left on the reporting configuration file.
ReportingInstallation discoverReportingInstallation(IniFile& ini, const QString& adapterSection);

struct PlanInstallation {
    bool ok = false;
    QString message;  // shown to the user when !ok, or when a read error occurred (then ok stays true)
    QString dbType, dbPath, dbHost, dbBase;  // [Config] of the plan configuration file, as read
    // "DBPath" and "DBBase" run together, no separator added; a local Windows path ("C:\...")
    // is then mapped through the Wine prefix, unless "DBHost" names another machine, whose
    // server reads the path itself.
    QString databaseFile;
    QString database() const { return databaseFile; }
    QString rawDatabase() const { return dbPath + dbBase; }  // what the Windows program uses
    QStringList warnings;                                    // e.g. planConfigReadErrorMessage()
};

// Reads WIN.INI [MIRTANO] "Orvel" through `ini`, then "DBType", "DBPath", "DBHost" and "DBBase"
// from section "Config" of that file. A missing or unreadable file gives a warning and ok with
// empty values. `ini` is left on the plan configuration file.
PlanInstallation discoverPlanInstallation(IniFile& ini);

// True when a Firebird host name means this machine (empty, localhost, loopback, own name).
bool isLocalHost(const QString& host);

}  // namespace wertal
