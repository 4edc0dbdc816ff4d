/*
 * Windows console helpers. Standard input counts as a terminal when its handle has a console mode.
 * Both code pages are switched to UTF-8. A console used by this process alone is freed. An RAII
 * object clears echo and restores the saved mode.
 */
#include "platform/Console.h"

#include <windows.h>

namespace wertal::platform {

struct StandardInputEchoOff::Saved {
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    bool changed = false;
};

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void consoleUsesUtf8() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
}

void closeOwnConsoleWindow() {
    DWORD processes[2];
    // The list holds two entries; a count of 1 means no other process shares this console.
    if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

StandardInputEchoOff::StandardInputEchoOff() : m_saved(std::make_unique<Saved>()) {
    m_saved->input = GetStdHandle(STD_INPUT_HANDLE);
    // Changed is set only when the new mode was really applied, so the destructor restores only
    // what this object altered.
    if (GetConsoleMode(m_saved->input, &m_saved->mode))
        m_saved->changed = SetConsoleMode(m_saved->input, m_saved->mode & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
}

StandardInputEchoOff::~StandardInputEchoOff() {
    if (m_saved->changed) SetConsoleMode(m_saved->input, m_saved->mode);
}

}  // namespace wertal::platform
