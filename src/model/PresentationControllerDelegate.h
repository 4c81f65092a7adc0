#pragma once

// What a presenter surface (console, audience viewer, LAN remote) may do to the presentation.
// The surface holds no presentation logic of its own; the desktop implementation applies each
// call to the studio state. UI thread only.

#include <QString>
#include <optional>

namespace vsp {

/// The service defaults a surface may change; only the values given are applied.
struct PresentationTransitionUpdate {
    std::optional<QString> transitionType{};
    std::optional<QString> transitionSpeed{};
    std::optional<QString> transitionDirection{};
    std::optional<bool> advanceOnTime{};
    std::optional<double> advanceTimeSec{};
};

class PresentationControllerDelegate {
public:
    virtual ~PresentationControllerDelegate() = default;

    virtual void nextSlide() = 0;
    virtual void previousSlide() = 0;
    /// A 0-based index inside the presentation.
    virtual void goToSlide(int index) = 0;
    virtual void toggleBlackout() = 0;
    virtual void toggleWhiteout() = 0;
    /// Replaces the notes of the service item behind the slide at `slideIndex`.
    virtual void updateSpeakerNotes(int slideIndex, const QString& notes) = 0;
    virtual void updateTransition(const PresentationTransitionUpdate& update) = 0;
    virtual void setAspectRatio(bool isWidescreen) = 0;
    virtual void startPresentation() = 0;
    virtual void endPresentation() = 0;
    /// The address a surface loads a slide picture from.
    virtual QString resolveImageUrl(const QString& url) = 0;

protected:
    PresentationControllerDelegate() = default;
    PresentationControllerDelegate(const PresentationControllerDelegate&) = default;
    PresentationControllerDelegate& operator=(const PresentationControllerDelegate&) = default;
};

} // namespace vsp
