#include "documents/AutosaveRows.h"

#include "documents/ServiceFileReader.h"
#include "model/JsonParse.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace vsp {

namespace {

constexpr std::array<std::string_view, 12> settingsKeys{
    "isWidescreen",
    "globalDefaultViewMode",
    "slideStyle",
    "sheetMusicStyle",
    "globalDefaultTransitionType",
    "globalDefaultTransitionDirection",
    "globalDefaultTransitionOrientation",
    "globalDefaultTransitionInOut",
    "globalDefaultTransitionThroughBlack",
    "globalDefaultTransitionSpeed",
    "globalDefaultAdvanceOnTime",
    "globalDefaultAdvanceTimeSec",
};

QString compact(const Json& json) { return QString::fromStdString(json.dump()); }

Json parseObject(const QString& text, std::string_view what)
{
    const Json json = json::parse(text.toUtf8());
    json::requireObject(json, what);
    return json;
}

DateTime wholeSeconds(const DateTime& time)
{
    const std::int64_t micros = time.microsecondsSinceEpoch();
    // Floor, so a time before the epoch still rounds towards the past like a positive one.
    const std::int64_t seconds = micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
    return DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000, false);
}

} // namespace

QString autosaveItemType(const ServiceItem& item)
{
    if (std::holds_alternative<ServiceHymnItem>(item)) {
        return QStringLiteral("hymn");
    }
    if (std::holds_alternative<ServiceTextItem>(item)) {
        return QStringLiteral("text");
    }
    return QStringLiteral("blank");
}

QString autosaveSettingsJson(const ServiceOrderDocument& document)
{
    // Taken from the document's own JSON so that both forms always write the same values.
    const Json full = toJson(document);
    Json settings = Json::object();
    for (std::string_view key : settingsKeys) {
        settings[std::string(key)] = full.at(std::string(key));
    }
    return compact(settings);
}

AutosaveRows autosaveRowsFromDocument(const ServiceOrderDocument& document)
{
    AutosaveRows rows{
        .title = document.title,
        .settingsJson = autosaveSettingsJson(document),
        .lastModifiedAt = wholeSeconds(document.savedAt),
        .items = {},
    };
    rows.items.reserve(document.items.size());
    std::int64_t position = 0;
    for (const ServiceItem& item : document.items) {
        rows.items.push_back(AutosaveItemRow{
            .id = itemUniqueId(item),
            .itemType = autosaveItemType(item),
            .sortOrder = position++,
            .metadataJson = compact(toJson(item)),
        });
    }
    return rows;
}

ServiceOrderDocument documentFromAutosaveRows(const AutosaveRows& rows)
{
    const Json stored = parseObject(rows.settingsJson, "settings_json");
    // Only the settings keys count: anything else in the column (an "items" list, a title)
    // must not leak into the document.
    Json settings = Json::object();
    for (std::string_view key : settingsKeys) {
        if (const Json* value = json::find(stored, key)) {
            settings[std::string(key)] = *value;
        }
    }
    ServiceOrderDocument document = serviceOrderDocumentFromJson(settings);
    document.version = 1;
    document.title = rows.title;
    document.savedAt = rows.lastModifiedAt;

    // The rows hold no slide counts of their own: their items are counted as they are read.
    checkServiceSize(rows.items.size(), 0);
    std::vector<const AutosaveItemRow*> ordered;
    ordered.reserve(rows.items.size());
    for (const AutosaveItemRow& row : rows.items) {
        ordered.push_back(&row);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const AutosaveItemRow* a, const AutosaveItemRow* b) {
        return a->sortOrder < b->sortOrder;
    });
    // Every row is counted before any item is built, as a service file is.
    std::vector<Json> items;
    items.reserve(ordered.size());
    const int linesPerSlide = serviceLinesPerSlideOfJson(settings);
    std::size_t slides = 0;
    for (const AutosaveItemRow* row : ordered) {
        items.push_back(parseObject(row->metadataJson, "metadata_json"));
        slides += slidesOfItemJson(items.back(), linesPerSlide);
        checkServiceSize(ordered.size(), slides);
    }
    document.items.reserve(items.size());
    for (const Json& item : items) {
        document.items.push_back(serviceItemFromJson(item));
    }
    giveDuplicateItemsFreshIds(document.items);
    checkServiceLimits(document);
    return document;
}

} // namespace vsp
