/*
 * Helpers that build Firebird settings and connections, put a demo installation into a test
 * folder, start a session or a data module on it, and turn the rows a comparison table shows into
 * texts. writeDemo generates each demo kind once into a shared cache under a file lock. It then
 * copies that cache and rewrites the absolute paths inside the copied INI files. Both session
 * starters call setCommandLineWindowsDir before the object is built, so the Windows directory is
 * already in place when Settings() is made.
 */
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
    // Only server mode gets a host and a password; embedded settings leave both at their defaults.
    if (mode == FirebirdMode::Server) {
        s.host = testServerHost();
        s.password = testServerPassword();
    }
    return s;
}

std::unique_ptr<data::FirebirdConnection> createFirebird(FirebirdMode mode, const QString& dir, const QString& name,
                                                         const QString& charset) {
    // The database file is dir/name joined with a forward slash; for example, dir "/tmp/x" with
    // the default name gives "/tmp/x/test.fdb".
    return data::FirebirdConnection::create(firebirdSettings(mode, dir + QLatin1Char('/') + name, charset));
}

}  // namespace wertal::test

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <stdexcept>

#include "config/WindowsPaths.h"

namespace wertal::test {

namespace {
void writeFreshDemo(const QString& dir, demo::ReportingKind kind) {
    demo::Options o;
    o.dir = dir;
    o.reporting = kind;
    demo::writeDemoInstallation(o);
}
}  // namespace

void writeDemo(const QString& dir, demo::ReportingKind kind) {
    // Every test runs in a process of its own: the test command names a cache so that each
    // kind of demo is generated once per run and copied from there.
    const QString cache = qEnvironmentVariable("WERTAL_TEST_DEMO_CACHE");
    // Without a cache, each call writes a fresh demo straight into dir.
    if (cache.isEmpty()) {
        writeFreshDemo(dir, kind);
        return;
    }
    const QString source =
        cache + (kind == demo::ReportingKind::Paradox ? QStringLiteral("/paradox") : QStringLiteral("/firebird"));
    {
        QDir().mkpath(cache);
        // There is one lock per kind, placed beside its cached folder, so separate test processes
        // never generate the same kind at once.
        QLockFile lock(source + QStringLiteral(".lock"));
        lock.setStaleLockTime(0);
        if (!lock.lock()) throw std::runtime_error("cannot lock the demo cache");
        // WIN.INI marks a complete cached demo; a folder without it counts as incomplete and is
        // removed and written again.
        if (!QFile::exists(source + QStringLiteral("/windows/WIN.INI"))) {
            QDir(source).removeRecursively();
            writeFreshDemo(source, kind);
        }
    }
    // The lock was released at the end of the block, so copying happens without holding it.
    QDir().mkpath(dir);
    // cp -a copies the contents of source/., hidden entries included, into dir and keeps file
    // attributes; any nonzero exit status throws.
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), source + QStringLiteral("/."), dir}) != 0)
        throw std::runtime_error("cannot copy the demo installation");
    // The configuration files name the installation's own paths.
    const QString from = QDir(source).absolutePath(), to = QDir(dir).absolutePath();
    // Each of these three files must exist in the copy. In each one, the cache's absolute path is
    // replaced with dir's absolute path, byte for byte in UTF-8.
    for (const char* ini : {"/windows/WIN.INI", "/olmara/OLMARA.INI", "/orvel/Orvel.ini"}) {
        QFile f(to + QLatin1String(ini));
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("demo copy incomplete");
        QByteArray text = f.readAll();
        f.close();
        text.replace(from.toUtf8(), to.toUtf8());
        // The file is reopened with Truncate because the new text can be shorter than the old; a
        // short write throws.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            throw std::runtime_error("cannot rewrite the demo configuration");
    }
}

std::unique_ptr<CheckSession> startSession(const QString& windir, RecordingUserInterface& ui,
                                           CheckSession::Startup* result) {
    setCommandLineWindowsDir(windir);
    auto session = std::make_unique<CheckSession>(ui, Settings());
    // The session is returned even when opening fails; only the optional result tells the caller
    // how startup went.
    const auto r = session->open();
    if (result) *result = r;
    return session;
}

std::unique_ptr<CheckData> startDataModule(const QString& windir, RecordingUserInterface& ui,
                                           CheckData::Startup* result) {
    setCommandLineWindowsDir(windir);
    auto dm = std::make_unique<CheckData>(ui, Settings());
    // A temporary CheckSession is built over the module only to open it and is destroyed at once;
    // the module itself is what gets returned.
    const auto r = CheckSession(*dm).open();
    if (result) *result = r;
    return dm;
}

QStringList shownRowTexts(const ComparisonTable& table) {
    // A missing plan or value prints as "-", and a missing unit id prints as -1, so absent values
    // still fill their place in the joined text.
    const auto amount = [](const std::optional<Decimal>& d) { return d ? d->toString() : QStringLiteral("-"); };
    QStringList out;
    for (const ComparisonRow& r : table.shown())
        out << QStringList{QString::number(r.unitId.value_or(-1)),
                           r.unitName,
                           r.key.dzial,
                           r.key.rozdzial,
                           r.key.par,
                           r.key.par4,
                           amount(r.plan),
                           amount(r.value),
                           r.difference.toString(),
                           QString::number(r.inPlan),
                           QString::number(r.inReport),
                           classCaption(r.cls)}
                   .join(QLatin1Char('|'));
    return out;
}

}  // namespace wertal::test
