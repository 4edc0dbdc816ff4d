#pragma once
#include <QByteArray>
#include <QString>

class QFile;

// Owner, group and rights of a file, so that a file written in place of another keeps them and
// the office's group does not lose its rights after one user's export.
// Windows: no owner or group numbers; the file's own access list (DACL) is what a new file keeps
// (GetNamedSecurityInfoW/SetNamedSecurityInfoW), and the rights are checked by opening the file
// or its directory for writing as the system would (nothing is written).
namespace wertal::platform {

struct FileOwnership {
    bool exists = false;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;      // rights and the set-id and sticky bits
    QByteArray accessList;  // Windows: the DACL as a self-relative security descriptor
};

// The file's owner, group and mode; `exists` false when it cannot be read.
FileOwnership ownershipOf(const QString& path);

// The running user may write the file (as the system would check it for this process).
bool mayWrite(const QString& path);
// The running user is the administrator, who may give a file any owner.
bool runningAsAdministrator();
// The running user owns files with this owner, or belongs to this group.
bool isRunningUser(unsigned owner);
bool runningUserInGroup(unsigned group);

// Names for messages; the number when the name is unknown.
QString userName(unsigned owner);
QString groupName(unsigned group);

// How a file may be replaced by a new one written by the running user.
enum class ReplacementVerdict {
    Keep,           // the new file takes owner, group and mode of the old one
    TakeOwnership,  // a group-shared file: group and mode kept, the running user becomes the owner
    FileReadOnly,   // the running user may not write the file
    DirReadOnly,    // ... nor the directory, where the new file is written and renamed
    StickyDir,      // the directory lets only a file's owner rename over it
    ForeignGroup,   // the file's group is not one of the running user's: it cannot be kept
};

struct Replacement {
    ReplacementVerdict verdict = ReplacementVerdict::Keep;
    FileOwnership before;  // the old file's
    FileOwnership after;   // what the new file is given
};

// What replacing an existing file with a new one of the running user's comes to. The
// administrator keeps everything; a user keeps the owner of their own files; in an office where
// the table files are shared through a group, a member of that group who may write the file
// and its directory becomes the new file's owner, with the group and mode kept, so that the
// others can still write it.
Replacement replacementOf(const QString& path);

// Gives the open file the owner, group and mode of `keep` (owner first: a change of owner may
// clear the mode's set-id bits). False with `error` (the system's words) when it could not.
bool applyOwnership(QFile& file, const FileOwnership& keep, QString* error);

}  // namespace wertal::platform
