/*
 * Builds messages stamped with the current time and converts them to and from JSON bytes. Incoming
 * bytes pass a nesting check during parsing, then field checks that fill gaps with defaults, and a
 * failure is logged and gives no message. Outgoing messages are put into the same shape, with an
 * object as payload.
 */
#include "model/RemoteMessage.h"

#include "model/Clock.h"
#include "model/Logger.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vsp {

namespace {

std::int64_t nowMillis() { return clock::nowMicros() / 1000; }

// Turns any JSON number into 64-bit milliseconds, holding values out of range at the nearest end.
// The parser stores non-negative integers as unsigned and negative ones as signed, so both cases
// are needed.
std::int64_t clampedMillis(const Json& value)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // Compared as unsigned: 2^63 exceeds the maximum and becomes it, where a plain cast would
        // give a negative time.
        return u > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: {
        const double d = std::trunc(value.get<double>());
        // NaN fails both range tests below and would reach the cast, which is undefined for it.
        if (std::isnan(d)) {
            return 0;
        }
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (d >= 9223372036854775808.0) {
            return max;
        }
        // The lower bound itself fits, so -2^63 goes on to the cast; only smaller values are
        // clamped.
        if (d < -9223372036854775808.0) {
            return min;
        }
        return static_cast<std::int64_t>(d);
    }
    default:
        json::throwTypeError("timestamp", "a number", value);
    }
}

class TooDeep : public std::runtime_error {
public:
    TooDeep()
        : std::runtime_error("message nested deeper than the limit")
    {
    }
};

} // namespace

RemoteMessage RemoteMessage::make(QString type, Json payload, std::optional<QString> senderId)
{
    return RemoteMessage{
        .type = std::move(type),
        .payload = std::move(payload),
        .senderId = std::move(senderId),
        .timestamp = nowMillis(),
    };
}

RemoteMessage RemoteMessage::pong(const QString& senderId)
{
    return make(QStringLiteral("pong"), Json::object(), senderId);
}

RemoteMessage RemoteMessage::permissionUpdate(const QString& clientId, RemoteRole role)
{
    Json payload = Json::object();
    payload["clientId"] = clientId;
    payload["role"] = remoteRoleName(role);
    // No sender is given, so toJson leaves out the "senderId" key.
    return make(QStringLiteral("permission_update"), std::move(payload));
}

Json toJson(const RemoteMessage& message)
{
    Json out = Json::object();
    out["type"] = message.type;
    // A payload that is not an object is written as {}, so readers find an object here.
    out["payload"] = message.payload.is_object() ? message.payload : Json::object();
    if (message.senderId) {
        out["senderId"] = *message.senderId;
    }
    out["timestamp"] = message.timestamp;
    return out;
}

QByteArray serialize(const RemoteMessage& message)
{
    return QByteArray::fromStdString(toJson(message).dump());
}

RemoteMessage remoteMessageFromJson(const Json& object)
{
    json::requireObject(object, "remote message");
    const Json* payload = json::object(object, "payload");
    const Json* timestamp = json::find(object, "timestamp");
    return RemoteMessage{
        .type = json::strictText(object, "type", QStringLiteral("unknown")),
        .payload = payload != nullptr ? *payload : Json::object(),
        .senderId = json::optionalStrictText(object, "senderId"),
        .timestamp = timestamp != nullptr ? clampedMillis(*timestamp) : nowMillis(),
    };
}

std::optional<RemoteMessage> deserializeRemoteMessage(const QByteArray& utf8)
{
    try {
        // The parser itself does not recurse, but copying, comparing and writing a value do:
        // refuse deep nesting while parsing, before anything walks the tree.
        const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
            // The depth counts the enclosing containers, starting at 0 for the outermost. With a
            // limit of 3, depths 0, 1 and 2 pass and a fourth nested container is refused.
            if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                depth >= kRemoteMessageMaxDepth) {
                // Throwing ends the parse at once; returning false would only drop this container
                // and read on.
                throw TooDeep();
            }
            return true;
        };
        const Json value = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), limitDepth);
        return remoteMessageFromJson(value);
    } catch (const std::exception& e) {
        log::Logger::get(QStringLiteral("vsp.shared.protocol"))
            .log(log::Level::Fine, QStringLiteral("Ignoring malformed remote message"),
                 log::ErrorInfo::from(e));
        return std::nullopt;
    }
}

} // namespace vsp
