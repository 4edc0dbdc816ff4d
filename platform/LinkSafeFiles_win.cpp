/*
 * Classes a name by its attributes, with reparse points counting as links. It opens a file without
 * following a link, checks through the handle that it is a plain disk file, then turns the handle
 * into a C runtime descriptor that the QFile takes over and closes.
 */
#include "platform/LinkSafeFiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <io.h>

#include "platform/WindowsErrors_win.h"

namespace wertal::platform {

NameKind nameKind(const QString& path) {
    const DWORD attributes = GetFileAttributesW(wide(QDir::toNativeSeparators(path)));
    if (attributes == INVALID_FILE_ATTRIBUTES) return NameKind::Missing;
    // Symbolic links and junctions alike are reparse points.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return NameKind::Other;
    return NameKind::RegularFile;
}

LinkSafeOpen openWithoutLinks(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error,
                              int* errorNumber) {
    // Appending asks only for append data, attribute reading and SYNCHRONIZE, and OPEN_ALWAYS
    // creates a missing file. Reading needs the file to exist.
    const bool append = mode.testFlag(QIODevice::Append);
    // The name itself is opened, a link included, and looked at before anything is read or written.
    const HANDLE h = CreateFileW(wide(QDir::toNativeSeparators(path)),
                                 append ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 append ? OPEN_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (errorNumber) *errorNumber = errnoOf(code);
        const NameKind kind = nameKind(path);
        // When the open fails on a name that is a link, directory or device, the result is
        // NotPlain. Only a missing or regular name reports Failed with the system's message.
        if (kind != NameKind::Missing && kind != NameKind::RegularFile) return LinkSafeOpen::NotPlain;
        if (error) *error = systemMessage(code);
        return LinkSafeOpen::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_FLAG_OPEN_REPARSE_POINT opened the link itself, so its reparse attribute shows here.
    // GetFileType rules out pipes and character devices.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        return LinkSafeOpen::NotPlain;
    }
    // _open_osfhandle owns the handle only when it succeeds; on failure the handle is still this
    // code's to close.
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(h), (append ? _O_WRONLY | _O_APPEND : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        if (error) *error = QStringLiteral("nie można otworzyć pliku");
        return LinkSafeOpen::Failed;
    }
    if (!file.open(fd, append ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered : QIODevice::ReadOnly,
                   QFileDevice::AutoCloseHandle)) {
        // Once the descriptor exists, closing it also closes the handle, so _close is used here
        // and not CloseHandle.
        _close(fd);
        if (error) *error = file.errorString();
        return LinkSafeOpen::Failed;
    }
    return LinkSafeOpen::Opened;
}

}  // namespace wertal::platform
