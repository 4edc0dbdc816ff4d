/*
 * Provides the Windows counterparts of the durable-write helpers. Syncing flushes through a handle
 * opened for writing, after Qt's buffer is flushed for an open QFile. Replacement uses MoveFileExW
 * with write-through. The same Polish messages are given, with GetDiskFreeSpaceExW in place of
 * statvfs. Paths are turned to native separators before being widened.
 */
#include "platform/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <io.h>

#include "platform/WindowsErrors_win.h"

namespace wertal::platform {

void syncToDisk(const QString& path) {
    // A directory's names are made durable by the file system's journal (and by the
    // write-through rename below); only files are flushed.
    const HANDLE h = CreateFileW(wide(QDir::toNativeSeparators(path)), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that is missing or cannot be opened for writing is not flushed, and no error is
    // reported.
    if (h == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(h);
    CloseHandle(h);
}

void syncToDisk(QFile& file) {
    // Qt's buffer goes to the system first; only then can FlushFileBuffers push it to the disk.
    file.flush();
    // The CRT descriptor is mapped to its HANDLE; -1 means there is none.
    const intptr_t h = _get_osfhandle(file.handle());
    if (h != -1) FlushFileBuffers(reinterpret_cast<HANDLE>(h));
}

bool renameReplacing(const QString& from, const QString& to, QString* error) {
    if (MoveFileExW(wide(QDir::toNativeSeparators(from)), wide(QDir::toNativeSeparators(to)),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // The text comes from the system's message for the last error code.
    if (error) *error = systemMessage(GetLastError());
    return false;
}

QString writeFailureReason(const QString& path, int savedErrno, qint64 bytesNeeded) {
    const QString full = QStringLiteral("brak miejsca na dysku; zwolnij miejsce i spróbuj ponownie");
    switch (savedErrno) {
        case ENOSPC:
            return full;
        case EACCES:
        case EPERM:
            return QStringLiteral("brak uprawnień do zapisu; poproś administratora o prawa do tego katalogu");
        case EIO:
            return QStringLiteral("błąd wejścia/wyjścia dysku; sprawdź dysk i spróbuj ponownie");
        default:
            break;
    }
    // A buffered write that failed may leave no reason behind: the free space tells.
    const QString dir = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    ULARGE_INTEGER available{};
    // The available figure is the space free to the calling user. For example, 40000 free bytes
    // against 50000 needed gives the full-disk message.
    if (GetDiskFreeSpaceExW(wide(dir), &available, nullptr, nullptr) &&
        qint64(available.QuadPart) < qMax<qint64>(bytesNeeded, 1))
        return full;
    // Without a known reason or a full disk, the CRT's text for the saved errno is used.
    if (savedErrno != 0) return QString::fromLocal8Bit(std::strerror(savedErrno));
    return QStringLiteral("nieznana przyczyna; sprawdź, czy na dysku jest miejsce i czy masz prawo zapisu");
}

}  // namespace wertal::platform
