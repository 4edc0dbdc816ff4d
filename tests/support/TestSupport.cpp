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
