/*
 * Builds the program's Settings by starting from every default and then taking, for each value,
 * the environment variable if it is set, otherwise the settings file's entry. Each value is
 * checked, and a rejected one keeps its default and adds a Polish sentence to problems() that
 * names where the value came from. The parameterless load() first inspects the user's file on
 * disk, so a directory, device, FIFO or oversized file never reaches QSettings. In that case it
 * loads from the environment alone and puts the file problem first. Both public load() overloads
 * end in the private pointer overload.
 */
#include "config/Settings.h"

#include "data/codepage.h"
#include "platform/FileKind.h"

#include <QStandardPaths>

#include <QRegularExpression>

#include <optional>

namespace wertal {
namespace {

// Built only inside load() and never outlives it, since it keeps a reference to the environment.
struct Source {
    const QSettings* store;  // none: the file is not read
    const QProcessEnvironment& env;

    // The environment's value when the variable is set, else the file's, else nullopt;
    // `from` names where it came from for problems().
    std::optional<QString> value(const char* key, const char* var, QString* from) const {
        const QString v = QString::fromLatin1(var);
        // This checks presence, not content: a variable set to an empty string still wins over the
        // file.
        if (env.contains(v)) {
            *from = v;
            return env.value(v);
        }
        const QString k = QString::fromLatin1(key);
        // A null store, as used when the file was rejected, skips the file entirely.
        if (store && store->contains(k)) {
            *from = k;
            return store->value(k).toString();
        }
        return std::nullopt;
    }
};

// A connection character set whose text this program can turn into letters; any other would
// be read as if it were WIN1250, wrongly.
bool charsetUsable(const QString& cs) {
    if (cs == QLatin1String("UTF8") || cs == QLatin1String("UNICODE_FSS") || cs == QLatin1String("NONE")) return true;
    // Both prefixes have three letters, so mid(3) is the number. "WIN1250" gives 1250, which is
    // then checked with codepage::isSupported. "WINX" fails toInt and is rejected. The loop
    // returns at the first prefix that matches.
    for (const char* prefix : {"WIN", "DOS"}) {
        if (!cs.startsWith(QLatin1String(prefix))) continue;
        bool ok = false;
        const int cp = cs.mid(3).toInt(&ok);
        return ok && codepage::isSupported(cp);
    }
    return false;
}

}  // namespace

// Leaves the paradox code page, the export copy count and the client path at their in-class
// defaults.
Settings::Settings()
    : m_sessionPassword(defaultSessionPassword()),
      m_adminUser(defaultAdminUser()),
      m_adminPassword(defaultAdminPassword()),
      m_firebirdCharset(defaultFirebirdCharset()) {}

Settings Settings::load() {
    // Where QSettings keeps the user's file; checked before QSettings reads it, since a FIFO
    // there would block the program for ever and a huge file fill its memory.
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Wertal/Wertal.conf");
    QString problem;
    switch (platform::readableFileKind(file, kMaxSettingsFileBytes)) {
        case platform::ReadableFile::Missing:
        case platform::ReadableFile::Plain:
            break;
        case platform::ReadableFile::NotPlain:
            problem = QStringLiteral(
                          "Plik ustawień %1 nie jest zwykłym plikiem (to katalog, urządzenie albo kolejka FIFO), "
                          "więc Wertal go nie czyta i używa ustawień domyślnych. Usuń go albo zastąp zwykłym plikiem.")
                          .arg(file);
            break;
        case platform::ReadableFile::TooLarge:
            problem = QStringLiteral(
                          "Plik ustawień %1 jest większy niż %2 KB, więc nie jest plikiem ustawień Wertala; Wertal "
                          "go nie czyta i używa ustawień domyślnych. Usuń go albo zastąp właściwym plikiem.")
                          .arg(file)
                          .arg(kMaxSettingsFileBytes / 1024);
            break;
    }
    if (!problem.isEmpty()) {
        // The rejected file is never opened, so only the environment can override the defaults.
        Settings s = load(nullptr, QProcessEnvironment::systemEnvironment());
        // Prepended so the file problem is shown before any value problem the environment
        // produced.
        s.m_problems.prepend(problem);
        return s;
    }
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Wertal"),
                          QStringLiteral("Wertal"));
    return load(&store, QProcessEnvironment::systemEnvironment());
}

Settings Settings::load(const QSettings& store, const QProcessEnvironment& env) { return load(&store, env); }

Settings Settings::load(const QSettings* store, const QProcessEnvironment& env) {
    Settings s;
    const Source src{store, env};
    // Overwritten by each value() call that finds something, and read only in that call's problem
    // text.
    QString from;

    // Passwords may legitimately be empty.
    if (auto v = src.value(kSessionPasswordKey, kSessionPasswordEnv, &from)) s.m_sessionPassword = *v;
    if (auto v = src.value(kAdminPasswordKey, kAdminPasswordEnv, &from)) s.m_adminPassword = *v;

    if (auto v = src.value(kAdminUserKey, kAdminUserEnv, &from)) {
        // A blank or whitespace-only user keeps the default rather than trying to log in with no
        // name.
        if (!v->trimmed().isEmpty())
            s.m_adminUser = v->trimmed();
        else
            s.m_problems
                << QStringLiteral("Ustawienie %1 jest puste; użyto użytkownika %2.").arg(from, defaultAdminUser());
    }

    if (auto v = src.value(kFirebirdCharsetKey, kFirebirdCharsetEnv, &from)) {
        // The value is matched after trimming and upper-casing. " win1250 " becomes "WIN1250" and
        // is accepted, while "UTF-8" fails on the hyphen before charsetUsable is even asked.
        static const QRegularExpression name(QStringLiteral("^[A-Z0-9_]+$"));
        const QString cs = v->trimmed().toUpper();
        if (cs.isEmpty()) {
            // empty: the default
        } else if (name.match(cs).hasMatch() && charsetUsable(cs)) {
            s.m_firebirdCharset = cs;
        } else {
            s.m_problems << QStringLiteral(
                                "Ustawienie %1 nie jest zestawem znaków, który Wertal umie odczytać "
                                "(UTF8, NONE, WINnnnn, DOSnnn); użyto %2.")
                                .arg(from, defaultFirebirdCharset());
        }
    }

    // Trimmed with no further check, so an all-space value means looking in the system's places.
    if (auto v = src.value(kFirebirdClientKey, kFirebirdClientEnv, &from)) s.m_firebirdClient = v->trimmed();

    if (auto v = src.value(kParadoxCodePageKey, kParadoxCodePageEnv, &from)) {
        const QString t = v->trimmed();
        bool ok = false;
        const int cp = t.toInt(&ok);
        // Checked before ok, so a blank value falls back to the headers silently instead of
        // becoming a problem.
        if (t.isEmpty()) {
            // empty: trust the headers
        } else if (!ok || cp < 0) {
            s.m_problems << QStringLiteral(
                                "Ustawienie %1 nie jest numerem strony kodowej; użyto stron kodowych "
                                "zapisanych w nagłówkach tabel.")
                                .arg(from);
        } else if (cp != 0 && !codepage::isSupported(cp)) {
            s.m_problems << QStringLiteral(
                                "Ustawienie %1 wskazuje stronę kodową %2, której Wertal nie obsługuje; "
                                "użyto stron kodowych zapisanych w nagłówkach tabel.")
                                .arg(from)
                                .arg(cp);
        } else {
            s.m_paradoxCodePage = cp;
        }
    }

    if (auto v = src.value(kKeepExportCopiesKey, kKeepExportCopiesEnv, &from)) {
        const QString t = v->trimmed();
        bool ok = false;
        const int n = t.toInt(&ok);
        // "0" is accepted and means every export keeps its copy. A negative number or any
        // non-number falls back to kDefaultKeepExportCopies with a problem.
        if (t.isEmpty()) {
            // empty: the default
        } else if (!ok || n < 0) {
            s.m_problems << QStringLiteral(
                                "Ustawienie %1 nie jest liczbą kopii eksportu (liczba całkowita, 0 = wszystkie); "
                                "użyto %2. Popraw to ustawienie.")
                                .arg(from)
                                .arg(kDefaultKeepExportCopies);
        } else {
            s.m_keepExportCopies = n;
        }
    }
    return s;
}

}  // namespace wertal
