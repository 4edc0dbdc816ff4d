/*
 * Answers for systems other than Windows: there is no Windows directory of the system's own, and
 * Windows-style paths are not native.
 */
#include "platform/SystemPaths.h"

namespace wertal::platform {

QString systemWindowsDirectory() { return QString(); }

bool windowsPathsAreNative() { return false; }

}  // namespace wertal::platform
