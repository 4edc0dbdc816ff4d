#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace wertal::platform {

bool SharedLibrary::load(const QString& file, QString* error) {
    dlerror();
    // Bound at once, so a library lacking a function it needs fails here rather than mid-call.
    m_handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle && error) {
        const char* why = dlerror();
        *error = why ? QString::fromLocal8Bit(why) : QString();
    }
    return m_handle != nullptr;
}

void* SharedLibrary::symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

QList<LibraryPlace> firebirdClientPlaces() {
    // The soname of Firebird 3 and later (Debian's libfbclient2); the loader's own search path.
    return {{QStringLiteral("libfbclient.so.2"), QStringLiteral("biblioteki systemu")}};
}

}  // namespace wertal::platform
