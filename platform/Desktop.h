#pragma once

// Whether the system draws windows itself, so that no display server has to be looked for
// before the wizard opens.
// Windows: always (the desktop is part of the system).
namespace wertal::platform {

bool windowsAlwaysShown();

}  // namespace wertal::platform
