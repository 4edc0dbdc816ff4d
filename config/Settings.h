#pragma once
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace wertal {

// Every setting of the program with its default. Values come from the user's settings file
// (QSettings, user scope, organisation and application "Wertal"), and an environment variable
// that is set overrides the file. The passwords are secrets: this class has no printing or
// debug output, and problems() never quotes a value.
class Settings {
public:
    // Keys in the settings file.
    static constexpr const char* kSessionPasswordKey = "SessionPassword";
    static constexpr const char* kAdminUserKey = "AdminUser";
    static constexpr const char* kAdminPasswordKey = "AdminPassword";
    static constexpr const char* kFirebirdCharsetKey = "FirebirdCharset";
    static constexpr const char* kParadoxCodePageKey = "ParadoxCodePage";
    static constexpr const char* kKeepExportCopiesKey = "KeepExportCopies";
    static constexpr const char* kFirebirdClientKey = "FirebirdClient";
    // Environment variables that override them.
    static constexpr const char* kSessionPasswordEnv = "WERTAL_SESSION_PASSWORD";
    static constexpr const char* kAdminUserEnv = "WERTAL_ADMIN_USER";
    static constexpr const char* kAdminPasswordEnv = "WERTAL_ADMIN_PASSWORD";
    static constexpr const char* kFirebirdCharsetEnv = "WERTAL_FB_CHARSET";
    static constexpr const char* kParadoxCodePageEnv = "WERTAL_PARADOX_CODEPAGE";
    static constexpr const char* kKeepExportCopiesEnv = "WERTAL_KEEP_EXPORT_COPIES";
    static constexpr const char* kFirebirdClientEnv = "WERTAL_FB_CLIENT";

    // Defaults: the passwords and user the sibling programs are installed with.
    static QString defaultSessionPassword() { return QStringLiteral("tesk"); }
    static QString defaultAdminUser() { return QStringLiteral("SYSDBA"); }
    static QString defaultAdminPassword() { return QStringLiteral("plumbrose"); }
    static QString defaultFirebirdCharset() { return QStringLiteral("WIN1250"); }
    static constexpr int kDefaultParadoxCodePage = 0;
    static constexpr int kDefaultKeepExportCopies = 20;

    Settings();  // all defaults

    // The user's settings file and the process environment.
    static Settings load();
    // Any store and environment (tests use a temporary INI-format store).
    static Settings load(const QSettings& store, const QProcessEnvironment& env);

    // Password given to the reporting database session for password-protected Paradox tables.
    const QString& sessionPassword() const { return m_sessionPassword; }
    // User and password on the InterBase reporting database and the Firebird plan database.
    const QString& adminUser() const { return m_adminUser; }
    const QString& adminPassword() const { return m_adminPassword; }
    // Character set of the Firebird connection, upper-case ("WIN1250", "NONE", "UTF8", ...).
    const QString& firebirdCharset() const { return m_firebirdCharset; }
    // 0: trust each Paradox table's header; else the code page that overrides the headers.
    int paradoxCodePage() const { return m_paradoxCodePage; }
    // How many of the newest exports keep their copy of what they changed; 0: every one.
    int keepExportCopies() const { return m_keepExportCopies; }
    // The Firebird client library to load instead of looking in the system's places (a path);
    // empty: look there.
    const QString& firebirdClient() const { return m_firebirdClient; }

    // Values that were ignored for their default: Polish sentences naming the key or variable
    // and the value used instead, never quoting the value. Start-up shows them once.
    const QStringList& problems() const { return m_problems; }

    // A settings file is a few lines; anything larger is not one.
    static constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

private:
    static Settings load(const QSettings* store, const QProcessEnvironment& env);

    QString m_sessionPassword;
    QString m_adminUser;
    QString m_adminPassword;
    QString m_firebirdCharset;
    int m_paradoxCodePage = kDefaultParadoxCodePage;
    int m_keepExportCopies = kDefaultKeepExportCopies;
    QString m_firebirdClient;
    QStringList m_problems;
};

}  // namespace wertal
