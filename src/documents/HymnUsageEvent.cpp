/*
 * Turns a usage event into a JSON object and back under one set of snake_case keys, so a key
 * renamed in one direction must be renamed in the other. Reading takes the fields one by one and
 * throws at the first bad value, which means a damaged record gives no event at all rather than a
 * half-filled one.
 */
#include "documents/HymnUsageEvent.h"

#include <limits>
#include <stdexcept>

namespace vsp {

Json toJson(const HymnUsageEvent& event)
{
    Json j = Json::object();
    j["id"] = event.id;
    j["hymn_id"] = event.hymnId;
    j["title"] = event.title;
    // An absent optional writes no key, and the reader turns a missing key back into an absent
    // value, so the difference between absent and empty text survives.
    if (event.hymnNumber) {
        j["hymn_number"] = *event.hymnNumber;
    }
    j["hymnal_id"] = event.hymnalId;
    if (event.ccliNumber) {
        j["ccli_number"] = *event.ccliNumber;
    }
    if (event.stakeholders) {
        j["stakeholders"] = *event.stakeholders;
    }
    j["service_title"] = event.serviceTitle;
    j["timestamp"] = event.timestamp.toUtc().toIso8601();
    j["activity_type"] = event.activityType;
    j["portion_count"] = event.portionCount;
    return j;
}

namespace {

// A missing time becomes the moment of reading, while a present but unreadable one throws, so
// damaged data is never dated as today.
DateTime timestampFromJson(const Json& json)
{
    const Json* value = json::find(json, "timestamp");
    if (value == nullptr) {
        return DateTime::nowUtc();
    }
    if (!value->is_string()) {
        json::throwTypeError("timestamp", "an ISO-8601 text", *value);
    }
    const QString text = QString::fromStdString(value->get_ref<const std::string&>());
    const std::optional<DateTime> parsed = DateTime::parse(text);
    if (!parsed) {
        throw std::runtime_error("\"timestamp\" is not an ISO-8601 time: \"" + text.toStdString() + "\"");
    }
    return parsed->toUtc();
}

int portionCountFromJson(const Json& json)
{
    // Read as 64 bits and checked before narrowing: 3000000000 throws here instead of wrapping to
    // a negative count. Zero and negative counts within the range of int pass.
    const std::int64_t count = json::integer(json, "portion_count", 1);
    if (count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max()) {
        throw std::runtime_error("\"portion_count\" is out of range: " + std::to_string(count));
    }
    return static_cast<int>(count);
}

} // namespace

HymnUsageEvent hymnUsageEventFromJson(const Json& json)
{
    json::requireObject(json, "hymn usage event");
    // An id is made up only when the record has none, so reading such a record twice gives two
    // different ids.
    std::optional<QString> id = json::optionalStrictText(json, "id");
    return HymnUsageEvent{
        .id = id ? *id : ids::uuidV4(),
        .hymnId = json::strictText(json, "hymn_id"),
        .title = json::strictText(json, "title"),
        .hymnNumber = json::optionalStrictText(json, "hymn_number"),
        .hymnalId = json::strictText(json, "hymnal_id"),
        .ccliNumber = json::optionalStrictText(json, "ccli_number"),
        .stakeholders = json::optionalStrictText(json, "stakeholders"),
        .serviceTitle = json::strictText(json, "service_title", QStringLiteral("Vespra Service")),
        .timestamp = timestampFromJson(json),
        .activityType = json::strictText(json, "activity_type", QStringLiteral("projection")),
        .portionCount = portionCountFromJson(json),
    };
}

} // namespace vsp
