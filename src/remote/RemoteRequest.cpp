/*
 * Turns raw request bytes and client messages into checked values or a refusal. A target is split
 * first and percent-decoded second, and the decoded path and query are what the PIN, slide and
 * file name helpers work on. Static file names pass two gates: cacheFileName judges the text,
 * resolveCacheFile judges what the file system makes of it. The WebSocket and control readers both
 * end in CommandMessage. Parsers answer bad input with an empty optional, while the two message
 * readers throw.
 */
#include "remote/RemoteRequest.h"

#include "model/JsonParse.h"

#include <QStringDecoder>
#include <QStringList>
#include <stdexcept>
#include <system_error>

namespace vsp::remote {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy, and turning it into a QString is what runs the decoder. Kept
    // as `auto`, the hasError() check below would come too early.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Cut on a character boundary: a surrogate pair is kept whole or dropped whole.
std::optional<QString> cutToFieldLength(std::optional<QString> text)
{
    if (text && text->size() > kMaxClientFieldLength) {
        qsizetype length = kMaxClientFieldLength;
        // Example: with the limit of 128, a high surrogate at index 127 has its partner at 128, so
        // the text is cut to 127.
        if (text->at(length - 1).isHighSurrogate()) {
            --length;
        }
        text->truncate(length);
    }
    return text;
}

} // namespace

std::optional<QString> percentDecode(const QByteArray& bytes, bool plusIsSpace)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // Both digits must exist, so "%4" at the end stays as written, while "%41" becomes 4 * 16
        // + 1 = 65, the letter "A".
        if (c == '%' && i + 2 < bytes.size() && hexValue(bytes.at(i + 1)) >= 0 &&
            hexValue(bytes.at(i + 2)) >= 0) {
            out.append(char(hexValue(bytes.at(i + 1)) * 16 + hexValue(bytes.at(i + 2))));
            // Decoded output is not scanned again: "%2541" gives "%41" and not "A".
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    // Checked after decoding, so that a raw NUL and an escaped "%00" are both refused.
    if (out.contains('\0')) {
        return std::nullopt;
    }
    // UTF-8 is judged on the whole result because one character may be spread over several
    // escapes, as in "%C3%A9".
    return strictUtf8(out);
}

std::optional<RequestTarget> parseRequestTarget(const QByteArray& target)
{
    if (!target.startsWith('/')) {
        return std::nullopt;
    }
    // The split comes before decoding: an escaped "%3F" therefore stays part of the path and does
    // not start a query.
    const qsizetype queryAt = target.indexOf('?');
    const QByteArray rawPath = queryAt < 0 ? target : target.left(queryAt);
    const QByteArray rawQuery = queryAt < 0 ? QByteArray() : target.mid(queryAt + 1);
    RequestTarget result;
    const std::optional<QString> path = percentDecode(rawPath);
    if (!path) {
        return std::nullopt;
    }
    result.path = *path;
    const qsizetype fragmentAt = rawQuery.indexOf('#');
    const QByteArray query = fragmentAt < 0 ? rawQuery : rawQuery.left(fragmentAt);
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // Only the first "=" separates: "a=b=c" is key "a" with value "b=c", and a bare "a" gets
        // an empty value.
        const qsizetype eq = pair.indexOf('=');
        const std::optional<QString> key = percentDecode(eq < 0 ? pair : pair.left(eq), true);
        const std::optional<QString> value = percentDecode(eq < 0 ? QByteArray() : pair.mid(eq + 1), true);
        if (!key || !value) {
            return std::nullopt;
        }
        result.query.emplace(*key, *value);
    }
    return result;
}

std::optional<QString> extractRequestPin(const RequestTarget& target, const QByteArray& pinHeader)
{
    if (const auto it = target.query.find(QStringLiteral("pin")); it != target.query.end()) {
        const QString pin = it->second.trimmed();
        if (!pin.isEmpty()) {
            return pin;
        }
    }
    // Unlike percentDecode, this conversion is lenient: invalid bytes become replacement
    // characters. A blank "pin" in the query also ends up here.
    const QString header = QString::fromUtf8(pinHeader).trimmed();
    if (!header.isEmpty()) {
        return header;
    }
    return std::nullopt;
}

bool isSlidePicturePath(const QString& path)
{
    return path.startsWith(QStringLiteral("/api/slides/")) &&
           (path.endsWith(QStringLiteral("/image")) || path.endsWith(QStringLiteral("/thumbnail")));
}

std::optional<int> slideIndexFromPath(const QString& path)
{
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 4 || segments[0] != QStringLiteral("api") ||
        segments[1] != QStringLiteral("slides")) {
        return std::nullopt;
    }
    const QString& number = segments[2];
    // At most nine digits, so the largest value is 999,999,999 and the sum below cannot overflow a
    // 32-bit int.
    if (number.isEmpty() || number.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

QByteArray mediaTypeForName(const QString& name)
{
    // The leading dot keeps the rows apart: "a.mjs" does not end in ".js". The order of the rows
    // therefore does not matter.
    static const std::pair<const char*, const char*> table[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "application/javascript; charset=utf-8"},
        {".mjs", "application/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json; charset=utf-8"},
        {".map", "application/json; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
    };
    const QString lower = name.toLower();
    for (const auto& [extension, type] : table) {
        if (lower.endsWith(QLatin1String(extension))) {
            return QByteArray(type);
        }
    }
    return QByteArrayLiteral("application/octet-stream");
}

std::optional<QString> cacheFileName(const QString& path)
{
    QString name = path;
    // Done first, so that the checks below know one separator: "..\x" turns into "../x" and is
    // refused as a ".." component.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/'))) {
        name.remove(0, 1);
    }
    if (name.isEmpty() || name == QStringLiteral("remote") || name == QStringLiteral("viewer") ||
        name == QStringLiteral("controller")) {
        return QStringLiteral("index.html");
    }
    // One slash is already gone, so a second one here means a path such as "//host/x".
    if (name.startsWith(QLatin1Char('/')) || name.contains(QChar(0))) {
        return std::nullopt;
    }
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) {
        return std::nullopt;
    }
    // split keeps empty parts, which refuses "a//b" and a trailing slash as in "a/".
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..")) {
            return std::nullopt;
        }
    }
    return name;
}

std::optional<std::filesystem::path> resolveCacheFile(const std::filesystem::path& cacheRoot,
                                                      const QString& name)
{
    namespace fs = std::filesystem;
    // The error_code overloads turn a file system failure into an empty result instead of an
    // exception.
    std::error_code error;
    const fs::path root = fs::canonical(cacheRoot, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path file = fs::canonical(root / fs::path(name.toStdU16String()), error);
    if (error || !fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    // Lexical containment of the fully resolved paths: a link inside the cache that points
    // elsewhere resolves outside it and is refused.
    auto rootIt = root.begin();
    // Compared by component and not by character: "cache2/x" is not inside "cache", although the
    // text begins the same.
    auto fileIt = file.begin();
    for (; rootIt != root.end(); ++rootIt, ++fileIt) {
        if (fileIt == file.end() || *rootIt != *fileIt) {
            return std::nullopt;
        }
    }
    // The root is used up; something of the file must be left, or the path is the root itself.
    if (fileIt == file.end()) {
        return std::nullopt;
    }
    return file;
}

ClientMessage readClientMessage(const RemoteMessage& message)
{
    const Json& payload = message.payload;
    if (message.type == QStringLiteral("identify")) {
        std::optional<QString> id = json::optionalStrictText(payload, "id");
        // An overlong id is dropped and not cut, since two long ids with the same first 128
        // characters would become one.
        if (id && id->size() > kMaxClientFieldLength) {
            id.reset();
        }
        return IdentifyMessage{
            .id = std::move(id),
            .name = cutToFieldLength(json::optionalStrictText(payload, "name")),
            .platform = cutToFieldLength(json::optionalStrictText(payload, "platform")),
            .role = json::optionalStrictText(payload, "role"),
            .pin = json::optionalStrictText(payload, "pin"),
        };
    }
    if (message.type == QStringLiteral("command")) {
        return CommandMessage{.action = json::optionalStrictText(payload, "action"), .payload = payload};
    }
    if (message.type == QStringLiteral("ping")) {
        return PingMessage{};
    }
    return OtherMessage{};
}

CommandMessage readControlBody(std::string_view body)
{
    Json value;
    try {
        // Only the depth error gets its own text; other parse errors pass through to the caller as
        // they are.
        value = json::parse(body);
    } catch (const JsonTooDeepError&) {
        throw std::runtime_error("The request body is nested too deeply");
    }
    if (!value.is_object()) {
        throw std::runtime_error("The request body is not a JSON object");
    }
    // Read before `value` is moved into the result on the next line.
    std::optional<QString> action = json::optionalStrictText(value, "action");
    return CommandMessage{.action = std::move(action), .payload = std::move(value)};
}

bool isSameOrigin(const QByteArray& origin, const QByteArray& host)
{
    if (origin.isEmpty()) {
        return true;
    }
    if (host.isEmpty()) {
        return false;
    }
    // The scheme is fixed, so an "https" origin does not match, and a port is compared as part of
    // the text.
    return origin.toLower() == ("http://" + host).toLower();
}

} // namespace vsp::remote
