/*
 * Checks that nameKind reports what a name is in itself, so a link reports Link rather than its
 * target's kind. It also checks that openWithoutLinks opens only a plain file. Names builds a
 * plain file, a directory, a FIFO, links to the file and to the directory, and a missing name, all
 * in one temporary directory. Each case gives the expected kind plus the expected outcome for
 * reading and for appending: a missing name fails to read but is created by append.
 */
#include "platform/LinkSafeFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wertal::platform;

namespace {

// Every kind of name that could stand where the export's log or a copy is expected.
struct Names {
    QTemporaryDir tmp;
    QString file, directory, fifo, linkToFile, linkToDirectory, missing;

    Names() {
        // Starts with one CRLF line so the later append can be checked byte for byte.
        file = tmp.filePath("WERTAL_EKSPORT.LOG");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write("line\r\n");
        f.close();
        directory = tmp.filePath("WERTAL_KOPIE");
        QDir().mkdir(directory);
        fifo = tmp.filePath("fifo");
        // A FIFO is neither a file nor a directory, so nameKind gives Other for it.
        mkfifo(QFile::encodeName(fifo).constData(), 0600);
        linkToFile = tmp.filePath("link.log");
        // Makes a symbolic link on Unix, pointing at the plain file.
        QFile::link(file, linkToFile);
        linkToDirectory = tmp.filePath("link-dir");
        QFile::link(directory, linkToDirectory);
        missing = tmp.filePath("missing.log");
    }
};

}  // namespace

TEST(LinkSafeFiles, ANameIsWhatItIsItselfAndOnlyAPlainFileOpens) {
    Names n;
    const struct {
        const char* what;
        QString path;
        NameKind kind;
        LinkSafeOpen read, append;
    } cases[] = {
        {"plain file", n.file, NameKind::RegularFile, LinkSafeOpen::Opened, LinkSafeOpen::Opened},
        {"directory", n.directory, NameKind::Directory, LinkSafeOpen::NotPlain, LinkSafeOpen::NotPlain},
        {"FIFO", n.fifo, NameKind::Other, LinkSafeOpen::NotPlain, LinkSafeOpen::NotPlain},
        {"link to a plain file", n.linkToFile, NameKind::Link, LinkSafeOpen::NotPlain, LinkSafeOpen::NotPlain},
        {"link to a directory", n.linkToDirectory, NameKind::Link, LinkSafeOpen::NotPlain, LinkSafeOpen::NotPlain},
        {"missing", n.missing, NameKind::Missing, LinkSafeOpen::Failed, LinkSafeOpen::Opened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nameKind(c.path), c.kind);
        QFile reading;
        EXPECT_EQ(openWithoutLinks(reading, c.path, QIODevice::ReadOnly), c.read);
        // Only Opened leaves the QFile open; NotPlain and Failed leave it closed.
        EXPECT_EQ(reading.isOpen(), c.read == LinkSafeOpen::Opened);
        QFile appending;
        // For the missing case this append is what creates n.missing, which is checked at the end.
        EXPECT_EQ(openWithoutLinks(appending, c.path, QIODevice::Append), c.append);
    }
    // Appending adds to the end and never writes through a link: the file a link names is untouched.
    QFile f;
    ASSERT_EQ(openWithoutLinks(f, n.file, QIODevice::Append), LinkSafeOpen::Opened);
    f.write("more\r\n");
    f.close();
    QFile back(n.file);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The original line followed by the new one shows that the append did not truncate the file.
    EXPECT_EQ(back.readAll(), QByteArray("line\r\nmore\r\n"));
    EXPECT_TRUE(QFile::exists(n.missing)) << "appending makes the missing log";
}
