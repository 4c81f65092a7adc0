#pragma once

// Small helpers shared by the model record tests.

#include "model/Json.h"

#include <QString>
#include <sstream>
#include <string>
#include <vector>

namespace vsp::test {

/// The keys of a JSON object in their written order.
inline std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

/// "a b c" -> {"a", "b", "c"}: key lists written the way the format tables list them.
inline std::vector<std::string> words(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

/// The message of the exception `fn` throws, or "" when it throws none.
template <class F> std::string errorOf(F&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace vsp::test
