#pragma once

// The LAN remote service as the program composes it: the process-wide studio state, the feature
// flag service, the program's presentation windows and the web-client folder under application
// support.

#include "remote/RemoteServerService.h"

#include <QString>
#include <optional>

namespace vsp::app {

/// Configures the process-wide remote service with the program's objects, then reads its saved
/// name and starts the server when the flag allows it. Call once, on the UI thread, before the
/// service is first used. `settings` stay the program's own except in tests, which move the
/// server to 127.0.0.1 and a free port.
void startRemoteService(const std::optional<QString>& applicationSupport,
                        remote::RemoteServiceSettings settings = {});

} // namespace vsp::app
