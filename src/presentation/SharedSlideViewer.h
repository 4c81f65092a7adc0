#pragma once

// The audience viewer: the whole content of the audience window. The live slide fills the
// window on black and every change of slide (and every switch of blackout or whiteout) is
// animated by the transition engine with the service's transition. A top bar (LIVE / BLACKOUT /
// WHITEOUT badge, title, slide counter, Exit) and a notes button appear when the pointer moves
// and hide by themselves 3.5 s after it stops; a click outside the buttons hides or shows them at
// once; the notes button pins the speaker-notes panel below the slide.
//
// The viewer only shows: it never changes the slide and has no keyboard handling. Its owner
// hands it a fresh snapshot at every change (setState); the overlay state survives.
//
// UI thread only. The hide timer runs on the given Scheduler and never fires after the viewer
// is gone.

#include "model/RemotePresentationState.h"
#include "model/Scheduler.h"
#include "presentation/SharedSlideDisplayWidget.h"
#include "presentation/SlideTransitionEngineView.h"
#include "presentation/ViewerOverlayMachine.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class QVariantAnimation;

namespace vsp {

class SlideResources;

namespace design {
class AppButton;
class ElidedLabel;
} // namespace design

struct SharedSlideViewerOptions {
    /// The hide timer's scheduler; defaultScheduler() when null. Must outlive the viewer.
    Scheduler* scheduler = nullptr;
    /// Pictures and PDF pages of the slides; slideViewResources() when null. Must outlive the
    /// viewer.
    SlideResources* resources = nullptr;
};

class SharedSlideViewer final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds hideDelay{3500};
    static constexpr std::chrono::milliseconds fadeDuration{200};
    static constexpr int notesPanelHeight = 130;

    using Options = SharedSlideViewerOptions;

    /// `onExit` runs after the Exit button has ended the presentation (closePresentationWindows).
    SharedSlideViewer(RemotePresentationState state, std::function<void()> onExit, QWidget* parent = nullptr,
                      Options options = {});
    ~SharedSlideViewer() override;

    /// A new snapshot: the slide animates when its key changes, unless it is the slide on show at
    /// another index (same item, part and place in the part, same look and overrides: an edit of
    /// the service before it), which only takes the new key; a new widescreen flag or
    /// transition type starts a fresh engine without animating. A new slide whose pictures are
    /// still loading waits for them (at most pictureWait) with the previous slide on show, so
    /// the transition never runs to an empty picture.
    void setState(RemotePresentationState state);
    /// The slides that follow the live one: their pictures start loading at once, and once no
    /// transition runs they are drawn ahead, so the next change of slide finds them ready.
    void prepareUpcoming(std::vector<RemoteSlideData> upcoming);
    /// The longest a new slide waits for its pictures before it shows with what it has.
    static constexpr std::chrono::milliseconds pictureWait{400};
    /// True while a new slide waits for its pictures.
    bool isWaitingForPictures() const { return waiting_ != nullptr; }
    /// How many upcoming slides are drawn and ready (tests).
    int readyUpcomingCount() const;
    const RemotePresentationState& state() const { return state_; }

    const ViewerOverlayState& overlayState() const { return machine_.state(); }
    /// The pointer entered or moved: shows the controls, or restarts their hide timer.
    void revealControls();

    /// "slide_<index>_<label>_<blackout>_<whiteout>" of the slide on show ("null" for index and
    /// label without a slide).
    QString slideKey() const;
    /// "engine_<isWidescreen>_<transitionType>".
    QString engineKey() const;
    SlideTransitionEngineView* transitionEngine() const { return engine_; }
    /// The pieces the tests look at.
    QWidget* topBar() const { return topBar_; }
    QString badgeText() const;
    QColor badgeColor() const;
    QString titleText() const;
    QString counterText() const;
    QAbstractButton* exitButton() const;
    QAbstractButton* notesButton() const;
    QString notesButtonText() const;
    QWidget* notesPanel() const { return notesPanel_; }
    QPlainTextEdit* notesView() const { return notesView_; }
    /// The box of the live slide inside the viewer.
    QRect slideBox() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct ShownSlide;

    void buildControls();
    void layoutStage();
    SlideFrameContent stageContent() const;
    std::shared_ptr<ShownSlide> makeSlide(const SlideFrameContent& content, const QString& key) const;
    QString keyOf(const std::optional<RemoteSlideData>& slide) const;
    SlideFrameContent contentOf(const std::optional<RemoteSlideData>& slide) const;
    /// A ready upcoming slide with this key and look, drawn at today's size; else null.
    std::shared_ptr<ShownSlide> takeUpcoming(const QString& key, const SlideFrameContent& content);
    void present(std::shared_ptr<ShownSlide> slide);
    void pushToEngine();
    /// The device pixels of a slide picture at the slide box's size.
    QSize slidePixelSize() const;
    void retryWaitingSlide();
    void scheduleUpcoming();
    void drawUpcoming();
    SlideTransitionEngineConfig engineConfig() const;
    void showSlide(bool forceRender);
    void replaceEngine();
    void syncHideTimer(const ViewerOverlayState& state);
    void applyOverlay(const ViewerOverlayState& state, bool animate);
    void updateTexts();
    void exitPresentation();

    RemotePresentationState state_;
    std::function<void()> onExit_;
    Scheduler& scheduler_;
    SlideResources& resources_;

    QWidget* stage_ = nullptr;
    SlideTransitionEngineView* engine_ = nullptr;
    QString engineKey_;
    std::shared_ptr<ShownSlide> shown_;
    /// The new slide whose pictures are loading; shown_ stays on show until it is complete.
    std::shared_ptr<ShownSlide> waiting_;
    TimerHandle waitLimit_;
    std::vector<RemoteSlideData> upcoming_;
    std::vector<std::shared_ptr<ShownSlide>> ahead_;
    bool upcomingQueued_ = false;

    QWidget* topBar_ = nullptr;
    QWidget* badge_ = nullptr;
    design::ElidedLabel* title_ = nullptr;
    QLabel* counter_ = nullptr;
    design::AppButton* exitButton_ = nullptr;
    design::AppButton* notesButton_ = nullptr;
    QGraphicsOpacityEffect* topBarOpacity_ = nullptr;
    QGraphicsOpacityEffect* notesButtonOpacity_ = nullptr;
    QVariantAnimation* fade_ = nullptr;
    QWidget* notesPanel_ = nullptr;
    QPlainTextEdit* notesView_ = nullptr;
    QString notesKey_;
    QVariantAnimation* notesHeight_ = nullptr;

    ViewerOverlayMachine machine_;
    std::function<void()> overlayListenerCleanup_;
    TimerHandle hideTimer_;
};

} // namespace vsp
