#pragma once

#include <QString>
#include <optional>

namespace vsp {

/// A LAN client's permission: a viewer follows the presentation; a controller may also drive it.
/// The server grants it (PIN check, the studio user's choice); a client never names its own.
enum class RemoteRole { Viewer, Controller };

/// "viewer" or "controller" (the JSON form).
QString remoteRoleName(RemoteRole role);
/// "RemoteRole.viewer" or "RemoteRole.controller".
QString remoteRoleText(RemoteRole role);
/// Controller when the text in lower case is exactly "controller"; viewer for anything else.
RemoteRole remoteRoleFromString(const std::optional<QString>& text);

} // namespace vsp
