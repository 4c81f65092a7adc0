#pragma once

// The service order as a value: its settings and its items. Its JSON is the service file format
// (".vsp", indented by two spaces) and the autosave (compact); undo snapshots, checkpoints and
// templates hold documents too.
//
// The reader takes a default for every missing or null key and the text form of any value for
// text keys; a flag that is not a boolean, a version that is not an integer (1.0 included), a
// time in seconds that is not a number, a style or item that is not an object, or an item list
// that is not a list throws JsonTypeError. The loaders decide what a failed read means.

#include "model/DateTime.h"
#include "model/Json.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace vsp {

struct ServiceOrderDocument {
    /// The program always writes 1; any integer is read and kept.
    std::int64_t version = 1;
    QString title = QStringLiteral("Vespra Service");
    /// 16:9 when true, 4:3 when false.
    bool isWidescreen = true;
    /// View mode given to new hymn items: "images" or "lyrics".
    QString globalDefaultViewMode = QStringLiteral("images");
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    QString globalDefaultTransitionType = QStringLiteral("none");
    QString globalDefaultTransitionDirection = QStringLiteral("left");
    QString globalDefaultTransitionOrientation = QStringLiteral("vertical");
    QString globalDefaultTransitionInOut = QStringLiteral("out");
    bool globalDefaultTransitionThroughBlack = false;
    QString globalDefaultTransitionSpeed = QStringLiteral("med");
    bool globalDefaultAdvanceOnTime = false;
    double globalDefaultAdvanceTimeSec = 5.0;
    std::vector<ServiceItem> items{};
    /// When the document was made: the current local time (from the process clock).
    DateTime savedAt = DateTime::now();

    friend bool operator==(const ServiceOrderDocument&, const ServiceOrderDocument&) = default;
};

/// Keys in field order; "savedAt" as ISO-8601 with milliseconds (microseconds when not zero),
/// no zone for a local time, "Z" for UTC.
Json toJson(const ServiceOrderDocument& document);
/// A missing or unparsable "savedAt" gives the current local time.
ServiceOrderDocument serviceOrderDocumentFromJson(const Json& json);

} // namespace vsp
