/*
 * Decides how the presentation session and its list of registered windows change with each event.
 * A session goes from idle to active to closing and back to idle, and the window list travels
 * along through all three. Requests that do not fit the current state return it unchanged. Windows
 * are told apart by id alone, while their role decides which ones belong to the presentation and
 * go when it ends.
 */
#include "studio/PresentationSessionMachine.h"

#include "model/Overloaded.h"

#include <algorithm>

namespace vsp {

namespace {

bool hasWindow(const std::vector<PresentationWindowHandle>& windows, int id)
{
    return std::any_of(windows.begin(), windows.end(),
                       [id](const PresentationWindowHandle& w) { return w.id == id; });
}

/// The same state with other windows.
PresentationSessionState withWindows(const PresentationSessionState& state,
                                     std::vector<PresentationWindowHandle> windows)
{
    // Changing a copy in place keeps the kind of state, and with it the mode and start time where
    // there are any. The visitor runs once, so the list is moved from only once.
    PresentationSessionState next = state;
    std::visit([&](auto& s) { s.windows = std::move(windows); }, next);
    return next;
}

} // namespace

// The match is exact, letter case included; "main" and any other role count as ordinary windows.
bool PresentationWindowHandle::isPresentationWindow() const
{
    return role == QStringLiteral("presenter") || role == QStringLiteral("preview");
}

// The reference points into `state` and is valid only as long as that is. The lambda's return type
// is spelled out because it would otherwise return a copy, leaving a dangling reference.
const std::vector<PresentationWindowHandle>& presentationWindows(const PresentationSessionState& state)
{
    return std::visit([](const auto& s) -> const std::vector<PresentationWindowHandle>& { return s.windows; },
                      state);
}

// There is no catch-all here, so a new event type fails to compile until it gets a case. `windows`
// refers into the old state, which is why each case builds a new list.
PresentationSessionState transitionPresentationSession(const PresentationSessionState& state,
                                                       const PresentationSessionEvent& event)
{
    const std::vector<PresentationWindowHandle>& windows = presentationWindows(state);
    return std::visit(
        overloaded{
            [&](const StartPresentationRequested& e) -> PresentationSessionState {
                const auto* idle = std::get_if<PresentationIdle>(&state);
                // Being idle is not enough: a presenter or preview window still registered also
                // blocks the start.
                if (idle == nullptr || std::any_of(windows.begin(), windows.end(),
                                                   [](const auto& w) { return w.isPresentationWindow(); })) {
                    return state;
                }
                std::vector<PresentationWindowHandle> next = windows;
                for (const PresentationWindowHandle& w : e.windows) {
                    // Checked against the growing list, so repeats within the event are dropped
                    // too: with 1 registered, a start bringing 1, 2 and 2 ends with 1 and 2. The
                    // handle already there keeps its role.
                    if (!hasWindow(next, w.id)) {
                        next.push_back(w);
                    }
                }
                return PresentationActive{.windows = std::move(next), .mode = e.mode, .startedAt = e.at};
            },
            [&](const ClosePresentationRequested&) -> PresentationSessionState {
                // Only an active session can begin to close, so a second request while closing
                // changes nothing. The windows stay listed until they are unregistered or the
                // close is reported.
                const auto* active = std::get_if<PresentationActive>(&state);
                if (active == nullptr) {
                    return state;
                }
                return PresentationClosing{
                    .windows = active->windows, .mode = active->mode, .startedAt = active->startedAt};
            },
            [&](const PresentationClosed&) -> PresentationSessionState {
                // Taken while active as well as while closing, so a session can end without a
                // close request before it.
                if (std::holds_alternative<PresentationIdle>(state)) {
                    return state;
                }
                std::vector<PresentationWindowHandle> kept;
                std::copy_if(windows.begin(), windows.end(), std::back_inserter(kept),
                             [](const PresentationWindowHandle& w) { return !w.isPresentationWindow(); });
                return PresentationIdle{.windows = std::move(kept)};
            },
            [&](const WindowRegistered& e) -> PresentationSessionState {
                // No window may join while the others are being torn down, and an id is registered
                // only once.
                if (std::holds_alternative<PresentationClosing>(state) || hasWindow(windows, e.window.id)) {
                    return state;
                }
                std::vector<PresentationWindowHandle> next = windows;
                next.push_back(e.window);
                return withWindows(state, std::move(next));
            },
            [&](const WindowUnregistered& e) -> PresentationSessionState {
                // Accepted in every state, closing included. Removing the last presentation window
                // does not end the session; only PresentationClosed leads back to idle.
                if (!hasWindow(windows, e.windowId)) {
                    return state;
                }
                std::vector<PresentationWindowHandle> next;
                std::copy_if(windows.begin(), windows.end(), std::back_inserter(next),
                             [&](const PresentationWindowHandle& w) { return w.id != e.windowId; });
                return withWindows(state, std::move(next));
            },
        },
        event);
}

} // namespace vsp
