#pragma once
#include <QString>

class QFile;

// Owner, group and rights of a file, so that a file written in place of another keeps them and
// the office's group does not lose its rights after one user's export.
// Windows: GetNamedSecurityInfoW/SetSecurityInfo (owner, group, DACL) and AccessCheck for the rights.
namespace wertal::platform {

struct FileOwnership {
    bool exists = false;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned mode = 0;  // rights and the set-id and sticky bits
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

// Gives the open file the owner, group and mode of `keep` (owner first: a change of owner may
// clear the mode's set-id bits). False with `error` (the system's words) when it could not.
bool applyOwnership(QFile& file, const FileOwnership& keep, QString* error);

}  // namespace wertal::platform
