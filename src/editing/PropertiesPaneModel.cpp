/*
 * Builds one value describing what the inspector shows, working from the slide outwards. The
 * active index picks a slide, the slide's serviceItemId finds the item, and the style, header and
 * section flags are then worked out from that pair, so these steps must keep their order. Slide
 * and item are copied into the model, so it stays valid when the lists passed in change.
 */
#include "editing/PropertiesPaneModel.h"

namespace vsp::editing {

std::optional<QString> PropertiesPaneModel::itemId() const
{
    return item ? std::optional<QString>(itemUniqueId(*item)) : std::nullopt;
}

SlideStyle effectiveStyleFor(const std::optional<ServiceItem>& item,
                             const std::optional<CompiledSlide>& slide, const SlideStyle& globalStyle)
{
    // The item's own style is tested before the blank tone, so a blank item that carries a style
    // is not forced back to plain black or white.
    if (item && itemCustomSlideStyle(*item)) {
        return *itemCustomSlideStyle(*item);
    }
    if (item && std::holds_alternative<ServiceBlankItem>(*item)) {
        const bool white = std::get<ServiceBlankItem>(*item).isWhite();
        // Only these three fields are replaced and the rest comes from globalStyle. The text takes
        // the opposite tone: a white blank gets background FFFFFF with text 000000.
        return globalStyle.copyWith(
            {.bgType = BackgroundType::solid,
             .bgHex = white ? QStringLiteral("FFFFFF") : QStringLiteral("000000"),
             .textColorHex = white ? QStringLiteral("000000") : QStringLiteral("FFFFFF")});
    }
    if (slide && slide->slideStyle) {
        return *slide->slideStyle;
    }
    return globalStyle;
}

PropertiesPaneModel derivePropertiesPaneModel(const std::vector<ServiceItem>& items,
                                              const CompiledSlideList& slides, int activeIndex,
                                              const SlideStyle& globalStyle,
                                              const SheetMusicStyle& sheetMusicStyle)
{
    PropertiesPaneModel m{.globalStyle = globalStyle, .sheetMusicStyle = sheetMusicStyle};
    if (!slides.empty()) {
        // With three slides, an index of -1 or 3 falls back to slide 0. An empty list skips the
        // whole block and leaves both slide and item unset.
        const bool inside = activeIndex >= 0 && activeIndex < int(slides.size());
        m.slide = slides[inside ? std::size_t(activeIndex) : 0];
        for (const ServiceItem& item : items) {
            // The first item with the slide's id wins. When none matches, the slide is still shown
            // but item stays empty, so the sections that need an item stay hidden.
            if (itemUniqueId(item) == m.slide->serviceItemId) {
                m.item = item;
                break;
            }
        }
    }
    if (m.item) {
        if (const auto* hymn = std::get_if<ServiceHymnItem>(&*m.item)) {
            m.hymnInView = *hymn;
        }
    }
    m.effectiveStyle = effectiveStyleFor(m.item, m.slide, globalStyle);
    m.isTitle = m.slide && m.slide->isTitle;
    m.lyricsSlide = m.slide && m.slide->viewMode == QLatin1String("lyrics");
    m.imagesSlide = m.slide && m.slide->viewMode == QLatin1String("images");

    if (!m.slide) {
        m.header = PropertiesHeader::None;
    } else if (m.hymnInView) {
        m.header = PropertiesHeader::ViewModeButton;
    } else {
        m.header = m.isTitle ? PropertiesHeader::TitleBadge : PropertiesHeader::CustomBadge;
    }

    const auto* text = m.item ? std::get_if<ServiceTextItem>(&*m.item) : nullptr;
    const bool blank = m.item && std::holds_alternative<ServiceBlankItem>(*m.item);
    // An empty customElements list counts as no elements, so such a text item gets the content
    // section instead of the element properties.
    const bool hasElements = text != nullptr && text->customElements && !text->customElements->empty();
    const SlideTone tone = m.slide ? m.slide->tone() : SlideTone::normal;

    m.showHymnSlot = m.item && std::holds_alternative<ServicePlaceholderHymnItem>(*m.item);
    m.showPortions = m.hymnInView.has_value();
    m.showSheetMusic = m.imagesSlide && !m.isTitle;
    m.showFooters = m.hymnInView.has_value();
    m.showElementProperties = hasElements;
    m.showSlideContent = blank || (text != nullptr && !hasElements);
    // The test for a missing slide must come before isCustom(), which dereferences the slide. A
    // hymn's non-title images slide with normal tone that is not custom fails every alternative
    // and hides the section.
    m.showTypography = !m.isTitle && (!m.slide || m.lyricsSlide || tone != SlideTone::normal ||
                                      m.slide->isCustom() || blank || text != nullptr);
    // For a hymn, the slide's mode counts before the item's: a hymn set to "lyrics" whose current
    // slide is still "images" hides the section. Without a hymn it shows, even when there is no
    // slide.
    m.showBackground = !m.hymnInView || m.lyricsSlide ||
                       (m.hymnInView->viewMode == QLatin1String("lyrics") && !m.imagesSlide);
    m.showTransitions = m.item.has_value();
    return m;
}

} // namespace vsp::editing
