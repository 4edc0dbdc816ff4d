/*
 * Gathers file facts on POSIX from stat, which follows links: kind, size, the inode as the file
 * id, and the modification time in nanoseconds. readableFileKind classifies a path from those
 * facts. openPlainFile opens without blocking, checks the same descriptor with fstat, and hands it
 * to QFile.
 */
#include "platform/FileKind.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wertal::platform {

FileFacts fileFacts(const QString& path) {
    FileFacts f;
    struct stat st;
    // Any stat failure leaves the default facts: Missing, with size -1.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return f;
    f.kind = S_ISREG(st.st_mode) ? FileKind::Regular : S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
    f.size = qint64(st.st_size);
    f.fileId = qint64(st.st_ino);
    // For example, 2 s and 5 ns give 2000000005.
    f.modifiedNanoseconds = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return f;
}

ReadableFile readableFileKind(const QString& path, qint64 maxBytes) {
    const FileFacts f = fileFacts(path);
    if (f.kind == FileKind::Missing) return ReadableFile::Missing;
    if (f.kind != FileKind::Regular) return ReadableFile::NotPlain;
    // A size equal to maxBytes is still Plain.
    return f.size > maxBytes ? ReadableFile::TooLarge : ReadableFile::Plain;
}

QString storedFileName(const QString& path) {
    // Names here are compared with their case: one that exists is stored as asked.
    const QFileInfo info(path);
    return info.exists() ? info.fileName() : QString();
}

PlainOpen openPlainFile(QFile& file, const QString& path, QString* error) {
    // O_NONBLOCK makes opening a FIFO with no writer return at once, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return PlainOpen::Failed;
    }
    struct stat st;
    // The opened descriptor is checked, not the name, so the file judged is the one that will be
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return PlainOpen::NotPlain;
    }
    // With AutoCloseHandle, QFile owns the descriptor on success; on failure it is still ours and
    // is closed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error) *error = file.errorString();
        return PlainOpen::Failed;
    }
    return PlainOpen::Opened;
}

}  // namespace wertal::platform
