// The operating-system layer on Windows, on real files of a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/AdapterAddress.h"
#include "platform/DurableFiles.h"
#include "platform/FileKind.h"
#include "platform/FileLock.h"
#include "platform/FileOwnership.h"
#include "platform/LinkSafeFiles.h"
#include "platform/ProcessStats.h"
#include "platform/Signals.h"
#include "platform/SystemPaths.h"

using namespace wertal::platform;

namespace {

// Writes the raw bytes; a failed open records a fatal failure naming the path and returns without
// writing.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Two DirectoryLock objects in one process exclude each other: the second gets HeldElsewhere until
// the first releases. After both release, the folder is empty, hidden entries included.
TEST(WindowsFileLock, OneHolderAtATimeAndNothingLeftBehind) {
    QTemporaryDir dir;
    DirectoryLock first;
    ASSERT_EQ(first.take(dir.path(), false), DirectoryLock::Outcome::Taken);
    EXPECT_TRUE(first.held());
    DirectoryLock second;
    EXPECT_EQ(second.take(dir.path(), false), DirectoryLock::Outcome::HeldElsewhere);
    EXPECT_FALSE(second.held());
    first.release();
    ASSERT_EQ(second.take(dir.path(), false), DirectoryLock::Outcome::Taken);
    second.release();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Locking a folder that does not exist gives CannotOpen and a nonempty error text.
TEST(WindowsFileLock, AMissingDirectoryCannotBeLocked) {
    QTemporaryDir dir;
    DirectoryLock lock;
    EXPECT_EQ(lock.take(dir.filePath(QStringLiteral("brak")), false), DirectoryLock::Outcome::CannotOpen);
    EXPECT_FALSE(lock.errorText().isEmpty());
}

// renameReplacing moves the new file over the existing one, which then holds the new bytes while
// the source name is gone. A second call, whose source no longer exists, fails and fills the error
// text.
TEST(WindowsDurableFiles, RenameReplacesTheOldFileWhole) {
    QTemporaryDir dir;
    const QString oldFile = dir.filePath(QStringLiteral("TABELA.DB"));
    const QString newFile = dir.filePath(QStringLiteral("TABELA.DB.nowy"));
    writeFile(oldFile, "stary");
    writeFile(newFile, "nowy");
    syncToDisk(newFile);
    QString error;
    ASSERT_TRUE(renameReplacing(newFile, oldFile, &error)) << error.toStdString();
    QFile f(oldFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("nowy"));
    EXPECT_FALSE(QFile::exists(newFile));
    EXPECT_FALSE(renameReplacing(newFile, oldFile, &error));
    EXPECT_FALSE(error.isEmpty());
}

// fileFacts reports the kind, the size, a nonzero file id and a positive modification time, and
// NUL counts as Other. The "[Config]\r\n" text is 10 bytes, so readableFileKind gives TooLarge
// with a limit of 5 and Plain with 100. openPlainFile refuses a device or a folder and opens only
// the regular file.
TEST(WindowsFileKind, FilesDirectoriesAndDevices) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.ini"));
    writeFile(file, "[Config]\r\n");
    const FileFacts facts = fileFacts(file);
    EXPECT_EQ(facts.kind, FileKind::Regular);
    EXPECT_EQ(facts.size, 10);
    EXPECT_NE(facts.fileId, 0);
    EXPECT_GT(facts.modifiedNanoseconds, 0);
    EXPECT_EQ(fileFacts(dir.path()).kind, FileKind::Directory);
    EXPECT_EQ(fileFacts(dir.filePath(QStringLiteral("brak"))).kind, FileKind::Missing);
    EXPECT_EQ(fileFacts(QStringLiteral("NUL")).kind, FileKind::Other);
    EXPECT_EQ(readableFileKind(file, 5), ReadableFile::TooLarge);
    EXPECT_EQ(readableFileKind(file, 100), ReadableFile::Plain);
    EXPECT_EQ(readableFileKind(dir.path(), 100), ReadableFile::NotPlain);
    QFile f;
    QString error;
    EXPECT_EQ(openPlainFile(f, QStringLiteral("NUL"), &error), PlainOpen::NotPlain);
    EXPECT_EQ(openPlainFile(f, dir.path(), &error), PlainOpen::NotPlain);
    ASSERT_EQ(openPlainFile(f, file, &error), PlainOpen::Opened) << error.toStdString();
    EXPECT_EQ(f.readAll(), QByteArray("[Config]\r\n"));
}

// Names are found without case and given back as stored, so messages and copies name the real
// file (Paradox directories hold ORDERS.DB and memo.mb alike).
TEST(WindowsFileKind, StoredNameWhateverTheCaseAsked) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("ORDERS.DB")), "x");
    writeFile(dir.filePath(QStringLiteral("memo.mb")), "x");
    // A name asked with * or ? finds nothing, the same as a missing file; an empty stored name in
    // this table means not found.
    const struct {
        const char* asked;
        const char* stored;
    } cases[] = {
        {"ORDERS.DB", "ORDERS.DB"},
        {"orders.db", "ORDERS.DB"},
        {"Orders.Db", "ORDERS.DB"},
        {"MEMO.MB", "memo.mb"},
        {"brak.db", ""},
        {"ORDERS.*", ""},
        {"?EMO.MB", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storedFileName(dir.filePath(QLatin1String(c.asked))), QLatin1String(c.stored)) << c.asked;
}

// Opening with Append creates the missing file the first time and adds to it the second time. A
// folder opens as NotPlain, and a missing file opened for reading gives Failed with a nonzero
// error code.
TEST(WindowsLinkSafeFiles, AppendCreatesAndReadsBackAPlainFile) {
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("historia.log"));
    EXPECT_EQ(nameKind(log), NameKind::Missing);
    {
        QFile f;
        ASSERT_EQ(openWithoutLinks(f, log, QIODevice::Append), LinkSafeOpen::Opened);
        f.write("jeden\n");
    }
    {
        QFile f;
        ASSERT_EQ(openWithoutLinks(f, log, QIODevice::Append), LinkSafeOpen::Opened);
        f.write("dwa\n");
    }
    EXPECT_EQ(nameKind(log), NameKind::RegularFile);
    EXPECT_EQ(nameKind(dir.path()), NameKind::Directory);
    QFile f;
    ASSERT_EQ(openWithoutLinks(f, log, QIODevice::ReadOnly), LinkSafeOpen::Opened);
    EXPECT_EQ(f.readAll(), QByteArray("jeden\ndwa\n"));
    QFile d;
    EXPECT_EQ(openWithoutLinks(d, dir.path(), QIODevice::ReadOnly), LinkSafeOpen::NotPlain);
    QFile missing;
    int err = 0;
    EXPECT_EQ(openWithoutLinks(missing, dir.filePath(QStringLiteral("brak")), QIODevice::ReadOnly, nullptr, &err),
              LinkSafeOpen::Failed);
    EXPECT_NE(err, 0);
}

// For a writable existing file, replacementOf decides to keep its settings and records the before
// state. Its after state can then be applied to a newly created file, and ownershipOf reports a
// missing name as not existing.
TEST(WindowsFileOwnership, AWritableFileIsReplacedKeepingItsAccessList) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TABELA.DB"));
    writeFile(file, "stary");
    const Replacement r = replacementOf(file);
    EXPECT_EQ(r.verdict, ReplacementVerdict::Keep);
    EXPECT_TRUE(r.before.exists);
    const QString fresh = dir.filePath(QStringLiteral("TABELA.nowy"));
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString error;
    EXPECT_TRUE(applyOwnership(f, r.after, &error)) << error.toStdString();
    EXPECT_FALSE(ownershipOf(dir.filePath(QStringLiteral("brak"))).exists);
}

TEST(WindowsFileOwnership, AReadOnlyFileIsNotReplaced) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("TABELA.DB"));
    writeFile(file, "stary");
    // Only the owner and user read bits are left, with no write bit, so mayWrite is false and
    // replacement is refused.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    EXPECT_FALSE(mayWrite(file));
    EXPECT_EQ(replacementOf(file).verdict, ReplacementVerdict::FileReadOnly);
    // Owner write permission is given back before the temporary folder is removed.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// copyToNullDevice returns the total bytes read across the list, even when one path is listed
// twice: here 2 × 300 KiB = 600 KiB. A missing file gives -1.
TEST(WindowsProcessStats, MemoryAndTheNullDevice) {
    EXPECT_GT(peakMemoryKb(), 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dane.bin"));
    writeFile(file, QByteArray(300 * 1024, 'x'));
    EXPECT_EQ(copyToNullDevice({file, file}), 600 * 1024);
    EXPECT_EQ(copyToNullDevice({dir.filePath(QStringLiteral("brak"))}), -1);
}

// An empty result is accepted; any other result must be exactly twelve upper-case hex digits, and
// a second call must return the same text.
TEST(WindowsAdapterAddress, TwelveHexDigitsOrNothingAndTheSameEachTime) {
    const QString address = adapterAddress();
    if (!address.isEmpty()) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{12}$")).match(address).hasMatch());
    }
    EXPECT_EQ(adapterAddress(), address);
}

// After the handlers are installed and unblocked, a notice descriptor exists and no signal has
// been caught yet; forgetting the signal leaves the caught value at 0.
TEST(WindowsSignals, HandlersInstalledAndNothingCaughtYet) {
    catchTerminationSignals(BlockingCalls::Restart);
    unblockTerminationSignals();
    EXPECT_GE(terminationNoticeDescriptor(), 0);
    EXPECT_EQ(caughtTerminationSignal(), 0);
    forgetTerminationSignal();
    EXPECT_EQ(caughtTerminationSignal(), 0);
}

// On Windows, paths count as native, and the system's Windows directory contains a system32
// folder.
TEST(WindowsSystemPaths, TheWindowsDirectoryHoldsTheSystem) {
    EXPECT_TRUE(windowsPathsAreNative());
    const QString windir = systemWindowsDirectory();
    EXPECT_TRUE(QFileInfo(windir + QStringLiteral("/system32")).isDir()) << windir.toStdString();
}

}  // namespace
