#pragma once

// The presenter console's input rules, as pure functions: what a swipe on the current slide does
// and how the elapsed-time badge writes its time. (The keyboard map is PresenterKeys.h.)

#include <QString>
#include <cstdint>
#include <optional>

namespace vsp {

enum class PresenterSwipeAction { none, nextSlide, previousSlide };

/// Horizontal velocity at the end of a drag on the current slide, logical px per second,
/// negative to the left: below -120 next, above 120 previous; anything else (or none) nothing.
PresenterSwipeAction presenterSwipeAction(std::optional<double> velocityX);

/// The elapsed-time badge's text for `elapsedMicros`: "mm:ss" below an hour, else "h:mm:ss".
/// A negative span (the clock went back) reads as zero.
QString formatPresenterElapsed(std::int64_t elapsedMicros);

} // namespace vsp
