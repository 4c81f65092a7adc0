#pragma once

// The desktop's presentation controller: every request of the presenter console and the audience
// viewer becomes a change of the studio state. Requests that do not fit (a slide outside the
// presentation, a step past either end, notes for a slide whose item has gone) change nothing and
// report nothing.
//
// Opening and closing the presentation windows belongs to the window orchestrator, which lives
// above the studio; it is handed in as two callbacks.
//
// UI thread only. Reads are untracked: an operation never subscribes whoever calls it.

#include "model/PresentationControllerDelegate.h"

#include <functional>

namespace vsp {

class StudioState;

/// What starting and ending live means to the program: opening the presentation windows in the
/// default launch mode, and closing them.
struct LivePresentationActions {
    std::function<void()> startPresentation{};
    std::function<void()> endPresentation{};
};

class DesktopPresentationControllerDelegate final : public PresentationControllerDelegate {
public:
    /// `state` must outlive the controller. A missing action does nothing.
    DesktopPresentationControllerDelegate(StudioState& state, LivePresentationActions live);

    /// One slide on, unless the active slide is the last.
    void nextSlide() override;
    /// One slide back, unless the active slide is the first.
    void previousSlide() override;
    /// Ignores an index outside the compiled slides.
    void goToSlide(int index) override;
    void toggleBlackout() override;
    void toggleWhiteout() override;
    /// The notes belong to the service item behind the slide, so every slide of that item shows
    /// them. The item is replaced by a changed copy in a new list; no undo snapshot.
    void updateSpeakerNotes(int slideIndex, const QString& notes) override;
    /// Writes each given value to the service's default of the same name.
    void updateTransition(const PresentationTransitionUpdate& update) override;
    void setAspectRatio(bool isWidescreen) override;
    void startPresentation() override;
    void endPresentation() override;
    /// The address unchanged: the desktop loads picture addresses as they are.
    QString resolveImageUrl(const QString& url) override;

private:
    int slideCount() const;

    StudioState& state_;
    LivePresentationActions live_;
};

} // namespace vsp
