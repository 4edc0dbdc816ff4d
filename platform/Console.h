#pragma once
#include <memory>

// The terminal behind standard input: whether there is one, and typing without echo.
// Windows: GetConsoleMode/SetConsoleMode without ENABLE_ECHO_INPUT on GetStdHandle(STD_INPUT_HANDLE).
namespace wertal::platform {

bool standardInputIsTerminal();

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
