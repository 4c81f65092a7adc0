#pragma once

// Slide counts of texts and items without compiling them, for the readers of outside files and the
// limits of a service. Any thread.

#include "model/ServiceItem.h"

#include <QStringView>
#include <cstddef>

namespace vsp {

/// How many slides compilePresentationSlides makes of a text item without custom elements
/// whose style has `linesPerSlide` (at least one), counted without building them.
std::size_t textItemSlideCount(QStringView content, int linesPerSlide);

/// How many slides compilePresentationSlides makes of a hymn part's lyrics (at least one),
/// counted without building them.
std::size_t lyricPartSlideCount(QStringView content, int linesPerSlide);

/// How many slides one item compiles to, counted as slidesOfItemJson counts its JSON form: a text
/// by its lines and the lines per slide of its own style or else `serviceLinesPerSlide`, a hymn
/// by the lyrics of its enabled parts, one for every other kind. A hymn shown by its page
/// pictures ("images") counts each part by its pages where they pass its lyric slides, since a
/// purchased hymn makes a slide per page; a JSON form has no pictures (they are attached after
/// reading), so the two counts agree until they are.
std::size_t slidesOfItem(const ServiceItem& item, int serviceLinesPerSlide);

} // namespace vsp
