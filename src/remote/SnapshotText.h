#pragma once

// The text of the state snapshot that every client receives.
//
// The slide list is by far the largest part of a snapshot and changes only with the service,
// while the active slide changes on every key press; its text is kept and reused as long as the
// list stays the same.

#include "model/Json.h"

#include <optional>
#include <string>

namespace vsp::remote {

/// Compact JSON text; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string dumpJson(const Json& value);

class SnapshotText {
public:
    /// The same text as dumpJson(snapshot).
    std::string operator()(const Json& snapshot);

private:
    Json slides_;
    std::optional<std::string> slidesText_;
};

} // namespace vsp::remote
