#include "platform/LocalSocket.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace wertal::platform;

namespace {

// A server listening on `name` (a socket file, or an abstract name) while it lives.
struct Listener {
    int fd = -1;
    Listener(const QByteArray& name, bool abstractName) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const int offset = abstractName ? 1 : 0;
        std::memcpy(addr.sun_path + offset, name.constData(), size_t(name.size()));
        const socklen_t len =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstractName ? 0 : 1));
        bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
        listen(fd, 4);
    }
    ~Listener() { close(fd); }
};

}  // namespace

TEST(LocalSocket, AnswersOnlyWhereAServerListens) {
    QTemporaryDir tmp;
    const QByteArray file = QFile::encodeName(tmp.filePath("X0"));
    const QByteArray abstractName = QFile::encodeName(tmp.filePath("abstract"));
    EXPECT_EQ(localSocketAnswer(file, false), SocketAnswer::NotAccepted);
    EXPECT_EQ(localSocketAnswer(abstractName, true), SocketAnswer::NotAccepted);
    {
        Listener onFile(file, false);
        Listener onAbstractName(abstractName, true);
        EXPECT_EQ(localSocketAnswer(file, false), SocketAnswer::Accepted);
        EXPECT_EQ(localSocketAnswer(abstractName, true), SocketAnswer::Accepted);
        // The two kinds of name are apart: a file is not an abstract name of the same spelling.
        EXPECT_EQ(localSocketAnswer(file, true), SocketAnswer::NotAccepted);
    }
    EXPECT_EQ(localSocketAnswer(abstractName, true), SocketAnswer::NotAccepted);
}
