#pragma once
#include <QStringList>

// The program's entry points: the wizard and the command-line front end.
namespace wertal::app {

// A command (`wertal context`, `check`, `export`, `demo`, `table`, `help`) with its words,
// args[0] being the command word; gives the process exit code (2 for a faulty command line).
int runCommandLine(const QStringList& args);
// What a command says when a signal ends it before it wrote anything.
QString stopMessage(const QString& command);
// The words after the program name when they hold no command: gives -1 when the wizard may
// start, else the exit code (0 after --help with the usage printed, 2 after an error).
int checkWizardArguments(const QStringList& words);
// The usage of every command.
QString usage();
// "wertal context", "wertal check", ...: the commands that work without a display.
QStringList headlessCommands();
// The sentence shown instead of the wizard when no display was found.
QString noDisplayMessage();
// The wizard; gives the exit code of the event loop.
int runWizard(int& argc, char** argv);

}  // namespace wertal::app
