/*
 * Checks platform/FileKind against one name of each kind: a 5-byte regular file, a directory, a
 * FIFO, a symlink to that FIFO, /dev/null and a name never created. fileFacts must report the
 * kind, size, id and modification time. openPlainFile and readableFileKind must refuse anything
 * that is not a plain file without opening it for reading. Opening a FIFO for reading can block
 * until a writer appears, hence "nothing waits". storedFileName is checked to match names only
 * with their exact case.
 */
#include "platform/FileKind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wertal::platform;

namespace {

// A directory with one of each kind of name a user could give in place of a table.
struct Names {
    // tmp owns the directory, and every other member except device is a path inside it. The paths
    // stay valid only while the Names object lives.
    QTemporaryDir tmp;
    QString file, directory, fifo, linkToFifo, device = QStringLiteral("/dev/null"), missing;

    // The five bytes written here are what the size checks expect as 5 and what readAll expects as
    // "12345". The FIFO is made with mode 0600.
    Names() {
        file = tmp.filePath("TABLE.DB");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("12345");
        f.close();
        directory = tmp.filePath("dir");
        QDir().mkdir(directory);
        fifo = tmp.filePath("fifo");
        mkfifo(QFile::encodeName(fifo).constData(), 0600);
        linkToFifo = tmp.filePath("link.DB");
        QFile::link(fifo, linkToFifo);
        missing = tmp.filePath("missing.DB");
    }
};

}  // namespace

TEST(FileKind, KindsOfNames) {
    Names n;
    const struct {
        QString path;
        FileKind kind;
    } cases[] = {
        {n.file, FileKind::Regular},     {n.directory, FileKind::Directory}, {n.fifo, FileKind::Other},
        {n.linkToFifo, FileKind::Other}, {n.device, FileKind::Other},        {n.missing, FileKind::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(fileFacts(c.path).kind, c.kind);
    }
    // A missing name reports size -1, not 0, so an empty file can be told apart from no file.
    EXPECT_EQ(fileFacts(n.file).size, 5);
    EXPECT_EQ(fileFacts(n.missing).size, -1);
}

// Here names keep their case: only the exact spelling is found (callers then look without case).
TEST(FileKind, StoredNameOnlyAsSpelled) {
    Names n;
    const struct {
        QString path;
        QString stored;
    } cases[] = {
        {n.file, QStringLiteral("TABLE.DB")},
        {n.tmp.filePath("table.db"), QString()},
        {n.missing, QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(storedFileName(c.path), c.stored) << c.path.toStdString();
}

TEST(FileKind, ARenamedFileKeepsItsIdAReplacedOneDoesNot) {
    Names n;
    // The facts are taken before the rename. After it, the id and modification time must still
    // match, because a rename moves the same file.
    const FileFacts before = fileFacts(n.file);
    const QString moved = n.tmp.filePath("MOVED.DB");
    ASSERT_TRUE(QFile::rename(n.file, moved));
    EXPECT_EQ(fileFacts(moved).fileId, before.fileId);
    EXPECT_EQ(fileFacts(moved).modifiedNanoseconds, before.modifiedNanoseconds);

    QFile fresh(n.tmp.filePath("NEW.DB"));
    ASSERT_TRUE(fresh.open(QIODevice::WriteOnly));
    fresh.write("12345");
    fresh.close();
    // The id is read before this file is renamed over n.file. n.file's id must then equal this one
    // and differ from the original's.
    const qint64 freshId = fileFacts(fresh.fileName()).fileId;
    ASSERT_TRUE(QFile::rename(fresh.fileName(), n.file));
    EXPECT_EQ(fileFacts(n.file).fileId, freshId);
    EXPECT_NE(fileFacts(n.file).fileId, before.fileId);
}

TEST(FileKind, OnlyPlainFilesOpenAndNothingWaits) {
    Names n;
    const struct {
        QString path;
        PlainOpen outcome;
    } cases[] = {
        {n.file, PlainOpen::Opened},         {n.directory, PlainOpen::NotPlain}, {n.fifo, PlainOpen::NotPlain},
        {n.linkToFifo, PlainOpen::NotPlain}, {n.device, PlainOpen::NotPlain},    {n.missing, PlainOpen::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile f;
        QString error;
        EXPECT_EQ(openPlainFile(f, c.path, &error), c.outcome);
        EXPECT_EQ(f.isOpen(), c.outcome == PlainOpen::Opened);
        // An error text is filled only for Failed. NotPlain is a verdict, not an error.
        EXPECT_EQ(error.isEmpty(), c.outcome != PlainOpen::Failed);
        if (f.isOpen()) {
            EXPECT_EQ(f.readAll(), "12345");
        }
    }
}

TEST(FileKind, FilesReadWholeArePlainAndOfASaneSize) {
    Names n;
    const QString sparse = n.tmp.filePath("huge.ini");
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The file is extended to 1 GiB (1 << 30 bytes) without writing data. Against the 1 MiB limit
    // (1 << 20) below it must be TooLarge, while the 5-byte file stays Plain.
    ASSERT_TRUE(QFile::resize(sparse, qint64(1) << 30));
    const struct {
        QString path;
        ReadableFile verdict;
    } cases[] = {
        {n.file, ReadableFile::Plain},      {n.directory, ReadableFile::NotPlain},
        {n.fifo, ReadableFile::NotPlain},   {n.linkToFifo, ReadableFile::NotPlain},
        {n.device, ReadableFile::NotPlain}, {n.missing, ReadableFile::Missing},
        {sparse, ReadableFile::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(readableFileKind(c.path, 1 << 20), c.verdict);
    }
}
