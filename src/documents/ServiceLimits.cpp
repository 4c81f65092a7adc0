#include "documents/ServiceLimits.h"

#include "documents/ServiceFileReader.h"
#include "hymns/SlideCounts.h"
#include "model/Overloaded.h"

#include <initializer_list>
#include <utility>

namespace vsp {

namespace {

/// Walks a document and keeps the first bound it passes.
class LimitCheck {
public:
    bool failed() const { return breach_.has_value(); }
    std::optional<QString> take() { return std::move(breach_); }

    void count(const char* what, std::size_t n, std::size_t most)
    {
        if (!failed()) {
            breach_ = countLimitBreach(what, n, most);
        }
    }

    void text(const char* what, const QString& value, qsizetype most)
    {
        if (!failed()) {
            breach_ = textLimitBreach(what, value, most);
        }
    }
    void line(const char* what, const QString& value) { text(what, value, kMaxServiceLineChars); }
    void lines(const char* what, std::initializer_list<const QString*> values)
    {
        for (const QString* value : values) {
            line(what, *value);
        }
    }

    void linesPerSlide(int value)
    {
        if (!failed() && value > kMaxLinesPerSlide) {
            breach_ = QStringLiteral("too many lines per slide (%1; at most %2)")
                          .arg(limitCount(std::uint64_t(value)), limitCount(kMaxLinesPerSlide));
        }
    }

    void style(const SlideStyle& s)
    {
        lines("a style colour", {&s.bgHex, &s.gradientStartHex, &s.gradientEndHex, &s.textColorHex});
        lines("a style setting", {&s.gradientRadialAlignment, &s.bgImageFit, &s.textAlignment});
        line("a font name", s.fontFamily);
        if (s.footerTextColorHex) {
            line("a style colour", *s.footerTextColorHex);
        }
        text("a background picture address", s.bgImageUrl, kMaxPictureAddressChars);
        count("gradient stops in one style", s.gradientStops.size(), kMaxGradientStops);
        for (const GradientStopData& stop : s.gradientStops) {
            line("a gradient stop colour", stop.colorHex);
        }
        linesPerSlide(s.linesPerSlide);
    }

    template <class Common> void common(const Common& item)
    {
        line("an item id", item.uniqueId);
        line("an item label", item.label);
        text("an item's notes", item.notes, kMaxServiceTextChars);
        lines("a transition setting",
              {&item.transitionType, &item.transitionDirection, &item.transitionOrientation,
               &item.transitionInOut, &item.transitionSpeed});
        if (item.customSlideStyle) {
            style(*item.customSlideStyle);
        }
    }

    void portion(const PortionItem& part)
    {
        line("a hymn part id", part.uniqueId);
        line("a hymn part label", part.label);
        text("a hymn part's lyrics", part.content, kMaxServiceTextChars);
        if (part.customFooter) {
            line("a footer", *part.customFooter);
        }
    }

    void element(const SlideElementData& element)
    {
        std::visit(overloaded{
                       [&](const TextElementData& e) {
                           line("an element id", e.id);
                           text("an element's text", e.text, kMaxServiceTextChars);
                           lines("an element setting", {&e.textColorHex, &e.textAlignment});
                           if (e.fontFamily) {
                               line("a font name", *e.fontFamily);
                           }
                       },
                       [&](const ImageElementData& e) {
                           line("an element id", e.id);
                           text("an element's picture address", e.imagePath, kMaxPictureAddressChars);
                           line("an element setting", e.borderColorHex);
                       },
                   },
                   element);
    }

    void item(const ServiceItem& item)
    {
        std::visit(
            overloaded{
                [&](const ServiceHymnItem& hymn) {
                    common(hymn);
                    line("a hymn id", hymn.metadata.id);
                    line("a hymn number", hymn.metadata.number);
                    line("a hymnal id", hymn.metadata.hymnalId);
                    line("a hymn title", hymn.metadata.title);
                    line("a hymn view mode", hymn.viewMode);
                    count("parts in one hymn", hymn.supportedPortions.size(), kMaxHymnParts);
                    count("parts in one hymn", hymn.portions.size(), kMaxHymnParts);
                    for (const PortionItem& part : hymn.supportedPortions) {
                        portion(part);
                    }
                    for (const PortionItem& part : hymn.portions) {
                        portion(part);
                    }
                    if (hymn.customFooters) {
                        count("footers in one hymn", std::size_t(hymn.customFooters->size()), kMaxHymnParts);
                        for (auto it = hymn.customFooters->cbegin(); it != hymn.customFooters->cend(); ++it) {
                            line("a hymn part id", it.key());
                            line("a footer", it.value());
                        }
                    }
                },
                [&](const ServicePlaceholderHymnItem& placeholder) {
                    common(placeholder);
                    line("a placeholder title", placeholder.placeholderTitle);
                    line("a hymn view mode", placeholder.defaultViewMode);
                },
                [&](const ServiceTextItem& text) {
                    common(text);
                    this->text("a slide text", text.content, kMaxServiceTextChars);
                    for (const std::optional<QString>* colour :
                         {&text.customBgColorHex, &text.customGradientStartHex, &text.customGradientEndHex}) {
                        if (*colour) {
                            line("a slide colour", **colour);
                        }
                    }
                    if (text.customElements) {
                        count("elements on one slide", text.customElements->size(), kMaxSlideElements);
                        for (const SlideElementData& e : *text.customElements) {
                            element(e);
                        }
                    }
                },
                [&](const ServiceBlankItem& blank) {
                    common(blank);
                    this->text("a slide text", blank.content, kMaxServiceTextChars);
                },
                [&](const ServiceImageItem& image) {
                    common(image);
                    text("a picture address", image.imageUrl, kMaxPictureAddressChars);
                    this->text("a picture caption", image.caption, kMaxServiceTextChars);
                },
            },
            item);
    }

    void document(const ServiceOrderDocument& d)
    {
        count("items", d.items.size(), kMaxServiceItems);
        line("a service title", d.title);
        lines("a service setting",
              {&d.globalDefaultViewMode, &d.globalDefaultTransitionType, &d.globalDefaultTransitionDirection,
               &d.globalDefaultTransitionOrientation, &d.globalDefaultTransitionInOut,
               &d.globalDefaultTransitionSpeed});
        line("a service setting", d.sheetMusicStyle.objectFit);
        style(d.slideStyle);
        for (const ServiceItem& i : d.items) {
            if (failed()) {
                return;
            }
            item(i);
        }
        if (failed()) {
            return;
        }
        std::size_t slides = 0;
        for (const ServiceItem& i : d.items) {
            slides += slidesOfItem(i, d.slideStyle.linesPerSlide);
        }
        count("slides", slides, kMaxServiceSlides);
    }

private:
    std::optional<QString> breach_;
};

} // namespace

std::size_t slidesOfItem(const ServiceItem& item, int serviceLinesPerSlide)
{
    const std::optional<SlideStyle>& style = itemCustomSlideStyle(item);
    const int linesPerSlide = style ? style->linesPerSlide : serviceLinesPerSlide;
    return std::visit(overloaded{
                          [&](const ServiceHymnItem& hymn) {
                              std::size_t slides = 0;
                              for (const PortionItem& part : hymn.portions) {
                                  if (part.isEnabled) {
                                      slides +=
                                          part.isTitle ? 1 : lyricPartSlideCount(part.content, linesPerSlide);
                                  }
                              }
                              return slides;
                          },
                          [&](const ServiceTextItem& text) -> std::size_t {
                              if (text.customElements && !text.customElements->empty()) {
                                  return 1;
                              }
                              return textItemSlideCount(text.content, linesPerSlide);
                          },
                          [](const auto&) -> std::size_t { return 1; },
                      },
                      item);
}

std::optional<QString> serviceLimitBreach(const ServiceOrderDocument& document)
{
    LimitCheck check;
    check.document(document);
    return check.take();
}

void checkServiceLimits(const ServiceOrderDocument& document)
{
    if (const std::optional<QString> breach = serviceLimitBreach(document)) {
        throw ServiceFileRefused((QStringLiteral("The service has ") + *breach).toStdString());
    }
}

} // namespace vsp
