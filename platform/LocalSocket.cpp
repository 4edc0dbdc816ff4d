/*
 * Probes a Unix-domain stream socket by connecting to it once and closing the connection at once.
 */
#include "platform/LocalSocket.h"

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wertal::platform {

SocketAnswer localSocketAnswer(const QByteArray& path, bool abstractName) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SocketAnswer::NoSocket;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name begins with a NUL in sun_path, which the zeroed address already holds, so
    // the name is copied one byte further on.
    const int offset = abstractName ? 1 : 0;
    std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
    // For a 5-byte abstract name the length is offsetof + 1 + 5 with no terminator; a path adds
    // one byte for its NUL.
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstractName ? 0 : 1));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok ? SocketAnswer::Accepted : SocketAnswer::NotAccepted;
}

}  // namespace wertal::platform
