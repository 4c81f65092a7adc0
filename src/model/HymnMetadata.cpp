/*
 * Reads and writes a catalogue entry as JSON and derives the short hymnal code from its free-form
 * hymnal id. The code is looked up in two passes, whole ids first and then fragments, and falls
 * back to the id itself.
 */
#include "model/HymnMetadata.h"

#include <array>

namespace vsp {

namespace {

// json::find gives nullptr for a null value too, so a null under the first key still lets the
// second one answer.
const Json* firstPresent(const Json& json, std::string_view first, std::string_view second)
{
    const Json* value = json::find(json, first);
    return value != nullptr ? value : json::find(json, second);
}

} // namespace

QString HymnMetadata::hymnalCode() const
{
    if (isCustom) {
        return QStringLiteral("Custom");
    }
    const QString s = hymnalId.trimmed().toLower();

    struct Exact {
        std::array<const char*, 5> ids;
        const char* code;
    };
    // These ids must match whole: "1" or "2" as a fragment would match far too many ids. Shorter
    // rows are filled up with nullptr, which the loop skips.
    static constexpr Exact exact[] = {
        {{"000000000000001", "1", "cnmr", "revised", nullptr}, "CNMR"},
        {{"000000000000002", "2", "cnms", "supplemental", "supplement"}, "CNMS"},
        {{"000000000000003", "3", "solopick", nullptr, nullptr}, "SoloPick"},
    };
    for (const Exact& row : exact) {
        for (const char* id : row.ids) {
            if (id != nullptr && s == QLatin1String(id)) {
                return QString::fromLatin1(row.code);
            }
        }
    }

    // Order matters: "tlm" wins over "cnmr", and "cnm" alone means the main hymnal.
    static constexpr std::array<std::pair<const char*, const char*>, 7> contains{{
        {"solopick", "SoloPick"},
        {"tlm", "TLM"},
        {"tessaline", "TLM"},
        {"cnmr", "CNMR"},
        {"cnms", "CNMS"},
        {"supplement", "CNMS"},
        {"cnm", "CNMR"},
    }};
    // The first hit wins: "my-cnms" reaches "cnms" before "cnm", which it also contains and which
    // would give "CNMR".
    for (const auto& [needle, code] : contains) {
        if (s.contains(QLatin1String(needle))) {
            return QString::fromLatin1(code);
        }
    }
    return s.isEmpty() ? QStringLiteral("Hymn") : s.toUpper();
}

Json toJson(const HymnMetadata& metadata)
{
    Json j = Json::object();
    j["id"] = metadata.id;
    j["number"] = metadata.number;
    j["hymnal_id"] = metadata.hymnalId;
    j["title"] = metadata.title;
    j["is_custom"] = metadata.isCustom;
    return j;
}

HymnMetadata hymnMetadataFromJson(const Json& json)
{
    json::requireObject(json, "hymn metadata");
    HymnMetadata metadata{
        .id = json::text(json, "id"),
        .number = json::text(json, "number"),
        .title = json::text(json, "title"),
    };
    if (const Json* hymnal = firstPresent(json, "hymnal_id", "hymnalId")) {
        metadata.hymnalId = json::textForm(*hymnal);
    }
    if (const Json* custom = firstPresent(json, "is_custom", "isCustom")) {
        if (!custom->is_boolean()) {
            // The error names the key the value was taken from, by the same preference
            // firstPresent used.
            json::throwTypeError(json::find(json, "is_custom") != nullptr ? "is_custom" : "isCustom",
                                 "a boolean", *custom);
        }
        metadata.isCustom = custom->get<bool>();
    }
    return metadata;
}

} // namespace vsp
