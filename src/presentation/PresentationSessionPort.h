#pragma once

// What the window orchestrator needs of the studio: the presentation-session machine (its
// windows list and five events) and the display override. The studio state implements it by
// dispatching to its machines; tests give a fake. UI thread only.

#include "model/DateTime.h"
#include "presentation/PresentationWindowHandle.h"

#include <vector>

namespace vsp {

class PresentationSessionPort {
public:
    virtual ~PresentationSessionPort() = default;

    /// The windows list of the current session state, in order. Reading it inside a derived
    /// value or an effect must subscribe to the session state.
    virtual std::vector<PresentationWindowHandle> sessionWindows() const = 0;
    /// The session is idle (neither active nor closing). Tracked like sessionWindows().
    virtual bool isSessionIdle() const = 0;

    // Each of the five returns whether the session state changed.

    /// WindowRegistered: appends the handle unless its id is recorded (refused while closing).
    virtual bool registerWindow(const PresentationWindowHandle& window) = 0;
    /// WindowUnregistered: removes the handle of that id, in any state.
    virtual bool unregisterWindow(int windowId) = 0;
    /// StartPresentationRequested with no windows: accepted only while idle with no presenter
    /// or audience handle recorded; the session becomes active.
    virtual bool requestStart(PresentationLaunchMode mode, const DateTime& at) = 0;
    /// ClosePresentationRequested: accepted only while active; the session becomes closing.
    virtual bool requestClose() = 0;
    /// PresentationClosed: back to idle, keeping only the handles that are neither presenter
    /// nor audience windows.
    virtual bool markClosed() = 0;

    /// Leaves the live output normal (no blackout, no whiteout).
    virtual void clearDisplayOverride() = 0;

protected:
    PresentationSessionPort() = default;
    PresentationSessionPort(const PresentationSessionPort&) = default;
    PresentationSessionPort& operator=(const PresentationSessionPort&) = default;
};

} // namespace vsp
