#pragma once

// Numbers of a service as the panes show them. The readers take any number a file holds in a
// field such as a font size, a gradient's angle or a timed advance, and the service keeps it as it
// came (the slides and the exporters use it), but a pane shows it within the range that makes
// sense for its kind: a number outside is shown at the nearest end, and NaN as zero would be. So a
// badge never shows a 309-digit number or a negative duration, and no number reaches a cast to an
// integer that cannot hold it.

#include <QString>

namespace vsp {

/// The range in which a kind of number is shown.
struct ShownRange {
    double lowest = 0;
    double highest = 0;
};

/// Text sizes: the points of a slide style, the pixels of a text element.
inline constexpr ShownRange kShownFontSize{0, 1'000};
/// Seconds of a timed advance: never negative, at most a day.
inline constexpr ShownRange kShownSeconds{0, 86'400};
/// A gradient's angle: one turn either way.
inline constexpr ShownRange kShownDegrees{-360, 360};
/// A share shown in per cent (a gradient stop's position times 100).
inline constexpr ShownRange kShownPercent{0, 100};
/// A factor such as the sheet-music contrast.
inline constexpr ShownRange kShownFactor{0, 100};

/// `value` brought into `range`; NaN is taken as 0 and brought into it too. Any thread.
double shownValue(double value, ShownRange range);

/// `value` brought into `range`, then cut to a whole number: 36.7 gives "36", -0.5 gives "0".
/// Any thread.
QString shownWholeNumber(double value, ShownRange range);

/// `value` brought into `range`, with `decimals` digits after the point: 5 gives "5.0" for one.
/// Any thread.
QString shownDecimal(double value, ShownRange range, int decimals);

} // namespace vsp
