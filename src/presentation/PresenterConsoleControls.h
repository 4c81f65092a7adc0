#pragma once

// The presenter console's input rules, as pure functions: which key does what, what a swipe on
// the current slide does, and how the elapsed-time badge writes its time.

#include <QString>
#include <cstdint>
#include <optional>

namespace vsp {

enum class PresenterKeyAction {
    none,
    nextSlide,
    previousSlide,
    toggleBlackout,
    toggleWhiteout,
    firstSlide,
    lastSlide,
    startPresentation,
    endPresentation,
};

/// The action of a logical key (Qt::Key) of a key-down event, modifiers not looked at:
/// Page Down, Right, Down, Space, Enter, keypad Enter, N next; Page Up, Left, Up, Backspace, P
/// previous; B and "." blackout; W and "," whiteout; Home first; End last; F5 start; Escape end
/// only while `isLivePresenting` (otherwise none, so the key travels on).
PresenterKeyAction presenterKeyAction(int key, bool isLivePresenting);

enum class PresenterSwipeAction { none, nextSlide, previousSlide };

/// Horizontal velocity at the end of a drag on the current slide, logical px per second,
/// negative to the left: below -120 next, above 120 previous; anything else (or none) nothing.
PresenterSwipeAction presenterSwipeAction(std::optional<double> velocityX);

/// The elapsed-time badge's text for `elapsedMicros`: "mm:ss" below an hour, else "h:mm:ss".
/// A negative span (the clock went back) reads as zero.
QString formatPresenterElapsed(std::int64_t elapsedMicros);

} // namespace vsp
