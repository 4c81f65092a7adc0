/*
 * Keeps two records of the open windows in step: the registry, which owns the controllers, and the
 * session, which lists handles. A window gets its id, is made by the factory, enters the registry
 * and only then is reported to the session, because the derived list of active windows follows the
 * session alone and looks the controllers up in the registry. A presentation ends through
 * closePresentationWindows(), whether a command or a window's destroyed notification asks for it,
 * and the session's answer to requestClose() lets one such call through. The free functions at the
 * end forward to the installed instance.
 */
#include "presentation/StudioWindowOrchestrator.h"

#include "model/Logger.h"

#include <algorithm>
#include <exception>

namespace vsp {

namespace {

const QString roleMain = QStringLiteral("main");
const QString rolePresenter = QStringLiteral("presenter");
const QString rolePreview = QStringLiteral("preview");

log::Logger windowsLog() { return log::Logger::get(QStringLiteral("vsp.windows")); }

// Tells the windows that belong to a presentation from the studio window: they block a second
// launch and are the ones destroyed at its end.
bool isPresentationRole(const QString& role) { return role == rolePresenter || role == rolePreview; }

std::unique_ptr<StudioWindowOrchestrator>& processOrchestrator()
{
    // Lives until the process ends and is never destroyed: its windows must not be torn down
    // after the application object is gone.
    static auto* orchestrator = new std::unique_ptr<StudioWindowOrchestrator>();
    return *orchestrator;
}

} // namespace

PresentationWindowSizes presentationWindowSizes(const std::vector<DisplayInfo>& displays)
{
    // On a 1440 x 900 display the side size is 696 x 800 and the single size 1224 x 765. The 48 is
    // three gaps of 16: left of the presenter, between the windows and right of the audience.
    // Below a width of 1008 the lower limit of 480 takes over.
    const QSizeF logical = displays.empty() ? QSizeF(1440, 900) : displays.front().logicalSize();
    const double w = logical.width();
    const double h = logical.height();
    return PresentationWindowSizes{
        .side = QSizeF(std::clamp((w - 48) / 2, 480.0, 1400.0), std::clamp(h - 100, 400.0, 1000.0)),
        .single = QSizeF(0.85 * w, 0.85 * h),
    };
}

QString presentationLaunchModeName(PresentationLaunchMode mode)
{
    switch (mode) {
    case PresentationLaunchMode::dualSideBySide:
        return QStringLiteral("PresentationLaunchMode.dualSideBySide");
    case PresentationLaunchMode::presenterOnly:
        return QStringLiteral("PresentationLaunchMode.presenterOnly");
    case PresentationLaunchMode::previewOnly:
        return QStringLiteral("PresentationLaunchMode.previewOnly");
    case PresentationLaunchMode::multiDisplayFullscreen:
        return QStringLiteral("PresentationLaunchMode.multiDisplayFullscreen");
    }
    // Reached only by a value outside the cases above, which is then named like the default mode.
    return QStringLiteral("PresentationLaunchMode.dualSideBySide");
}

StudioWindowOrchestrator::StudioWindowOrchestrator(PresentationSessionPort& session,
                                                   StudioWindowFactory factory, DisplayListProvider displays,
                                                   Scheduler& scheduler)
    : session_(session)
    , factory_(std::move(factory))
    , displays_(std::move(displays))
    , scheduler_(scheduler)
    , self_(std::make_shared<StudioWindowOrchestrator*>(this))
    , active_([this] {
        // The tracked read here is sessionWindows(); the registry is a plain map, so changing it
        // alone does not recompute the list. The items are copies that share the controllers, so
        // the cached list also keeps them alive.
        std::vector<StudioWindowItem> items;
        for (const PresentationWindowHandle& handle : session_.sessionWindows()) {
            if (auto it = registry_.find(handle.id); it != registry_.end()) {
                items.push_back(it->second);
            }
        }
        return items;
    })
{
}

StudioWindowOrchestrator::~StudioWindowOrchestrator()
{
    // Windows that report their end while the registry goes away must not call back in here.
    self_.reset();
    // The timer's callback does not go through self_, so it has to be cancelled separately.
    fullScreenTimer_.cancel();
}

std::function<void()> StudioWindowOrchestrator::guarded(void (StudioWindowOrchestrator::*method)())
{
    // The shared cell holds only a pointer: locking it tells whether the orchestrator still exists
    // but does not keep it alive.
    std::weak_ptr<StudioWindowOrchestrator*> weak = self_;
    return [weak, method] {
        if (auto self = weak.lock()) {
            ((*self)->*method)();
        }
    };
}

std::shared_ptr<StudioWindowController>
StudioWindowOrchestrator::createWindow(std::optional<QPointF> position, int id, const QString& role,
                                       const QString& title,
                                       const QString& viewTitle, QSizeF size, QSizeF minimumSize,
                                       std::function<void()> onDestroyed)
{
    // At this point the id is in neither the registry nor the session. That is why a factory must
    // not run the callback itself: the end of the window would be handled before the window is
    // recorded.
    return factory_(StudioWindowSpec{
        .id = id,
        .role = role,
        .title = title,
        .viewTitle = viewTitle,
        .size = size,
        .minimumSize = minimumSize,
        .position = position,
        .delegate = StudioWindowDelegate{.onWindowDestroyed = std::move(onDestroyed)},
    });
}

void StudioWindowOrchestrator::unregisterMainWindow(int id)
{
    // Runs from the destroyed notification, so the window is already gone and only its two records
    // are removed.
    registry_.erase(id);
    session_.unregisterWindow(id);
}

void StudioWindowOrchestrator::initStudioWindows()
{
    // Untracked, so that a reactive computation calling this does not come to depend on the
    // session it is about to change.
    const std::vector<PresentationWindowHandle> windows =
        reactive::untracked([this] { return session_.sessionWindows(); });
    if (std::any_of(windows.begin(), windows.end(),
                    [](const PresentationWindowHandle& w) { return w.role == roleMain; })) {
        return;
    }
    // Ids only grow and are shared by all roles, so a late notification from an old window cannot
    // hit the records of a newer one.
    const int id = nextWindowId_++;
    std::weak_ptr<StudioWindowOrchestrator*> weak = self_;
    // This callback needs the window's id, so it checks the weak pointer itself; guarded() takes
    // only methods without arguments.
    auto controller = createWindow(std::nullopt, id, roleMain, QStringLiteral("Vesperline"), QStringLiteral("Vesperline"),
                                   QSizeF(1440, 900), QSizeF(1100, 720), [weak, id] {
                                       if (auto self = weak.lock()) {
                                           (*self)->unregisterMainWindow(id);
                                       }
                                   });
    // The registry entry comes before the session's handle. In the other order the derived list
    // could be computed without the entry, and adding it later would not refresh the list.
    registry_[id] = StudioWindowItem{.id = id, .role = roleMain, .controller = std::move(controller)};
    session_.registerWindow(PresentationWindowHandle{.id = id, .role = roleMain});
}

void StudioWindowOrchestrator::spawnPresentationWindows(PresentationLaunchMode mode)
{
    const bool idle = reactive::untracked([this] { return session_.isSessionIdle(); });
    if (!idle) {
        return;
    }
    // A second guard beside the idle check. It sees only handles that have a registry entry; a
    // presentation window that the session alone knows passes here and is dealt with where the
    // start is refused.
    const std::vector<StudioWindowItem>& current = active_.peek();
    if (std::any_of(current.begin(), current.end(),
                    [](const StudioWindowItem& item) { return isPresentationRole(item.role); })) {
        return;
    }

    // The displays are asked for at each launch, so a screen plugged in since the last one counts.
    // Without a provider the list is empty and the sizes come from 1440 x 900.
    const std::vector<DisplayInfo> displays = displays_ ? displays_() : std::vector<DisplayInfo>{};
    const PresentationWindowSizes sizes = presentationWindowSizes(displays);

    // Side by side: the presenter on the left half of the first display and the audience on the
    // right, so that both are visible even where no window manager places them.
    std::optional<QPointF> presenterAt;
    std::optional<QPointF> audienceAt;
    if (mode == PresentationLaunchMode::dualSideBySide) {
        // For 1440 x 900 the side size is 696 x 800, so top is 50, the presenter goes to (16, 50)
        // and the audience to (728, 50). On a display lower than the 400 minimum height the
        // difference is negative, and top stays 0 to keep the title bar reachable.
        const QSizeF first = displays.empty() ? QSizeF(1440, 900) : displays.front().logicalSize();
        const double top = std::max(0.0, (first.height() - sizes.side.height()) / 2.0);
        presenterAt = QPointF(16, top);
        audienceAt = QPointF(32 + sizes.side.width(), top);
    }

    // The presenter, when there is one, is always added first. The two modes that open both
    // windows therefore give exactly two items in the order presenter, audience, which the
    // full-screen step relies on.
    std::vector<StudioWindowItem> created;
    if (mode != PresentationLaunchMode::previewOnly) {
        const int id = nextWindowId_++;
        auto controller = createWindow(
            presenterAt, id, rolePresenter, QStringLiteral("Presenter View"), QStringLiteral("Presenter Console"),
            mode == PresentationLaunchMode::presenterOnly ? sizes.single : sizes.side, QSizeF(450, 300),
            guarded(&StudioWindowOrchestrator::closePresentationWindows));
        created.push_back(
            StudioWindowItem{.id = id, .role = rolePresenter, .controller = std::move(controller)});
    }
    if (mode != PresentationLaunchMode::presenterOnly) {
        const int id = nextWindowId_++;
        auto controller = createWindow(
            audienceAt, id, rolePreview, QStringLiteral("Audience Display"), QStringLiteral("Presentation Output"),
            mode == PresentationLaunchMode::previewOnly ? sizes.single : sizes.side, QSizeF(400, 300),
            guarded(&StudioWindowOrchestrator::closePresentationWindows));
        created.push_back(
            StudioWindowItem{.id = id, .role = rolePreview, .controller = std::move(controller)});
    }
    // Entered before the session hears of them, so that the derived list finds every id when the
    // session changes.
    for (const StudioWindowItem& item : created) {
        registry_[item.id] = item;
    }

    // The session's start and its windows are one change for whoever watches them (the LAN
    // remote posts a snapshot per change).
    const bool started = reactive::batch([&] {
        // The start comes before the handles, so a refused start leaves none of the new windows in
        // the session.
        if (!session_.requestStart(mode, DateTime::now())) {
            return false;
        }
        for (const StudioWindowItem& item : created) {
            session_.registerWindow(PresentationWindowHandle{.id = item.id, .role = item.role});
        }
        return true;
    });
    if (!started) {
        // The session recorded a presentation window the registry does not know; windows that
        // no session lists would never be shown nor closed, so they go again at once.
        for (const StudioWindowItem& item : created) {
            // The entry goes first, but the created list still holds the controller, so destroy()
            // runs on a live object. Each window has its own try block, so one that refuses does
            // not keep the other from being destroyed.
            registry_.erase(item.id);
            try {
                item.controller->destroy();
            } catch (const std::exception& e) {
                windowsLog().warning(QStringLiteral("Error destroying presentation window"),
                                     log::ErrorInfo::from(e));
            }
        }
        return;
    }

    // Single windows are placed by the window system.
    if (mode == PresentationLaunchMode::multiDisplayFullscreen && displays.size() >= 2) {
        // Weak pointers, so that the waiting timer does not prolong the life of a window. With
        // fewer than two displays this step is skipped and the windows keep the side size.
        std::weak_ptr<StudioWindowController> presenter = created.at(0).controller;
        std::weak_ptr<StudioWindowController> audience = created.at(1).controller;
        // Only windows still open when the wait ends are touched: a window the user closed in the
        // meantime has ended the presentation and left the registry.
        fullScreenTimer_ = scheduler_.singleShot(fullScreenDelay, [presenter, audience] {
            try {
                if (auto window = presenter.lock(); window && !window->isDestroyed()) {
                    window->setFullScreenOn(0);
                }
                if (auto window = audience.lock(); window && !window->isDestroyed()) {
                    window->setFullScreenOn(1);
                }
            } catch (const std::exception& e) {
                windowsLog().warning(QStringLiteral("Error setting multi-display fullscreen"),
                                     log::ErrorInfo::from(e));
            }
        });
    }
}

void StudioWindowOrchestrator::closePresentationWindows()
{
    // This must come before the loop: destroy() may run the destroyed callback at once, which
    // enters this method again, and the nested call has to stop here.
    if (!session_.requestClose()) {
        return;
    }
    // A launch ended within the 150 ms must not send its windows to full screen while they close.
    fullScreenTimer_.cancel();
    // A copy, not the reference peek() returns: the list may be recomputed while windows go away,
    // and the copy keeps every controller alive until the loop is done.
    const std::vector<StudioWindowItem> windows = active_.peek();
    for (const StudioWindowItem& item : windows) {
        if (!isPresentationRole(item.role)) {
            continue;
        }
        try {
            // When the user closed one of the windows, that one is already gone and only the other
            // needs destroying.
            if (item.controller && !item.controller->isDestroyed()) {
                item.controller->destroy();
            }
        } catch (const std::exception& e) {
            windowsLog().warning(QStringLiteral("Error destroying presentation window"),
                                 log::ErrorInfo::from(e));
        }
        // Erased even when destroy() threw, so a failing window does not hold up the end of the
        // presentation.
        registry_.erase(item.id);
    }
    // The session is reported closed only after the loop, because the return to idle is what
    // permits the next launch. The display override goes last, so that a blackout does not carry
    // over into that launch.
    if (session_.markClosed()) {
        session_.clearDisplayOverride();
    }
}

std::optional<StudioWindowItem> StudioWindowOrchestrator::registeredWindow(int id) const
{
    // The caller gets a copy that shares the controller, which therefore outlives the registry
    // entry for as long as the copy is kept.
    if (auto it = registry_.find(id); it != registry_.end()) {
        return it->second;
    }
    return std::nullopt;
}

StudioWindowOrchestrator* studioWindowOrchestrator() { return processOrchestrator().get(); }

void installStudioWindowOrchestrator(std::unique_ptr<StudioWindowOrchestrator> orchestrator)
{
    // The old orchestrator is destroyed after the new one is in place, so a lookup made during its
    // destruction already finds the new one. Null uninstalls.
    processOrchestrator() = std::move(orchestrator);
}

namespace {

StudioWindowOrchestrator* installedOrWarn()
{
    StudioWindowOrchestrator* orchestrator = studioWindowOrchestrator();
    if (orchestrator == nullptr) {
        windowsLog().warning(QStringLiteral("Window orchestrator used before it was installed"));
    }
    return orchestrator;
}

} // namespace

void initStudioWindows()
{
    if (StudioWindowOrchestrator* orchestrator = installedOrWarn()) {
        orchestrator->initStudioWindows();
    }
}

void spawnPresentationWindows(PresentationLaunchMode mode)
{
    if (StudioWindowOrchestrator* orchestrator = installedOrWarn()) {
        orchestrator->spawnPresentationWindows(mode);
    }
}

void closePresentationWindows()
{
    if (StudioWindowOrchestrator* orchestrator = installedOrWarn()) {
        orchestrator->closePresentationWindows();
    }
}

} // namespace vsp
