#pragma once

// JSON helpers shared by every record of the model. All JSON forms use ordered_json so keys
// keep the order in which a writer puts them, and integers stay distinct from doubles
// (4 vs 4.0). Doubles are written with a fraction: nlohmann writes 90.0 as "90.0".
//
// Reader rules: a missing key or a null value gives the caller's default; a value of the
// wrong JSON type throws JsonTypeError with a message naming the key. Two text modes exist:
// `text` takes the text form of any value (205 reads as "205"), `strictText` refuses
// anything but a string.

#include <QString>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace vsp {

using Json = nlohmann::ordered_json;

/// A JSON value of the wrong type for the record field that reads it.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

/// The value under `key`, or nullptr when `object` is not an object, the key is missing, or
/// its value is null.
const Json* find(const Json& object, std::string_view key);

/// The text form of any JSON value: a string as is, numbers as decimal text (a double with
/// ".0" when integral), booleans as "true"/"false", null as "null", lists as "[a, b]" and
/// maps as "{key: value}".
QString textForm(const Json& value);

/// Text of a double the way the records print numbers: shortest round-trip, ".0" when integral.
QString doubleText(double value);

QString text(const Json& object, std::string_view key, const QString& fallback = {});
std::optional<QString> optionalText(const Json& object, std::string_view key);
QString strictText(const Json& object, std::string_view key, const QString& fallback = {});
std::optional<QString> optionalStrictText(const Json& object, std::string_view key);
/// Any JSON number converted to double.
double number(const Json& object, std::string_view key, double fallback);
std::optional<double> optionalNumber(const Json& object, std::string_view key);
/// A JSON integer; a double (even 4.0) is a type error.
std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);
bool flag(const Json& object, std::string_view key, bool fallback);
std::optional<bool> optionalFlag(const Json& object, std::string_view key);
/// The object under `key`, nullptr when missing or null; any other type is an error.
const Json* object(const Json& object, std::string_view key);
/// The array under `key`, nullptr when missing or null; any other type is an error.
const Json* array(const Json& object, std::string_view key);
/// Throws JsonTypeError unless `value` is an object; `what` names it in the message.
void requireObject(const Json& value, std::string_view what);

/// The enumerator whose name equals `name` exactly, else `fallback`.
template <class E, std::size_t N>
E enumFromName(std::string_view name, const std::array<std::string_view, N>& names, E fallback)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return fallback;
}

/// The enumerator named by the string value under `key`; anything else (missing, not a
/// string, an unknown name) gives `fallback`.
template <class E, std::size_t N>
E enumValue(const Json& object, std::string_view key, const std::array<std::string_view, N>& names, E fallback)
{
    const Json* v = find(object, key);
    if (v == nullptr || !v->is_string()) {
        return fallback;
    }
    return enumFromName(v->get_ref<const std::string&>(), names, fallback);
}

template <class E, std::size_t N>
std::string_view enumName(E value, const std::array<std::string_view, N>& names)
{
    const auto i = static_cast<std::size_t>(value);
    return i < N ? names[i] : names[0];
}

[[noreturn]] void throwTypeError(std::string_view key, std::string_view expected, const Json& got);

} // namespace json
} // namespace vsp

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(vsp::Json& j, const QString& s) { j = s.toStdString(); }
    static void from_json(const vsp::Json& j, QString& s) { s = QString::fromStdString(j.get<std::string>()); }
};
} // namespace nlohmann
