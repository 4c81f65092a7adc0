#pragma once

// What the main window shows, worked out afresh on every rebuild from the studio's values: the
// compiled slides (the studio's one compiled list, shared, never copied or compiled here), the
// active slide (the one at the active index, else the first), the service item it comes from,
// and the display override. Pure values; any thread.

#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/RemotePresentationState.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <memory>
#include <optional>
#include <vector>

namespace vsp::shell {

struct WindowViewModel {
    /// Never null.
    std::shared_ptr<const CompiledSlideList> slides = std::make_shared<const CompiledSlideList>();
    /// The studio's active slide index as it is (it may lie outside the slides).
    int activeIndex = 0;
    /// Index into `slides` of the slide shown; none when there are no slides.
    std::optional<std::size_t> activeSlidePosition{};
    /// The item whose uniqueId equals the active slide's serviceItemId; none for the closing
    /// "End of Presentation" slide and when there is no slide.
    std::optional<ServiceItem> activeItem{};
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    bool wide = true;
    bool blackout = false;
    bool whiteout = false;

    const CompiledSlide* activeSlide() const
    {
        return activeSlidePosition ? &(*slides)[*activeSlidePosition] : nullptr;
    }
    int slideCount() const { return static_cast<int>(slides->size()); }
};

/// The first item whose uniqueId equals the slide's serviceItemId; none without a slide.
std::optional<ServiceItem> findActiveItem(const std::vector<ServiceItem>& items, const CompiledSlide* slide);

/// The view model of compiled `slides` (of `items`) at `activeIndex`; copies only the active item.
WindowViewModel makeWindowViewModel(const std::vector<ServiceItem>& items,
                                    std::shared_ptr<const CompiledSlideList> slides,
                                    int activeIndex, SlideStyle slideStyle, SheetMusicStyle sheetMusicStyle,
                                    bool wide, DisplayOverrideMode displayOverride);

} // namespace vsp::shell
