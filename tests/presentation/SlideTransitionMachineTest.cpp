/*
 * Checks the state machine behind slide transitions, which is either idle on one slide or running
 * from a previous slide to a next one. Events go in through dispatch, which applies the transition
 * function given at construction and returns whether the state changed. Starting leads to running,
 * or straight to idle for "none"; completion leads back to idle on the incoming slide. The last
 * test calls the transition function directly, without a machine around it.
 */
#include "presentation/SlideTransitionMachine.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TransitionSlideRef slide(const char* key)
{
    // The checks compare slides by shared pointer, that is by object and not by key, so the
    // picture can stay empty.
    return std::make_shared<TransitionSlide>(TransitionSlide{key, {}});
}

// Fills in all the options besides the type, so that the copy test can read each one back from the
// running state.
SlideTransitionStarted started(TransitionSlideRef from, TransitionSlideRef to, const char* type)
{
    return SlideTransitionStarted{
        .previousChild = std::move(from),
        .nextChild = std::move(to),
        .transitionType = type,
        .transitionDirection = "up",
        .transitionOrientation = "vertical",
        .transitionInOut = "in",
        .transitionThroughBlack = true,
    };
}

class SlideTransitionMachineTest : public ::testing::Test {
protected:
    TransitionSlideRef a = slide("a");
    TransitionSlideRef b = slide("b");
    TransitionSlideRef c = slide("c");
    SlideTransitionMachine machine{SlideTransitionIdle{.child = a}, &transitionSlideAnimation};

    // std::get throws std::bad_variant_access when the machine is in the other state, so using
    // this accessor or idle() also checks which state it is in.
    const SlideTransitionRunning& running() const
    {
        return std::get<SlideTransitionRunning>(machine.state());
    }
    const SlideTransitionIdle& idle() const { return std::get<SlideTransitionIdle>(machine.state()); }
};

TEST_F(SlideTransitionMachineTest, StartRunsWithEveryFieldCopied)
{
    EXPECT_TRUE(machine.dispatch(started(a, b, "Wipe")));
    EXPECT_EQ(running().previousChild, a);
    EXPECT_EQ(running().nextChild, b);
    EXPECT_EQ(running().transitionType, "Wipe");
    EXPECT_EQ(running().transitionDirection, "up");
    EXPECT_EQ(running().transitionOrientation, "vertical");
    EXPECT_EQ(running().transitionInOut, "in");
    EXPECT_TRUE(running().transitionThroughBlack);
    EXPECT_EQ(running().settings().transitionType, "Wipe");
}

TEST_F(SlideTransitionMachineTest, NoneInAnyCaseSwapsAtOnceFromEitherState)
{
    // Letter case and surrounding spaces are ignored. This first start comes from idle; the one
    // further down interrupts a running fade.
    EXPECT_TRUE(machine.dispatch(started(a, b, " NoNe ")));
    EXPECT_EQ(idle().child, b);
    ASSERT_TRUE(machine.dispatch(started(b, c, "fade")));
    EXPECT_TRUE(machine.dispatch(started(c, a, "NONE")));
    EXPECT_EQ(idle().child, a);
}

TEST_F(SlideTransitionMachineTest, ChildUpdatesReplaceOnlyAnotherObject)
{
    // Idle: the same object changes nothing; another object (even with the same key) is shown.
    EXPECT_FALSE(machine.dispatch(SlideTransitionChildUpdated{a}));
    const TransitionSlideRef sameKey = slide("a");
    EXPECT_TRUE(machine.dispatch(SlideTransitionChildUpdated{sameKey}));
    EXPECT_EQ(idle().child, sameKey);

    // Running: the incoming slide is replaced, everything else kept.
    ASSERT_TRUE(machine.dispatch(started(sameKey, b, "push")));
    // b is already the incoming slide, so the same pointer counts as no change.
    EXPECT_FALSE(machine.dispatch(SlideTransitionChildUpdated{b}));
    const TransitionSlideRef newerB = slide("b");
    EXPECT_TRUE(machine.dispatch(SlideTransitionChildUpdated{newerB}));
    EXPECT_EQ(running().nextChild, newerB);
    EXPECT_EQ(running().previousChild, sameKey);
    EXPECT_EQ(running().transitionType, "push");
    EXPECT_EQ(running().transitionDirection, "up");
}

TEST_F(SlideTransitionMachineTest, CompletionGoesIdleOnTheIncomingSlideOnlyWhileRunning)
{
    // Nothing is running yet, so completion is refused and slide a stays.
    EXPECT_FALSE(machine.dispatch(SlideTransitionCompleted{}));
    EXPECT_EQ(idle().child, a);
    ASSERT_TRUE(machine.dispatch(started(a, b, "cut")));
    EXPECT_TRUE(machine.dispatch(SlideTransitionCompleted{}));
    EXPECT_EQ(idle().child, b);
    // The first completion has already led to idle; a repeated one must not report another change.
    EXPECT_FALSE(machine.dispatch(SlideTransitionCompleted{}));
}

TEST_F(SlideTransitionMachineTest, EveryNewStateIsAChangeEvenWithEqualFields)
{
    // States are objects: a start identical to the running one still makes a new state, and a
    // "none" start onto the slide already shown still reports a change.
    ASSERT_TRUE(machine.dispatch(started(a, b, "fade")));
    EXPECT_TRUE(machine.dispatch(started(a, b, "fade")));
    ASSERT_TRUE(machine.dispatch(SlideTransitionCompleted{}));
    EXPECT_TRUE(machine.dispatch(started(a, b, "none")));
    EXPECT_EQ(idle().child, b);
}

TEST(SlideTransitionMachine, TransitionFunctionIsPure)
{
    const TransitionSlideRef a = slide("a");
    const TransitionSlideRef b = slide("b");
    const SlideTransitionState idle = SlideTransitionIdle{.child = a, .generation = 7};
    // Both calls start from the same idle value with equal events. Equal results show that the
    // outcome depends on the arguments alone and that the first call left idle untouched.
    const SlideTransitionState first = transitionSlideAnimation(idle, started(a, b, "wipe"));
    const SlideTransitionState second = transitionSlideAnimation(idle, started(a, b, "wipe"));
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first == idle);
    // An event that changes nothing gives back a state equal to the one passed in.
    EXPECT_EQ(transitionSlideAnimation(idle, SlideTransitionChildUpdated{a}), idle);
}

} // namespace
} // namespace vsp
