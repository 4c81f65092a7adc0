#pragma once

// The footer of one slide of a hymn: which override applies to it (the slide's own entry, the
// part's entry, the part's own footer), how the inspector's footer card presents it, and the
// changed hymn copies its controls produce. Pure functions; any thread.

#include "model/CompiledSlide.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QString>
#include <optional>

namespace vsp::editing {

struct SlideFooterOverride {
    /// The slide's uniqueId: where the card stores its texts.
    QString slideKey{};
    /// The uniqueId of the slide's part when it is among the hymn's parts.
    std::optional<QString> partKey{};
    /// The text that overrides the generated footer (empty: no footer), or none.
    std::optional<QString> text{};

    bool hides() const { return text && text->isEmpty(); }
};

SlideFooterOverride slideFooterOverride(const ServiceHymnItem& hymn, const CompiledSlide& slide);

enum class FooterBadge { None, Hidden, Override, Generated };
FooterBadge footerBadge(const SlideFooterOverride& override, const CompiledSlide& slide);
/// The text the field starts with: the override, else the generated footer, else empty.
QString footerFieldText(const SlideFooterOverride& override, const CompiledSlide& slide);
QString footerFieldHint(const ServiceHymnItem& hymn, const CompiledSlide& slide);
/// The footer colour shown: the style's, else dark ink on pages and light text on lyrics.
QString footerColorShown(const SlideStyle& style, const ServiceHymnItem& hymn);

/// The hymn with `text` stored under `key` (the empty text hides the footer there).
ServiceHymnItem withCustomFooter(const ServiceHymnItem& hymn, const QString& key, const QString& text);
/// The hymn without the entries under the slide key and the part key (the part's own footer stays).
ServiceHymnItem withFooterOverrideRemoved(const ServiceHymnItem& hymn, const SlideFooterOverride& override);

} // namespace vsp::editing
