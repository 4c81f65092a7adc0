#pragma once

// The studio state's side of the window orchestrator: the presentation-session machine's
// windows and events, and the display override. UI thread only.

#include "presentation/PresentationSessionPort.h"

namespace vsp::app {

class StudioSessionPort final : public PresentationSessionPort {
public:
    std::vector<PresentationWindowHandle> sessionWindows() const override;
    bool isSessionIdle() const override;
    bool registerWindow(const PresentationWindowHandle& window) override;
    bool unregisterWindow(int windowId) override;
    bool requestStart(PresentationLaunchMode mode, const DateTime& at) override;
    bool requestClose() override;
    bool markClosed() override;
    void clearDisplayOverride() override;
};

} // namespace vsp::app
