#include "platform/FileOwnership.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>

#include "platform/WindowsErrors_win.h"
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

namespace wertal::platform {
namespace {

// Whether the running user may open `path` with `access` (the system's own check; a file
// another program holds open still counts as writable).
bool mayOpen(const QString& path, DWORD access, DWORD flags) {
    const HANDLE h =
        CreateFileW(wide(QDir::toNativeSeparators(path)), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return true;
}

}  // namespace

FileOwnership ownershipOf(const QString& path) {
    FileOwnership o;
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(wide(native));
    if (attributes == INVALID_FILE_ATTRIBUTES) return o;
    o.exists = true;
    o.mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(wide(native), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) == ERROR_SUCCESS) {
        o.accessList = QByteArray(static_cast<const char*>(descriptor), int(GetSecurityDescriptorLength(descriptor)));
        LocalFree(descriptor);
    }
    return o;
}

bool mayWrite(const QString& path) {
    // The read-only attribute refuses every writer whatever the access list says (Wine running as
    // root would still open the file, so the attribute is looked at first).
    const DWORD attributes = GetFileAttributesW(wide(QDir::toNativeSeparators(path)));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    return mayOpen(path, FILE_WRITE_DATA, FILE_ATTRIBUTE_NORMAL);
}

bool runningAsAdministrator() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

// Windows files carry no owner or group numbers: what a new file keeps is its access list.
bool isRunningUser(unsigned) { return true; }
bool runningUserInGroup(unsigned) { return true; }

QString userName(unsigned) {
    wchar_t name[256];
    DWORD size = DWORD(std::size(name));
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
}

QString groupName(unsigned group) { return QString::number(group); }

Replacement replacementOf(const QString& path) {
    Replacement r;
    r.before = ownershipOf(path);
    r.after = r.before;
    if (!r.before.exists) return r;
    if (!mayWrite(path)) {
        r.verdict = ReplacementVerdict::FileReadOnly;
        return r;
    }
    // The new file is made in the directory and renamed over the old one.
    const QString dir = QFileInfo(path).absolutePath();
    if (!mayOpen(dir, FILE_ADD_FILE, FILE_FLAG_BACKUP_SEMANTICS)) r.verdict = ReplacementVerdict::DirReadOnly;
    return r;
}

bool applyOwnership(QFile& file, const FileOwnership& keep, QString* error) {
    if (keep.accessList.isEmpty()) return true;
    auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(keep.accessList.constData()));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present) return true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // A list the old file held apart from its folder's stays apart; else the folder's
    // inherited entries come along as they did.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const QString native = QDir::toNativeSeparators(QFileInfo(file.fileName()).absoluteFilePath());
    const DWORD rc = SetNamedSecurityInfoW(const_cast<wchar_t*>(wide(native)), SE_FILE_OBJECT, what, nullptr, nullptr,
                                           dacl, nullptr);
    if (rc != ERROR_SUCCESS) {
        if (error) *error = systemMessage(rc);
        return false;
    }
    return true;
}

}  // namespace wertal::platform
