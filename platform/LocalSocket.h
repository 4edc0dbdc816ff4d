#pragma once
#include <QByteArray>

// Whether a server listens on a local stream socket, found by connecting to it once.
// Windows: AF_UNIX sockets through Winsock (afunix.h), which has no abstract names.
namespace wertal::platform {

enum class SocketAnswer { Accepted, NotAccepted, NoSocket };

// Connects to the socket file `path` (or, with `abstractName`, to the abstract name `path`) and
// closes the connection again at once; NoSocket when this process could not make a socket.
SocketAnswer localSocketAnswer(const QByteArray& path, bool abstractName);

}  // namespace wertal::platform
