// The table files themselves: tables whose last block is short on disk, files that are no
// plain files, and the owner, group and mode a commit must keep.
#include "data/paradox/paradox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/PxlibReader.h"

using namespace wertal::paradox;

namespace {

// Fixture paths are rooted at the directory that the build passes in as `WERTAL_FIXTURES_DIR`.
QString fixture(const QString& rel) { return QStringLiteral(WERTAL_FIXTURES_DIR "/") + rel; }

// The copy is given mode 0644 whatever the fixture's mode, so a commit by this user can replace
// it. The copy fails if the target already exists.
void copyInto(const QString& from, const QString& dir) {
    ASSERT_TRUE(QFile::copy(from, QDir(dir).filePath(QFileInfo(from).fileName()))) << from.toStdString();
    QFile::setPermissions(QDir(dir).filePath(QFileInfo(from).fileName()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// Maps each plain file name to its bytes, so a directory can be compared byte for byte before and
// after a refused commit.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    std::map<QString, QByteArray> out;
    QDir d(dir);
    for (const QString& n : d.entryList(QDir::Files)) {
        QFile f(d.filePath(n));
        f.open(QIODevice::ReadOnly);
        out[n] = f.readAll();
    }
    return out;
}

// ------------------------------------------------------------------ short last block

TEST(ShortLastBlock, ReadWholeAndTheCheckMentionsItAsARemark) {
    const QString shortDb = fixture("short-last-block/SERVER.DB");
    ASSERT_EQ(QFileInfo(shortDb).size(), 3718);  // 2048 header + 6 + 4 x 416: the block's tail is missing
    auto t = Table::open(shortDb);
    auto full = Table::open(fixture("paradox-public/paradoxdriver/db/SERVER.DB"));
    EXPECT_EQ(t->recordCount(), 4);
    // The count of bytes missing from the last 2048-byte block: the file holds 3718 − 2048 = 1670
    // bytes of it, so 2048 − 1670 = 378 are missing.
    EXPECT_EQ(t->shortLastBlockBytes(), 378);
    EXPECT_EQ(full->shortLastBlockBytes(), 0);
    EXPECT_EQ(t->readAll(), full->readAll());
    // An empty string from `checkTable` means no problem was found. A short last block that holds
    // whole records is not one.
    EXPECT_EQ(checkTable(shortDb), QString());

    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_EQ(runTableCommand({shortDb, "--check"}, o, e), 0) << err.toStdString();
    EXPECT_TRUE(err.startsWith(QStringLiteral("Uwaga: SERVER.DB: ostatni blok"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Niespójność")));
    EXPECT_EQ(out.count(QLatin1Char('\n')), 5 + 1 + 1 + 4);  // fields, blank line, names, records
}

// Dropping 100 more bytes leaves 1570 of the 1670 needed for 4 records, so the last record is
// incomplete and opening must throw.
TEST(ShortLastBlock, CutThroughARecordIsStillTruncation) {
    QTemporaryDir tmp;
    QFile src(fixture("short-last-block/SERVER.DB"));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    QFile dst(tmp.filePath("SERVER.DB"));
    ASSERT_TRUE(dst.open(QIODevice::WriteOnly));
    dst.write(src.readAll().left(3718 - 100));
    dst.close();
    try {
        Table::open(tmp.filePath("SERVER.DB"));
        FAIL() << "a file cut through its records was read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("obcięty"))) << e.message().toStdString();
    }
}

TEST(ShortLastBlock, AWriteLeavesAFileTheEngineAndPxlibReadWhole) {
    QTemporaryDir tmp;
    copyInto(fixture("short-last-block/SERVER.DB"), tmp.path());
    copyInto(fixture("short-last-block/SERVER.PX"), tmp.path());
    const auto before = wertal::test::pxlibRecords(fixture("paradox-public/paradoxdriver/db/SERVER.DB"));
    ASSERT_TRUE(before.has_value());
    {
        Database db(tmp.path());
        auto tx = db.begin();
        tx->insert("SERVER", {"Z", "/nowy", "lib", "handler"});
        tx->commit();
    }
    const QString path = tmp.filePath("SERVER.DB");
    // The full block (it holds 4 records of 416 bytes) is written whole, the 5th record opens a
    // second block.
    EXPECT_EQ(QFileInfo(path).size(), 2048 + 2 * 2048);
    EXPECT_EQ(checkTable(path), QString());
    auto t = Table::open(path);
    EXPECT_EQ(t->shortLastBlockBytes(), 0);
    const auto rows = t->readAll();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.last(), (QVector<QVariant>{"Z", "/nowy", "lib", "handler"}));
    const auto after = wertal::test::pxlibRecords(path);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->size(), 5);
    // Every record pxlib read from the complete original must still be there after the insert.
    for (const QString& r : *before) EXPECT_TRUE(after->contains(r)) << r.toStdString();
}

// ------------------------------------------------------------------ not a plain file

TEST(SpecialTableFiles, DeviceFifoAndLinksToThemAreRefusedAtOnce) {
    // A FIFO, a link to that FIFO and a link to a device are each refused three ways: by
    // `openTable`, by `checkTable` and by a read inside a transaction.
    QTemporaryDir tmp;
    const QByteArray fifo = QFile::encodeName(tmp.filePath("FIFO.DB"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    ASSERT_EQ(::symlink(fifo.constData(), QFile::encodeName(tmp.filePath("LINKFIFO.DB")).constData()), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(tmp.filePath("DEVICE.DB")).constData()), 0);
    struct Case {
        const char* table;
    };
    const Case cases[] = {{"FIFO"}, {"LINKFIFO"}, {"DEVICE"}};
    Database db(tmp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // A blocking open of the FIFO would hang here: nobody ever writes to it.
        try {
            db.openTable(c.table);
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("nie jest zwykłym plikiem tabeli")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.table) + ".DB")) << e.message().toStdString();
        }
        // A non-empty string from `checkTable` reports a problem.
        EXPECT_FALSE(checkTable(tmp.filePath(QString::fromLatin1(c.table) + ".DB")).isEmpty());
        auto tx = db.begin();
        EXPECT_THROW(tx->values(c.table, 0), Error);
    }
}

// ------------------------------------------------------------------ owner, group and mode

struct FileOwner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const FileOwner& o) const { return uid == o.uid && gid == o.gid && mode == o.mode; }
};

FileOwner ownerOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// This helper needs no root while `uid` and `gid` are the caller's own.
void setOwner(const QString& path, const FileOwner& o) {
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), o.uid, o.gid), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), o.mode), 0) << path.toStdString();
}

void changeFirstRecord(const QString& dir) {
    Database db(dir);
    auto tx = db.begin();
    QVector<QVariant> v = tx->values("SERVER", 0);
    v[3] = QStringLiteral("zmienione");
    tx->update("SERVER", 0, v);
    tx->commit();
}

// The two files get different modes (0660 and 0604), so each one is checked against its own mode
// after the commit replaces them.
TEST(CommitKeepsOwnership, ModeOfEveryReplacedFileIsKept) {
    QTemporaryDir tmp;
    copyInto(fixture("paradox-public/paradoxdriver/db/SERVER.DB"), tmp.path());
    copyInto(fixture("paradox-public/paradoxdriver/db/SERVER.PX"), tmp.path());
    const FileOwner mine{::geteuid(), ::getegid(), 0};
    setOwner(tmp.filePath("SERVER.DB"), {mine.uid, mine.gid, 0660});
    setOwner(tmp.filePath("SERVER.PX"), {mine.uid, mine.gid, 0604});
    changeFirstRecord(tmp.path());
    EXPECT_EQ(Table::open(tmp.filePath("SERVER.DB"))->readAll().at(0).at(3), QVariant("zmienione"));
    EXPECT_EQ(ownerOf(tmp.filePath("SERVER.DB")), (FileOwner{mine.uid, mine.gid, 0660}));
    EXPECT_EQ(ownerOf(tmp.filePath("SERVER.PX")), (FileOwner{mine.uid, mine.gid, 0604}));
}

struct SecondUser {
    uid_t uid;
    gid_t gid;
};

// The second user is available only when the test runs as root and a user named nobody exists with
// a non-zero uid. Otherwise the tests that need it are skipped.
std::optional<SecondUser> nobody() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw || pw->pw_uid == 0) return std::nullopt;
    return SecondUser{pw->pw_uid, pw->pw_gid};
}

// The administrator's export keeps the office user's files theirs.
TEST(CommitKeepsOwnership, OwnerAndGroupOfAnotherUserAreKept) {
    const auto other = nobody();
    if (!other) GTEST_SKIP() << "needs root and the user nobody";
    QTemporaryDir tmp;
    copyInto(fixture("paradox-public/paradoxdriver/db/SERVER.DB"), tmp.path());
    copyInto(fixture("paradox-public/paradoxdriver/db/SERVER.PX"), tmp.path());
    const FileOwner theirs{other->uid, other->gid, 0664};
    setOwner(tmp.filePath("SERVER.DB"), theirs);
    setOwner(tmp.filePath("SERVER.PX"), theirs);
    changeFirstRecord(tmp.path());
    EXPECT_EQ(ownerOf(tmp.filePath("SERVER.DB")), theirs);
    EXPECT_EQ(ownerOf(tmp.filePath("SERVER.PX")), theirs);
}

// A second user runs the commit in a process of its own.
TEST(CommitKeepsOwnership, SecondUserIsRefusedBeforeWritingWhereTheFilesCannotStayAsTheyAre) {
    // Each case gives both files a starting owner, group and mode. It then runs the helper as
    // nobody with no supplementary groups. A refused commit exits 1, prints a message starting
    // with the expected text, and leaves every file byte-identical. In every case the owner, group
    // and mode stay as set.
    const auto other = nobody();
    if (!other) GTEST_SKIP() << "needs root and the user nobody";
    struct Case {
        const char* what;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        int exitCode;
        const char* message;  // empty: committed
    };
    const gid_t rootGroup = 0;
    const Case cases[] = {
        {"not writable by the user", 0, rootGroup, 0644, 1, "Nie masz prawa zapisu do pliku SERVER.DB"},
        {"writable but owned by another user", 0, rootGroup, 0666, 1, "Plik SERVER.DB należy do użytkownika root"},
        {"own file in a group the user is not in", other->uid, rootGroup, 0664, 1,
         "Plik SERVER.DB należy do grupy root, do której nie należysz"},
        {"own file and group", other->uid, other->gid, 0640, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        // As Qt permission flags, 0x7777 grants read, write and execute to everyone, so nobody can
        // create files in the directory.
        ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFileDevice::Permissions(0x7777)));
        copyInto(fixture("paradox-public/paradoxdriver/db/SERVER.DB"), tmp.path());
        copyInto(fixture("paradox-public/paradoxdriver/db/SERVER.PX"), tmp.path());
        const FileOwner start{c.uid, c.gid, c.mode};
        setOwner(tmp.filePath("SERVER.DB"), start);
        setOwner(tmp.filePath("SERVER.PX"), start);
        const auto before = snapshot(tmp.path());
        QProcess p;
        p.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(other->uid), QStringLiteral("--regid=%1").arg(other->gid),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral(WERTAL_COMMIT_HELPER),
                 tmp.path(), QStringLiteral("SERVER")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), c.exitCode) << said.toStdString() << p.readAllStandardError().toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(said.startsWith(QString::fromUtf8(c.message))) << said.toStdString();
            // Nothing may have been written: no file content changed, and no file was added or
            // removed.
            EXPECT_EQ(snapshot(tmp.path()), before);
        } else {
            EXPECT_EQ(Table::open(tmp.filePath("SERVER.DB"))->readAll().at(0).at(3), QVariant("zmienione"));
        }
        EXPECT_EQ(ownerOf(tmp.filePath("SERVER.DB")), start);
        EXPECT_EQ(ownerOf(tmp.filePath("SERVER.PX")), start);
    }
}

}  // namespace
