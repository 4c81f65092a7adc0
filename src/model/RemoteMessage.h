#pragma once

// The envelope of every WebSocket message between the LAN server and its clients.
//
// A message carries no role: what a client may do is decided by the server from the
// connection (PIN check, the studio user's choice), never from fields a client sends.

#include "model/Json.h"
#include "model/RemoteRole.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace vsp {

struct RemoteMessage {
    /// "pong", "permission_update", "identify", "command", "state_sync", ...
    QString type = {};
    /// Always a JSON object.
    Json payload = Json::object();
    std::optional<QString> senderId = std::nullopt;
    /// Milliseconds since the epoch.
    std::int64_t timestamp = 0;

    /// A message stamped with the current time.
    static RemoteMessage make(QString type, Json payload = Json::object(),
                              std::optional<QString> senderId = std::nullopt);
    /// Type "pong", empty payload, the given sender.
    static RemoteMessage pong(const QString& senderId);
    /// Type "permission_update", payload {"clientId", "role"}, no sender.
    static RemoteMessage permissionUpdate(const QString& clientId, RemoteRole role);

    friend bool operator==(const RemoteMessage&, const RemoteMessage&) = default;
};

/// Deepest nesting of arrays and objects accepted from the network, the envelope included.
inline constexpr int kRemoteMessageMaxDepth = 64;

/// {"type", "payload", "senderId" (only when set), "timestamp"}.
Json toJson(const RemoteMessage& message);
/// The compact JSON text of toJson(), UTF-8.
QByteArray serialize(const RemoteMessage& message);

/// Reads a message object: missing "type" gives "unknown", missing "payload" an empty object,
/// missing "timestamp" the current time; a fractional timestamp is cut to whole milliseconds
/// and one outside the 64-bit range is clamped to it. A value of the wrong JSON type throws
/// JsonTypeError.
RemoteMessage remoteMessageFromJson(const Json& object);

/// Decodes outside input: none (with a FINE line on "vsp.shared.protocol") when the text is
/// not JSON, not an object, nested deeper than kRemoteMessageMaxDepth, or has a value of the
/// wrong type. Never throws.
std::optional<RemoteMessage> deserializeRemoteMessage(const QByteArray& utf8);

} // namespace vsp
