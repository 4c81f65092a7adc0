/*
 * Copies a hymn part with chosen changes and converts parts to and from JSON. Writer and reader
 * spell the keys separately, so a renamed key must change in both. A part holding pictures or a
 * PDF does not equal its own round trip, since neither side carries them.
 */
#include "model/PortionItem.h"

#include "model/CopyWith.h"

namespace vsp {

PortionItem PortionItem::copyWith(const Changes& changes) const
{
    PortionItem copy = *this;
    applyChange(copy.uniqueId, changes.uniqueId);
    applyChange(copy.assets, changes.assets);
    applyChange(copy.isEnabled, changes.isEnabled);
    return copy;
}

Json toJson(const PortionItem& portion)
{
    Json j = Json::object();
    j["uniqueId"] = portion.uniqueId;
    j["label"] = portion.label;
    j["content"] = portion.content;
    j["isTitle"] = portion.isTitle;
    j["embeddedBranding"] = portion.embeddedBranding;
    j["isEnabled"] = portion.isEnabled;
    if (portion.customFooter) {
        j["customFooter"] = *portion.customFooter;
    }
    return j;
}

PortionItem portionItemFromJson(const Json& json)
{
    json::requireObject(json, "hymn part");
    // The flags' fallbacks come from the struct's initialisers, so a default changed there changes
    // here too.
    const PortionItem defaults;
    return {
        .uniqueId = json::text(json, "uniqueId"),
        .label = json::text(json, "label"),
        .content = json::text(json, "content"),
        .isTitle = json::flag(json, "isTitle", defaults.isTitle),
        .embeddedBranding = json::flag(json, "embeddedBranding", defaults.embeddedBranding),
        .isEnabled = json::flag(json, "isEnabled", defaults.isEnabled),
        .customFooter = json::optionalText(json, "customFooter"),
    };
}

} // namespace vsp
