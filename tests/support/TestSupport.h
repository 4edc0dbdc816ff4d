#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "data/FirebirdConnection.h"

namespace wertal::test {

enum class FirebirdMode { Embedded, Server };

// The server the test command starts on 127.0.0.1 ("127.0.0.1/PORT"), empty when not running.
QString testServerHost();
QString testServerPassword();

// A new empty Firebird database in dir (the file is dir/name), opened embedded or through
// the test server.
std::unique_ptr<data::FirebirdConnection> createFirebird(FirebirdMode mode, const QString& dir,
                                                         const QString& name = QStringLiteral("test.fdb"),
                                                         const QString& charset = QStringLiteral("WIN1250"));
data::FirebirdSettings firebirdSettings(FirebirdMode mode, const QString& path,
                                        const QString& charset = QStringLiteral("WIN1250"));

const char* modeName(FirebirdMode m);

}  // namespace wertal::test
