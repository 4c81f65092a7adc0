#include "presentation/PresenterConsoleControls.h"

#include <Qt>

namespace vsp {

PresenterKeyAction presenterKeyAction(int key, bool isLivePresenting)
{
    switch (key) {
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_N: return PresenterKeyAction::nextSlide;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Backspace:
    case Qt::Key_P: return PresenterKeyAction::previousSlide;
    case Qt::Key_B:
    case Qt::Key_Period: return PresenterKeyAction::toggleBlackout;
    case Qt::Key_W:
    case Qt::Key_Comma: return PresenterKeyAction::toggleWhiteout;
    case Qt::Key_Home: return PresenterKeyAction::firstSlide;
    case Qt::Key_End: return PresenterKeyAction::lastSlide;
    case Qt::Key_F5: return PresenterKeyAction::startPresentation;
    case Qt::Key_Escape: return isLivePresenting ? PresenterKeyAction::endPresentation : PresenterKeyAction::none;
    default: return PresenterKeyAction::none;
    }
}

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
    const std::int64_t s = e / 1'000'000LL - 60 * (e / 60'000'000LL);
    const QString minutesSeconds =
        QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    if (h < 1) {
        return minutesSeconds;
    }
    return QStringLiteral("%1:%2").arg(h).arg(minutesSeconds);
}

} // namespace vsp
