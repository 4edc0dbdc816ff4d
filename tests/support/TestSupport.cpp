#include "tests/support/TestSupport.h"

namespace wertal::test {

QString testServerHost() { return qEnvironmentVariable("WERTAL_TEST_FB_HOST"); }

QString testServerPassword() { return qEnvironmentVariable("WERTAL_TEST_FB_PASSWORD"); }

const char* modeName(FirebirdMode m) { return m == FirebirdMode::Embedded ? "Embedded" : "Server"; }

data::FirebirdSettings firebirdSettings(FirebirdMode mode, const QString& path, const QString& charset) {
    data::FirebirdSettings s;
    s.database = path;
    s.user = QStringLiteral("SYSDBA");
    s.charset = charset;
    if (mode == FirebirdMode::Server) {
        s.host = testServerHost();
        s.password = testServerPassword();
    }
    return s;
}

std::unique_ptr<data::FirebirdConnection> createFirebird(FirebirdMode mode, const QString& dir, const QString& name,
                                                         const QString& charset) {
    return data::FirebirdConnection::create(firebirdSettings(mode, dir + QLatin1Char('/') + name, charset));
}

}  // namespace wertal::test

#include "config/WindowsPaths.h"

namespace wertal::test {

void writeDemo(const QString& dir, demo::ReportingKind kind) {
    demo::Options o;
    o.dir = dir;
    o.reporting = kind;
    demo::writeDemoInstallation(o);
}

std::unique_ptr<TdtmWertalMain> startDataModule(const QString& windir, RecordingUserInterface& ui, TdtmWertalMain::Startup* result) {
    setCommandLineWindowsDir(windir);
    auto dm = std::make_unique<TdtmWertalMain>(ui, Settings());
    const auto r = dm->DataModuleCreate();
    if (result) *result = r;
    return dm;
}

}  // namespace wertal::test
