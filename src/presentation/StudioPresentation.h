#pragma once

// The studio's live presentation, wired together: the process-wide window orchestrator over the
// studio state's presentation machine, the root view that shows its windows, the content of each
// window role, and the commands the menus, keys and header call to present and to stop.
//
// UI thread only, after the application object exists.

#include "presentation/StudioWindowOrchestrator.h"
#include "presentation/WidgetWindowController.h"
#include "studio/DesktopPresentationControllerDelegate.h"
#include "studio/StudioState.h"

#include <QWidget>
#include <functional>

namespace vsp {

struct StudioPresentationOptions {
    /// The content of the studio window (role "main"); none gives an empty window.
    std::function<QWidget*()> mainWindow{};
    /// The 150 ms wait before full screen; defaultScheduler() when null. Must outlive the
    /// installation.
    Scheduler* scheduler = nullptr;
    /// The displays; qtDisplays() when empty.
    DisplayListProvider displays{};
};

/// Installs the process-wide window orchestrator over `state` (which must live until the
/// process ends, or until the next installation) with the studio's window contents, and the root
/// view that shows every registered window. A second call replaces the first; its presentation
/// windows close.
void installStudioPresentation(StudioState& state, StudioPresentationOptions options = {});
/// Undoes installStudioPresentation (tests).
void uninstallStudioPresentation();

/// Opening and closing the presentation windows in the default launch mode, for the desktop
/// controller: what its startPresentation and endPresentation do.
LivePresentationActions livePresentationActions();

/// The content of a presentation window of the spec's role ("presenter" or "preview") over
/// `state`; null for any other role. What a window factory calls for the presentation windows.
QWidget* buildPresentationWindowContent(const StudioWindowSpec& spec, StudioState& state = studioState());
/// The content of the presenter window: the presenter console. The one place that decides it.
QWidget* buildPresenterWindowContent(StudioState& state);
/// The content of the audience window: the audience viewer. It does not take the keyboard focus
/// when it opens, so the presenter's keys keep going to the presenter window.
QWidget* buildAudienceWindowContent(StudioState& state);

/// The main window's present command on the installed state (studioState() unless
/// installStudioPresentation named another): the first slide becomes active, then, when the
/// service has slides, the presentation windows open in `mode`. Nothing happens while a
/// presentation runs.
void presentFromBeginning(PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide);
/// The same from the active slide.
void presentFromCurrent(PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide);
/// Ends the presentation: its windows close, the session is idle and blackout or whiteout ends.
void endPresentation();

} // namespace vsp
