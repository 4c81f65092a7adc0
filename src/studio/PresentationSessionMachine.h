#pragma once

// The live presentation and the windows the window orchestrator has registered: idle, active
// (presenting in a launch mode since a time) or closing (its windows are being destroyed).

#include "model/DateTime.h"
#include "model/StateMachine.h"

#include <QString>
#include <variant>
#include <vector>

namespace vsp {

enum class PresentationLaunchMode {
    /// Presenter and audience windows side by side.
    dualSideBySide,
    /// The presenter window alone.
    presenterOnly,
    /// The audience window alone.
    previewOnly,
    /// Both windows, full screen on the first and the second display.
    multiDisplayFullscreen,
};

/// A window as the machine records it: its number in the window registry and its role
/// ("main", "presenter" or "preview").
struct PresentationWindowHandle {
    int id = 0;
    QString role;
    /// "presenter" or "preview".
    bool isPresentationWindow() const;
    friend bool operator==(const PresentationWindowHandle&, const PresentationWindowHandle&) = default;
};

struct PresentationIdle {
    std::vector<PresentationWindowHandle> windows;
    friend bool operator==(const PresentationIdle&, const PresentationIdle&) = default;
};
struct PresentationActive {
    std::vector<PresentationWindowHandle> windows;
    PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide;
    DateTime startedAt;
    friend bool operator==(const PresentationActive&, const PresentationActive&) = default;
};
struct PresentationClosing {
    std::vector<PresentationWindowHandle> windows;
    PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide;
    DateTime startedAt;
    friend bool operator==(const PresentationClosing&, const PresentationClosing&) = default;
};
using PresentationSessionState = std::variant<PresentationIdle, PresentationActive, PresentationClosing>;

const std::vector<PresentationWindowHandle>& presentationWindows(const PresentationSessionState& state);

struct StartPresentationRequested {
    PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide;
    DateTime at;
    /// Registered with the start; those whose id is already registered are left out.
    std::vector<PresentationWindowHandle> windows;
};
struct ClosePresentationRequested {};
struct PresentationClosed {};
struct WindowRegistered {
    PresentationWindowHandle window;
};
struct WindowUnregistered {
    int windowId = 0;
};
using PresentationSessionEvent = std::variant<StartPresentationRequested, ClosePresentationRequested,
                                              PresentationClosed, WindowRegistered, WindowUnregistered>;

PresentationSessionState transitionPresentationSession(const PresentationSessionState& state,
                                                       const PresentationSessionEvent& event);

using PresentationSessionMachine = SignalStateMachine<PresentationSessionState, PresentationSessionEvent>;

} // namespace vsp
