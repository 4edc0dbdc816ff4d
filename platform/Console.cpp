#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

namespace wertal::platform {

struct StandardInputEchoOff::Saved {
    termios settings{};
};

bool standardInputIsTerminal() { return isatty(STDIN_FILENO); }

void consoleUsesUtf8() {
    // The terminal's own locale decides here.
}

void closeOwnConsoleWindow() {
    // A terminal is the user's own here: nothing to close.
}

StandardInputEchoOff::StandardInputEchoOff() : m_saved(std::make_unique<Saved>()) {
    if (tcgetattr(STDIN_FILENO, &m_saved->settings) == 0) {
        termios quiet = m_saved->settings;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
}

StandardInputEchoOff::~StandardInputEchoOff() { tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved->settings); }

}  // namespace wertal::platform
