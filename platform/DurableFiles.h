#pragma once
#include <QString>

class QFile;

// Writes that survive a crash: data forced to the disk, and a file replaced by a renamed one in
// one step, so that the old or the new file is found whole, never a mix.
// Windows: FlushFileBuffers, and MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
namespace wertal::platform {

// Forces what was written to the file, or to the directory's list of names, to the disk.
void syncToDisk(const QString& path);
// The same for a file open for writing.
void syncToDisk(QFile& file);

// Renames `from` to `to`, replacing `to` when it exists, in one step. False with `error`
// (the system's words) when it could not.
bool renameReplacing(const QString& from, const QString& to, QString* error = nullptr);

// Why writing into `path` failed, in Polish words the user can act on: a full disk (also when
// the system gave no reason but fewer than `bytesNeeded` bytes are free there), missing rights,
// a read-only disk, a disk error; `savedErrno` is errno as the failing call left it.
QString writeFailureReason(const QString& path, int savedErrno, qint64 bytesNeeded);

}  // namespace wertal::platform
