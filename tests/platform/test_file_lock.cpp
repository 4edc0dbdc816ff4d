/*
 * Checks that DirectoryLock lets one holder at a time have a directory, whether the other holder
 * is in another process or in the same one. The lock must go on release, on destruction, and when
 * a process ends while holding it. It must leave no file behind and must report a missing
 * directory. For the cross-process checks a child is forked that tries the lock without waiting
 * and hands the Outcome back as its exit status, which the parent reads with waitpid.
 */
#include "platform/FileLock.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace wertal::platform;
using Outcome = DirectoryLock::Outcome;

namespace {

// What another process gets when it tries the lock of `dir` without waiting.
Outcome outcomeInAnotherProcess(const QString& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        DirectoryLock lock;
        // The Outcome's integer value becomes the exit status, and WEXITSTATUS keeps only its low
        // 8 bits, so every Outcome value must fit in 0..255. _exit skips the child's atexit
        // handlers and static destructors.
        _exit(int(lock.take(dir, false)));
    }
    int status = 0;
    // Blocks until that child ends, so its status is available.
    waitpid(pid, &status, 0);
    return Outcome(WEXITSTATUS(status));
}

}  // namespace

TEST(DirectoryLock, OneHolderAtATime) {
    QTemporaryDir tmp;
    DirectoryLock first;
    ASSERT_EQ(first.take(tmp.path(), false), Outcome::Taken);
    EXPECT_TRUE(first.held());
    // The forked child is refused while `first` holds the directory.
    EXPECT_EQ(outcomeInAnotherProcess(tmp.path()), Outcome::HeldElsewhere);
    // A second writer in the same process is refused as well.
    DirectoryLock second;
    EXPECT_EQ(second.take(tmp.path(), false), Outcome::HeldElsewhere);
    // A refused take leaves the object holding nothing.
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_FALSE(first.held());
    // After release, both another process and the previously refused `second` can take the
    // directory.
    EXPECT_EQ(outcomeInAnotherProcess(tmp.path()), Outcome::Taken);
    EXPECT_EQ(second.take(tmp.path(), false), Outcome::Taken);
}

TEST(DirectoryLock, GoesWithItsObject) {
    QTemporaryDir tmp;
    {
        DirectoryLock lock;
        ASSERT_EQ(lock.take(tmp.path(), false), Outcome::Taken);
    }
    // `lock` went out of scope above; its destructor must have dropped the lock, or this take
    // would be refused.
    DirectoryLock next;
    EXPECT_EQ(next.take(tmp.path(), false), Outcome::Taken);
}

TEST(DirectoryLock, GoesWithAProcessThatEndsHoldingIt) {
    QTemporaryDir tmp;
    const pid_t pid = fork();
    if (pid == 0) {
        // Being static, the object is not destroyed by _exit, so only the end of the process can
        // free the lock.
        static DirectoryLock lock;  // never released: the process ends with it
        _exit(lock.take(tmp.path(), false) == Outcome::Taken ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 0 proves the child really held the lock, so the take below shows the lock ended with
    // the process.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    DirectoryLock lock;
    EXPECT_EQ(lock.take(tmp.path(), false), Outcome::Taken);
}

TEST(DirectoryLock, LeavesNoFileInTheDirectory) {
    QTemporaryDir tmp;
    DirectoryLock lock;
    ASSERT_EQ(lock.take(tmp.path(), false), Outcome::Taken);
    // Hidden is included so that a dot-file marker would also be caught.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST(DirectoryLock, MissingDirectorySaysWhy) {
    QTemporaryDir tmp;
    DirectoryLock lock;
    // A path under the temporary directory that was never created.
    EXPECT_EQ(lock.take(tmp.path() + "/missing", false), Outcome::CannotOpen);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.errorText().isEmpty());
}
