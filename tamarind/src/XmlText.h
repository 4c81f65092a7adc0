// Text that goes into the package's XML parts.
#pragma once

#include <string>
#include <string_view>

namespace tamarind {

// Appends text as XML character data or attribute content: the five markup characters become
// entities, malformed UTF-8 becomes U+FFFD and characters that XML 1.0 forbids (controls other
// than tab, line feed and carriage return, U+FFFE, U+FFFF) are dropped.
void appendEscaped(std::string& out, std::string_view text);

std::string escaped(std::string_view text);

// Splits at line breaks ("\r\n", "\r" or "\n").
template <typename F> void forEachLine(std::string_view text, F&& onLine)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            onLine(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    onLine(text.substr(start));
}

} // namespace tamarind
