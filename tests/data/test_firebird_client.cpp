// Loading the Firebird client library while the program runs: the places tried in order, the
// message that lists them when none has a client, and the setting that names the file.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "data/Connection.h"
#include "data/FirebirdClient.h"

using namespace wertal;
using namespace wertal::data;
using platform::LibraryPlace;

namespace {

// A library every machine has that is no Firebird client.
QString otherSystemLibrary() {
#ifdef _WIN32
    // Any library that loads on the platform will do, as long as it lacks the client's entry
    // point; kernel32.dll is mapped into every Windows process.
    return QStringLiteral("kernel32.dll");
#else
    // The zlib shared object stands in for any loadable library that has no
    // fb_get_master_interface.
    return QStringLiteral("libz.so.1");
#endif
}

// Both paths lie inside a fresh temporary directory, so neither file exists. The message must give
// each path with its place label, keep the order the places were tried in, and point to both the
// FirebirdClient setting and the WERTAL_FB_CLIENT variable.
TEST(FirebirdClientLoading, MissingFilesAreListedWithTheirPlacesAndTheSettingIsNamed) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("brak/fbclient.dll"));
    const QString second = dir.filePath(QStringLiteral("inny/fbclient.dll"));
    const LoadedFirebirdClient client =
        loadFirebirdClient({{first, QStringLiteral("katalog programu")}, {second, QStringLiteral("rejestr")}});
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.functions.getMasterInterface, nullptr);
    EXPECT_TRUE(client.message.contains(first + QStringLiteral(" (katalog programu): nie ma takiego pliku")))
        << client.message.toStdString();
    EXPECT_TRUE(client.message.contains(second + QStringLiteral(" (rejestr)"))) << client.message.toStdString();
    // The index comparison checks that the places are reported in the order they were given, not
    // sorted or merged.
    EXPECT_LT(client.message.indexOf(first), client.message.indexOf(second));
    EXPECT_TRUE(client.message.contains(QStringLiteral("FirebirdClient")));
    EXPECT_TRUE(client.message.contains(QStringLiteral("WERTAL_FB_CLIENT")));
}

// The library itself loads, so the failure comes from looking up the symbol. The message must name
// that symbol rather than report a missing file.
TEST(FirebirdClientLoading, ALibraryWithoutTheClientsEntryPointsIsRefused) {
    const LoadedFirebirdClient client = loadFirebirdClient({{otherSystemLibrary(), QStringLiteral("system")}});
    ASSERT_FALSE(client.ok());
    EXPECT_TRUE(client.message.contains(QStringLiteral("fb_get_master_interface"))) << client.message.toStdString();
}

// The file exists but holds plain text, so the reason comes from the system's loader. Only the
// "path (place): " prefix is fixed, and the missing-file wording must not appear.
TEST(FirebirdClientLoading, AFileThatIsNoLibraryIsRefusedWithTheSystemsReason) {
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("fbclient.dll"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("to nie jest biblioteka");
    file.close();
    const LoadedFirebirdClient client = loadFirebirdClient({{fake, QStringLiteral("katalog programu")}});
    ASSERT_FALSE(client.ok());
    EXPECT_TRUE(client.message.contains(fake + QStringLiteral(" (katalog programu): ")))
        << client.message.toStdString();
    EXPECT_FALSE(client.message.contains(QStringLiteral("nie ma takiego pliku")));
}

// A nonexistent absolute path comes before the system's places, so the loader has to go past a
// failed place and keep trying. On machines with no Firebird client the test is skipped rather
// than failed.
TEST(FirebirdClientLoading, TheFirstPlaceWithAClientWins) {
    const QList<LibraryPlace> system = platform::firebirdClientPlaces();
    ASSERT_FALSE(system.isEmpty());
    QList<LibraryPlace> places{{QStringLiteral("/brak/libfbclient.so.2"), QStringLiteral("nigdzie")}};
    places += system;
    const LoadedFirebirdClient client = loadFirebirdClient(places);
    if (!client.ok()) GTEST_SKIP() << "no Firebird client on this machine: " << client.message.toStdString();
    ASSERT_NE(client.functions.getMasterInterface, nullptr);
    EXPECT_NE(client.functions.shutdown, nullptr);
    EXPECT_NE(client.functions.shutdownCallback, nullptr);
    // Calling the entry point shows that the resolved symbol can really be called and returns a
    // master interface.
    EXPECT_NE(client.functions.getMasterInterface(), nullptr);
}

// The blanks around the variable's value must be trimmed, and the setting must give exactly one
// place, labelled so that messages can name the setting.
TEST(FirebirdClientLoading, TheSettingReplacesTheSystemsPlaces) {
    const QByteArray saved = qgetenv("WERTAL_FB_CLIENT");
    qputenv("WERTAL_FB_CLIENT", "  /opt/firebird/lib/libfbclient.so  ");
    const QList<LibraryPlace> places = firebirdClientSearch();
    // The variable is restored before the assertions, so a failing ASSERT cannot leave the setting
    // in place for later tests.
    if (saved.isNull())
        qunsetenv("WERTAL_FB_CLIENT");
    else
        qputenv("WERTAL_FB_CLIENT", saved);
    ASSERT_EQ(places.size(), 1);
    EXPECT_EQ(places.first().file, QStringLiteral("/opt/firebird/lib/libfbclient.so"));
    EXPECT_TRUE(places.first().place.contains(QStringLiteral("FirebirdClient")));
}

// Without a client every attempt says so again: a failed first one must not leave the next
// one waiting for ever (it did with MinGW's std::call_once).
TEST(FirebirdClientLoading, WithoutAClientEachAttemptFailsAgain) {
    QTemporaryDir dir;
    // The destructor restores the variable, so it is put back on every way out of the test,
    // GTEST_SKIP and failed expectations included.
    struct NamedClient {
        QByteArray saved = qgetenv("WERTAL_FB_CLIENT");
        ~NamedClient() {
            if (saved.isNull())
                qunsetenv("WERTAL_FB_CLIENT");
            else
                qputenv("WERTAL_FB_CLIENT", saved);
        }
    } restore;
    qputenv("WERTAL_FB_CLIENT", dir.filePath(QStringLiteral("brak-klienta.dll")).toUtf8());
    // Once a real client is loaded in this process it stays loaded, and the missing file would
    // never be tried, so the test has nothing to show.
    if (firebirdClientAvailable(nullptr)) GTEST_SKIP() << "a client is loaded already in this process";
    // Each of the three calls must throw DatabaseError on its own; a call that blocks or returns
    // quietly after the first failure fails the test.
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_THROW(keepFirebirdClientOnSignals(), DatabaseError);
    // The failed attempts must not mark the client as used.
    EXPECT_FALSE(firebirdClientUsed());
}

// The system's places are checked here without loading anything, so this test runs with or without
// a client installed.
TEST(FirebirdClientLoading, TheSystemsPlacesEndWithTheBareNameForTheSystemsSearch) {
    const QList<LibraryPlace> places = platform::firebirdClientPlaces();
    ASSERT_FALSE(places.isEmpty());
    const QString last = places.last().file;
    // Both separator kinds are checked, because a Windows path may use either one.
    EXPECT_FALSE(last.contains(QLatin1Char('/')) || last.contains(QLatin1Char('\\'))) << last.toStdString();
#ifdef _WIN32
    // The program's own folder comes first, as the office puts the client beside it.
    ASSERT_GE(places.size(), 2);
    EXPECT_TRUE(places.first().file.endsWith(QStringLiteral("\\fbclient.dll"), Qt::CaseInsensitive));
#endif
}

}  // namespace
