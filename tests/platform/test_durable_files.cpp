#include "platform/DurableFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace wertal::platform;

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    syncToDisk(f);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

}  // namespace

TEST(DurableFiles, RenameReplacesTheTargetInOneStep) {
    QTemporaryDir tmp;
    const QString target = tmp.filePath("TABLE.DB"), fresh = target + ".wnew";
    write(target, "old");
    write(fresh, "new");
    QString error;
    ASSERT_TRUE(renameReplacing(fresh, target, &error)) << error.toStdString();
    syncToDisk(tmp.path());
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST(DurableFiles, RenameToANewName) {
    QTemporaryDir tmp;
    write(tmp.filePath("a"), "text");
    ASSERT_TRUE(renameReplacing(tmp.filePath("a"), tmp.filePath("b")));
    EXPECT_EQ(read(tmp.filePath("b")), "text");
}

TEST(DurableFiles, FailedRenameSaysWhyAndLeavesTheTarget) {
    QTemporaryDir tmp;
    const QString target = tmp.filePath("TABLE.DB");
    write(target, "old");
    QString error;
    EXPECT_FALSE(renameReplacing(tmp.filePath("missing.wnew"), target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(read(target), "old");
}

// The reasons a failed write gives are Polish words the user can act on, never "Unknown error".
TEST(DurableFiles, WriteFailuresAreToldInWordsTheUserCanActOn) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath("W2.DB.wnew");
    const struct {
        int error;
        const char* reason;
    } cases[] = {
        {ENOSPC, "brak miejsca na dysku; zwolnij miejsce i spróbuj ponownie"},
        {EDQUOT, "brak miejsca na dysku; zwolnij miejsce i spróbuj ponownie"},
        {EACCES, "brak uprawnień do zapisu"},
        {EROFS, "dysk jest tylko do odczytu"},
        {EIO, "błąd wejścia/wyjścia dysku"},
        // No reason left behind, and room on the disk: said plainly, with what to check.
        {0, "nieznana przyczyna; sprawdź, czy na dysku jest miejsce"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_TRUE(writeFailureReason(file, c.error, 10).startsWith(QString::fromUtf8(c.reason)))
            << writeFailureReason(file, c.error, 10).toStdString();
    }
    // More bytes than any disk has free: a failure with no reason is a full disk.
    EXPECT_TRUE(writeFailureReason(file, 0, qint64(1) << 62).startsWith(QStringLiteral("brak miejsca na dysku")));
}
