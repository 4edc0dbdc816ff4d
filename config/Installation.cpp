/*
 * Finds where the sibling reporting and plan programs keep their data: WIN.INI section [MIRTANO]
 * names each program's configuration file, and that file in turn gives the data path or database.
 * Every read goes through the caller's IniFile. Each discover function first points it at WIN.INI
 * and then at the configuration file it found, and readKey changes its section and entry on every
 * call, so the object ends up left on the last file read. Windows paths are mapped to local paths
 * with resolveWindowsPath, using the IniFile's Windows directory.
 */
#include "config/Installation.h"

#include "config/WindowsPaths.h"

#include <QSysInfo>

namespace wertal {
namespace {

const QString kWinIni = QStringLiteral("WIN.INI");
const QString kMirtano = QStringLiteral("MIRTANO");

// Overwrites the shared ini's section and entry, so the file must already be set. Callers treat an
// empty result as a missing key, which holds only while the ini's defaultText() is empty.
QString readKey(IniFile& ini, const QString& section, const QString& entry) {
    ini.setSection(section);
    ini.setEntry(entry);
    return ini.text();
}

// A path on a drive of this machine ("C:\x", "c:/x", "\x"); "host:C:\x" and UNC names are not.
bool isLocalWindowsPath(const QString& path) {
    // "C:\x" passes here because index 0 is a letter and index 1 is ':'. "host:C:\x" fails, since
    // index 1 is 'o', and it does not start with a backslash either.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()) return true;
    // A single leading backslash means the root of the current drive. Two mean a UNC name, which
    // is rejected.
    return path.startsWith(QLatin1Char('\\')) && !path.startsWith(QLatin1String("\\\\"));
}

}  // namespace

QString reportingNotInstalledMessage() {
    return QStringLiteral("BŁĄD!! Niepoprawnie zainstalowany system \"TALBIS\". Program zakończy teraz pracę!");
}

QString planNotInstalledMessage() {
    return QStringLiteral("BŁĄD!! Niepoprawnie zainstalowany system \"Orvel\". Program zakończy teraz pracę!");
}

QString configReadErrorMessage(const QString& path) {
    return QStringLiteral("Błąd podczas odczytu pliku konfiguracyjnego ") + path;
}

QString planConfigReadErrorMessage() { return QStringLiteral("Błąd podczas odczytu pliku konfiguracyjnego Orvel.ini"); }

bool isLocalHost(const QString& host) {
    const QString h = host.trimmed();
    // An empty host counts as local, so a plan config without "DBHost" has its local path mapped.
    return h.isEmpty() || h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           h == QLatin1String("127.0.0.1") || h == QLatin1String("::1") ||
           h.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

ReportingInstallation discoverReportingInstallation(IniFile& ini, const QString& adapterSection) {
    ReportingInstallation r;

    ini.setFileName(kWinIni);
    QString key = QStringLiteral("TALBIS");
    // unitLevel is set as soon as "TALBIS" is empty, even when "MERKAS" then turns out to be
    // missing too.
    if (readKey(ini, kMirtano, key).isEmpty()) {
        key = QStringLiteral("MERKAS");
        r.unitLevel = true;
    }
    const QString configPath = readKey(ini, kMirtano, key);
    if (configPath.isEmpty()) {
        r.message = reportingNotInstalledMessage();
        return r;
    }

    ini.setFileName(configPath);
    r.configFile = ini.resolvedFileName();
    // Readability is checked once here, but the loop still runs, because an unreadable file just
    // reads as empty values.
    const bool readable = ini.fileReadable();

    QString dataPath;
    const QString sections[] = {adapterSection, QStringLiteral("configTalbis"), QStringLiteral("configOlmara"),
                                QStringLiteral("configPezlin")};
    // When no section has "PathData", r.section ends as the last one tried, "configPezlin".
    for (const QString& section : sections) {
        if (section.isEmpty()) continue;  // no adapter address: nothing to find there
        r.section = section;
        dataPath = readKey(ini, section, QStringLiteral("PathData"));
        if (!dataPath.isEmpty()) break;
    }

    if (!readable) r.warnings << configReadErrorMessage(configPath);
    if (dataPath.isEmpty()) {
        // Nothing to connect to, whether the file lacks the key or could not be read at all:
        // the program ends rather than leave an empty wizard open.
        r.message = reportingNotInstalledMessage();
        return r;
    }

    r.dataPath = resolveWindowsPath(dataPath, ini.windowsDir());
    // Read from the same section that gave "PathData", because the loop broke on it.
    r.gdbPath = readKey(ini, r.section, QStringLiteral("GDBPath")).trimmed();
    r.ok = true;
    return r;
}

PlanInstallation discoverPlanInstallation(IniFile& ini) {
    PlanInstallation p;

    ini.setFileName(kWinIni);
    const QString configPath = readKey(ini, kMirtano, QStringLiteral("Orvel"));
    if (configPath.isEmpty()) {
        p.message = planNotInstalledMessage();
        return p;
    }

    ini.setFileName(configPath);
    const QString config = QStringLiteral("Config");
    p.dbType = readKey(ini, config, QStringLiteral("DBType"));
    p.dbPath = readKey(ini, config, QStringLiteral("DBPath"));
    p.dbHost = readKey(ini, config, QStringLiteral("DBHost"));
    p.dbBase = readKey(ini, config, QStringLiteral("DBBase"));
    // The four values are read even when the file cannot be read; they come back empty, and ok is
    // still set below.
    if (!ini.fileReadable()) {
        p.message = planConfigReadErrorMessage();
        p.warnings << p.message;
    }

    // Run together first: only the whole name is matched against the files that exist.
    const QString raw = p.rawDatabase();
    p.databaseFile =
        (isLocalHost(p.dbHost) && isLocalWindowsPath(raw)) ? resolveWindowsPath(raw, ini.windowsDir()) : raw;
    p.ok = true;
    return p;
}

}  // namespace wertal
