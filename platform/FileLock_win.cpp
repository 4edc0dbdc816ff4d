#include "platform/FileLock.h"

#include <QDir>

#include "platform/WindowsErrors_win.h"

namespace wertal::platform {

DirectoryLock::~DirectoryLock() { release(); }

DirectoryLock::Outcome DirectoryLock::take(const QString& dir, bool wait) {
    release();
    m_error.clear();
    const QString lockFile = QDir::toNativeSeparators(QDir(dir).filePath(QStringLiteral(".wertal-lock")));
    for (;;) {
        // Shared for deletion only: another locker, asking to read and write, is refused, while
        // the holder may still remove the whole directory it holds (a copy being pruned).
        const HANDLE h = CreateFileW(wide(lockFile), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_handle = reinterpret_cast<qintptr>(h);
            return Outcome::Taken;
        }
        const DWORD code = GetLastError();
        // Another holder keeps the file open, or it is being deleted as its holder lets go.
        const bool held =
            code == ERROR_SHARING_VIOLATION ||
            (code == ERROR_ACCESS_DENIED && GetFileAttributesW(wide(lockFile)) != INVALID_FILE_ATTRIBUTES);
        if (!held) {
            const DWORD dirAttributes = GetFileAttributesW(wide(QDir::toNativeSeparators(dir)));
            if (dirAttributes == INVALID_FILE_ATTRIBUTES || !(dirAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                m_error = systemMessage(dirAttributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY);
            } else {
                m_error = systemMessage(code);
            }
            return Outcome::CannotOpen;
        }
        if (!wait) return Outcome::HeldElsewhere;
        Sleep(200);
    }
}

void DirectoryLock::release() {
    if (m_handle == -1) return;
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
}

}  // namespace wertal::platform
