/*
 * Reduces a drag's end velocity and a span of microseconds to an action and a label, keeping no
 * state between calls.
 */
#include "presentation/PresenterConsoleControls.h"


namespace vsp {

PresenterSwipeAction presenterSwipeAction(std::optional<double> velocityX)
{
    if (!velocityX.has_value()) {
        return PresenterSwipeAction::none;
    }
    if (*velocityX < -120.0) {
        return PresenterSwipeAction::nextSlide;
    }
    if (*velocityX > 120.0) {
        return PresenterSwipeAction::previousSlide;
    }
    return PresenterSwipeAction::none;
}

QString formatPresenterElapsed(std::int64_t elapsedMicros)
{
    const std::int64_t e = elapsedMicros < 0 ? 0 : elapsedMicros;
    const std::int64_t h = e / 3'600'000'000LL;
    const std::int64_t m = e / 60'000'000LL - 60 * h;
    // Minutes and seconds are remainders of running totals: 3,725,000,000 gives h = 1, m = 62 - 60
    // = 2 and s = 3725 - 60 * 62 = 5, written "1:02:05".
    const std::int64_t s = e / 1'000'000LL - 60 * (e / 60'000'000LL);
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    if (h < 1) {
        return minutesSeconds;
    }
    return QStringLiteral("%1:%2").arg(h).arg(minutesSeconds);
}

} // namespace vsp
