/*
 * Windows can always show windows, so no display server is looked for.
 */
#include "platform/Desktop.h"

namespace wertal::platform {

bool windowsAlwaysShown() { return true; }

}  // namespace wertal::platform
