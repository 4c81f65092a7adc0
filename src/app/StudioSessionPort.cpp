/*
 * Translates the window orchestrator's calls into events for the presentation-session machine and
 * reads that machine's current state back. It holds no state of its own, so its instances are
 * interchangeable. The bool results are those of dispatch(), passed on unchanged.
 */
#include "app/StudioSessionPort.h"

#include "studio/StudioState.h"

namespace vsp::app {

std::vector<PresentationWindowHandle> StudioSessionPort::sessionWindows() const
{
    // The windows are derived from the state on each call; nothing is cached that could go stale.
    return presentationWindows(studioState().presentationSessionMachine.stateSignal().get());
}

bool StudioSessionPort::isSessionIdle() const
{
    return std::holds_alternative<PresentationIdle>(
        studioState().presentationSessionMachine.stateSignal().get());
}

bool StudioSessionPort::registerWindow(const PresentationWindowHandle& window)
{
    return studioState().presentationSessionMachine.dispatch(WindowRegistered{.window = window});
}

bool StudioSessionPort::unregisterWindow(int windowId)
{
    return studioState().presentationSessionMachine.dispatch(WindowUnregistered{.windowId = windowId});
}

bool StudioSessionPort::requestStart(PresentationLaunchMode mode, const DateTime& at)
{
    // The request carries no windows; they join one by one through registerWindow().
    return studioState().presentationSessionMachine.dispatch(
        StartPresentationRequested{.mode = mode, .at = at, .windows = {}});
}

bool StudioSessionPort::requestClose()
{
    return studioState().presentationSessionMachine.dispatch(ClosePresentationRequested{});
}

bool StudioSessionPort::markClosed()
{
    return studioState().presentationSessionMachine.dispatch(PresentationClosed{});
}

void StudioSessionPort::clearDisplayOverride()
{
    // Goes to a different machine than the other events, and its result is dropped.
    studioState().displayOverrideMachine.dispatch(ClearDisplayOverride{});
}

} // namespace vsp::app
