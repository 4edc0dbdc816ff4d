#include "platform/Desktop.h"

namespace wertal::platform {

// An X or Wayland server is looked for before the wizard opens.
bool windowsAlwaysShown() { return false; }

}  // namespace wertal::platform
