/*
 * Probes a Unix-domain stream socket through Winsock by connecting to it once and closing it at
 * once.
 */
#include "platform/LocalSocket.h"

#include <winsock2.h>
// After winsock2.h, which it needs.
#include <afunix.h>

#include <cstring>

namespace wertal::platform {

SocketAnswer localSocketAnswer(const QByteArray& path, bool abstractName) {
    // Windows has no abstract socket names: nothing can listen on one.
    if (abstractName) return SocketAnswer::NotAccepted;
    // Winsock is started once, on the first call, and that result is reused by every later call.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return SocketAnswer::NoSocket;
    const SOCKET s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET) return SocketAnswer::NoSocket;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that leaves no room for the NUL after it cannot be addressed, so it counts as having
    // no listener.
    if (size_t(path.size()) >= sizeof addr.sun_path) {
        closesocket(s);
        return SocketAnswer::NotAccepted;
    }
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), int(sizeof addr)) == 0;
    closesocket(s);
    return ok ? SocketAnswer::Accepted : SocketAnswer::NotAccepted;
}

}  // namespace wertal::platform
