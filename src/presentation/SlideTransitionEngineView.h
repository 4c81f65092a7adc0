#pragma once

// The view that animates the audience display from one slide to the next. Its owner gives it the
// current slide and the transition options; whenever the slide's key changes the view plays the
// transition from the slide it showed before to the new one, over 300, 600 or 1200 ms for the
// speeds fast, med and slow ("none" swaps at once). While no transition runs it shows the slide
// as it is. UI thread only.

#include "presentation/SlideTransitionMachine.h"
#include "presentation/TransitionFrame.h"

#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace vsp {

/// What the owner gives the engine; replaced whole at every rebuild of the owner.
struct SlideTransitionEngineConfig {
    /// The current slide; its key identifies it.
    TransitionSlideRef child;
    QString transitionType = QStringLiteral("none");
    QString transitionDirection = QStringLiteral("left");
    QString transitionOrientation = QStringLiteral("horizontal");
    QString transitionInOut = QStringLiteral("out");
    bool transitionThroughBlack = false;
    /// "fast", "med" or "slow"; anything else lasts 600 ms.
    QString transitionSpeed = QStringLiteral("med");
};

class SlideTransitionEngineView final : public QWidget {
    Q_OBJECT
public:
    /// Starts idle on the configuration's slide, without animating.
    explicit SlideTransitionEngineView(SlideTransitionEngineConfig config, QWidget* parent = nullptr);
    ~SlideTransitionEngineView() override;

    /// How a new configuration's slide relates to the one shown.
    enum class SlideChange {
        /// Told by the key: another key is another slide.
        byKey,
        /// The owner knows it is the slide on show under another key (it has moved in the
        /// owner's list): it replaces that slide like one with the same key.
        sameSlide,
    };

    /// Takes in a new configuration: a slide with another key starts its transition at progress 0
    /// from the slide shown before (a running transition is cut short); the same key only
    /// replaces the slide. A change of speed alone takes effect at the next transition.
    void setConfiguration(SlideTransitionEngineConfig config, SlideChange change = SlideChange::byKey);
    const SlideTransitionEngineConfig& configuration() const { return config_; }

    const SlideTransitionState& transitionState() const { return machine_.state(); }
    bool isTransitionRunning() const { return machine_.isIn<SlideTransitionRunning>(); }
    /// The animation's linear progress, 0..1.
    double linearProgress() const;

    /// The animation that drives the progress; owners leave it alone, tests step it with
    /// setCurrentTime instead of waiting for real frames.
    QVariantAnimation& animationController() { return *controller_; }

    QSize sizeHint() const override { return {1920, 1080}; }
    /// The shapes and layer kept between frames (tests look at what was prepared).
    const TransitionClipCache& clipCache() const { return clipCache_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SlideTransitionEngineConfig config_;
    QVariantAnimation* controller_ = nullptr;
    SlideTransitionMachine machine_;
    std::function<void()> listenerCleanup_;
    TransitionClipCache clipCache_;
    bool updating_ = false;
};

} // namespace vsp
