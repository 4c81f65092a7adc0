#pragma once

#include <QString>

namespace vsp {

/// The running version: "<year>.<month>.<day>+<build>". Shown with a leading "v"; sent by the
/// flag context and feedback, carried by telemetry and the LAN snapshot, compared by the updater.
inline QString appVersion() { return QStringLiteral("2026.12.13+65"); }

} // namespace vsp
