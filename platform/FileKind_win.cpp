/*
 * Windows versions of the file-facts helpers. A handle opened only for attributes gives the file
 * type and by-handle information for FileFacts. FILETIME is converted to nanoseconds since the
 * Unix epoch. storedFileName asks FindFirstFileW for the name as it is stored. openPlainFile opens
 * the file, checks that it is a disk file and not a directory, turns the HANDLE into a CRT
 * descriptor, and passes that to QFile.
 */
#include "platform/FileKind.h"

#include <QFile>

#include <fcntl.h>
#include <io.h>

#include "platform/WindowsErrors_win.h"

namespace wertal::platform {
namespace {

// 100-ns intervals from 1601 to 1970.
constexpr qint64 kEpochDifference = 116444736000000000LL;

qint64 nanosecondsSinceEpoch(const FILETIME& t) {
    // The two 32-bit halves make one count of 100-ns ticks.
    const qint64 ticks = (qint64(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    // For example, ticks equal to kEpochDifference + 10 give 1000 ns.
    return (ticks - kEpochDifference) * 100;
}

}  // namespace

FileFacts fileFacts(const QString& path) {
    FileFacts f;
    // No access asked for: only the attributes are read; links are followed.
    const HANDLE h =
        CreateFileW(wide(path), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A name that cannot be opened counts as Missing.
    if (h == INVALID_HANDLE_VALUE) return f;
    BY_HANDLE_FILE_INFORMATION info{};
    // Pipes, consoles and character devices are Other.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        f.kind = FileKind::Other;
    } else if (GetFileInformationByHandle(h, &info)) {
        f.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
        // For example, high 1 and low 0 give 4294967296 bytes.
        f.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        f.fileId = qint64((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
        f.modifiedNanoseconds = nanosecondsSinceEpoch(info.ftLastWriteTime);
    } else {
        // When the information cannot be read, the kind is Other and the size stays -1.
        f.kind = FileKind::Other;
    }
    CloseHandle(h);
    return f;
}

ReadableFile readableFileKind(const QString& path, qint64 maxBytes) {
    const FileFacts f = fileFacts(path);
    if (f.kind == FileKind::Missing) return ReadableFile::Missing;
    if (f.kind != FileKind::Regular) return ReadableFile::NotPlain;
    return f.size > maxBytes ? ReadableFile::TooLarge : ReadableFile::Plain;
}

QString storedFileName(const QString& path) {
    // FindFirstFileW would take * and ? as wildcards; no stored name has them.
    if (path.contains(QLatin1Char('*')) || path.contains(QLatin1Char('?'))) return QString();
    WIN32_FIND_DATAW found{};
    const HANDLE h = FindFirstFileW(wide(path), &found);
    if (h == INVALID_HANDLE_VALUE) return QString();
    // Only the first match is needed, and the search handle is closed.
    FindClose(h);
    return QString::fromWCharArray(found.cFileName);
}

PlainOpen openPlainFile(QFile& file, const QString& path, QString* error) {
    const HANDLE h = CreateFileW(wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A directory cannot be opened as a file at all: it is no plain file either.
        if (fileFacts(path).kind == FileKind::Directory) return PlainOpen::NotPlain;
        if (error) *error = systemMessage(code);
        return PlainOpen::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return PlainOpen::NotPlain;
    }
    // On success the descriptor owns the handle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        // The conversion failed, so the handle is still ours to close.
        CloseHandle(h);
        if (error) *error = QStringLiteral("nie można otworzyć pliku");
        return PlainOpen::Failed;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // Closing the descriptor also closes the handle it took over.
        _close(fd);
        if (error) *error = file.errorString();
        return PlainOpen::Failed;
    }
    return PlainOpen::Opened;
}

}  // namespace wertal::platform
