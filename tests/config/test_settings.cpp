/*
 * Checks how `Settings::load` builds its values from an INI store and then the process
 * environment. Each environment variable overrides the matching file key one by one, and absent or
 * empty values leave the built-in defaults, which match a default-constructed `Settings`. A value
 * that cannot be used falls back to its default and adds exactly one problem message for the user.
 * That message names the variable and never quotes the admin password.
 */
#include "config/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace wertal;

// gtest picks up this overload to show a failing `QString` value as quoted text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Each test gets its own INI file inside a temporary directory that goes away with the fixture,
// plus an empty environment that the test fills in.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // This member is declared after `tmp` because members are initialised in declaration order, so
    // the directory path exists before the store is built on it.
    QSettings store{tmp.path() + "/wertal.ini", QSettings::IniFormat};
    QProcessEnvironment env;
};

}  // namespace

TEST_F(SettingsTest, Defaults) {
    const Settings s = Settings::load(store, env);
    EXPECT_EQ(s.sessionPassword(), "tesk");
    EXPECT_EQ(s.adminUser(), "SYSDBA");
    EXPECT_EQ(s.adminPassword(), "plumbrose");
    EXPECT_EQ(s.firebirdCharset(), "WIN1250");
    EXPECT_EQ(s.paradoxCodePage(), 0);
    EXPECT_TRUE(s.problems().isEmpty());
    const Settings d;
    EXPECT_EQ(d.sessionPassword(), "tesk");
    EXPECT_EQ(d.adminPassword(), "plumbrose");
}

// Reading from the file alone gives the file's values, with the charset upper-cased ("utf8" gives
// "UTF8"). After that, every variable set in the environment wins over the same key in the file.
TEST_F(SettingsTest, FileThenEnvironment) {
    store.setValue("SessionPassword", "plik-sesja");
    store.setValue("AdminUser", "PLIKUSER");
    store.setValue("AdminPassword", "plik-haslo");
    store.setValue("FirebirdCharset", "utf8");
    store.setValue("ParadoxCodePage", 852);
    store.sync();
    Settings s = Settings::load(store, env);
    EXPECT_EQ(s.sessionPassword(), "plik-sesja");
    EXPECT_EQ(s.adminUser(), "PLIKUSER");
    EXPECT_EQ(s.adminPassword(), "plik-haslo");
    EXPECT_EQ(s.firebirdCharset(), "UTF8");
    EXPECT_EQ(s.paradoxCodePage(), 852);

    env.insert("WERTAL_SESSION_PASSWORD", "env-sesja");
    env.insert("WERTAL_ADMIN_USER", "ENVUSER");
    env.insert("WERTAL_ADMIN_PASSWORD", "");  // set but empty: an empty password
    env.insert("WERTAL_FB_CHARSET", "NONE");
    env.insert("WERTAL_PARADOX_CODEPAGE", "1250");
    s = Settings::load(store, env);
    EXPECT_EQ(s.sessionPassword(), "env-sesja");
    EXPECT_EQ(s.adminUser(), "ENVUSER");
    EXPECT_EQ(s.adminPassword(), "");
    EXPECT_EQ(s.firebirdCharset(), "NONE");
    EXPECT_EQ(s.paradoxCodePage(), 1250);
    EXPECT_TRUE(s.problems().isEmpty());
}

TEST_F(SettingsTest, BadValuesFallBackWithoutQuotingThem) {
    struct Case {
        const char* var;
        const char* value;
        const char* charset;
        int codePage;
        bool problem;
    };
    // Charset and code page values that are empty or only spaces count as unset and raise no
    // problem. Spaces around a charset are trimmed and it is upper-cased (" dos852 " gives
    // "DOS852"). Text after the name, an unsupported name, or a code page that is negative,
    // non-numeric or unknown falls back with one problem. An admin user of only spaces is itself a
    // problem.
    const Case cases[] = {
        {"WERTAL_FB_CHARSET", "WIN1250; drop", "WIN1250", 0, true},
        {"WERTAL_FB_CHARSET", "  ", "WIN1250", 0, false},
        {"WERTAL_FB_CHARSET", " dos852 ", "DOS852", 0, false},
        {"WERTAL_FB_CHARSET", "utf8", "UTF8", 0, false},
        {"WERTAL_FB_CHARSET", "NONE", "NONE", 0, false},
        {"WERTAL_FB_CHARSET", "KOI8R", "WIN1250", 0, true},  // a name, but no table to read it with
        {"WERTAL_FB_CHARSET", "WIN1255", "WIN1250", 0, true},
        {"WERTAL_FB_CHARSET", "WINABC", "WIN1250", 0, true},
        {"WERTAL_PARADOX_CODEPAGE", "abc", "WIN1250", 0, true},
        {"WERTAL_PARADOX_CODEPAGE", "-852", "WIN1250", 0, true},
        {"WERTAL_PARADOX_CODEPAGE", "12345", "WIN1250", 0, true},  // no such code page here
        {"WERTAL_PARADOX_CODEPAGE", "0", "WIN1250", 0, false},
        {"WERTAL_PARADOX_CODEPAGE", "", "WIN1250", 0, false},
        {"WERTAL_ADMIN_USER", "   ", "WIN1250", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        // A fresh environment per case keeps one case's variable out of the next. The store is
        // empty, so every fallback is a built-in default.
        QProcessEnvironment e;
        e.insert(c.var, c.value);
        e.insert("WERTAL_ADMIN_PASSWORD", "tajne-haslo");
        const Settings s = Settings::load(store, e);
        EXPECT_EQ(s.firebirdCharset(), c.charset);
        EXPECT_EQ(s.paradoxCodePage(), c.codePage);
        EXPECT_EQ(s.adminUser(), "SYSDBA");
        EXPECT_EQ(s.problems().size(), c.problem ? 1 : 0);
        for (const QString& p : s.problems()) {
            EXPECT_TRUE(p.contains(c.var)) << p.toStdString();
            // A sentence the user reads: what was used instead.
            EXPECT_TRUE(p.startsWith("Ustawienie ") && p.contains("użyto")) << p.toStdString();
            // The admin password set above must never appear in any message, even when the message
            // concerns another setting.
            EXPECT_FALSE(p.contains("tajne")) << p.toStdString();
        }
    }
}

// The default of 20 holds both for a default-constructed object and for a load from an empty file.
// A file value of 5 is then kept in the store for the environment cases below.
TEST_F(SettingsTest, KeptExportCopiesFromFileThenEnvironment) {
    EXPECT_EQ(Settings::load(store, env).keepExportCopies(), 20);
    EXPECT_EQ(Settings().keepExportCopies(), 20);
    store.setValue("KeepExportCopies", 5);
    store.sync();
    EXPECT_EQ(Settings::load(store, env).keepExportCopies(), 5);
    struct Case {
        const char* value;
        int kept;
        bool problem;
    };
    const Case cases[] = {
        {"0", 0, false},                     // every copy kept
        {" 3 ", 3, false}, {"", 20, false},  // set but empty: the default, as with the other settings
        {"-1", 20, true},  {"dwadzieścia", 20, true},
    };
    // Every case here loads over the file's 5. An empty variable and any refused value ("-1", a
    // word) both give the default 20, not 5. " 3 " is trimmed to 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QProcessEnvironment e;
        e.insert("WERTAL_KEEP_EXPORT_COPIES", c.value);
        const Settings s = Settings::load(store, e);
        EXPECT_EQ(s.keepExportCopies(), c.kept);
        EXPECT_EQ(s.problems().size(), c.problem ? 1 : 0);
    }
}
