#pragma once

// One part of a hymn (title slide, verse, chorus) as a hymn item of the service order carries
// it. The page pictures and the PDF are run-time only: never written, never read; a part read
// from JSON has none until the document loader attaches them again (matching parts by label).
//
// The reader takes the text form of any value for text keys; flags must be booleans.

#include "model/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vsp {

struct PortionItem {
    /// Unique inside its hymn item; the key of the item's customFooters.
    QString uniqueId{};
    /// "Title Slide" for the title part, else the part's name; also the match key when page
    /// pictures are attached again.
    QString label{};
    QString content{};
    bool isTitle = false;
    /// Encoded page pictures in page order; empty when there are none. Shared, never copied.
    QList<QByteArray> assets{};
    /// The part's sheet-music PDF; empty when there is none.
    QByteArray pdfBytes{};
    /// True when the pictures already carry the publisher's notice.
    bool embeddedBranding = true;
    bool isEnabled = true;
    /// None: no override. Empty text: no footer. Other text: the footer.
    std::optional<QString> customFooter{};

    /// What copyWith may replace; everything else (the pictures and PDF by reference) is kept.
    struct Changes {
        std::optional<QString> uniqueId{};
        std::optional<QList<QByteArray>> assets{};
        std::optional<bool> isEnabled{};
    };
    PortionItem copyWith(const Changes& changes) const;

    friend bool operator==(const PortionItem&, const PortionItem&) = default;
};

/// Keys "uniqueId", "label", "content", "isTitle", "embeddedBranding", "isEnabled", then
/// "customFooter" only when set (empty text included).
Json toJson(const PortionItem& portion);
/// JsonTypeError when `json` is not an object or a flag is not a boolean.
PortionItem portionItemFromJson(const Json& json);

} // namespace vsp
