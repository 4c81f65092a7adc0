#pragma once

// Pure helpers of the LAN server's router: reading a request target, the PIN, slide picture
// paths, media types and the containment of static file names. Everything here is outside
// input; nothing does I/O except resolveCacheFile, which only inspects the file system.

#include "model/Json.h"
#include "model/RemoteMessage.h"

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <variant>

namespace vsp::remote {

/// A request target split into its decoded path and query.
struct RequestTarget {
    /// Percent-decoded path, always starting with "/".
    QString path = QStringLiteral("/");
    /// Query keys and values, percent-decoded ("+" is a blank); the first of a repeated key wins.
    std::map<QString, QString> query = {};
    friend bool operator==(const RequestTarget&, const RequestTarget&) = default;
};

/// None when the target is not an origin-form path ("/..."), a percent escape decodes to NUL or
/// the decoded bytes are not UTF-8.
std::optional<RequestTarget> parseRequestTarget(const QByteArray& target);

/// Percent-decodes `bytes` once; none on a decoded NUL or text that is not UTF-8. Malformed
/// escapes stay as written. With `plusIsSpace`, "+" decodes to a blank (query form).
std::optional<QString> percentDecode(const QByteArray& bytes, bool plusIsSpace = false);

/// The query key "pin", trimmed, when not empty; else the header value, trimmed, when not empty.
std::optional<QString> extractRequestPin(const RequestTarget& target, const QByteArray& pinHeader);

/// The slide index n of "/api/slides/<n>/image" or ".../thumbnail" (at least four segments,
/// "api", "slides", a decimal integer); none otherwise.
std::optional<int> slideIndexFromPath(const QString& path);

/// True for a path that begins with "/api/slides/" and ends with "/image" or "/thumbnail".
bool isSlidePicturePath(const QString& path);

/// "text/html; charset=utf-8", "image/png", ... by the name's extension, in lower case.
QByteArray mediaTypeForName(const QString& name);

/// The cache-relative file name a request path asks for: backslashes become "/", one leading
/// "/" goes, and "", "remote", "viewer" and "controller" become "index.html". None when the
/// name is absolute, names a drive, or has an empty, "." or ".." component.
std::optional<QString> cacheFileName(const QString& path);

/// The regular file `name` inside `cacheRoot`, with links resolved: none when it does not exist,
/// is not a regular file, or resolves outside the cache root.
std::optional<std::filesystem::path> resolveCacheFile(const std::filesystem::path& cacheRoot,
                                                      const QString& name);

/// True when `origin` (the Origin header) names the same scheme-less host as `host` (the Host
/// header): "http://" + host, compared without letter case. An empty origin counts as same.
bool isSameOrigin(const QByteArray& origin, const QByteArray& host);

/// Longest client id, device name and platform the server keeps from an "identify". Every id is
/// kept for as long as the server runs and every name reaches the studio's list of devices.
inline constexpr qsizetype kMaxClientFieldLength = 128;

/// A client's "identify": each field as sent, none when missing; an id longer than
/// kMaxClientFieldLength counts as missing, a longer name or platform is cut to that length.
struct IdentifyMessage {
    std::optional<QString> id = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> platform = std::nullopt;
    std::optional<QString> role = std::nullopt;
    std::optional<QString> pin = std::nullopt;
};
/// A command from a client (WebSocket "command" or the control route): its action and the whole
/// payload.
struct CommandMessage {
    std::optional<QString> action = std::nullopt;
    Json payload = Json::object();
};
struct PingMessage {};
/// A type the server does not handle; ignored.
struct OtherMessage {};
using ClientMessage = std::variant<IdentifyMessage, CommandMessage, PingMessage, OtherMessage>;

/// What a decoded client message asks for. Throws JsonTypeError when a key the server reads has
/// a value of the wrong type (an "id" that is a number, an "action" that is not text).
ClientMessage readClientMessage(const RemoteMessage& message);

/// The body of a control request: strict UTF-8 JSON, an object, nested at most
/// json::kMaxDepth deep, whose "action" is text or missing. Throws with a readable message.
CommandMessage readControlBody(std::string_view body);

} // namespace vsp::remote
