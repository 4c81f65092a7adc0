#pragma once

// The window orchestrator: the registry of the process's top-level windows (the studio window,
// the presenter console and the audience window), the four launch modes of a presentation, and
// its end. It reports every window to the studio's presentation-session machine through a
// PresentationSessionPort and makes windows through a StudioWindowFactory. Closing either
// presentation window ends the whole presentation; closing the studio window leaves them open.
//
// UI thread only. The only deferred step is the 150 ms wait before full screen in the
// multi-display mode, taken on the given Scheduler.

#include "model/Reactive.h"
#include "model/Scheduler.h"
#include "presentation/PresentationSessionPort.h"
#include "presentation/PresentationWindowHandle.h"
#include "presentation/StudioWindowController.h"

#include <QSizeF>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vsp {

/// One registered window. The registry entry owns the controller.
struct StudioWindowItem {
    int id = 0;
    /// "main", "presenter" or "preview".
    QString role;
    std::shared_ptr<StudioWindowController> controller;
    friend bool operator==(const StudioWindowItem&, const StudioWindowItem&) = default;
};

/// Window sizes of a presentation, in logical pixels, from the first display (1440 x 900 when
/// there is none): side by side each window is clamp((W - 48) / 2, 480, 1400) wide and
/// clamp(H - 100, 400, 1000) high; a window alone is 0.85 W x 0.85 H.
struct PresentationWindowSizes {
    QSizeF side;
    QSizeF single;
    friend bool operator==(const PresentationWindowSizes&, const PresentationWindowSizes&) = default;
};
PresentationWindowSizes presentationWindowSizes(const std::vector<DisplayInfo>& displays);

/// "PresentationLaunchMode." followed by the mode's name.
QString presentationLaunchModeName(PresentationLaunchMode mode);

class StudioWindowOrchestrator {
public:
    static constexpr std::chrono::milliseconds fullScreenDelay{150};

    /// `session` and `scheduler` must outlive the orchestrator.
    StudioWindowOrchestrator(PresentationSessionPort& session, StudioWindowFactory factory,
                             DisplayListProvider displays, Scheduler& scheduler);
    ~StudioWindowOrchestrator();
    StudioWindowOrchestrator(const StudioWindowOrchestrator&) = delete;
    StudioWindowOrchestrator& operator=(const StudioWindowOrchestrator&) = delete;

    /// Registers the studio window ("Vesperline", 1440 x 900, at least 1100 x 720); does nothing
    /// when the session already records a "main" window.
    void initStudioWindows();
    /// Opens the windows of `mode` and starts the session. Does nothing, silently, unless the
    /// session is idle with no presenter or audience window registered.
    void spawnPresentationWindows(PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide);
    /// Ends the presentation: destroys its windows, returns the session to idle and clears the
    /// display override. Does nothing unless the session is active, so a second call (or the
    /// destroyed notification of a window it destroyed) is harmless.
    void closePresentationWindows();

    /// The registered windows of the current session, in the session's order; a handle without
    /// a registry entry is skipped. Recomputed whenever the session state changes.
    const reactive::Derived<std::vector<StudioWindowItem>>& activeStudioWindows() const { return active_; }

    /// The registry entry of a window id, also for windows the session no longer lists.
    std::optional<StudioWindowItem> registeredWindow(int id) const;
    std::size_t registeredWindowCount() const { return registry_.size(); }

private:
    std::shared_ptr<StudioWindowController> createWindow(std::optional<QPointF> position, int id,
                                                         const QString& role, const QString& title,
                                                         const QString& viewTitle, QSizeF size,
                                                         QSizeF minimumSize,
                                                         std::function<void()> onDestroyed);
    std::function<void()> guarded(void (StudioWindowOrchestrator::*method)());
    void unregisterMainWindow(int id);

    PresentationSessionPort& session_;
    StudioWindowFactory factory_;
    DisplayListProvider displays_;
    Scheduler& scheduler_;
    std::map<int, StudioWindowItem> registry_;
    int nextWindowId_ = 1;
    TimerHandle fullScreenTimer_;
    // Callbacks held by windows may run after the orchestrator is gone; they check this first.
    std::shared_ptr<StudioWindowOrchestrator*> self_;
    reactive::Derived<std::vector<StudioWindowItem>> active_;
};

/// The process-wide orchestrator, installed once by start-up before the root view is shown;
/// null before that.
StudioWindowOrchestrator* studioWindowOrchestrator();
void installStudioWindowOrchestrator(std::unique_ptr<StudioWindowOrchestrator> orchestrator);

/// The process-wide calls; each logs a warning and does nothing before an orchestrator is
/// installed.
void initStudioWindows();
void spawnPresentationWindows(PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide);
void closePresentationWindows();

} // namespace vsp
