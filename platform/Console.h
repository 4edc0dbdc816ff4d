#pragma once
#include <memory>

// The terminal behind standard input: whether there is one, and typing without echo.
// Windows: GetConsoleMode/SetConsoleMode without ENABLE_ECHO_INPUT on GetStdHandle(STD_INPUT_HANDLE),
// and FreeConsole for a console window the program was given only because it was started from
// the desktop (GetConsoleProcessList finds no other process in it).
namespace wertal::platform {

bool standardInputIsTerminal();

// The program writes and reads UTF-8; a Windows console is switched to it (SetConsoleOutputCP,
// SetConsoleCP with CP_UTF8) so that Polish letters show as they do on a Linux terminal.
void consoleUsesUtf8();

// Before the wizard opens: a console window that only this program uses (started from the
// desktop or the Start menu rather than from a command prompt) is closed; nothing elsewhere.
void closeOwnConsoleWindow();

// While it lives, what is typed on the terminal of standard input is not shown (a password);
// the terminal's settings are put back when it ends.
class StandardInputEchoOff {
public:
    StandardInputEchoOff();
    ~StandardInputEchoOff();
    StandardInputEchoOff(const StandardInputEchoOff&) = delete;
    StandardInputEchoOff& operator=(const StandardInputEchoOff&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

}  // namespace wertal::platform
