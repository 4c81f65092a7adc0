/*
 * Derives the window's values in one pass: first the slide list, then a valid position in it, then
 * the service item behind that slide. Each step reads the one before, so their order matters.
 */
#include "shell/WindowViewModel.h"

namespace vsp::shell {

std::optional<ServiceItem> findActiveItem(const std::vector<ServiceItem>& items, const CompiledSlide* slide)
{
    if (slide == nullptr) {
        return std::nullopt;
    }
    for (const ServiceItem& item : items) {
        if (itemUniqueId(item) == slide->serviceItemId) {
            return item;
        }
    }
    return std::nullopt;
}

WindowViewModel makeWindowViewModel(const std::vector<ServiceItem>& items,
                                    std::shared_ptr<const CompiledSlideList> slides,
                                    int activeIndex, SlideStyle slideStyle, SheetMusicStyle sheetMusicStyle,
                                    bool wide, DisplayOverrideMode displayOverride)
{
    WindowViewModel model{
        .slides = slides ? std::move(slides) : std::make_shared<const CompiledSlideList>(),
        .activeIndex = activeIndex,
        .slideStyle = std::move(slideStyle),
        .sheetMusicStyle = std::move(sheetMusicStyle),
        .wide = wide,
        .blackout = displayOverride == DisplayOverrideMode::blackout,
        .whiteout = displayOverride == DisplayOverrideMode::whiteout,
    };
    if (!model.slides->empty()) {
        const bool inRange = activeIndex >= 0 && activeIndex < model.slideCount();
        // With 3 slides, index 7 or -1 gives position 0, while model.activeIndex keeps the 7 or
        // -1.
        model.activeSlidePosition = inRange ? static_cast<std::size_t>(activeIndex) : 0;
    }
    model.activeItem = findActiveItem(items, model.activeSlide());
    return model;
}

} // namespace vsp::shell
