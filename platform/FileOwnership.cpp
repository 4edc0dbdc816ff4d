/*
 * Reads a file's owner, group and mode with stat and judges, from the process's effective user and
 * groups, whether a new file written in the same directory and renamed over it can keep them.
 * replacementOf runs its checks in a fixed order and stops at the first one that decides: file
 * writable, directory writable, administrator, sticky directory, group, owner. applyOwnership then
 * puts the chosen values on the open new file through its descriptor.
 */
#include "platform/FileOwnership.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace wertal::platform {

FileOwnership ownershipOf(const QString& path) {
    FileOwnership o;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return o;
    o.exists = true;
    o.owner = st.st_uid;
    o.group = st.st_gid;
    // The 07777 mask keeps the rights with the set-id and sticky bits and drops the file-type
    // bits, so the value can go straight to fchmod.
    o.mode = st.st_mode & 07777;
    return o;
}

bool mayWrite(const QString& path) {
    // AT_EACCESS checks with the effective user and groups, as an open would, and not with the
    // real ones that plain access() uses.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

bool runningAsAdministrator() { return ::geteuid() == 0; }

bool isRunningUser(unsigned owner) { return owner == ::geteuid(); }

bool runningUserInGroup(unsigned group) {
    if (group == ::getegid()) return true;
    // A first call with size 0 only counts the supplementary groups. The second call fills a
    // vector of that size, and m, the count it returns, bounds the loop.
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int m = ::getgroups(n, groups.data());
    for (int i = 0; i < m; ++i)
        if (groups[size_t(i)] == group) return true;
    return false;
}

QString userName(unsigned owner) {
    const passwd* pw = ::getpwuid(owner);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(owner);
}

QString groupName(unsigned group) {
    const struct group* gr = ::getgrgid(group);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(group);
}

Replacement replacementOf(const QString& path) {
    Replacement r;
    r.before = ownershipOf(path);
    r.after = r.before;
    if (!r.before.exists) return r;
    if (!mayWrite(path)) {
        r.verdict = ReplacementVerdict::FileReadOnly;
        return r;
    }
    // For "a/b.txt" the directory part is "a". For a bare name lastIndexOf gives -1, qMax turns it
    // into 0 and left(0) is empty, so "." is checked instead.
    const QByteArray dir = QFile::encodeName(path.left(qMax(0, int(path.lastIndexOf(QLatin1Char('/'))))));
    const QByteArray dirName = dir.isEmpty() ? QByteArray(".") : dir;
    if (::faccessat(AT_FDCWD, dirName.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        r.verdict = ReplacementVerdict::DirReadOnly;
        return r;
    }
    if (runningAsAdministrator()) return r;
    struct stat dirStat;
    // In a sticky directory only the file's owner, the directory's owner or root may rename over
    // the file; root has already returned above.
    if (::stat(dirName.constData(), &dirStat) == 0 && (dirStat.st_mode & S_ISVTX) && !isRunningUser(r.before.owner) &&
        !isRunningUser(dirStat.st_uid)) {
        r.verdict = ReplacementVerdict::StickyDir;
        return r;
    }
    if (!runningUserInGroup(r.before.group)) {
        r.verdict = ReplacementVerdict::ForeignGroup;
        return r;
    }
    if (!isRunningUser(r.before.owner)) {
        r.verdict = ReplacementVerdict::TakeOwnership;
        r.after.owner = ::geteuid();
    }
    return r;
}

bool applyOwnership(QFile& file, const FileOwnership& keep, QString* error) {
    struct stat st;
    // chown runs only when the owner or group differs, and chmod runs after it because a chown can
    // clear set-id bits. The errno of whichever call fails fills error.
    if (::fstat(file.handle(), &st) != 0 ||
        ((st.st_uid != keep.owner || st.st_gid != keep.group) &&
         ::fchown(file.handle(), keep.owner, keep.group) != 0) ||
        ::fchmod(file.handle(), keep.mode) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace wertal::platform
