/*
 * Turns a whole service order into JSON and back, leaving each item and both styles to their own
 * converters. The reader starts from a default document and passes each setting's current value as
 * its fallback, so the defaults live in the struct alone. Items are read before the settings, and
 * an exception from any step discards the half-filled document. A new setting needs a line in both
 * functions, or it is lost on the next save and load.
 */
#include "model/ServiceOrderDocument.h"

namespace vsp {

Json toJson(const ServiceOrderDocument& document)
{
    // An explicit array makes an order without items write an empty list, where a default Json
    // value would be null.
    Json items = Json::array();
    for (const ServiceItem& item : document.items) {
        items.push_back(toJson(item));
    }
    Json j = Json::object();
    j["version"] = document.version;
    j["title"] = document.title;
    j["isWidescreen"] = document.isWidescreen;
    j["globalDefaultViewMode"] = document.globalDefaultViewMode;
    j["slideStyle"] = toJson(document.slideStyle);
    j["sheetMusicStyle"] = toJson(document.sheetMusicStyle);
    j["globalDefaultTransitionType"] = document.globalDefaultTransitionType;
    j["globalDefaultTransitionDirection"] = document.globalDefaultTransitionDirection;
    j["globalDefaultTransitionOrientation"] = document.globalDefaultTransitionOrientation;
    j["globalDefaultTransitionInOut"] = document.globalDefaultTransitionInOut;
    j["globalDefaultTransitionThroughBlack"] = document.globalDefaultTransitionThroughBlack;
    j["globalDefaultTransitionSpeed"] = document.globalDefaultTransitionSpeed;
    j["globalDefaultAdvanceOnTime"] = document.globalDefaultAdvanceOnTime;
    j["globalDefaultAdvanceTimeSec"] = document.globalDefaultAdvanceTimeSec;
    // Moved in at its place in the key order, which spares a copy of the whole item tree; the
    // local list must not be used after this.
    j["items"] = std::move(items);
    j["savedAt"] = document.savedAt.toIso8601();
    return j;
}

ServiceOrderDocument serviceOrderDocumentFromJson(const Json& json)
{
    json::requireObject(json, "service order document");
    // Construction also sets savedAt to the current time, which stays unless a stored time parses
    // below.
    ServiceOrderDocument document;

    if (const Json* items = json::array(json, "items")) {
        document.items.reserve(items->size());
        for (const Json& item : *items) {
            // One entry that is not an object fails the whole read; entries are not skipped, so a
            // loaded list never silently loses items.
            json::requireObject(item, "items");
            document.items.push_back(serviceItemFromJson(item));
        }
    }
    // The number is kept but steers nothing here: a document with version 7 is read like one with
    // version 1 and written back as 7.
    document.version = json::integer(json, "version", document.version);
    document.title = json::text(json, "title", document.title);
    document.isWidescreen = json::flag(json, "isWidescreen", document.isWidescreen);
    document.globalDefaultViewMode =
        json::text(json, "globalDefaultViewMode", document.globalDefaultViewMode);
    // A style that is present replaces the default style as a whole; nothing is merged here.
    if (const Json* style = json::object(json, "slideStyle")) {
        document.slideStyle = slideStyleFromJson(*style);
    }
    if (const Json* style = json::object(json, "sheetMusicStyle")) {
        document.sheetMusicStyle = sheetMusicStyleFromJson(*style);
    }
    document.globalDefaultTransitionType =
        json::text(json, "globalDefaultTransitionType", document.globalDefaultTransitionType);
    document.globalDefaultTransitionDirection =
        json::text(json, "globalDefaultTransitionDirection", document.globalDefaultTransitionDirection);
    document.globalDefaultTransitionOrientation =
        json::text(json, "globalDefaultTransitionOrientation", document.globalDefaultTransitionOrientation);
    document.globalDefaultTransitionInOut =
        json::text(json, "globalDefaultTransitionInOut", document.globalDefaultTransitionInOut);
    document.globalDefaultTransitionThroughBlack =
        json::flag(json, "globalDefaultTransitionThroughBlack", document.globalDefaultTransitionThroughBlack);
    document.globalDefaultTransitionSpeed =
        json::text(json, "globalDefaultTransitionSpeed", document.globalDefaultTransitionSpeed);
    document.globalDefaultAdvanceOnTime =
        json::flag(json, "globalDefaultAdvanceOnTime", document.globalDefaultAdvanceOnTime);
    document.globalDefaultAdvanceTimeSec =
        json::number(json, "globalDefaultAdvanceTimeSec", document.globalDefaultAdvanceTimeSec);
    // A time that cannot be parsed is no error, unlike a wrong flag or number: both tests simply
    // leave the time set at construction.
    if (const std::optional<QString> savedAt = json::optionalText(json, "savedAt")) {
        if (const std::optional<DateTime> parsed = DateTime::parse(*savedAt)) {
            document.savedAt = *parsed;
        }
    }
    return document;
}

} // namespace vsp
