#pragma once

// Which step of a slide transition is current: idle on a slide, or running from one slide to the
// next with the transition's options. The pure transition function `transitionSlideAnimation`
// drives a StateMachine; the progress itself comes from the engine view's animation.
//
// States compare as objects, not as values: "unchanged" hands back the current state itself,
// and every new state carries the next generation number, so a state built anew never equals
// the current one even when its fields do. The machine's dispatch therefore reports a change
// exactly when a new state was made. Slides are shared, immutable, and compared by identity.

#include "model/StateMachine.h"
#include "presentation/SlidePicture.h"
#include "presentation/TransitionFrame.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

namespace vsp {

/// One slide view given to the engine: its key names the slide (a new key animates), its picture
/// is what is drawn.
struct TransitionSlide {
    QString key;
    SlidePicture picture;
};
using TransitionSlideRef = std::shared_ptr<const TransitionSlide>;

/// The key of a slide, or a null text for no slide.
QString transitionSlideKey(const TransitionSlideRef& slide);

struct SlideTransitionIdle {
    TransitionSlideRef child;
    std::uint64_t generation = 0;
    friend bool operator==(const SlideTransitionIdle&, const SlideTransitionIdle&) = default;
};

struct SlideTransitionRunning {
    TransitionSlideRef previousChild;
    TransitionSlideRef nextChild;
    QString transitionType;
    QString transitionDirection;
    QString transitionOrientation;
    QString transitionInOut;
    bool transitionThroughBlack = false;
    std::uint64_t generation = 0;

    TransitionFrameSettings settings() const;
    friend bool operator==(const SlideTransitionRunning&, const SlideTransitionRunning&) = default;
};

using SlideTransitionState = std::variant<SlideTransitionIdle, SlideTransitionRunning>;

/// The owner gave a slide with another key.
struct SlideTransitionStarted {
    TransitionSlideRef previousChild;
    TransitionSlideRef nextChild;
    QString transitionType;
    QString transitionDirection;
    QString transitionOrientation;
    QString transitionInOut;
    bool transitionThroughBlack = false;
};
/// The owner gave a slide with the same key as before.
struct SlideTransitionChildUpdated {
    TransitionSlideRef child;
};
/// The animation has run to its end.
struct SlideTransitionCompleted {};

using SlideTransitionEvent =
    std::variant<SlideTransitionStarted, SlideTransitionChildUpdated, SlideTransitionCompleted>;

/// Pure: a "none" start (any case) goes idle on the new slide; any other start runs; a slide
/// update replaces the shown (or incoming) slide unless it is the very same object; completion
/// goes idle on the incoming slide.
SlideTransitionState transitionSlideAnimation(const SlideTransitionState& state,
                                              const SlideTransitionEvent& event);

using SlideTransitionMachine = StateMachine<SlideTransitionState, SlideTransitionEvent>;

} // namespace vsp
