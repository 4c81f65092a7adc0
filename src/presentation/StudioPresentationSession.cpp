/*
 * Turns each of the port's calls into one read or one event on the studio state and keeps no state
 * of its own beyond the reference. The two queries read through get(), so a reactive computation
 * that calls them depends on the session. The requests return what dispatch returns, and the
 * window orchestrator uses that answer to decide whether to go on.
 */
#include "presentation/StudioPresentationSession.h"

#include "studio/StudioState.h"

namespace vsp {

StudioPresentationSession::StudioPresentationSession(StudioState& state)
    : state_(state)
{
}

std::vector<PresentationWindowHandle> StudioPresentationSession::sessionWindows() const
{
    return presentationWindows(state_.presentationSessionMachine.stateSignal().get());
}

bool StudioPresentationSession::isSessionIdle() const
{
    return std::holds_alternative<PresentationIdle>(state_.presentationSessionMachine.stateSignal().get());
}

bool StudioPresentationSession::registerWindow(const PresentationWindowHandle& window)
{
    return state_.presentationSessionMachine.dispatch(WindowRegistered{.window = window});
}

bool StudioPresentationSession::unregisterWindow(int windowId)
{
    return state_.presentationSessionMachine.dispatch(WindowUnregistered{.windowId = windowId});
}

bool StudioPresentationSession::requestStart(PresentationLaunchMode mode, const DateTime& at)
{
    // The start event carries an empty window list; the orchestrator registers its windows one by
    // one right after the start is accepted.
    return state_.presentationSessionMachine.dispatch(
        StartPresentationRequested{.mode = mode, .at = at, .windows = {}});
}

bool StudioPresentationSession::requestClose()
{
    return state_.presentationSessionMachine.dispatch(ClosePresentationRequested{});
}

bool StudioPresentationSession::markClosed()
{
    return state_.presentationSessionMachine.dispatch(PresentationClosed{});
}

void StudioPresentationSession::clearDisplayOverride()
{
    state_.displayOverrideMachine.dispatch(ClearDisplayOverride{});
}

} // namespace vsp
