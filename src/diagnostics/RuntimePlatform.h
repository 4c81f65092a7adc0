#pragma once

#include <QString>

namespace vsp {

/// The operating system the studio runs on, as telemetry and the flag context report it:
/// "windows", "macos", "linux", or the kernel's own name on anything else.
QString runtimePlatformName();

} // namespace vsp
