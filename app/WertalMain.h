#pragma once
#include <QStringList>

// The program's entry points: the wizard and the command-line front end.
namespace wertal::app {

// `wertal context`, `wertal demo`, `wertal table`; gives the process exit code.
int runCommandLine(const QStringList& args);
// The wizard; gives the exit code of the event loop.
int runWizard(int& argc, char** argv);

}  // namespace wertal::app
