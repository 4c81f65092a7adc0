#pragma once

// The program's main window and small finders, shared by the tests that drive its own windows.

#include "app/MainWindow.h"
#include "design/WheelFocusRule.h"
#include "presentation/StudioPresentation.h"
#include "presentation/StudioWindowOrchestrator.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QWidget>
#include <functional>

namespace vsp::wiring {

/// The visible top-level window with this title; null when there is none.
inline QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

/// The window itself when it is a T, else its first child that is; null for no window.
template <class T> T* findIn(QWidget* window)
{
    if (window == nullptr) {
        return nullptr;
    }
    if (auto* self = qobject_cast<T*>(window)) {
        return self;
    }
    return window->findChild<T*>();
}

/// Serves the event loop until `condition` holds; false if it still does not after 30 s.
inline bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer guard(30'000);
    while (!condition()) {
        if (guard.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// A few turns of the event loop, for work posted by what the test just did.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

/// Takes down the windows a test installed with installStudioPresentation, main window included,
/// so that a later test of this process registers its own.
inline void takeDownStudioWindows(StudioState& state)
{
    uninstallStudioPresentation();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const PresentationWindowHandle& window :
         presentationWindows(state.presentationSessionMachine.state())) {
        state.presentationSessionMachine.dispatch(WindowUnregistered{.windowId = window.id});
    }
}

/// The main window main builds, over the process-wide studio, registered with the window
/// orchestrator as main registers it. The orchestrator and the windows go with this object, and
/// the studio forgets them.
class ProgramMainWindow {
public:
    ProgramMainWindow()
    {
        // As main installs it, before any window.
        design::installWheelFocusRule(*qApp);
        installStudioPresentation(studioState(),
                                  StudioPresentationOptions{.mainWindow = [this]() -> QWidget* {
                                      home_ = app::buildMainWindow(studio_);
                                      return home_;
                                  }});
        initStudioWindows();
        settle();
    }
    ~ProgramMainWindow() { takeDownStudioWindows(studioState()); }
    ProgramMainWindow(const ProgramMainWindow&) = delete;
    ProgramMainWindow& operator=(const ProgramMainWindow&) = delete;

    /// Null when the orchestrator built no main window.
    shell::VesperlineHome* home() const { return home_; }

private:
    shell::ProgramStudio studio_;
    shell::VesperlineHome* home_ = nullptr;
};

/// Waits (at most 30 s) until the studio's own loading, which the main window starts, is past
/// the catalogue it brings in, so nothing it loads lands in the middle of a test's service.
inline void waitForStudioLoading(StudioState& state)
{
    QDeadlineTimer guard(30'000);
    while (!guard.hasExpired() &&
           (std::holds_alternative<CatalogUninitialized>(state.catalogSyncMachine.state()) ||
            std::holds_alternative<CatalogLocalReady>(state.catalogSyncMachine.state()))) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle();
}

/// Waits (at most 30 s) until the studio's start-up restore, which the main window starts, has
/// ended: a service that an earlier test of this process autosaved is back, and the saved values
/// take changes again.
inline void waitForAutosaveRestore(StudioState& state)
{
    waitFor([&] { return !state.isRestoringSession.peek(); });
    settle();
}

} // namespace vsp::wiring
