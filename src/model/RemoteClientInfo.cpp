/*
 * Turns a client record into JSON and back, and makes altered copies of it. Absent fields are
 * filled with defaults on reading, so a record that went through JSON can hold values nobody sent.
 */
#include "model/RemoteClientInfo.h"

namespace vsp {

RemoteClientInfo RemoteClientInfo::copyWith(RemoteRole newRole, std::optional<QString> newId,
                                            std::optional<QString> newName,
                                            std::optional<QString> newPlatform) const
{
    // Starting from a full copy carries over a field added later without a change here.
    RemoteClientInfo copy = *this;
    copy.role = newRole;
    // A given empty string still replaces the old text.
    if (newId) {
        copy.id = std::move(*newId);
    }
    if (newName) {
        copy.name = std::move(*newName);
    }
    if (newPlatform) {
        copy.platform = std::move(*newPlatform);
    }
    return copy;
}

Json toJson(const RemoteClientInfo& client)
{
    Json out = Json::object();
    out["id"] = client.id;
    out["name"] = client.name;
    out["platform"] = client.platform;
    out["role"] = remoteRoleName(client.role);
    out["connectedAt"] = client.connectedAt.toIso8601();
    out["ipAddress"] = client.ipAddress ? Json(*client.ipAddress) : Json(nullptr);
    return out;
}

RemoteClientInfo remoteClientInfoFromJson(const Json& object)
{
    json::requireObject(object, "remote client");
    const std::optional<QString> connectedAt = json::optionalStrictText(object, "connectedAt");
    // A missing or unparsable date leaves this empty; the time of reading then stands in, so two
    // reads of the same object may compare unequal.
    std::optional<DateTime> parsed = connectedAt ? DateTime::parse(*connectedAt) : std::nullopt;
    return RemoteClientInfo{
        .id = json::strictText(object, "id", QStringLiteral("unknown")),
        .name = json::strictText(object, "name", QStringLiteral("Remote Device")),
        .platform = json::strictText(object, "platform", QStringLiteral("unknown")),
        .role = remoteRoleFromString(json::optionalStrictText(object, "role")),
        .connectedAt = parsed ? *parsed : DateTime::now(),
        .ipAddress = json::optionalStrictText(object, "ipAddress"),
    };
}

} // namespace vsp
