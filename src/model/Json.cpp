#include "model/Json.h"

#include "model/JsonParse.h"

#include <charconv>
#include <cmath>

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

} // namespace

Json parse(const char* begin, const char* end)
{
    // The parser itself keeps its own stack, but the value it builds would be copied, compared,
    // written and destroyed by recursion: refuse the deep part before it is built. A pass over
    // the text does it in linear time; the parser's callback would do it too, but a parse with a
    // callback looks through the whole parent at every closed value (quadratic in a long list).
    int depth = 0;
    bool inString = false;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') {
                ++p; // the escaped character never ends the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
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
