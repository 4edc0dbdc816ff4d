/*
 * Implements durable writes on POSIX. Paths are synced through a read-only descriptor, which works
 * for files and for directories. Open QFiles are synced through their own descriptor. Files are
 * replaced with std::rename. An errno is turned into a Polish message, with a free-space check
 * when errno gives no known reason.
 */
#include "platform/DurableFiles.h"

#include <QFileInfo>
#include <sys/statvfs.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace wertal::platform {

void syncToDisk(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    // When the path cannot be opened, nothing is synced and no error is reported.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void syncToDisk(QFile& file) { ::fsync(file.handle()); }

bool renameReplacing(const QString& from, const QString& to, QString* error) {
    // A POSIX rename replaces an existing target in one step.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
    if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

}  // namespace wertal::platform

namespace wertal::platform {

QString writeFailureReason(const QString& path, int savedErrno, qint64 bytesNeeded) {
    const QString full = QStringLiteral("brak miejsca na dysku; zwolnij miejsce i spróbuj ponownie");
    switch (savedErrno) {
        case ENOSPC:
#ifdef EDQUOT
        // An exceeded quota gets the same message as a full disk.
        case EDQUOT:
#endif
            return full;
        case EACCES:
        case EPERM:
            return QStringLiteral("brak uprawnień do zapisu; poproś administratora o prawa do tego katalogu");
        case EROFS:
            return QStringLiteral("dysk jest tylko do odczytu");
        case EIO:
            return QStringLiteral("błąd wejścia/wyjścia dysku; sprawdź dysk i spróbuj ponownie");
        default:
            break;
    }
    // A buffered write that failed may leave no reason behind: the free space tells.
    const QString dir = QFileInfo(path).absolutePath();
    struct statvfs fs {};
    // f_bavail × f_frsize is the space free to ordinary users. For example, 10 blocks × 4096 =
    // 40960 bytes is less than 50000 needed, so the disk is called full. A bytesNeeded of 0 is
    // raised to 1, so only a fully used disk counts.
    if (::statvfs(QFile::encodeName(dir).constData(), &fs) == 0 &&
        qint64(fs.f_bavail) * qint64(fs.f_frsize) < qMax<qint64>(bytesNeeded, 1))
        return full;
    // Failing that, the system's own text for the saved errno is used.
    if (savedErrno != 0) return QString::fromLocal8Bit(std::strerror(savedErrno));
    return QStringLiteral("nieznana przyczyna; sprawdź, czy na dysku jest miejsce i czy masz prawo zapisu");
}

}  // namespace wertal::platform
