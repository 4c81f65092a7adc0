#pragma once

// Slide counts of texts without compiling them, for the readers of outside files. Any thread.

#include <QStringView>
#include <cstddef>

namespace vsp {

/// How many slides compilePresentationSlides makes of a text item without custom elements
/// whose style has `linesPerSlide` (at least one), counted without building them.
std::size_t textItemSlideCount(QStringView content, int linesPerSlide);

/// How many slides compilePresentationSlides makes of a hymn part's lyrics (at least one),
/// counted without building them.
std::size_t lyricPartSlideCount(QStringView content, int linesPerSlide);

} // namespace vsp
