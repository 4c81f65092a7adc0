#pragma once

// One entry of the hymn catalogue. Its JSON keeps the catalogue's snake_case keys, also inside
// service documents; the reader also accepts "hymnalId" and "isCustom" (tried second, and a null
// value counts as missing). Text keys take the text form of any value (205 reads as "205").

#include "model/Json.h"

#include <QString>

namespace vsp {

struct HymnMetadata {
    /// Ids of imported custom hymns begin "custom_".
    QString id{};
    /// As printed in the hymnal ("205"); may be empty.
    QString number{};
    /// The hymnal's id or name as the catalogue gives it.
    QString hymnalId{};
    QString title{};
    bool isCustom = false;

    /// "Custom" for custom hymns; else the provider code found from the trimmed, lower-cased
    /// hymnal id ("CNMR", "CNMS", "SoloPick", "TLM"); else that id in upper case, or "Hymn"
    /// when it is empty. Derived on every call, never stored or written.
    QString hymnalCode() const;

    friend bool operator==(const HymnMetadata&, const HymnMetadata&) = default;
};

/// Keys "id", "number", "hymnal_id", "title", "is_custom".
Json toJson(const HymnMetadata& metadata);
/// Never fails on a missing key; JsonTypeError when `json` is not an object or the flag is not a
/// boolean.
HymnMetadata hymnMetadataFromJson(const Json& json);

} // namespace vsp
