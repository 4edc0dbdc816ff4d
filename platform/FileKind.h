#pragma once
#include <QString>
#include <QtGlobal>

class QFile;

// What a name in the file system is, from the system's own record of it (links followed), and
// opening a file for reading without waiting on a device or a pipe.
// Windows: GetFileInformationByHandle (file index, size, last write time) and GetFileType(FILE_TYPE_DISK).
namespace wertal::platform {

enum class FileKind { Missing, Regular, Directory, Other };  // Other: a device, a FIFO, a socket

struct FileFacts {
    FileKind kind = FileKind::Missing;
    qint64 size = -1;
    qint64 fileId = 0;               // the same file under a new name keeps it; a replaced one does not
    qint64 modifiedNanoseconds = 0;  // since the epoch
};

FileFacts fileFacts(const QString& path);

// A file the program reads whole (settings, INI files, the export history's log and manifests)
// must be a plain file (links followed) of at most maxBytes: a FIFO would block the read for
// ever and a device or a huge file would never end.
enum class ReadableFile { Missing, Plain, NotPlain, TooLarge };
ReadableFile readableFileKind(const QString& path, qint64 maxBytes);

enum class PlainOpen { Opened, NotPlain, Failed };

// Opens `path` for reading into `file` without waiting: a device or a FIFO (or a link to one)
// is NotPlain and left closed; Failed gives the reason in `error`.
PlainOpen openPlainFile(QFile& file, const QString& path, QString* error);

// The file name of `path` as the directory stores it, when it exists; empty when not. Where names
// are compared without case, "orders.db" finds ORDERS.DB and gives back "ORDERS.DB".
// Windows: FindFirstFileW (no wildcards).
QString storedFileName(const QString& path);

}  // namespace wertal::platform
