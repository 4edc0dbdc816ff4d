/*
 * Checks the helpers that read a file's mode, owner and group, copy these onto a replacement file,
 * judge whether a path may be written, and turn user and group ids into names. makeFile creates an
 * empty file and then sets its mode explicitly, so each test sees exactly the bits it asked for.
 */
#include "platform/FileOwnership.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wertal::platform;

namespace {

QString makeFile(const QTemporaryDir& tmp, const QString& name, unsigned mode) {
    const QString path = tmp.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.close();
    // The mode is set after creation, so the process umask cannot clear bits such as group write
    // in 0664.
    chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

}  // namespace

TEST(FileOwnership, ANewFileTakesTheModeOfTheOneItReplaces) {
    // Covers plain, group-readable, group-writable and read-only modes.
    for (unsigned mode : {0600u, 0640u, 0664u, 0444u, 0660u}) {
        SCOPED_TRACE(mode);
        QTemporaryDir tmp;
        const FileOwnership old = ownershipOf(makeFile(tmp, "OLD.DB", mode));
        ASSERT_TRUE(old.exists);
        EXPECT_EQ(old.mode, mode);
        EXPECT_TRUE(isRunningUser(old.owner));
        EXPECT_TRUE(runningUserInGroup(old.group));
        // The replacement starts at 0600, so for every other mode the expected bits can only come
        // from applyOwnership.
        QFile fresh(makeFile(tmp, "OLD.DB.wnew", 0600));
        ASSERT_TRUE(fresh.open(QIODevice::ReadWrite));
        QString error;
        // On failure, the error text filled in by applyOwnership is printed with the assertion.
        ASSERT_TRUE(applyOwnership(fresh, old, &error)) << error.toStdString();
        fresh.close();
        const FileOwnership now = ownershipOf(fresh.fileName());
        EXPECT_EQ(now.mode, mode);
        EXPECT_EQ(now.owner, old.owner);
        EXPECT_EQ(now.group, old.group);
    }
}

TEST(FileOwnership, MissingFileHasNone) {
    QTemporaryDir tmp;
    EXPECT_FALSE(ownershipOf(tmp.filePath("missing")).exists);
}

TEST(FileOwnership, AReadOnlyFileMayBeWrittenOnlyByTheAdministrator) {
    QTemporaryDir tmp;
    EXPECT_TRUE(mayWrite(makeFile(tmp, "rw", 0644)));
    // The administrator may write any table (and the test command runs as root on CI).
    EXPECT_EQ(mayWrite(makeFile(tmp, "ro", 0444)), runningAsAdministrator());
    // A path whose parent directory does not exist is not writable.
    EXPECT_FALSE(mayWrite(tmp.path() + QStringLiteral("/missing/file.DB")));
}

TEST(FileOwnership, UnknownIdsAreNamedByTheirNumber) {
    // Large ids with no account entry come back as their decimal digits, while id 0 resolves to
    // root.
    EXPECT_EQ(userName(3999999999u), "3999999999");
    EXPECT_EQ(groupName(3999999998u), "3999999998");
    EXPECT_EQ(userName(0), "root");
}
