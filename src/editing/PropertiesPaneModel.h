#pragma once

// What the slide properties inspector shows, derived from the studio's values: the current slide
// and the item it comes from, the style every style control edits, and which sections show.
// Derived anew on every change; nothing here is stored. Pure; any thread.

#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace vsp::editing {

enum class PropertiesHeader { None, TitleBadge, CustomBadge, ViewModeButton };

struct PropertiesPaneModel {
    std::optional<CompiledSlide> slide{};
    std::optional<ServiceItem> item{};
    std::optional<ServiceHymnItem> hymnInView{};
    SlideStyle globalStyle{};
    SheetMusicStyle sheetMusicStyle{};
    /// The style the style controls show and edit.
    SlideStyle effectiveStyle{};
    bool isTitle = false;
    bool lyricsSlide = false;
    bool imagesSlide = false;
    PropertiesHeader header = PropertiesHeader::None;

    bool showHymnSlot = false;
    bool showPortions = false;
    bool showSheetMusic = false;
    bool showFooters = false;
    bool showElementProperties = false;
    bool showSlideContent = false;
    bool showTypography = false;
    bool showBackground = false;
    bool showTransitions = false;

    std::optional<QString> itemId() const;
};

/// The style the controls edit: the item's own style; a blank item's tone style; the slide's
/// style; the service's style.
SlideStyle effectiveStyleFor(const std::optional<ServiceItem>& item,
                             const std::optional<CompiledSlide>& slide, const SlideStyle& globalStyle);

/// The model for the slide at `activeIndex` of `slides` (the first when the index is outside).
PropertiesPaneModel derivePropertiesPaneModel(const std::vector<ServiceItem>& items,
                                              const CompiledSlideList& slides, int activeIndex,
                                              const SlideStyle& globalStyle,
                                              const SheetMusicStyle& sheetMusicStyle);

} // namespace vsp::editing
