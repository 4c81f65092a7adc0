#include "model/Json.h"

#include <charconv>
#include <cmath>

namespace vsp::json {

namespace {

std::string describe(const Json& v)
{
    std::string dumped = v.dump();
    if (dumped.size() > 40) {
        dumped = dumped.substr(0, 37) + "...";
    }
    return std::string(v.type_name()) + " " + dumped;
}

} // namespace

void throwTypeError(std::string_view key, std::string_view expected, const Json& got)
{
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected) + ", got " +
                        describe(got));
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

QString textForm(const Json& value)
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
        QString out = QStringLiteral("[");
        bool first = true;
        for (const Json& element : value) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += textForm(element);
        }
        return out + QStringLiteral("]");
    }
    case Json::value_t::object: {
        QString out = QStringLiteral("{");
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
            out += QString::fromStdString(it.key()) + QStringLiteral(": ") + textForm(it.value());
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

} // namespace vsp::json
