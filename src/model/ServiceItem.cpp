/*
 * Copies, edits, writes and reads the items of a service, which are a variant of five kinds. The
 * writers share a head and a tail for the common keys and add their own keys around them; reading
 * picks the kind from "type", fills the common keys through readCommon and then the kind's own.
 * Functions on the variant use std::visit to reach the kind held, and the edits return a new item
 * and leave the given one alone. A blank item's tone has no field: it is worked out from the
 * background colour of its style when needed, and reading turns a tone or old-style flags back
 * into such a style.
 */
#include "model/ServiceItem.h"

#include "model/CopyWith.h"

namespace vsp {

namespace {

// Writes an explicit null for an unset value, unlike "customSlideStyle" and "customFooters", whose
// keys are left out.
Json textOrNull(const std::optional<QString>& value) { return value ? Json(*value) : Json(nullptr); }

template <class D> Json head(const char* type, const ServiceItemCommon<D>& item)
{
    Json j = Json::object();
    j["type"] = type;
    j["uniqueId"] = item.uniqueId;
    j["label"] = item.label;
    return j;
}

// Has no part in the keys that belong to one kind; a new common key needs a line here and a
// matching one in readCommon, or it is lost on a save and load.
template <class D> void writeTail(Json& j, const ServiceItemCommon<D>& item)
{
    j["notes"] = item.notes;
    j["transitionType"] = item.transitionType;
    j["transitionDirection"] = item.transitionDirection;
    j["transitionOrientation"] = item.transitionOrientation;
    j["transitionInOut"] = item.transitionInOut;
    j["transitionThroughBlack"] = item.transitionThroughBlack;
    j["transitionSpeed"] = item.transitionSpeed;
    j["advanceOnClick"] = item.advanceOnClick;
    j["advanceOnTime"] = item.advanceOnTime;
    j["advanceTimeSec"] = item.advanceTimeSec;
    if (item.customSlideStyle) {
        j["customSlideStyle"] = toJson(*item.customSlideStyle);
    }
}

// Returns no style, rather than a default one, when the object is absent, so an item without a
// style of its own stays that way after loading.
std::optional<SlideStyle> customStyleFromJson(const Json& json)
{
    const Json* style = json::object(json, "customSlideStyle");
    if (style == nullptr) {
        return std::nullopt;
    }
    return slideStyleFromJson(*style);
}

/// Reads the common keys into `item`, whose own defaults (the blank item's "fade") stand for
/// missing keys. The style is left to the kind's reader.
template <class D> void readCommon(const Json& json, ServiceItemCommon<D>& item)
{
    item.uniqueId = json::text(json, "uniqueId", item.uniqueId);
    item.label = json::text(json, "label", item.label);
    item.notes = json::text(json, "notes", item.notes);
    item.transitionType = json::text(json, "transitionType", item.transitionType);
    item.transitionDirection = json::text(json, "transitionDirection", item.transitionDirection);
    item.transitionOrientation = json::text(json, "transitionOrientation", item.transitionOrientation);
    item.transitionInOut = json::text(json, "transitionInOut", item.transitionInOut);
    item.transitionThroughBlack = json::flag(json, "transitionThroughBlack", item.transitionThroughBlack);
    item.transitionSpeed = json::text(json, "transitionSpeed", item.transitionSpeed);
    item.advanceOnClick = json::flag(json, "advanceOnClick", item.advanceOnClick);
    item.advanceOnTime = json::flag(json, "advanceOnTime", item.advanceOnTime);
    item.advanceTimeSec = json::number(json, "advanceTimeSec", item.advanceTimeSec);
}

Json portionsToJson(const std::vector<PortionItem>& portions)
{
    Json list = Json::array();
    for (const PortionItem& portion : portions) {
        list.push_back(toJson(portion));
    }
    return list;
}

// Without a list under the key the result is empty. Each entry is checked to be an object before
// its reader sees it, and the list's key is passed along to that check.
std::vector<PortionItem> portionsFromJson(const Json& json, std::string_view key)
{
    std::vector<PortionItem> portions;
    if (const Json* list = json::array(json, key)) {
        portions.reserve(list->size());
        for (const Json& entry : *list) {
            json::requireObject(entry, key);
            portions.push_back(portionItemFromJson(entry));
        }
    }
    return portions;
}

} // namespace

// Fields without a line here, such as notes, metadata and the transition, are carried over from
// this item. Custom footers and the style can be replaced but not cleared, because an unset change
// means "keep"; an empty footer map does replace the old one.
ServiceHymnItem ServiceHymnItem::copyWith(const Changes& changes) const
{
    ServiceHymnItem copy = *this;
    applyChange(copy.uniqueId, changes.uniqueId);
    applyChange(copy.portions, changes.portions);
    applyChange(copy.supportedPortions, changes.supportedPortions);
    applyChange(copy.viewMode, changes.viewMode);
    applyChange(copy.showFooters, changes.showFooters);
    // The target is itself optional, so assigning without this test would wipe the footers
    // whenever the caller left them out.
    if (changes.customFooters) {
        copy.customFooters = changes.customFooters;
    }
    if (changes.customSlideStyle) {
        copy.customSlideStyle = changes.customSlideStyle;
    }
    return copy;
}

// Takes over the id and the style from the changes; the placeholder title and default view mode
// come along unchanged.
ServicePlaceholderHymnItem ServicePlaceholderHymnItem::copyWith(const Changes& changes) const
{
    ServicePlaceholderHymnItem copy = *this;
    applyChange(copy.uniqueId, changes.uniqueId);
    if (changes.customSlideStyle) {
        copy.customSlideStyle = changes.customSlideStyle;
    }
    return copy;
}

ServiceTextItem ServiceTextItem::copyWith(const Changes& changes) const
{
    ServiceTextItem copy = *this;
    applyChange(copy.uniqueId, changes.uniqueId);
    applyChange(copy.content, changes.content);
    // As with the style below, an unset change keeps the present elements, so this cannot turn a
    // text item with custom elements back into one without.
    if (changes.customElements) {
        copy.customElements = changes.customElements;
    }
    if (changes.customSlideStyle) {
        copy.customSlideStyle = changes.customSlideStyle;
    }
    return copy;
}

// Uses the same black background that tone() assumes for an item with no style, so the two
// defaults must change together.
std::optional<SlideStyle> BlankItemDefaults::customSlideStyle()
{
    return ServiceBlankItem::styleForTone(SlideTone::black);
}

// Sets the solid background and a text colour that contrasts with it; the other fields keep the
// SlideStyle defaults. The colours are written without "#".
SlideStyle ServiceBlankItem::styleForTone(SlideTone tone)
{
    SlideStyle style;
    style.bgType = BackgroundType::solid;
    switch (tone) {
    case SlideTone::white:
        style.bgHex = QStringLiteral("FFFFFF");
        style.textColorHex = QStringLiteral("000000");
        break;
    case SlideTone::black:
        style.bgHex = QStringLiteral("000000");
        style.textColorHex = QStringLiteral("FFFFFF");
        break;
    case SlideTone::normal:
        style.bgHex = QStringLiteral("0F172A");
        style.textColorHex = QStringLiteral("FFFFFF");
        break;
    }
    return style;
}

// Knows two outcomes and never gives the normal tone. White wins when the flags clash: (true,
// true) is white, (false, unset) is white, (true, unset) is black and both unset is black. The
// JSON reader below uses other rules, where a true isBlack wins and two false flags mean normal,
// so the two are not interchangeable.
SlideStyle ServiceBlankItem::styleForFlags(std::optional<bool> isBlack, std::optional<bool> isWhite)
{
    const bool white = isWhite == true || isBlack == false;
    return styleForTone(white ? SlideTone::white : SlideTone::black);
}

// Derived from the background colour at each call, so replacing the style also changes the tone,
// and there is no second value to keep in step.
SlideTone ServiceBlankItem::tone() const
{
    return slideToneOfColor(customSlideStyle ? QStringView(customSlideStyle->bgHex) : QStringView(u"000000"));
}

ServiceBlankItem ServiceBlankItem::copyWith(const Changes& changes) const
{
    ServiceBlankItem copy = *this;
    applyChange(copy.uniqueId, changes.uniqueId);
    applyChange(copy.content, changes.content);
    if (changes.customSlideStyle) {
        copy.customSlideStyle = changes.customSlideStyle;
    } else if (!copy.customSlideStyle) {
        // A blank item leaves copyWith with a style in every case: with no new style and none of
        // its own, it gets the black one.
        copy.customSlideStyle = styleForFlags(std::nullopt, std::nullopt);
    }
    return copy;
}

// The picture address and the caption are not open to change here; they are copied with the rest.
ServiceImageItem ServiceImageItem::copyWith(const Changes& changes) const
{
    ServiceImageItem copy = *this;
    applyChange(copy.uniqueId, changes.uniqueId);
    if (changes.customSlideStyle) {
        copy.customSlideStyle = changes.customSlideStyle;
    }
    return copy;
}

// These names must match the ones the toJson writers pass to head() and the ones
// serviceItemFromJson compares with. A new kind also needs an operator() here for std::visit to
// compile.
QString serviceItemType(const ServiceItem& item)
{
    struct Names {
        QString operator()(const ServiceHymnItem&) const { return QStringLiteral("hymn"); }
        QString operator()(const ServicePlaceholderHymnItem&) const
        {
            return QStringLiteral("placeholder_hymn");
        }
        QString operator()(const ServiceTextItem&) const { return QStringLiteral("text"); }
        QString operator()(const ServiceBlankItem&) const { return QStringLiteral("blank"); }
        QString operator()(const ServiceImageItem&) const { return QStringLiteral("image"); }
    };
    return std::visit(Names{}, item);
}

const QString& itemUniqueId(const ServiceItem& item)
{
    // The explicit reference return type matters: without it the lambda would return a copy and
    // the function a reference to a dead temporary. The result is valid only as long as the item
    // lives and keeps its present kind.
    return std::visit([](const auto& it) -> const QString& { return it.uniqueId; }, item);
}

const QString& itemLabel(const ServiceItem& item)
{
    return std::visit([](const auto& it) -> const QString& { return it.label; }, item);
}

const QString& itemNotes(const ServiceItem& item)
{
    return std::visit([](const auto& it) -> const QString& { return it.notes; }, item);
}

const std::optional<SlideStyle>& itemCustomSlideStyle(const ServiceItem& item)
{
    return std::visit([](const auto& it) -> const std::optional<SlideStyle>& { return it.customSlideStyle; },
                      item);
}

ServiceItemTransition itemTransition(const ServiceItem& item)
{
    return std::visit([](const auto& it) { return it.transition(); }, item);
}

ServiceItem withItemNotes(const ServiceItem& item, const QString& notes)
{
    return editedItem(item, [&](auto& it) { it.notes = notes; });
}

ServiceItem withItemTransition(const ServiceItem& item, const ServiceItemTransition& transition)
{
    return editedItem(item, [&](auto& it) { it.setTransition(transition); });
}

// Goes through each kind's copyWith, so a blank item that had no style comes back with the black
// one as well as the new id. The lambda names ServiceItem as its return type because std::visit
// needs the same type from every kind.
ServiceItem withItemUniqueId(const ServiceItem& item, const QString& uniqueId)
{
    return std::visit([&](const auto& it) -> ServiceItem { return it.copyWith({.uniqueId = uniqueId}); },
                      item);
}

// Replaces the whole style instead of merging fields, so a caller who wants to change one value
// starts from the item's current style.
ServiceItem withItemCustomSlideStyle(const ServiceItem& item, const SlideStyle& style)
{
    return std::visit([&](const auto& it) -> ServiceItem { return it.copyWith({.customSlideStyle = style}); },
                      item);
}

Json toJson(const ServiceHymnItem& item)
{
    Json j = head("hymn", item);
    writeTail(j, item);
    j["metadata"] = toJson(item.metadata);
    j["isExpanded"] = item.isExpanded;
    j["viewMode"] = item.viewMode;
    j["showFooters"] = item.showFooters;
    // Unset footers leave the key out, while a set but empty map is written as {}. The reader
    // keeps the two apart in the same way.
    if (item.customFooters) {
        Json footers = Json::object();
        for (auto it = item.customFooters->cbegin(); it != item.customFooters->cend(); ++it) {
            footers[it.key().toStdString()] = it.value();
        }
        j["customFooters"] = std::move(footers);
    }
    j["supportedPortions"] = portionsToJson(item.supportedPortions);
    j["portions"] = portionsToJson(item.portions);
    return j;
}

Json toJson(const ServicePlaceholderHymnItem& item)
{
    Json j = head("placeholder_hymn", item);
    j["placeholderTitle"] = item.placeholderTitle;
    j["defaultViewMode"] = item.defaultViewMode;
    writeTail(j, item);
    return j;
}

Json toJson(const ServiceTextItem& item)
{
    Json j = head("text", item);
    j["content"] = item.content;
    j["customElements"] = item.customElements ? toJson(*item.customElements) : Json(nullptr);
    j["customBgColorHex"] = textOrNull(item.customBgColorHex);
    j["customGradientStartHex"] = textOrNull(item.customGradientStartHex);
    j["customGradientEndHex"] = textOrNull(item.customGradientEndHex);
    writeTail(j, item);
    return j;
}

Json toJson(const ServiceBlankItem& item)
{
    Json j = head("blank", item);
    // The tone and both flags are derived from the style, so they cannot disagree with it. They
    // matter on reading only when "customSlideStyle" is absent. The normal tone writes false for
    // both flags, which the reader's flag rules turn back into normal.
    const SlideTone tone = item.tone();
    j["tone"] = toName(tone);
    j["isBlack"] = tone == SlideTone::black;
    j["isWhite"] = tone == SlideTone::white;
    j["content"] = item.content;
    writeTail(j, item);
    return j;
}

Json toJson(const ServiceImageItem& item)
{
    Json j = head("image", item);
    j["imageUrl"] = item.imageUrl;
    j["caption"] = item.caption;
    writeTail(j, item);
    return j;
}

// Relies on an overload for each kind. A kind without one could convert to ServiceItem and bring
// the call back here without end.
Json toJson(const ServiceItem& item)
{
    return std::visit([](const auto& it) { return toJson(it); }, item);
}

ServiceHymnItem serviceHymnItemFromJson(const Json& json)
{
    json::requireObject(json, "hymn item");
    ServiceHymnItem item;
    readCommon(json, item);
    item.customSlideStyle = customStyleFromJson(json);
    const Json* metadata = json::object(json, "metadata");
    // Missing metadata is read from an empty object, so hymnMetadataFromJson alone decides the
    // defaults.
    item.metadata = hymnMetadataFromJson(metadata != nullptr ? *metadata : Json::object());
    item.isExpanded = json::flag(json, "isExpanded", item.isExpanded);
    item.viewMode = json::text(json, "viewMode", item.viewMode);
    item.showFooters = json::flag(json, "showFooters", item.showFooters);
    // Anything but an object means "no custom footers" rather than an error.
    const Json* footers = json::find(json, "customFooters");
    if (footers != nullptr && footers->is_object()) {
        QMap<QString, QString> map;
        for (auto it = footers->begin(); it != footers->end(); ++it) {
            // A null footer would otherwise read as the text "null" and be shown on the slide;
            // empty text means "no footer", which is what a null stands for.
            map.insert(QString::fromStdString(it.key()), it->is_null() ? QString() : json::textForm(*it));
        }
        item.customFooters = std::move(map);
    }
    item.supportedPortions = portionsFromJson(json, "supportedPortions");
    item.portions = portionsFromJson(json, "portions");
    return item;
}

ServicePlaceholderHymnItem servicePlaceholderHymnItemFromJson(const Json& json)
{
    json::requireObject(json, "placeholder item");
    ServicePlaceholderHymnItem item;
    readCommon(json, item);
    item.customSlideStyle = customStyleFromJson(json);
    const QString selectHymn = QStringLiteral("Select Hymn");
    const std::optional<QString> label = json::optionalText(json, "label");
    const std::optional<QString> title = json::optionalText(json, "placeholderTitle");
    // Label and title stand in for each other, replacing the label readCommon has set. Only a
    // label "Opening" gives "Opening" for both, only a title does the same the other way round,
    // and with neither both read "Select Hymn". When both are present each keeps its own text.
    item.label = label.value_or(title.value_or(selectHymn));
    item.placeholderTitle = title.value_or(label.value_or(selectHymn));
    item.defaultViewMode = json::text(json, "defaultViewMode", item.defaultViewMode);
    return item;
}

ServiceTextItem serviceTextItemFromJson(const Json& json)
{
    json::requireObject(json, "text item");
    ServiceTextItem item;
    readCommon(json, item);
    item.customSlideStyle = customStyleFromJson(json);
    item.content = json::text(json, "content");
    // An empty array still sets customElements, to an empty list, which is not the same as having
    // none.
    if (const Json* elements = json::array(json, "customElements")) {
        item.customElements = slideElementsFromJson(*elements);
    }
    item.customBgColorHex = json::optionalText(json, "customBgColorHex");
    item.customGradientStartHex = json::optionalText(json, "customGradientStartHex");
    item.customGradientEndHex = json::optionalText(json, "customGradientEndHex");
    return item;
}

// Looks for the blank item's appearance in falling order of precedence: a full style, then a tone
// name, then the two flags.
ServiceBlankItem serviceBlankItemFromJson(const Json& json)
{
    json::requireObject(json, "blank item");
    ServiceBlankItem item;
    readCommon(json, item);
    item.content = json::text(json, "content");
    if (std::optional<SlideStyle> style = customStyleFromJson(json)) {
        item.customSlideStyle = std::move(style);
        // Returning here means that a tone or flag in the same object is ignored, even if it
        // differs from the style's colour.
        return item;
    }
    std::optional<SlideTone> tone;
    if (const std::optional<QString> name = json::optionalText(json, "tone")) {
        tone = slideToneFromName(*name);
    }
    // Reached with no tone yet, the flags decide. isBlack is read as optional because absent and
    // false differ: both absent gives black, isBlack false with no isWhite gives normal, isWhite
    // true gives white unless isBlack is also true, and then black wins.
    if (!tone) {
        const bool white = json::flag(json, "isWhite", false);
        const std::optional<bool> black = json::optionalFlag(json, "isBlack");
        if (black == true || (!black && !white)) {
            tone = SlideTone::black;
        } else if (white) {
            tone = SlideTone::white;
        } else {
            tone = SlideTone::normal;
        }
    }
    // The tone is kept as a style, the one place tone() looks for it.
    item.customSlideStyle = ServiceBlankItem::styleForTone(*tone);
    return item;
}

ServiceImageItem serviceImageItemFromJson(const Json& json)
{
    json::requireObject(json, "image item");
    ServiceImageItem item;
    readCommon(json, item);
    item.customSlideStyle = customStyleFromJson(json);
    item.imageUrl = json::text(json, "imageUrl");
    item.caption = json::text(json, "caption");
    return item;
}

// A missing type counts as text, and so does a name not listed here, including one in other letter
// case. Such an item keeps its common keys and whatever text keys it has, but the keys of its own
// kind are dropped and it is written back as "text". A new kind therefore needs its branch here
// before its items can be loaded.
ServiceItem serviceItemFromJson(const Json& json)
{
    json::requireObject(json, "service item");
    const QString type = json::strictText(json, "type", QStringLiteral("text"));
    if (type == QLatin1String("hymn")) {
        return serviceHymnItemFromJson(json);
    }
    if (type == QLatin1String("placeholder_hymn")) {
        return servicePlaceholderHymnItemFromJson(json);
    }
    if (type == QLatin1String("blank")) {
        return serviceBlankItemFromJson(json);
    }
    if (type == QLatin1String("image")) {
        return serviceImageItemFromJson(json);
    }
    return serviceTextItemFromJson(json);
}

} // namespace vsp
