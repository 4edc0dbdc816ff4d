#include "platform/DurableFiles.h"

#include <QFile>
#include <QTemporaryDir>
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
