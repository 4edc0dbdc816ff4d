#pragma once
#include <QProcessEnvironment>
#include <QString>

// What the wizard needs before and while its windows exist: a display to show them on, and a
// way to close them when the system asks the program to end.
namespace wertal::app {

// True when a window system the wizard can open a window on is named by the environment
// (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY) and, for a local X display, answers.
bool displayFound(const QProcessEnvironment& env);

// Early in main: SIGTERM and SIGINT are kept from then on (a self-pipe), so that a signal
// that arrives while the wizard is starting still closes it.
void catchTerminationSignals();
// Until closeWindowsOnTerminationSignals() runs, a window system that fails to start ends the
// program with `message` and exit code 1 instead of Qt's abort.
void guardWindowSystemStart(const QString& message);
// Once the application object exists: the kept signals close the open dialogs and the wizard
// as their Cancel buttons would, and the event loop ends.
void closeWindowsOnTerminationSignals();

}  // namespace wertal::app
