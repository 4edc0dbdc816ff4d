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

}  // namespace wertal::platform
