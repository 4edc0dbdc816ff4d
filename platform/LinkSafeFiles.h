#pragma once
#include <QIODevice>
#include <QString>

class QFile;

// Names looked at and files opened as they are, never through a symbolic link: the export's
// history lives in a directory other users may write, and a link planted there must not send
// our reads or writes to another file.
// Windows: CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT, then GetFileInformationByHandle and
// FILE_ATTRIBUTE_REPARSE_POINT.
namespace wertal::platform {

enum class NameKind { Missing, RegularFile, Directory, Link, Other };  // Other: a device, a FIFO, a socket

// What the name itself is; a link is Link, whatever it points at.
NameKind nameKind(const QString& path);

enum class LinkSafeOpen { Opened, NotPlain, Failed };

// Opens `path` into `file` for reading (ReadOnly) or appending (Append, the file created when
// missing), only when the name itself is a regular file: a link, a device or a FIFO is NotPlain
// and left closed. Failed gives the reason in `error`, and `errorNumber` the system's code.
LinkSafeOpen openWithoutLinks(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* error = nullptr,
                              int* errorNumber = nullptr);

}  // namespace wertal::platform
