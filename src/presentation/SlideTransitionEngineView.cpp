/*
 * Plays slide transitions by joining a state machine, which knows the slides and options in play,
 * with an animation, which supplies the time. A new configuration is turned into a machine event
 * and, if the machine then runs, restarts the animation. Animation ticks request repaints, and its
 * end sends the machine back to idle. Painting reads the machine's state to choose between a
 * transition frame and the plain slide.
 */
#include "presentation/SlideTransitionEngineView.h"

#include "model/TransitionOption.h"

#include <QPainter>
#include <QScopeGuard>
#include <QVariantAnimation>
#include <algorithm>

namespace vsp {

SlideTransitionEngineView::SlideTransitionEngineView(SlideTransitionEngineConfig config, QWidget* parent)
    : QWidget(parent)
    , config_(std::move(config))
    , controller_(new QVariantAnimation(this))
    , machine_(SlideTransitionIdle{.child = config_.child}, &transitionSlideAnimation)
{
    // Every frame covers the whole view, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The animated value is not read anywhere: a change only triggers a repaint, and the frame
    // takes its progress from the animation's current time.
    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    controller_->setDuration(static_cast<int>(resolveTransitionDuration(config_.transitionSpeed).count()));
    connect(controller_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(controller_, &QAbstractAnimation::finished, this,
            [this] { machine_.dispatch(SlideTransitionCompleted{}); });
    listenerCleanup_ = machine_.addListener([this](const SlideTransitionState&) {
        // A new configuration repaints anyway once it is taken in.
        if (isVisible() && !updating_) {
            update();
        }
    });
    // The first reveal of an engine would otherwise build its shape and layer during its first
    // frames; the slide pictures have the size the frames are drawn at.
    const QImage& picture = config_.child ? config_.child->picture.image() : QImage();
    clipCache_.prepare(TransitionFrameSettings{.transitionType = config_.transitionType,
                                               .transitionDirection = config_.transitionDirection,
                                               .transitionOrientation = config_.transitionOrientation,
                                               .transitionInOut = config_.transitionInOut,
                                               .transitionThroughBlack = config_.transitionThroughBlack},
                       picture.isNull() ? sizeHint() : picture.size());
}

SlideTransitionEngineView::~SlideTransitionEngineView()
{
    // The listener goes first so that nothing calls back into a view being torn down. The
    // animation is a child object, deleted by the base class after the members are gone, so it is
    // stopped while they still exist.
    if (listenerCleanup_) {
        listenerCleanup_();
    }
    machine_.dispose();
    controller_->stop();
}

void SlideTransitionEngineView::setConfiguration(SlideTransitionEngineConfig config, SlideChange change)
{
    updating_ = true;
    const auto clearUpdating = qScopeGuard([this] { updating_ = false; });

    SlideTransitionEngineConfig previous = std::exchange(config_, std::move(config));
    if (change == SlideChange::sameSlide ||
        transitionSlideKey(previous.child) == transitionSlideKey(config_.child)) {
        // This leaves a running animation alone, so the replaced slide carries on at the progress
        // already reached. Changed transition options wait too, because the running state keeps
        // those it started with.
        machine_.dispatch(SlideTransitionChildUpdated{.child = config_.child});
    } else {
        // The start is the previous configuration's slide even if it was still coming in: when C
        // arrives halfway through A to B, the new transition goes from B to C.
        machine_.dispatch(SlideTransitionStarted{
            .previousChild = previous.child,
            .nextChild = config_.child,
            .transitionType = config_.transitionType,
            .transitionDirection = config_.transitionDirection,
            .transitionOrientation = config_.transitionOrientation,
            .transitionInOut = config_.transitionInOut,
            .transitionThroughBlack = config_.transitionThroughBlack,
        });
        // Stopping part-way does not emit finished, so the cut transition cannot complete the one
        // just started.
        controller_->stop();
        // A start of type "none" has left the machine idle, and then the animation stays stopped.
        if (machine_.isIn<SlideTransitionRunning>()) {
            controller_->setDuration(
                static_cast<int>(resolveTransitionDuration(config_.transitionSpeed).count()));
            controller_->setCurrentTime(0);
            controller_->start();
        }
    }
    update();
}

double SlideTransitionEngineView::linearProgress() const
{
    // A duration of zero counts as finished, which also avoids dividing by it. Otherwise 150 ms of
    // 600 gives 0.25.
    const int duration = controller_->duration();
    if (duration <= 0) {
        return 1.0;
    }
    return std::clamp(static_cast<double>(controller_->currentTime()) / duration, 0.0, 1.0);
}

void SlideTransitionEngineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF box = rect();
    if (const auto* running = std::get_if<SlideTransitionRunning>(&machine_.state())) {
        static const SlidePicture nothing;
        paintTransitionFrame(painter, box, running->previousChild ? running->previousChild->picture : nothing,
                             running->nextChild ? running->nextChild->picture : nothing, running->settings(),
                             easeTransitionProgress(linearProgress()), &clipCache_);
        return;
    }
    painter.fillRect(box, Qt::black);
    if (config_.child) {
        config_.child->picture.paint(painter, box);
    }
}

} // namespace vsp
