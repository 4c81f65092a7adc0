/*
 * Keeps the session as a single State value that each request copies, checks, edits and stores
 * back, so a refused request leaves no trace. Windows come from FakeWindowFactory, which wraps
 * each spec in a FakeWindow, hands it to the caller and keeps a share for the test. A window's end
 * travels back through the delegate in its spec, either from destroy() or when the test triggers
 * it. The failure flags make a window throw, so a test can follow the error paths.
 */
#pragma once

// Stand-ins for the studio's presentation-session machine and for top-level windows, so that the
// window orchestrator can be driven without a studio state or a window system.

#include "model/Reactive.h"
#include "presentation/PresentationSessionPort.h"
#include "presentation/StudioWindowController.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vsp::test {

/// The session rules the orchestrator relies on: idle, active or closing, with a windows list.
class FakePresentationSession final : public PresentationSessionPort {
public:
    // requestStart leads from idle to active, and requestClose from active to closing. markClosed
    // returns to idle from either of the other two.
    enum class Phase { idle, active, closing };
    struct State {
        Phase phase = Phase::idle;
        std::vector<PresentationWindowHandle> windows;
        PresentationLaunchMode mode = PresentationLaunchMode::dualSideBySide;
        friend bool operator==(const State&, const State&) = default;
    };

    std::vector<PresentationWindowHandle> sessionWindows() const override { return state.get().windows; }
    bool isSessionIdle() const override { return state.get().phase == Phase::idle; }

    // Refused while closing and for an id already in the list. Being idle is no obstacle, so
    // windows can be registered before a start.
    bool registerWindow(const PresentationWindowHandle& window) override
    {
        State s = state.peek();
        if (s.phase == Phase::closing || has(s, window.id)) {
            return false;
        }
        s.windows.push_back(window);
        return change(s);
    }
    bool unregisterWindow(int windowId) override
    {
        State s = state.peek();
        if (!has(s, windowId)) {
            return false;
        }
        std::erase_if(s.windows, [&](const PresentationWindowHandle& w) { return w.id == windowId; });
        return change(s);
    }
    // A presentation window left in the list blocks a new start even when idle; windows of other
    // kinds do not. The time is ignored.
    bool requestStart(PresentationLaunchMode mode, const DateTime&) override
    {
        State s = state.peek();
        if (s.phase != Phase::idle || std::any_of(s.windows.begin(), s.windows.end(),
                                                  [](const auto& w) { return w.isPresentationWindow(); })) {
            return false;
        }
        s.phase = Phase::active;
        s.mode = mode;
        return change(s);
    }
    bool requestClose() override
    {
        State s = state.peek();
        if (s.phase != Phase::active) {
            return false;
        }
        s.phase = Phase::closing;
        return change(s);
    }
    // Also accepted straight from active, without a requestClose before it. Presentation windows
    // leave the list and other windows stay registered.
    bool markClosed() override
    {
        State s = state.peek();
        if (s.phase == Phase::idle) {
            return false;
        }
        s.phase = Phase::idle;
        std::erase_if(s.windows, [](const PresentationWindowHandle& w) { return w.isPresentationWindow(); });
        return change(s);
    }
    void clearDisplayOverride() override { ++overrideClears; }

    Phase phase() const { return state.peek().phase; }
    std::vector<QString> roles() const
    {
        std::vector<QString> out;
        for (const auto& w : state.peek().windows) {
            out.push_back(w.role);
        }
        return out;
    }

    reactive::Value<State> state{State{}, reactive::Notify::WhenDifferent};
    int overrideClears = 0;

private:
    static bool has(const State& s, int id)
    {
        return std::any_of(s.windows.begin(), s.windows.end(), [&](const auto& w) { return w.id == id; });
    }
    // Returns true so that a request which passed its checks can end in one return statement.
    bool change(const State& s)
    {
        state.set(s);
        return true;
    }
};

/// A window that records what is done to it. The "platform" reports its end when the test says
/// so (userCloses), or at once on destroy() when `reportsDestroyAtOnce` is set.
class FakeWindow final : public StudioWindowController {
public:
    // The parameter hides the member of the same name: the initialiser moves the parameter into
    // the member.
    explicit FakeWindow(StudioWindowSpec spec)
        : spec(std::move(spec))
    {
    }

    void present() override { ++presentCount; }
    void setFullScreenOn(int displayIndex) override
    {
        // Throws before recording, so fullScreenDisplays lists just the requests that succeeded.
        if (failFullScreen) {
            throw std::runtime_error("display refused");
        }
        fullScreenDisplays.push_back(displayIndex);
    }
    // A second call after success does nothing. A failing call is counted but leaves destroyed
    // false, so it can be tried again. The flag is set before the report, so a callback sees the
    // window as destroyed and may call destroy() without recursing.
    void destroy() override
    {
        if (destroyed) {
            return;
        }
        ++destroyCount;
        if (failDestroy) {
            throw std::runtime_error("platform refused");
        }
        destroyed = true;
        if (reportsDestroyAtOnce) {
            reportDestroyed();
        }
    }
    bool isDestroyed() const override { return destroyed; }

    /// The user closes the window: the platform destroys it and tells the delegate.
    void userCloses()
    {
        // Does not touch destroyCount, which lets a test tell the user's close from one the code
        // asked for.
        destroyed = true;
        reportDestroyed();
    }
    void reportDestroyed()
    {
        // Runs a copy, so the function stays alive even if the callback replaces the delegate. An
        // empty callback is skipped.
        if (auto callback = spec.delegate.onWindowDestroyed) {
            callback();
        }
    }

    StudioWindowSpec spec;
    int presentCount = 0;
    int destroyCount = 0;
    std::vector<int> fullScreenDisplays;
    bool destroyed = false;
    bool failFullScreen = false;
    bool failDestroy = false;
    // When false, the test calls reportDestroyed() itself after destroy(), which imitates a
    // platform that answers late.
    bool reportsDestroyAtOnce = false;
};

/// Makes FakeWindows and keeps them, in creation order, for the test to look at.
struct FakeWindowFactory {
    // Shared ownership keeps a window inspectable after the code under test has dropped it.
    std::vector<std::shared_ptr<FakeWindow>> made;
    bool reportsDestroyAtOnce = false;

    // The returned function captures this object, which must outlive it and stay in place. The
    // flag is read as each window is made, so changing it affects later windows only.
    StudioWindowFactory factory()
    {
        return [this](const StudioWindowSpec& spec) -> std::shared_ptr<StudioWindowController> {
            auto window = std::make_shared<FakeWindow>(spec);
            window->reportsDestroyAtOnce = reportsDestroyAtOnce;
            made.push_back(window);
            return window;
        };
    }
    FakeWindow& byRole(const QString& role, int nth = 0)
    {
        for (const auto& w : made) {
            // The role is compared first, so nth goes down only on a match: with nth 1 the first
            // match lowers it to 0 and the second is returned.
            if (w->spec.role == role && nth-- == 0) {
                return *w;
            }
        }
        throw std::out_of_range("no such window");
    }
};

} // namespace vsp::test
