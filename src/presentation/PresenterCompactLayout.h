#pragma once

// The presenter console's compact layout (narrower than 800 px): a top bar, the live status
// strip, a scrolling column with the current slide, the next slide's line, the notes card and
// the slide navigator button, and a bottom bar of large controls. UI thread only.

#include "presentation/PresenterConsoleLayoutView.h"

class QLabel;
class QScrollArea;

namespace vsp::design {
class AppButton;
class AppIconButton;
class ElidedLabel;
} // namespace vsp::design

namespace vsp {

class PresenterSlideView;
class StatusDot;

class PresenterCompactLayout final : public PresenterConsoleLayoutView {
    Q_OBJECT
public:
    explicit PresenterCompactLayout(SharedPresenterConsole& console, QWidget* parent = nullptr);

    void apply(const RemotePresentationState& state) override;
    PresenterNotesField* notesField() const override { return notes_; }

    // The parts, for tests.
    design::AppButton* previousButton() const { return previous_; }
    design::AppButton* nextButton() const { return next_; }
    design::AppButton* aspectButton() const { return aspect_; }
    design::AppButton* liveButton() const { return live_; }
    design::AppButton* navigatorButton() const { return navigator_; }
    design::AppIconButton* blackoutButton() const { return blackout_; }
    design::AppIconButton* whiteoutButton() const { return whiteout_; }
    design::AppIconButton* transitionButton() const { return transition_; }
    design::AppIconButton* exitButton() const { return exit_; }
    design::AppIconButton* quickBackButton() const { return quickBack_; }
    design::AppIconButton* quickForwardButton() const { return quickForward_; }
    PresenterSlideView* currentSlideView() const { return current_; }
    QString statusText() const;
    /// The "NEXT:" line's text after the prefix; empty while it is hidden.
    QString nextLineText() const;
    bool nextLineShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildStatusStrip();
    QWidget* buildColumn();
    QWidget* buildBottomBar();

    QWidget* topBar_ = nullptr;
    QWidget* statusStrip_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    design::ElidedLabel* title_ = nullptr;
    QLabel* counter_ = nullptr;
    design::AppButton* aspect_ = nullptr;
    design::AppIconButton* transition_ = nullptr;
    design::AppIconButton* exit_ = nullptr;
    StatusDot* statusDot_ = nullptr;
    QLabel* statusText_ = nullptr;
    design::AppButton* live_ = nullptr;
    bool liveShownAsEnd_ = true;
    QScrollArea* scroll_ = nullptr;
    PresenterSlideView* current_ = nullptr;
    QWidget* nextLine_ = nullptr;
    design::ElidedLabel* nextText_ = nullptr;
    PresenterNotesField* notes_ = nullptr;
    design::AppButton* navigator_ = nullptr;
    design::AppIconButton* quickBack_ = nullptr;
    design::AppButton* previous_ = nullptr;
    design::AppIconButton* blackout_ = nullptr;
    ScreenSwatch* blackoutSwatch_ = nullptr;
    design::AppIconButton* whiteout_ = nullptr;
    ScreenSwatch* whiteoutSwatch_ = nullptr;
    design::AppButton* next_ = nullptr;
    design::AppIconButton* quickForward_ = nullptr;
};

} // namespace vsp
