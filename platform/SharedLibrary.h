#pragma once
#include <QString>
#include <QStringList>

// A library loaded while the program runs, and where the system keeps the database client.
// Windows: LoadLibraryExW (a full path with LOAD_WITH_ALTERED_SEARCH_PATH, so the library's own
// DLLs come from its folder; a bare name never from the current directory) and GetProcAddress;
// the Firebird installation from the registry (value DefaultInstance of the key
// HKLM\SOFTWARE\Firebird Project\Firebird Server\Instances).
namespace wertal::platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    // The library stays loaded for the rest of the process: the client's threads and exit
    // handlers run from it until the very end.
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads `file`: a path, or a bare name that the system looks for in its own places (never
    // in the current directory). False with the system's words in `error` when it could not.
    bool load(const QString& file, QString* error);
    bool loaded() const { return m_handle != nullptr; }
    // The address of an exported function; nullptr when the library has none of that name.
    void* symbol(const char* name) const;

private:
    void* m_handle = nullptr;
};

// One place where the database client is looked for: the file to load and, in Polish, what the
// place is ("katalog programu", ...), for the message that lists where the client was sought.
struct LibraryPlace {
    QString file;
    QString place;
};

// Where the Firebird client library is looked for, in order: on Windows fbclient.dll in the
// program's directory, in the Firebird installation registered in the registry, then on the
// system's search path; on Linux libfbclient.so.2 on the system's library path.
QList<LibraryPlace> firebirdClientPlaces();

}  // namespace wertal::platform
