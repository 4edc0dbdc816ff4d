#include "app/WizardStart.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QWizard>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wertal::app {
namespace {

// A local X display (":0", "unix:0.0") that nobody listens on; other forms are left to Qt.
bool localXDisplayDead(const QString& display) {
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const auto m = local.match(display);
    if (!m.hasMatch()) return false;
    const QByteArray path = "/tmp/.X11-unix/X" + m.captured(1).toLatin1();
    // The server listens on the abstract name and, usually, on the file of the same name.
    for (bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const int offset = abstract ? 1 : 0;
        std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
        const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        ::close(fd);
        if (ok) return false;
    }
    return true;
}

bool platformUsable(const QString& platform, const QProcessEnvironment& env) {
    const QString name = platform.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb")) {
        const QString display = env.value(QStringLiteral("DISPLAY"));
        return !display.isEmpty() && !localXDisplayDead(display);
    }
    if (name.startsWith(QLatin1String("wayland"))) {
        if (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) return true;
        const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
        return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/wayland-0"));
    }
    return !name.isEmpty();  // offscreen, vnc, eglfs, ...: they need no display server
}

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool windowSystemStarting = false;
QtMessageHandler previousHandler = nullptr;
QByteArray noDisplayText;

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && windowSystemStarting) {
        // Qt cannot start any window system: say so in words and end without a core dump.
        std::fprintf(stderr, "%s\n", noDisplayText.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

bool displayFound(const QProcessEnvironment& env) {
    const QString platforms = env.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
    if (!platforms.isEmpty()) {
        // A list separated by ';' is tried in order by Qt.
        for (const QString& p : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (platformUsable(p, env)) return true;
        return false;
    }
    return platformUsable(QStringLiteral("xcb"), env) || (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty());
}

void catchTerminationSignals() {
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // A parent may have blocked them; from here on they are handled, so they may come.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void guardWindowSystemStart(const QString& message) {
    noDisplayText = message.toLocal8Bit();
    windowSystemStarting = true;
    previousHandler = qInstallMessageHandler(guardHandler);
}

void closeWindowsOnTerminationSignals() {
    windowSystemStarting = false;
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        // Dialogs first (a message box or a dialog over the wizard), then the wizard itself.
        QList<QDialog*> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !qobject_cast<QWizard*>(w)) dialogs << d;
        for (QDialog* d : dialogs) d->reject();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<QWizard*>(w); wizard && wizard->isVisible()) wizard->reject();
        QCoreApplication::quit();
    });
}

}  // namespace wertal::app
