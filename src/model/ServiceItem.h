#pragma once

// The items of a service order: a closed family of five kinds (ServiceItem is their variant).
// Every kind has the same common fields (ServiceItemCommon), in this order: uniqueId, label,
// notes, the nine transition and advance settings, customSlideStyle; then its own fields.
//
// Items are values. Nothing edits an item that is already in a list, an undo snapshot, a
// checkpoint or a template: build a changed copy (copyWith, withItemNotes, withItemTransition,
// editedItem) and put it in the place of the old one in a new list (replaceServiceItem).
//
// Readers take the text form of any value for text keys; flags must be booleans, numbers any
// JSON number; objects and lists of the wrong kind throw JsonTypeError. "type" chooses the kind;
// a missing or unknown type reads as a text item, a "type" that is not text is an error.

#include "model/HymnMetadata.h"
#include "model/Json.h"
#include "model/PortionItem.h"
#include "model/SlideElementData.h"
#include "model/SlideStyle.h"

#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vsp {

/// The nine transition and advance settings every item carries and its slides copy.
struct ServiceItemTransition {
    QString transitionType = QStringLiteral("none");
    QString transitionDirection = QStringLiteral("left");
    QString transitionOrientation = QStringLiteral("vertical");
    QString transitionInOut = QStringLiteral("out");
    bool transitionThroughBlack = false;
    QString transitionSpeed = QStringLiteral("med");
    bool advanceOnClick = true;
    bool advanceOnTime = false;
    double advanceTimeSec = 5.0;
    friend bool operator==(const ServiceItemTransition&, const ServiceItemTransition&) = default;
};

/// The defaults of the common fields that differ between kinds: those of every kind but the
/// blank one.
struct ServiceItemDefaults {
    static QString transitionType() { return QStringLiteral("none"); }
    static std::optional<SlideStyle> customSlideStyle() { return std::nullopt; }
};

/// A blank item fades in and is black unless built otherwise.
struct BlankItemDefaults {
    static QString transitionType() { return QStringLiteral("fade"); }
    static std::optional<SlideStyle> customSlideStyle();
};

/// The fields every kind has, in one part each kind derives from (so `item.uniqueId` reads as
/// a field of the kind); the JSON form stays flat. `Defaults` gives the blank kind its own
/// defaults while the kinds stay aggregates: `ServiceBlankItem{}` is a black blank that fades.
///
/// Build a kind with its common part first and its own fields after it, by position or set
/// afterwards: `ServiceTextItem{{.uniqueId = id, .label = label}, content}`.
template <class Defaults = ServiceItemDefaults> struct ServiceItemCommon {
    QString uniqueId{};
    QString label{};
    QString notes{};
    QString transitionType = Defaults::transitionType();
    QString transitionDirection = QStringLiteral("left");
    QString transitionOrientation = QStringLiteral("vertical");
    QString transitionInOut = QStringLiteral("out");
    bool transitionThroughBlack = false;
    QString transitionSpeed = QStringLiteral("med");
    bool advanceOnClick = true;
    bool advanceOnTime = false;
    double advanceTimeSec = 5.0;
    std::optional<SlideStyle> customSlideStyle = Defaults::customSlideStyle();

    ServiceItemTransition transition() const
    {
        return {
            .transitionType = transitionType,
            .transitionDirection = transitionDirection,
            .transitionOrientation = transitionOrientation,
            .transitionInOut = transitionInOut,
            .transitionThroughBlack = transitionThroughBlack,
            .transitionSpeed = transitionSpeed,
            .advanceOnClick = advanceOnClick,
            .advanceOnTime = advanceOnTime,
            .advanceTimeSec = advanceTimeSec,
        };
    }

    void setTransition(const ServiceItemTransition& t)
    {
        transitionType = t.transitionType;
        transitionDirection = t.transitionDirection;
        transitionOrientation = t.transitionOrientation;
        transitionInOut = t.transitionInOut;
        transitionThroughBlack = t.transitionThroughBlack;
        transitionSpeed = t.transitionSpeed;
        advanceOnClick = t.advanceOnClick;
        advanceOnTime = t.advanceOnTime;
        advanceTimeSec = t.advanceTimeSec;
    }

    friend bool operator==(const ServiceItemCommon&, const ServiceItemCommon&) = default;
};

/// A hymn from the catalogue ("hymn").
struct ServiceHymnItem : ServiceItemCommon<> {
    HymnMetadata metadata{};
    /// Every part the hymn offers, title part included, in part order.
    std::vector<PortionItem> supportedPortions{};
    /// The parts as arranged for this service; a part may occur several times, each occurrence
    /// with its own uniqueId.
    std::vector<PortionItem> portions{};
    /// Carried along; nothing depends on it.
    bool isExpanded = true;
    /// "images" (page pictures) or "lyrics".
    QString viewMode = QStringLiteral("images");
    bool showFooters = true;
    /// Footer per part occurrence (PortionItem::uniqueId); empty text means no footer.
    std::optional<QMap<QString, QString>> customFooters{};

    /// std::nullopt keeps the field: the custom footers cannot be cleared through copyWith.
    struct Changes {
        std::optional<QString> uniqueId{};
        std::optional<std::vector<PortionItem>> portions{};
        std::optional<std::vector<PortionItem>> supportedPortions{};
        std::optional<QString> viewMode{};
        std::optional<bool> showFooters{};
        std::optional<QMap<QString, QString>> customFooters{};
        std::optional<SlideStyle> customSlideStyle{};
    };
    ServiceHymnItem copyWith(const Changes& changes) const;

    friend bool operator==(const ServiceHymnItem&, const ServiceHymnItem&) = default;
};

/// A slot for a hymn still to be chosen ("placeholder_hymn").
struct ServicePlaceholderHymnItem : ServiceItemCommon<> {
    /// What the slot is for ("Invitation Hymn").
    QString placeholderTitle{};
    /// View mode of the hymn that will fill the slot.
    QString defaultViewMode = QStringLiteral("images");

    struct Changes {
        std::optional<QString> uniqueId{};
        std::optional<SlideStyle> customSlideStyle{};
    };
    ServicePlaceholderHymnItem copyWith(const Changes& changes) const;

    friend bool operator==(const ServicePlaceholderHymnItem&, const ServicePlaceholderHymnItem&) = default;
};

/// A text slide, or a custom slide laid out from elements ("text").
struct ServiceTextItem : ServiceItemCommon<> {
    QString content{};
    std::optional<std::vector<SlideElementData>> customElements{};
    std::optional<QString> customBgColorHex{};
    std::optional<QString> customGradientStartHex{};
    std::optional<QString> customGradientEndHex{};

    /// The three custom colours are always kept; customElements cannot be cleared.
    struct Changes {
        std::optional<QString> uniqueId{};
        std::optional<QString> content{};
        std::optional<std::vector<SlideElementData>> customElements{};
        std::optional<SlideStyle> customSlideStyle{};
    };
    ServiceTextItem copyWith(const Changes& changes) const;

    friend bool operator==(const ServiceTextItem&, const ServiceTextItem&) = default;
};

/// A blank slide ("blank"). It has no tone field: the tone follows its style's background,
/// and a blank item always has a style (black unless built otherwise).
struct ServiceBlankItem : ServiceItemCommon<BlankItemDefaults> {
    /// The style a blank item of `tone` gets: the default style, solid, with
    /// white "FFFFFF"/"000000", black "000000"/"FFFFFF", normal "0F172A"/"FFFFFF"
    /// (background/text).
    static SlideStyle styleForTone(SlideTone tone);
    /// The style of a blank item built without a style: white when `isWhite` is true or
    /// `isBlack` is false, black otherwise (no flags at all give black; never normal).
    static SlideStyle styleForFlags(std::optional<bool> isBlack, std::optional<bool> isWhite);

    QString content{};

    /// From the style's bgHex ("000000" when there is no style): see slideToneOfColor.
    SlideTone tone() const;
    bool isBlack() const { return tone() == SlideTone::black; }
    bool isWhite() const { return tone() == SlideTone::white; }

    /// The copy keeps the given or the current style (black when it had none).
    struct Changes {
        std::optional<QString> uniqueId{};
        std::optional<QString> content{};
        std::optional<SlideStyle> customSlideStyle{};
    };
    ServiceBlankItem copyWith(const Changes& changes) const;

    friend bool operator==(const ServiceBlankItem&, const ServiceBlankItem&) = default;
};

/// A picture slide ("image").
struct ServiceImageItem : ServiceItemCommon<> {
    /// A web address or a local file path, as the user gave it; checked where it is loaded.
    QString imageUrl{};
    QString caption{};

    struct Changes {
        std::optional<QString> uniqueId{};
        std::optional<SlideStyle> customSlideStyle{};
    };
    ServiceImageItem copyWith(const Changes& changes) const;

    friend bool operator==(const ServiceImageItem&, const ServiceImageItem&) = default;
};

using ServiceItem = std::variant<ServiceHymnItem, ServicePlaceholderHymnItem, ServiceTextItem,
                                 ServiceBlankItem, ServiceImageItem>;

// Reading the fields every kind has.

/// The JSON "type" of the item's kind: "hymn", "placeholder_hymn", "text", "blank" or "image".
QString serviceItemType(const ServiceItem& item);
const QString& itemUniqueId(const ServiceItem& item);
const QString& itemLabel(const ServiceItem& item);
const QString& itemNotes(const ServiceItem& item);
const std::optional<SlideStyle>& itemCustomSlideStyle(const ServiceItem& item);
ServiceItemTransition itemTransition(const ServiceItem& item);

// Changed copies. Notes and the transition settings are set directly; the id and the style go
// through the kind's copyWith, so each kind's copy rules hold.

ServiceItem withItemNotes(const ServiceItem& item, const QString& notes);
ServiceItem withItemTransition(const ServiceItem& item, const ServiceItemTransition& transition);
ServiceItem withItemUniqueId(const ServiceItem& item, const QString& uniqueId);
ServiceItem withItemCustomSlideStyle(const ServiceItem& item, const SlideStyle& style);

/// A copy of `item` after `edit(kind&)` ran on it; `edit` is called with the concrete kind (a
/// generic lambda, or an overloaded set).
template <class F> ServiceItem editedItem(ServiceItem item, F&& edit)
{
    std::visit(std::forward<F>(edit), item);
    return item;
}

/// A new list in which the first item with `uniqueId` is replaced by `change(item)`; the list
/// comes back unchanged when no item has that id.
template <class F>
std::vector<ServiceItem> replaceServiceItem(std::vector<ServiceItem> items, QStringView uniqueId, F&& change)
{
    for (ServiceItem& item : items) {
        if (itemUniqueId(item) == uniqueId) {
            item = std::forward<F>(change)(std::as_const(item));
            break;
        }
    }
    return items;
}

// JSON. The writers put "type", "uniqueId", "label" first, the kind's own keys in their place,
// and "notes", the nine transition keys and "customSlideStyle" (only when set).

Json toJson(const ServiceHymnItem& item);
Json toJson(const ServicePlaceholderHymnItem& item);
Json toJson(const ServiceTextItem& item);
Json toJson(const ServiceBlankItem& item);
Json toJson(const ServiceImageItem& item);
Json toJson(const ServiceItem& item);

ServiceHymnItem serviceHymnItemFromJson(const Json& json);
/// The label falls back to "placeholderTitle", then "Select Hymn"; the title to "label", then
/// "Select Hymn".
ServicePlaceholderHymnItem servicePlaceholderHymnItemFromJson(const Json& json);
ServiceTextItem serviceTextItemFromJson(const Json& json);
/// A "customSlideStyle" object wins; else "tone" (exact name); else the flags: black when
/// "isBlack" is true or missing with "isWhite" false, white when "isWhite" is true, else normal.
ServiceBlankItem serviceBlankItemFromJson(const Json& json);
ServiceImageItem serviceImageItemFromJson(const Json& json);
/// Chooses the kind by "type"; missing or unknown types read as a text item.
ServiceItem serviceItemFromJson(const Json& json);

} // namespace vsp
