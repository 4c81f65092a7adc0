#pragma once

// One usage record of a hymn shown while presenting live (or found in a saved service order),
// kept for copyright-licence reporting. Its JSON form is one line of "analytics_events.jsonl".

#include "model/Clock.h"
#include "model/DateTime.h"
#include "model/Json.h"

#include <QString>
#include <optional>

namespace vsp {

struct HymnUsageEvent {
    /// Standard 36-character UUID v4 text; a new one for every event built without an id.
    QString id = ids::uuidV4();
    /// The hymn's usage key: its catalogue id, else "<hymnalId>_<number>_<title>".
    QString hymnId;
    QString title;
    /// Absent when the hymn has an empty number.
    std::optional<QString> hymnNumber;
    /// The hymnal code ("CNMR", "Custom", "Hymn", ...), not the raw hymnal id.
    QString hymnalId;
    std::optional<QString> ccliNumber;
    /// Copyright holder or author.
    std::optional<QString> stakeholders;
    QString serviceTitle = QStringLiteral("Vespra Service");
    /// Held in UTC; the writers convert whatever they are given.
    DateTime timestamp = DateTime::nowUtc();
    QString activityType = QStringLiteral("projection");
    int portionCount = 1;

    friend bool operator==(const HymnUsageEvent&, const HymnUsageEvent&) = default;
};

/// Compact snake_case form; absent optional fields are left out, never written as null.
Json toJson(const HymnUsageEvent& event);

/// Missing or null keys take their defaults (a new id, the time of reading, "projection", 1).
/// Throws (JsonTypeError or std::runtime_error) when `json` is not an object, a value has the
/// wrong type, or the timestamp cannot be parsed.
HymnUsageEvent hymnUsageEventFromJson(const Json& json);

} // namespace vsp
