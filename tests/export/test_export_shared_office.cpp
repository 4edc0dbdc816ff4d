// An office whose reporting directory is shared through a group: the real `wertal export` run
// as a second user, created for the test, against table files of owners, groups and modes of
// each kind. Needs root (to create the users and hand the files over); skipped otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/export/ExportTestSupport.h"

using namespace wertal;

namespace {

// The group and the three accounts that the suite creates with groupadd and useradd and removes
// afterwards. The export's refusal text names the colleague and the group by exactly these names.
const char* const kGroup = "wertalbiuro";
const char* const kClerk = "wertalbiuro1";      // runs the export, in the office's group
const char* const kColleague = "wertalbiuro2";  // owns the table files, in the office's group
const char* const kOutsider = "wertalobcy";     // runs the export, not in the group

// Reports success only for a normal exit with code 0 within 60 seconds. A command that cannot
// start, hangs past the wait, crashes or fails gives false. Its merged output is never read.
bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// Looks up the account's uid and primary gid. A name the system does not know yields uid 0 and gid
// 0.
Account account(const char* name) {
    const passwd* pw = ::getpwnam(name);
    return pw ? Account{pw->pw_uid, pw->pw_gid} : Account{};
}

// Returns gid_t(-1) when no group of that name exists.
gid_t groupId(const char* name) {
    const group* g = ::getgrnam(name);
    return g ? g->gr_gid : gid_t(-1);
}

class SharedOffice : public ::testing::Test {
protected:
    // Creates the group, with -f so that an existing group is no error. Then it creates each
    // missing user without a home directory and with no user group of its own. After any command
    // fails, the && stops later useradd calls from running and leaves usersMade false. Users that
    // already exist are skipped.
    static void SetUpTestSuite() {
        if (::geteuid() != 0) return;
        usersMade = run(QStringLiteral("groupadd"), {QStringLiteral("-f"), QLatin1String(kGroup)});
        for (const char* user : {kClerk, kColleague, kOutsider}) {
            if (::getpwnam(user)) continue;
            QStringList args{QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-s"),
                             QStringLiteral("/usr/sbin/nologin")};
            // Comparing pointers is enough because the loop walks these very constants. Only
            // kOutsider is left out of the office group.
            if (user != kOutsider) args << QStringLiteral("-G") << QLatin1String(kGroup);
            usersMade = usersMade && run(QStringLiteral("useradd"), args << QLatin1String(user));
        }
    }
    // Without root nothing was made, so nothing is removed.
    static void TearDownTestSuite() {
        if (::geteuid() != 0) return;
        for (const char* user : {kClerk, kColleague, kOutsider}) run(QStringLiteral("userdel"), {QLatin1String(user)});
        run(QStringLiteral("groupdel"), {QLatin1String(kGroup)});
    }
    // Root is checked first, so a run as an ordinary user is skipped for that reason rather than
    // for failed creation.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to create the office's users";
        if (!usersMade) GTEST_SKIP() << "useradd/groupadd could not create the office's users";
    }
    // Set once per suite by SetUpTestSuite and read by each test's SetUp.
    static bool usersMade;
};
bool SharedOffice::usersMade = false;

// The three facts compared before and after an export: owner, group and permission bits.
struct FileState {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const FileState& o) const { return owner == o.owner && group == o.group && mode == o.mode; }
};

// Keeps the mode's low twelve bits, so setuid, setgid and sticky count and the file-type bits do
// not. A directory that stat reports as 042775 reads back as 02775 and compares equal to a case's
// 02775.
FileState stateOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// Gives the path the requested owner and group, then its mode. chmod comes last so that the mode
// it writes is the one that stands.
void setState(const QString& path, const FileState& s) {
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), s.owner, s.group), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), s.mode), 0) << path.toStdString();
}

// Everything of the installation open to every user, so that only the data directory's own
// owners, groups and modes decide.
void openToAll(const QString& dir) {
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    // Walks every entry below dir, hidden ones included and . and .. left out, so the whole demo
    // installation is reachable by the other users. Directories get 0777 so they can be entered
    // and written; files get 0666.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        ::chmod(QFile::encodeName(p).constData(), QFileInfo(p).isDir() ? 0777 : 0666);
    }
}

// What one run of the export left: its exit code, which stays -1 until set, and its standard
// output and standard error, read separately because the refusal is looked for in the error
// stream.
struct ExportRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the real program as the given user. setpriv switches the real and effective uid and gid to
// the account's, and --init-groups loads its supplementary groups, so the clerk's membership in
// the office group is what grants access. Each user gets a home owned by it and a lock directory
// open to all, both under the demo's directory.
ExportRun exportAs(const char* user, const test::Demo& d) {
    const Account a = account(user);
    const QString home = d.dir.path() + QStringLiteral("/dom-") + QLatin1String(user);
    const QString locks = d.dir.path() + QStringLiteral("/blokady-") + QLatin1String(user);
    QDir().mkpath(home);
    QDir().mkpath(locks);
    ::chown(QFile::encodeName(home).constData(), a.uid, a.gid);
    ::chmod(QFile::encodeName(locks).constData(), 0777);
    // Starts from the test's own environment and replaces HOME, the Firebird lock directory and
    // the Qt platform. The offscreen platform lets the program run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(a.uid), QStringLiteral("--regid=%1").arg(a.gid),
             QStringLiteral("--init-groups"), QStringLiteral("--"), QStringLiteral(WERTAL_BINARY),
             QStringLiteral("export"), QStringLiteral("--windir"), d.windir(), QStringLiteral("--unit-types"),
             QStringLiteral("U,S,P,O,K"), QStringLiteral("--user"), QStringLiteral("KOWALSKI")});
    // The login's password goes on standard input. Closing the channel then ends that input.
    p.write("Tajne123\n");
    p.closeWriteChannel();
    // EXPECT rather than ASSERT, so a run that times out still returns what it printed for the
    // failure messages.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Each case starts from a fresh demo. Its data directory belongs to root with the office's group,
// and its table files are handed to the colleague with the case's mode. Then one user runs the
// export.
TEST_F(SharedOffice, ExportKeepsGroupAndModeOrRefusesNamingWhatTheAdministratorShouldSet) {
    const gid_t office = groupId(kGroup);
    const uid_t colleague = account(kColleague).uid;
    struct Case {
        const char* what;
        const char* runner;
        FileState files;
        mode_t dirMode;
        const char* refusal;  // empty: the export writes
    };
    // Case one: the clerk, in the group, with group-writable 0664 files in a setgid 02775
    // directory, and the export writes. Case two: an outsider, with 0666 files in a 0777
    // directory, refused over the files' owner and group. Case three: the clerk with 0444 files,
    // refused for lack of write permission.
    const Case cases[] = {
        {"another clerk's files, shared through the office's group", kClerk, {colleague, office, 0664}, 02775, ""},
        {"a runner outside the files' group",
         kOutsider,
         {colleague, office, 0666},
         0777,
         "należy do użytkownika wertalbiuro2 i do grupy wertalbiuro, do której nie należysz"},
        {"read-only files", kClerk, {colleague, office, 0444}, 02775, "Nie masz prawa zapisu do pliku"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = test::makeDemo(demo::ReportingKind::Paradox);
        openToAll(d->dir.path());
        const QDir data(d->dataDir());
        // Owner 0 keeps the directory itself out of the runner's hands; only its group and mode
        // decide what passes.
        setState(data.path(), {0, office, c.dirMode});
        // Every file's bytes are kept, so a write, or the lack of one, shows as changed content.
        QHash<QString, QByteArray> bytesBefore;
        for (const QString& n : data.entryList(QDir::Files)) {
            setState(data.filePath(n), c.files);
            QFile f(data.filePath(n));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            bytesBefore.insert(n, f.readAll());
        }
        const ExportRun r = exportAs(c.runner, *d);
        // Both streams joined, to print with any failed assertion.
        const std::string said = (r.out + r.err).toStdString();
        QStringList changed;
        for (const QString& n : data.entryList(QDir::Files)) {
            QFile f(data.filePath(n));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            if (f.readAll() != bytesBefore.value(n)) changed << n;
        }
        // An empty refusal text marks the case that must write.
        if (QByteArray(c.refusal).isEmpty()) {
            ASSERT_EQ(r.exitCode, 0) << said;
            ASSERT_FALSE(changed.isEmpty()) << said;
            // The export's log lies in the data directory's parent, not in the data directory
            // itself.
            QFile log(QFileInfo(data.path()).dir().filePath(QStringLiteral("WERTAL_EKSPORT.LOG")));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
            const QString logText = QString::fromUtf8(log.readAll());
            // Each written file: the clerk its owner now, group and mode as the office set them,
            // and the change of owner in the export's history.
            for (const QString& n : changed) {
                // The owner line of the history carries entry number 1, the first export of this
                // fresh demo, followed by the file, the new owner and the old owner.
                EXPECT_TRUE(logText.contains(QStringLiteral("WLASCICIEL;1;%1: właściciel %2 zamiast %3")
                                                 .arg(n, QLatin1String(kClerk), QLatin1String(kColleague))))
                    << n.toStdString() << "\n"
                    << logText.toStdString();
                // Ownership passes to the clerk while group and mode stay as the case set them,
                // here the office's group and 0664.
                EXPECT_EQ(stateOf(data.filePath(n)), (FileState{account(kClerk).uid, office, c.files.mode}))
                    << n.toStdString();
                EXPECT_TRUE(r.out.contains(QStringLiteral("Zmiana właściciela: %1: właściciel %2 zamiast %3")
                                               .arg(n, QLatin1String(kClerk), QLatin1String(kColleague))))
                    << n.toStdString() << "\n"
                    << said;
            }
        } else {
            // A refused run must exit non-zero and print both the reason and what the
            // administrator should set on standard error. No byte may change, and each file keeps
            // the owner, group and mode it had before the run.
            EXPECT_NE(r.exitCode, 0) << said;
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.refusal))) << said;
            EXPECT_TRUE(r.err.contains(QStringLiteral("Administrator powinien ustawić"))) << said;
            EXPECT_TRUE(changed.isEmpty()) << changed.join(',').toStdString();
            for (const QString& n : data.entryList(QDir::Files))
                EXPECT_EQ(stateOf(data.filePath(n)), c.files) << n.toStdString();
        }
    }
}

}  // namespace
