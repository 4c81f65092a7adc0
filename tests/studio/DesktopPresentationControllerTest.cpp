/*
 * Checks the controller that turns presentation commands into changes of StudioState: moving
 * between slides, blanking the display, editing speaker notes and setting transitions. The fixture
 * joins a real state to a controller and counts the start and end callbacks. Tests call the
 * controller and then read the state with peek(), or watch it through a reactive effect to count
 * the writes. Most need setService() first, whose five slides are the basis for the indexes used;
 * without it the service is empty.
 */
#include "StudioTestSupport.h"
#include "hymns/SlideCompiler.h"
#include "studio/DesktopPresentationControllerDelegate.h"
#include "studio/StudioState.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

// The returned services keep only the scheduler's address, so the scheduler has to outlive a state
// made from them.
StudioServices servicesWith(Scheduler& scheduler)
{
    StudioServices services;
    services.scheduler = &scheduler;
    return services;
}

class DesktopPresentationControllerTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse. The state needs the scheduler, and
    // the controller needs the state and the two counters its callbacks raise.
    ManualScheduler scheduler;
    StudioState state{servicesWith(scheduler)};
    int starts = 0;
    int ends = 0;
    DesktopPresentationControllerDelegate controller{
        state, LivePresentationActions{.startPresentation = [this] { ++starts; },
                                       .endPresentation = [this] { ++ends; }}};

    /// Two one-slide items and a two-slide item ("long"), then the closing slide: five slides.
    void setService()
    {
        state.serviceItems.set({
            textItem(QStringLiteral("first"), QStringLiteral("First")),
            ServiceTextItem{{.uniqueId = QStringLiteral("long"), .label = QStringLiteral("Long")},
                            QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix")},
            textItem(QStringLiteral("last"), QStringLiteral("Last")),
        });
        // One slide, two, one and the closing slide make five: "first" is slide 0, "long" 1 and 2,
        // "last" 3, the closing slide 4. A failed ASSERT leaves only this helper and the test goes
        // on, though it is marked as failed.
        ASSERT_EQ(slides().size(), 5u);
    }
    // Compiles anew from the current items and style at each call, so slides fetched before an
    // edit do not show it.
    std::vector<CompiledSlide> slides() const
    {
        return compilePresentationSlides(state.serviceItems.peek(), state.slideStyle.peek());
    }
};

TEST_F(DesktopPresentationControllerTest, NextAndPreviousStopAtTheEnds)
{
    setService();
    for (int expected = 1; expected <= 4; ++expected) {
        controller.nextSlide();
        EXPECT_EQ(state.activeSlideIndex.peek(), expected);
    }
    controller.nextSlide();
    EXPECT_EQ(state.activeSlideIndex.peek(), 4) << "next on the last slide changes nothing";

    // Starts at 1 so that the first step back really moves, and only the second meets the lower
    // end.
    state.activeSlideIndex.set(1);
    controller.previousSlide();
    EXPECT_EQ(state.activeSlideIndex.peek(), 0);
    controller.previousSlide();
    EXPECT_EQ(state.activeSlideIndex.peek(), 0) << "previous on the first slide changes nothing";
}

// No service is set, so neither a step nor a jump may move the index from its starting value.
TEST_F(DesktopPresentationControllerTest, NextOnAnEmptyServiceStaysAtZero)
{
    controller.nextSlide();
    controller.goToSlide(0);
    EXPECT_EQ(state.activeSlideIndex.peek(), 0);
}

TEST_F(DesktopPresentationControllerTest, GoToTakesOnlyIndexesInsideThePresentation)
{
    setService();
    state.activeSlideIndex.set(2);
    const struct {
        int index;
        // The cases share one state and their order matters. The refused indexes come first and
        // leave the 2 set above; after that each accepted one replaces the last. 5 is the first
        // index past the end.
        int expected;
    } cases[] = {{-1, 2}, {5, 2}, {100, 2}, {0, 0}, {4, 4}, {3, 3}};
    for (const auto& c : cases) {
        controller.goToSlide(c.index);
        EXPECT_EQ(state.activeSlideIndex.peek(), c.expected) << "goToSlide(" << c.index << ")";
    }
}

TEST_F(DesktopPresentationControllerTest, BlackoutAndWhiteoutToggle)
{
    controller.toggleBlackout();
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::blackout);
    // The two modes share one setting, so whiteout takes over directly from blackout. Toggling the
    // mode that is already on leads back to normal.
    controller.toggleWhiteout();
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::whiteout);
    controller.toggleWhiteout();
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::normal);
    controller.toggleBlackout();
    controller.toggleBlackout();
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::normal);
}

TEST_F(DesktopPresentationControllerTest, NotesReplaceTheItemWithAChangedCopy)
{
    setService();
    // The checkpoint holds its own list of items, which the edit below must not reach.
    state.createCheckpoint(QStringLiteral("Before the notes"));
    // Taken as a copy. A reference from peek() would follow the edit and make the comparisons
    // below meaningless.
    const std::vector<ServiceItem> before = state.serviceItems.peek();
    int notifications = 0;
    // The effect runs once when it is created, and reading with get() subscribes it. One later
    // write therefore brings the count to 2. The handle must stay in scope for the watching to go
    // on.
    reactive::Effect watch = reactive::effect([&] {
        state.serviceItems.get();
        ++notifications;
    });

    // Takes a slide index, not an item index. Slide 2 is the second slide of "long", so item 1
    // gets the notes.
    controller.updateSpeakerNotes(2, QStringLiteral("Slow down here"));

    EXPECT_EQ(notifications, 2);
    const std::vector<ServiceItem>& after = state.serviceItems.peek();
    EXPECT_EQ(idsOf(after), idsOf(before));
    EXPECT_EQ(itemNotes(after[1]), QStringLiteral("Slow down here"));
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    // Copies handed out earlier keep the old notes.
    EXPECT_EQ(itemNotes(before[1]), QString());
    EXPECT_EQ(itemNotes(state.checkpoints.peek().front().items[1]), QString());
    // The notes are one undo step; notes typed on in one go join it.
    const std::size_t steps = undoStackOf(state.historyMachine.state()).size();
    controller.updateSpeakerNotes(2, QStringLiteral("Slow down here, then"));
    // The second edit of the same notes joins the first one's undo step, so the stack does not
    // grow and the single undo below takes back both.
    EXPECT_EQ(undoStackOf(state.historyMachine.state()).size(), steps);
    state.undo();
    EXPECT_EQ(state.serviceItems.peek(), before);
    // Redo restores the step with its latest text, which is what the compiled slides are then
    // checked for.
    state.redo();
    // Notes belong to the item, so both of its slides carry them.
    const std::vector<CompiledSlide> compiled = slides();
    EXPECT_EQ(compiled[1].notes, QStringLiteral("Slow down here, then"));
    EXPECT_EQ(compiled[2].notes, QStringLiteral("Slow down here, then"));
}

TEST_F(DesktopPresentationControllerTest, NotesForNoItemChangeNothing)
{
    setService();
    int notifications = 0;
    reactive::Effect watch = reactive::effect([&] {
        state.serviceItems.get();
        ++notifications;
    });
    // -1 and 5 lie just outside the five slides.
    controller.updateSpeakerNotes(-1, QStringLiteral("x"));
    controller.updateSpeakerNotes(5, QStringLiteral("x"));
    // The closing slide belongs to no service item.
    controller.updateSpeakerNotes(4, QStringLiteral("x"));
    // The 1 is the effect's first run. A write, even of equal items, could raise it, so this also
    // checks that the items are not set again needlessly.
    EXPECT_EQ(notifications, 1);
}

TEST_F(DesktopPresentationControllerTest, TransitionUpdatesWriteOnlyWhatIsGiven)
{
    // Fields left out of the initializer count as not given. The other four must keep the state's
    // defaults, which are checked here too.
    controller.updateTransition({.transitionSpeed = QStringLiteral("fast")});
    EXPECT_EQ(state.transitionSpeed.peek(), QStringLiteral("fast"));
    EXPECT_EQ(state.transitionType.peek(), QStringLiteral("none"));
    EXPECT_EQ(state.transitionDirection.peek(), QStringLiteral("left"));
    EXPECT_FALSE(state.advanceOnTime.peek());
    EXPECT_EQ(state.advanceTimeSec.peek(), 5.0);

    controller.updateTransition({.transitionType = QStringLiteral("push"),
                                 .transitionDirection = QStringLiteral("up"),
                                 .advanceOnTime = true,
                                 .advanceTimeSec = 0.5});
    EXPECT_EQ(state.transitionType.peek(), QStringLiteral("push"));
    // The second update leaves out the speed, so "fast" from the first has to survive.
    EXPECT_EQ(state.transitionSpeed.peek(), QStringLiteral("fast"));
    EXPECT_EQ(state.transitionDirection.peek(), QStringLiteral("up"));
    EXPECT_TRUE(state.advanceOnTime.peek());
    EXPECT_EQ(state.advanceTimeSec.peek(), 0.5);
}

TEST_F(DesktopPresentationControllerTest, AspectRatioAddressesAndLiveActions)
{
    // Goes to false and then to true, so at least one of the two calls must really change the
    // value, whatever it was at first.
    controller.setAspectRatio(false);
    EXPECT_FALSE(state.isWidescreen.peek());
    controller.setAspectRatio(true);
    EXPECT_TRUE(state.isWidescreen.peek());
    // A full web address comes back unchanged.
    EXPECT_EQ(controller.resolveImageUrl(QStringLiteral("https://pictures.invalid/a.png")),
              QStringLiteral("https://pictures.invalid/a.png"));
    controller.startPresentation();
    controller.endPresentation();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);

    // Built without callbacks. There is nothing to compare; the test passes if both calls simply
    // return.
    DesktopPresentationControllerDelegate withoutActions(state, {});
    withoutActions.startPresentation();
    withoutActions.endPresentation();
}

} // namespace
} // namespace vsp
