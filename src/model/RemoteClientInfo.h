#pragma once

// A connected LAN client as the server lists it.
//
// The server builds these itself, with the role it has granted; remoteClientInfoFromJson reads
// the server's own list back (the worker's "clients" message), never a client's message.

#include "model/DateTime.h"
#include "model/Json.h"
#include "model/RemoteRole.h"

#include <QString>
#include <optional>

namespace vsp {

struct RemoteClientInfo {
    QString id = {};
    QString name = {};
    QString platform = {};
    /// Viewer unless the server granted more.
    RemoteRole role = RemoteRole::Viewer;
    DateTime connectedAt = {};
    std::optional<QString> ipAddress = std::nullopt;

    /// A copy with the given role and, when given, a new id, name or platform; the connect time
    /// and address stay.
    RemoteClientInfo copyWith(RemoteRole newRole, std::optional<QString> newId = std::nullopt,
                              std::optional<QString> newName = std::nullopt,
                              std::optional<QString> newPlatform = std::nullopt) const;

    friend bool operator==(const RemoteClientInfo&, const RemoteClientInfo&) = default;
};

/// {"id", "name", "platform", "role", "connectedAt", "ipAddress"}; "ipAddress" is null when absent.
Json toJson(const RemoteClientInfo& client);

/// Defaults: id and platform "unknown", name "Remote Device", role viewer, connectedAt now (also
/// for text that is not a date), no address. A value of the wrong JSON type throws JsonTypeError.
RemoteClientInfo remoteClientInfoFromJson(const Json& object);

} // namespace vsp
