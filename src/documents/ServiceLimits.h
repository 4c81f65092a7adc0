#pragma once

// The bounds of a service: how many items, slides, parts, stops and elements it may hold and how
// long each of its texts may be. The readers of service files and autosaves refuse a service
// beyond them, and the studio refuses an edit that would pass them, so that the studio never
// writes a service it would then refuse to read. The bounds are generous for real services and
// keep what the windows show of a service within what they can lay out at once. The bounds of
// one-line texts, slide texts and hymn parts are model/RecordLimits', which hymn records share.

#include "model/RecordLimits.h"
#include "model/ServiceOrderDocument.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vsp {

inline constexpr std::size_t kMaxServiceItems = 10'000;
inline constexpr std::size_t kMaxServiceSlides = 100'000;
/// Gradient stops of one style; the gradient editor adds none beyond it.
inline constexpr std::size_t kMaxGradientStops = 32;
/// Elements on one custom slide.
inline constexpr std::size_t kMaxSlideElements = 500;
/// Lines on one slide; the style editor offers 2 to 6.
inline constexpr int kMaxLinesPerSlide = 64;
/// Picture addresses, which may carry a picture of 64 MiB as a data URL (86 MiB as base64).
inline constexpr qsizetype kMaxPictureAddressChars = qsizetype(90) * 1024 * 1024;

/// The first bound that `document` passes, as a phrase that completes "The service has …" and
/// names the bound ("too many items (10,001; at most 10,000)", "an item label too long
/// (1,048,576 characters; at most 1,000)"); none when it is within every bound. Slides are
/// counted as the readers count them (slidesOfItem). Any thread.
std::optional<QString> serviceLimitBreach(const ServiceOrderDocument& document);

/// Throws ServiceFileRefused ("The service has …") when `document` passes a bound. Any thread.
void checkServiceLimits(const ServiceOrderDocument& document);

/// How many slides one item compiles to, counted as slidesOfItemJson counts its JSON form: a text
/// by its lines and the lines per slide of its own style or else `serviceLinesPerSlide`, a hymn
/// by the lyrics of its enabled parts, one for every other kind. Any thread.
std::size_t slidesOfItem(const ServiceItem& item, int serviceLinesPerSlide);

} // namespace vsp
