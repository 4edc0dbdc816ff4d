#include "app/WizardStart.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QRegularExpression>
#include <QWizard>

#include <cstdio>
#include <cstdlib>

#include "platform/Desktop.h"
#include "platform/LocalSocket.h"
#include "platform/Signals.h"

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
        if (platform::localSocketAnswer(path, abstract) != platform::SocketAnswer::NotAccepted) return false;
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
    if (platform::windowsAlwaysShown()) return true;
    return platformUsable(QStringLiteral("xcb"), env) || (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty());
}

void catchTerminationSignals() {
    if (platform::terminationNoticeDescriptor() >= 0) return;
    platform::catchTerminationSignals(platform::BlockingCalls::Restart);
    platform::unblockTerminationSignals();
    // Neither the window's thread nor the database engine's threads are cut short by a signal.
    platform::receiveTerminationSignalsOnOwnThread();
}

void guardWindowSystemStart(const QString& message) {
    noDisplayText = message.toLocal8Bit();
    windowSystemStarting = true;
    previousHandler = qInstallMessageHandler(guardHandler);
}

void closeWindowsOnTerminationSignals() {
    windowSystemStarting = false;
    platform::onTerminationSignal(qApp, [] {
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
