/*
 * Predicts how many slides texts and service items take by counting lines, without building a
 * slide. Both text functions turn a line count into slides through the same two lyrics helpers;
 * slidesOfItem picks the lines per slide, then sends each kind of item to its own rule, hymns
 * going part by part.
 */
#include "hymns/SlideCounts.h"

#include "hymns/LyricLines.h"
#include "model/Overloaded.h"

#include <algorithm>

namespace vsp {

using lyrics::forEachStanza;
using lyrics::lyricLineCount;
using lyrics::slidesOfLines;

std::size_t textItemSlideCount(QStringView content, int linesPerSlide)
{
    return std::max<std::size_t>(1, slidesOfLines(lyricLineCount(content), linesPerSlide));
}

std::size_t lyricPartSlideCount(QStringView content, int linesPerSlide)
{
    // Stanzas are counted one by one and then summed, so the lines of two stanzas are never pooled
    // into one slide.
    std::size_t slides = 0;
    forEachStanza(
        content, [&](QStringView stanza) { slides += slidesOfLines(lyricLineCount(stanza), linesPerSlide); });
    return std::max<std::size_t>(1, slides);
}

std::size_t slidesOfItem(const ServiceItem& item, int serviceLinesPerSlide)
{
    const std::optional<SlideStyle>& style = itemCustomSlideStyle(item);
    const int linesPerSlide = style ? style->linesPerSlide : serviceLinesPerSlide;
    return std::visit(overloaded{
                          [&](const ServiceHymnItem& hymn) {
                              // Whether the hymn is purchased (pages) or not (lyrics) is the
                              // account's to say at compile time: a part shown as sheet music
                              // counts the larger of the two, so the count holds either way.
                              const bool sheetMusic = hymn.viewMode == QLatin1String("images");
                              // No minimum applies to the sum: a hymn whose parts are all disabled
                              // counts 0, while the other kinds count at least 1.
                              std::size_t slides = 0;
                              for (const PortionItem& part : hymn.portions) {
                                  if (!part.isEnabled) {
                                      continue;
                                  }
                                  if (part.isTitle) {
                                      slides += 1;
                                      continue;
                                  }
                                  const std::size_t lyrics = lyricPartSlideCount(part.content, linesPerSlide);
                                  // With 3 lyric slides, 5 pages give 5 and 2 pages still give 3;
                                  // without pictures the lyrics decide.
                                  slides +=
                                      sheetMusic ? std::max(lyrics, std::size_t(part.assets.size())) : lyrics;
                              }
                              return slides;
                          },
                          [&](const ServiceTextItem& text) -> std::size_t {
                              // Elements take one slide whatever the content; an empty element
                              // list falls back to counting lines.
                              if (text.customElements && !text.customElements->empty()) {
                                  return 1;
                              }
                              return textItemSlideCount(text.content, linesPerSlide);
                          },
                          [](const auto&) -> std::size_t { return 1; },
                      },
                      item);
}

} // namespace vsp
