#include "platform/LinkSafeFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wertal::platform {

NameKind nameKind(const QString& path) {
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return NameKind::Missing;
    if (S_ISLNK(st.st_mode)) return NameKind::Link;
    if (S_ISREG(st.st_mode)) return NameKind::RegularFile;
    if (S_ISDIR(st.st_mode)) return NameKind::Directory;
    return NameKind::Other;
}

LinkSafeOpen openWithoutLinks(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error,
                              int* errorNumber) {
    const bool append = mode.testFlag(QIODevice::Append);
    // O_NONBLOCK: a FIFO put in the file's place must not hold the open.
    const int flags = (append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0) {
        const int err = errno;
        if (errorNumber) *errorNumber = err;
        // O_NOFOLLOW on a link fails with ELOOP; a directory or a FIFO without a reader fails in
        // its own way: none of them is a plain file.
        const NameKind kind = nameKind(path);
        if (err == ELOOP || (kind != NameKind::Missing && kind != NameKind::RegularFile)) return LinkSafeOpen::NotPlain;
        if (error) *error = QString::fromLocal8Bit(std::strerror(err));
        return LinkSafeOpen::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return LinkSafeOpen::NotPlain;
    }
    // Reads and writes block as usual from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, append ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered : QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error) *error = file.errorString();
        return LinkSafeOpen::Failed;
    }
    return LinkSafeOpen::Opened;
}

}  // namespace wertal::platform
