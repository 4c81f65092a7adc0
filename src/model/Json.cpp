#include "model/Json.h"

#include "model/JsonParse.h"

#include <QRandomGenerator>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace vsp {

JsonTooDeepError::JsonTooDeepError()
    : std::runtime_error("too deeply nested: more than " + std::to_string(json::kMaxDepth) +
                         " levels of lists and objects")
{
}

namespace json {

namespace {

constexpr std::size_t kDescribeChars = 40;

// A short JSON form for error messages. It stops once `limit` characters are out, so neither a
// huge string nor a wide or deep value is written whole just to be cut.
void appendShort(std::string& out, const Json& v, std::size_t limit, int depth)
{
    if (out.size() >= limit) {
        return;
    }
    switch (v.type()) {
    case Json::value_t::string: {
        const std::string& s = v.get_ref<const std::string&>();
        out += Json(s.substr(0, limit - out.size() + 1)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    case Json::value_t::array:
    case Json::value_t::object: {
        const bool isObject = v.is_object();
        out += isObject ? '{' : '[';
        if (depth >= kMaxDepth) {
            out += "...";
        } else {
            bool first = true;
            for (auto it = v.begin(); it != v.end() && out.size() < limit; ++it) {
                if (!first) {
                    out += ',';
                }
                first = false;
                if (isObject) {
                    appendShort(out, Json(it.key()), limit, depth + 1);
                    out += ':';
                }
                appendShort(out, it.value(), limit, depth + 1);
            }
        }
        out += isObject ? '}' : ']';
        return;
    }
    default:
        out += v.dump();
        return;
    }
}

std::string describe(const Json& v)
{
    std::string dumped;
    appendShort(dumped, v, kDescribeChars + 1, 0);
    if (dumped.size() > kDescribeChars) {
        dumped = dumped.substr(0, kDescribeChars - 3) + "...";
    }
    return std::string(v.type_name()) + " " + dumped;
}

QString textFormAt(const Json& value, int depth);

/// The characters of a string in JSON text, between its quotes.
struct TextSpan {
    const char* begin;
    const char* end;
};

/// Strings at least this long that hold printable ASCII only, without escapes, are set aside
/// before parsing: the parser reads a string a character at a time, and a picture given as a
/// data address of 85 MB took it seconds.
constexpr std::ptrdiff_t kLongPlainString = 64 * 1024;

void putBack(Json& value, const std::string& placeholderHead, const std::vector<TextSpan>& strings)
{
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.size() > placeholderHead.size() && s.compare(0, placeholderHead.size(), placeholderHead) == 0) {
            std::size_t index = 0;
            const char* first = s.data() + placeholderHead.size();
            const char* last = s.data() + s.size();
            if (const auto [at, error] = std::from_chars(first, last, index);
                error == std::errc() && at == last && index < strings.size()) {
                value = std::string(strings[index].begin, strings[index].end);
            }
        }
        return;
    }
    if (value.is_structured()) {
        for (Json& element : value) {
            putBack(element, placeholderHead, strings);
        }
    }
}

/// Parses the text with each long plain string value in `candidates` replaced by a short
/// placeholder, then puts the strings in place of their placeholders, copied whole. Nothing when
/// the text with placeholders is malformed: the caller parses the text as given, so that the
/// error names the places of the text as given. The text is no deeper than kMaxDepth.
std::optional<Json> parseSettingAside(const char* begin, const char* end,
                                      const std::vector<TextSpan>& candidates)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::vector<TextSpan> strings;
    for (const TextSpan& span : candidates) {
        const char* next = span.end + 1; // after the closing quote
        while (next < end && isSpace(*next)) {
            ++next;
        }
        if (next == end || *next != ':') { // an object's key stays with the parser
            strings.push_back(span);
        }
    }
    if (strings.empty()) {
        return std::nullopt;
    }
    // A placeholder no text can hold by chance: a random head, then the string's index.
    QRandomGenerator& random = *QRandomGenerator::global();
    char head[64];
    const int headSize = std::snprintf(head, sizeof head, "set-aside-%016llx%016llx-",
                                       static_cast<unsigned long long>(random.generate64()),
                                       static_cast<unsigned long long>(random.generate64()));
    const std::string placeholderHead(head, static_cast<std::size_t>(headSize));
    std::string text;
    std::size_t setAside = 0;
    for (const TextSpan& span : strings) {
        setAside += static_cast<std::size_t>(span.end - span.begin);
    }
    text.reserve(static_cast<std::size_t>(end - begin) - setAside +
                 strings.size() * (placeholderHead.size() + 8));
    const char* from = begin;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        text.append(from, strings[i].begin);
        text += placeholderHead;
        text += std::to_string(i);
        from = strings[i].end;
    }
    text.append(from, end);
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::parse_error&) {
        return std::nullopt;
    }
    putBack(value, placeholderHead, strings);
    return value;
}

} // namespace

Json parse(const char* begin, const char* end)
{
    // The parser itself keeps its own stack, but the value it builds would be copied, compared,
    // written and destroyed by recursion: refuse the deep part before it is built. A pass over
    // the text does it in linear time; the parser's callback would do it too, but a parse with a
    // callback looks through the whole parent at every closed value (quadratic in a long list).
    // The same pass notes the long plain strings, which are then set aside (see below).
    int depth = 0;
    bool inString = false;
    const char* stringBegin = nullptr;
    bool plain = true;
    std::vector<TextSpan> longStrings;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') {
                ++p; // the escaped character never ends the string
                plain = false;
            } else if (c == '"') {
                inString = false;
                if (plain && p - stringBegin >= kLongPlainString) {
                    longStrings.push_back({stringBegin, p});
                }
            } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
                plain = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            stringBegin = p + 1;
            plain = true;
            break;
        case '[':
        case '{':
            if (++depth > kMaxDepth) {
                throw JsonTooDeepError();
            }
            break;
        case ']':
        case '}':
            // Malformed text (more closing than opening brackets) is the parser's to refuse.
            --depth;
            break;
        default:
            break;
        }
    }
    if (!longStrings.empty()) {
        if (std::optional<Json> value = parseSettingAside(begin, end, longStrings)) {
            return std::move(*value);
        }
    }
    return Json::parse(begin, end);
}

Json parse(const QByteArray& utf8) { return parse(utf8.constData(), utf8.constData() + utf8.size()); }

Json parse(std::string_view utf8) { return parse(utf8.data(), utf8.data() + utf8.size()); }

void throwTypeError(std::string_view key, std::string_view expected, const Json& got)
{
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected) +
                        ", got " + describe(got));
}

const Json* find(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

QString doubleText(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (value == std::floor(value) && std::fabs(value) < 1e21) {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
        return QString::fromLatin1(buf, int(res.ptr - buf)) + QStringLiteral(".0");
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString textForm(const Json& value) { return textFormAt(value, 0); }

namespace {

QString textFormAt(const Json& value, int depth)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return doubleText(value.get<double>());
    case Json::value_t::array: {
        if (depth >= kMaxDepth) {
            return QStringLiteral("[…]");
        }
        QString out = QStringLiteral("[");
        bool first = true;
        for (const Json& element : value) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += textFormAt(element, depth + 1);
        }
        return out + QStringLiteral("]");
    }
    case Json::value_t::object: {
        if (depth >= kMaxDepth) {
            return QStringLiteral("{…}");
        }
        QString out = QStringLiteral("{");
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out +=
                QString::fromStdString(it.key()) + QStringLiteral(": ") + textFormAt(it.value(), depth + 1);
        }
        return out + QStringLiteral("}");
    }
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        break;
    }
    return QStringLiteral("null");
}

} // namespace

QString text(const Json& object, std::string_view key, const QString& fallback)
{
    const Json* v = find(object, key);
    return v == nullptr ? fallback : textForm(*v);
}

std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    return textForm(*v);
}

QString strictText(const Json& object, std::string_view key, const QString& fallback)
{
    return optionalStrictText(object, key).value_or(fallback);
}

std::optional<QString> optionalStrictText(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throwTypeError(key, "text", *v);
    }
    return QString::fromStdString(v->get_ref<const std::string&>());
}

double number(const Json& object, std::string_view key, double fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        throwTypeError(key, "a number", *v);
    }
    return v->get<double>();
}

std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback)
{
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
            throwTypeError(key, "a 64-bit integer", *v);
        }
        return v->get<std::int64_t>();
    }
    throwTypeError(key, "an integer", *v);
}

bool flag(const Json& object, std::string_view key, bool fallback)
{
    return optionalFlag(object, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const Json& object, std::string_view key)
{
    const Json* v = find(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        throwTypeError(key, "a boolean", *v);
    }
    return v->get<bool>();
}

const Json* object(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (v != nullptr && !v->is_object()) {
        throwTypeError(key, "an object", *v);
    }
    return v;
}

const Json* array(const Json& obj, std::string_view key)
{
    const Json* v = find(obj, key);
    if (v != nullptr && !v->is_array()) {
        throwTypeError(key, "a list", *v);
    }
    return v;
}

void requireObject(const Json& value, std::string_view what)
{
    if (!value.is_object()) {
        throwTypeError(what, "an object", value);
    }
}

} // namespace json
} // namespace vsp
