#include "platform/SharedLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <iterator>

#include "platform/WindowsErrors_win.h"

namespace wertal::platform {
namespace {

QString programDirectory() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (n == 0 || n >= std::size(path)) return QString();
    return QFileInfo(QString::fromWCharArray(path, int(n))).absolutePath();
}

// The folder of the default Firebird instance, as its installer registers it; the 64-bit view
// only, since a 32-bit client cannot be loaded into this program.
QString registeredFirebirdDirectory() {
    wchar_t dir[MAX_PATH * 4];
    DWORD size = sizeof dir;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances", L"DefaultInstance",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, dir, &size) != ERROR_SUCCESS)
        return QString();
    return QString::fromWCharArray(dir).trimmed();
}

}  // namespace

bool SharedLibrary::load(const QString& file, QString* error) {
    const bool bareName = !file.contains(QLatin1Char('/')) && !file.contains(QLatin1Char('\\'));
    HMODULE module = nullptr;
    if (bareName) {
        // The current directory leaves the search: a DLL planted there must never be loaded.
        SetDllDirectoryW(L"");
        module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(file.utf16()), nullptr, 0);
    } else {
        // The library's own DLLs are then found beside it rather than beside the program.
        const QString full = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
        module = LoadLibraryExW(reinterpret_cast<const wchar_t*>(full.utf16()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!module && error) {
        const DWORD code = GetLastError();
        *error = systemMessage(code);
        if (code == ERROR_BAD_EXE_FORMAT)
            *error += QStringLiteral(" (biblioteka 32-bitowa? Wertal potrzebuje 64-bitowego klienta)");
    }
    m_handle = module;
    return module != nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    if (!m_handle) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

QList<LibraryPlace> firebirdClientPlaces() {
    QList<LibraryPlace> places;
    const QString name = QStringLiteral("fbclient.dll");
    const QString programDir = programDirectory();
    if (!programDir.isEmpty())
        places.append(
            {QDir::toNativeSeparators(programDir + QLatin1Char('/') + name), QStringLiteral("katalog programu")});
    const QString firebirdDir = registeredFirebirdDirectory();
    if (!firebirdDir.isEmpty())
        places.append({QDir::toNativeSeparators(QDir(firebirdDir).filePath(name)),
                       QStringLiteral("instalacja Firebirda zapisana w rejestrze")});
    places.append({name, QStringLiteral("ścieżka wyszukiwania systemu")});
    return places;
}

}  // namespace wertal::platform
