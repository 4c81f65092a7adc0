#pragma once

// The window orchestrator's view of the studio: the presentation-session machine and the display
// override of a StudioState. UI thread only.

#include "presentation/PresentationSessionPort.h"

namespace vsp {

class StudioState;

class StudioPresentationSession final : public PresentationSessionPort {
public:
    /// `state` must outlive the port.
    explicit StudioPresentationSession(StudioState& state);

    /// Tracked reads of the session machine's state.
    std::vector<PresentationWindowHandle> sessionWindows() const override;
    bool isSessionIdle() const override;

    bool registerWindow(const PresentationWindowHandle& window) override;
    bool unregisterWindow(int windowId) override;
    bool requestStart(PresentationLaunchMode mode, const DateTime& at) override;
    bool requestClose() override;
    bool markClosed() override;
    void clearDisplayOverride() override;

private:
    StudioState& state_;
};

} // namespace vsp
