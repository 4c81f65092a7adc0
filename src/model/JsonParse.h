#pragma once

// Parsing JSON text that comes from outside (files, database rows, peers). The readers of
// "model/Json.h" take the parsed value; parse here first so that no value is ever deeper than
// the bound below.

#include "model/Json.h"

#include <QByteArray>
#include <stdexcept>
#include <string_view>

namespace vsp {

/// A JSON text nested deeper than json::kMaxDepth, refused while parsing.
class JsonTooDeepError : public std::runtime_error {
public:
    JsonTooDeepError();
};

namespace json {

/// How many arrays and objects may enclose one another in a JSON text from outside. Copying,
/// comparing, writing and destroying a value recurse, so deeper texts never become values.
inline constexpr int kMaxDepth = 64;

/// Parses UTF-8 JSON text. Throws JsonTooDeepError for nesting deeper than kMaxDepth (before
/// the deep part is built) and nlohmann's parse_error for malformed text. Any thread.
Json parse(const char* begin, const char* end);
Json parse(const QByteArray& utf8);
Json parse(std::string_view utf8);

} // namespace json
} // namespace vsp
