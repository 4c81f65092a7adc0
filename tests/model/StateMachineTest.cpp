/*
 * Drives the state machine template with a small toy machine to pin down its dispatch rules. A
 * dispatch computes the next state, refuses it if it equals the current one, and otherwise stores
 * it and runs the transition callback and then the listeners. The tests cover what happens when
 * those callbacks dispose the machine, dispatch again, change the listener list or throw. The
 * signal variant also exposes the state to reactive effects.
 */
#include "model/StateMachine.h"

#include <gtest/gtest.h>

#include <variant>
#include <vector>

namespace vsp {
namespace {

// Equality matters for the states because the machine refuses a transition to an equal state; the
// events need none.
struct ToyIdle {
    friend bool operator==(const ToyIdle&, const ToyIdle&) = default;
};
struct ToyRunning {
    int n = 0;
    friend bool operator==(const ToyRunning&, const ToyRunning&) = default;
};
using ToyState = std::variant<ToyIdle, ToyRunning>;

struct ToyStart {};
struct ToyStop {};
struct ToyBump {};
struct ToyExplode {};
using ToyEvent = std::variant<ToyStart, ToyStop, ToyBump, ToyExplode>;

// Explode throws from any state, and Stop leads to Idle from any state. Start leaves a running
// state as it is, and Bump counts up only while running, so several pairs return an equal state
// for the refusal tests.
ToyState transitionToy(const ToyState& s, const ToyEvent& e)
{
    if (std::holds_alternative<ToyExplode>(e)) {
        throw std::runtime_error("bad event");
    }
    if (std::holds_alternative<ToyStart>(e)) {
        return std::holds_alternative<ToyIdle>(s) ? ToyState{ToyRunning{0}} : s;
    }
    if (std::holds_alternative<ToyStop>(e)) {
        return ToyIdle{};
    }
    if (const auto* r = std::get_if<ToyRunning>(&s)) {
        return ToyRunning{r->n + 1};
    }
    return s;
}

using Toy = StateMachine<ToyState, ToyEvent>;
using SignalToy = SignalStateMachine<ToyState, ToyEvent>;

TEST(StateMachine, EqualStateIsRefusedWithoutCallbacks)
{
    int callbacks = 0;
    int listened = 0;
    SignalToy m(ToyIdle{}, transitionToy, [&](const ToyState&, const ToyEvent&, const ToyState&) { ++callbacks; });
    int signalRuns = 0;
    // The effect runs once when created and reads the signal, which subscribes it. That first run
    // is the 1 still expected after the refused events.
    reactive::Effect e = reactive::effect([&] {
        (void)m.stateSignal()();
        ++signalRuns;
    });
    m.addListener([&](const ToyState&) { ++listened; });

    EXPECT_FALSE(m.dispatch(ToyStop{})); // Idle -> Idle
    EXPECT_FALSE(m.dispatch(ToyBump{}));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(listened, 0);
    EXPECT_EQ(signalRuns, 1);

    EXPECT_TRUE(m.dispatch(ToyStart{}));
    EXPECT_TRUE(m.isIn<ToyRunning>());
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(listened, 1);
    EXPECT_EQ(signalRuns, 2);
    EXPECT_EQ(m.stateSignal().peek(), m.state());
    // Running{0} and Running{1} are the same alternative but differ in n, so the change is
    // accepted.
    EXPECT_TRUE(m.dispatch(ToyBump{}));
    EXPECT_EQ(m.stateSignal().peek(), (ToyState{ToyRunning{1}}));
}

TEST(StateMachine, DisposedMachineRefusesAndRegistersNothing)
{
    Toy m(ToyIdle{}, transitionToy);
    m.dispose();
    // A second dispose must have no effect.
    m.dispose();
    // Start would normally leave Idle, so the refusal here comes from the disposal and not from an
    // equal state.
    EXPECT_FALSE(m.dispatch(ToyStart{}));
    EXPECT_TRUE(m.isIn<ToyIdle>());
    int calls = 0;
    // Even after disposal a callable remover is returned, so callers need no special case.
    auto remove = m.addListener([&](const ToyState&) { ++calls; });
    remove();
    EXPECT_FALSE(m.dispatch(ToyStart{}));
    EXPECT_EQ(calls, 0);
}

TEST(StateMachine, DisposeInsideOnTransitionStoresStateAndSkipsListeners)
{
    // The callback needs the machine it is passed to, so it goes through this pointer, which must
    // be set before the first dispatch.
    Toy* self = nullptr;
    Toy m(ToyIdle{}, transitionToy, [&](const ToyState&, const ToyEvent&, const ToyState&) { self->dispose(); });
    self = &m;
    int calls = 0;
    m.addListener([&](const ToyState&) { ++calls; });
    // The new state is still stored and dispatch returns true, though the callback disposed the
    // machine; only the listeners are skipped.
    EXPECT_TRUE(m.dispatch(ToyStart{}));
    EXPECT_TRUE(m.isIn<ToyRunning>());
    EXPECT_EQ(calls, 0);
}

TEST(StateMachine, ListenerThatDisposesStopsLaterListeners)
{
    Toy m(ToyIdle{}, transitionToy);
    std::vector<int> order;
    m.addListener([&](const ToyState&) {
        order.push_back(1);
        m.dispose();
    });
    m.addListener([&](const ToyState&) { order.push_back(2); });
    EXPECT_TRUE(m.dispatch(ToyStart{}));
    EXPECT_EQ(order, std::vector<int>{1});
}

TEST(StateMachine, NestedDispatchRunsToItsEndAndListenersKeepTheirOwnState)
{
    Toy m(ToyIdle{}, transitionToy);
    std::vector<ToyState> first;
    std::vector<ToyState> second;
    m.addListener([&](const ToyState& s) {
        first.push_back(s);
        // Bumping only at n == 0 ends the nesting; without the check, each bump would trigger
        // another.
        if (std::holds_alternative<ToyRunning>(s) && std::get<ToyRunning>(s).n == 0) {
            EXPECT_TRUE(m.dispatch(ToyBump{}));
        }
    });
    m.addListener([&](const ToyState& s) { second.push_back(s); });
    EXPECT_TRUE(m.dispatch(ToyStart{}));
    // The nested bump notified both listeners with Running{1} before the outer dispatch
    // reached the second listener with its own Running{0}.
    EXPECT_EQ(first, (std::vector<ToyState>{ToyRunning{0}, ToyRunning{1}}));
    EXPECT_EQ(second, (std::vector<ToyState>{ToyRunning{1}, ToyRunning{0}}));
    EXPECT_EQ(m.state(), ToyState{ToyRunning{1}});
}

TEST(StateMachine, DuplicateRegistrationWithOneKey)
{
    Toy m(ToyIdle{}, transitionToy);
    int calls = 0;
    auto listener = [&](const ToyState&) { ++calls; };
    // Its address serves as the key; the value is not used.
    int keyHolder = 0;
    auto remove1 = m.addListener(listener, &keyHolder);
    m.addListener(listener, &keyHolder);
    m.dispatch(ToyStart{});
    // Registrations are not merged: the same listener under the same key runs twice per event.
    // After one removal the next event adds a single call, giving 3.
    EXPECT_EQ(calls, 2);
    remove1();
    m.dispatch(ToyBump{});
    EXPECT_EQ(calls, 3);
    remove1(); // removes the other registration with the same key
    m.dispatch(ToyBump{});
    EXPECT_EQ(calls, 3);
    remove1(); // nothing left: no effect
}

TEST(StateMachine, ListenerChangesDuringNotificationApplyFromTheNextEvent)
{
    Toy m(ToyIdle{}, transitionToy);
    int added = 0;
    int removedCalls = 0;
    // Empty until the second listener is registered, hence the check before it is called.
    Toy::Remover removeLater;
    m.addListener([&](const ToyState&) {
        m.addListener([&](const ToyState&) { ++added; });
        if (removeLater) {
            removeLater();
        }
    });
    removeLater = m.addListener([&](const ToyState&) { ++removedCalls; });
    m.dispatch(ToyStart{});
    EXPECT_EQ(added, 0);
    EXPECT_EQ(removedCalls, 1); // removed during this notification, still called for it
    // Only the listener added during Start runs now, giving 1; the one added during this Bump has
    // to wait for the next event.
    m.dispatch(ToyBump{});
    EXPECT_EQ(added, 1);
    EXPECT_EQ(removedCalls, 1);
}

TEST(StateMachine, ThrowingTransitionLeavesStateAndCallbackErrorsPropagateAfterStore)
{
    Toy m(ToyIdle{}, transitionToy);
    // The exception leaves before anything is stored, so the machine stays in Idle.
    EXPECT_THROW(m.dispatch(ToyExplode{}), std::runtime_error);
    EXPECT_TRUE(m.isIn<ToyIdle>());

    int later = 0;
    m.addListener([](const ToyState&) { throw std::runtime_error("listener"); });
    m.addListener([&](const ToyState&) { ++later; });
    // Here the state was stored before the listener threw, so the caller sees an exception
    // although the machine has moved to Running. The second listener is never reached.
    EXPECT_THROW(m.dispatch(ToyStart{}), std::runtime_error);
    EXPECT_TRUE(m.isIn<ToyRunning>());
    EXPECT_EQ(later, 0);
}

TEST(StateMachine, RemoverOutlivingMachineIsHarmless)
{
    Toy::Remover remove;
    {
        Toy m(ToyIdle{}, transitionToy);
        remove = m.addListener([](const ToyState&) {});
    }
    // The machine is already destroyed, so the remover must notice that and do nothing.
    remove();
}

} // namespace
} // namespace vsp
