#pragma once

// Pure helpers of the LAN server's router: reading a request target, the PIN, slide picture
// paths, media types and the containment of static file names. Everything here is outside
// input; nothing does I/O except resolveCacheFile, which only inspects the file system.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <map>
#include <optional>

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

} // namespace vsp::remote
