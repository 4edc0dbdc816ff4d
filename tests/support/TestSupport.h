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

#include <QStringList>

#include "session/CheckData.h"
#include "demo/DemoInstallation.h"
#include "session/CheckSession.h"

namespace wertal::test {

// Keeps every message the data module gives, in order.
class RecordingUserInterface : public UserInterface {
public:
    void showMessage(const QString& text) override { messages << QStringLiteral("message: ") + text; }
    void showError(const QString& text) override { messages << QStringLiteral("error: ") + text; }
    void showInfo(const QString& text) override { messages << QStringLiteral("info: ") + text; }
    QStringList messages;
};

// A demo installation written into dir (its Windows directory is dir/windows).
void writeDemo(const QString& dir, demo::ReportingKind kind = demo::ReportingKind::Firebird);

// A session opened on the installation whose Windows directory is windir.
std::unique_ptr<CheckSession> startSession(const QString& windir, RecordingUserInterface& ui,
                                           CheckSession::Startup* result = nullptr);
// A data module started the same way, for tests of its tables; drive it through a CheckSession
// made over it.
std::unique_ptr<CheckData> startDataModule(const QString& windir, RecordingUserInterface& ui,
                                           CheckData::Startup* result = nullptr);

// The rows a comparison table shows, one text each with every field of the row, in the table's
// order: two snapshots are equal exactly when the shown rows are.
QStringList shownRowTexts(const ComparisonTable& table);

}  // namespace wertal::test

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
