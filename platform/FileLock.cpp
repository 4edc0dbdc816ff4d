/*
 * Locks a directory on POSIX with an exclusive flock on a descriptor for the directory itself,
 * kept in m_handle. Releasing unlocks and closes that descriptor, and the destructor releases.
 * take drops any earlier lock first, so one object holds at most one lock.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wertal::platform {

DirectoryLock::~DirectoryLock() { release(); }

DirectoryLock::Outcome DirectoryLock::take(const QString& dir, bool wait) {
    release();
    m_error.clear();
    // flock on the directory itself: no lock file among the files it guards.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::CannotOpen;
    }
    // With LOCK_NB, a lock held elsewhere fails at once; without it, the call waits. Any flock
    // failure is reported as HeldElsewhere, with no error text.
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return Outcome::HeldElsewhere;
    }
    m_handle = fd;
    return Outcome::Taken;
}

void DirectoryLock::release() {
    if (m_handle < 0) return;
    ::flock(int(m_handle), LOCK_UN);
    ::close(int(m_handle));
    // The value -1 marks "not held", so a second release does nothing.
    m_handle = -1;
}

}  // namespace wertal::platform
