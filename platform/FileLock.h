#pragma once
#include <QString>
#include <QtGlobal>

// An advisory lock on a directory, so that one writer at a time changes its files; the lock
// goes with the lock object (and with the process), leaving no lock file behind.
// Windows locks no directory itself: the lock is the file ".wertal-lock" in it, opened with
// CreateFileW shared for deletion only and with FILE_FLAG_DELETE_ON_CLOSE, so that it is gone with its holder
// (also over a network share, whose server keeps the sharing).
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
    bool held() const { return m_handle != -1; }
    QString errorText() const { return m_error; }

private:
    qintptr m_handle = -1;  // a descriptor, or on Windows a HANDLE
    QString m_error;
};

}  // namespace wertal::platform
