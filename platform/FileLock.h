#pragma once
#include <QString>

// An advisory lock on a directory, so that one writer at a time changes its files; the lock
// goes with the lock object (and with the process), leaving no lock file behind.
// Windows: LockFileEx(LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY) on the directory opened
// with CreateFileW(FILE_FLAG_BACKUP_SEMANTICS).
namespace wertal::platform {

class DirectoryLock {
public:
    enum class Outcome { Taken, HeldElsewhere, CannotOpen };

    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the exclusive lock of `dir`, waiting for another holder to let go only when `wait`.
    // CannotOpen: errorText() says why the directory could not be opened.
    Outcome take(const QString& dir, bool wait);
    void release();
    bool held() const { return m_handle >= 0; }
    QString errorText() const { return m_error; }

private:
    int m_handle = -1;
    QString m_error;
};

}  // namespace wertal::platform
