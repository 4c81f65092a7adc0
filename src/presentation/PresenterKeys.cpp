/*
 * Turns one key press into one call on the presentation controller and reports whether it did so,
 * which lets the caller pass an unhandled key on. The snapshot is read only for the last slide's
 * index and for whether Escape has a live presentation to end.
 */
#include "presentation/PresenterKeys.h"

#include <QKeyEvent>

namespace vsp {

bool handlePresenterKey(const QKeyEvent& event, PresentationControllerDelegate& controller,
                        const RemotePresentationState& snapshot)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_N:
        controller.nextSlide();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Backspace:
    case Qt::Key_P:
        controller.previousSlide();
        return true;
    case Qt::Key_B:
    case Qt::Key_Period:
        controller.toggleBlackout();
        return true;
    case Qt::Key_W:
    case Qt::Key_Comma:
        controller.toggleWhiteout();
        return true;
    case Qt::Key_Home:
        controller.goToSlide(0);
        return true;
    case Qt::Key_End:
        // Indexes count from 0, so with 12 slides End goes to index 11.
        controller.goToSlide(snapshot.totalSlides - 1);
        return true;
    case Qt::Key_F5:
        controller.startPresentation();
        return true;
    case Qt::Key_Escape:
        // Reporting the key as unhandled leaves Escape to the caller outside a live presentation.
        if (!snapshot.isLivePresenting) {
            return false;
        }
        controller.endPresentation();
        return true;
    default:
        return false;
    }
}

} // namespace vsp
