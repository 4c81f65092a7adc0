/*
 * Tests a viewer that shows the slide of a presentation snapshot, and the function that paints a
 * single slide frame. Snapshots from small builders go in through the constructor or setState, and
 * the checks read back overlay state, texts, keys, the transition engine or grabbed pixels. The
 * viewer's timers run on a manual scheduler that moves only when a test advances it, while
 * pictures in the second fixture decode in real time and need the event loop to turn. In both
 * fixtures the scheduler and the resources must outlive the viewer, which is given pointers to
 * them.
 */
#include "presentation/SharedSlideViewer.h"

#include "PresentationTestSupport.h"
#include "presentation/SharedSlideDisplayWidget.h"
#include "render/SlideResources.h"
#include "render/TextBlock.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QThread>
#include <QVariantAnimation>
#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;

// The label doubles as content and goes into the notes, so slides with different labels differ in
// all three. The service item id stays unset, which leaves the index to tell such slides apart.
RemoteSlideData slide(int index, const QString& label, const QString& colour = QStringLiteral("1E3A8A"))
{
    return RemoteSlideData{.index = index,
                           .label = label,
                           .content = label,
                           .notes = QStringLiteral("Notes of ") + label,
                           .backgroundColorHex = colour,
                           .textColorHex = QStringLiteral("FFFFFF"),
                           .viewMode = QStringLiteral("lyrics"),
                           .slideStyle = SlideStyle{.bgHex = colour}};
}

// Indices count from 0, so snapshotAt(0) carries "Slide 0" while the viewer's counter says "Slide
// 1". The speed "fast" is what the 300 ms duration checked further down comes from. The
// transition's orientation, in/out and through-black settings are left at their defaults.
RemotePresentationState snapshotAt(int index, int total = 3)
{
    RemotePresentationState state{.presentationTitle = QStringLiteral("Evensong"),
                                  .activeSlideIndex = index,
                                  .totalSlides = total,
                                  .isLivePresenting = true,
                                  .transitionType = QStringLiteral("fade"),
                                  .transitionSpeed = QStringLiteral("fast")};
    state.activeSlide = slide(index, QStringLiteral("Slide %1").arg(index));
    return state;
}

/// A move of the pointer without a button, as the window system delivers it to `target`.
void movePointer(QWidget* target)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can check the overlay state on the next line
    // without running the event loop.
    QCoreApplication::sendEvent(target, &move);
}

// Sends only the press, with no release: the viewer toggles its controls on the press itself.
// Tests that use a real button call its own click() instead.
void click(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
}

// The order of the members matters. makeViewer runs as the initialiser of viewer and uses the
// scheduler, the resources and the exit counter, so these must be declared first; on destruction
// the viewer then goes first, while the objects it points to still exist.
class SharedSlideViewerTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    SlideResources resources{SlideResources::Settings{.loading = SlideResources::Loading::Synchronous}};
    int exits = 0;
    std::unique_ptr<SharedSlideViewer> viewer = makeViewer(snapshotAt(0));

    // Every viewer made here shares the fixture's scheduler, resources and exit counter. At 960 by
    // 600 a 16:9 slide cannot fill the window: at full width it is 540 high, which leaves at least
    // 60 rows for the black surround.
    std::unique_ptr<SharedSlideViewer> makeViewer(RemotePresentationState state)
    {
        auto made = std::make_unique<SharedSlideViewer>(
            std::move(state), [this] { ++exits; }, nullptr,
            SharedSlideViewerOptions{.scheduler = &scheduler, .resources = &resources});
        made->resize(960, 600);
        made->show();
        return made;
    }
    // Hidden controls are made transparent to the mouse so that clicks fall through to the slide.
    // True requires both the bar and the button to take input; false means that at least one of
    // them lets events through.
    bool controlsTakeInput() const
    {
        return !viewer->topBar()->testAttribute(Qt::WA_TransparentForMouseEvents) &&
               !viewer->notesButton()->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

TEST_F(SharedSlideViewerTest, ControlsHideThreeAndAHalfSecondsAfterOpening)
{
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayVisibleAutoHiding{}));
    EXPECT_TRUE(controlsTakeInput());
    // One millisecond short of the limit the controls must still be up, so the two steps together
    // pin the wait to exactly 3500 ms.
    scheduler.advance(3499ms);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayVisibleAutoHiding{}));
    scheduler.advance(1ms);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayHidden{.notesWerePinned = false}));
    EXPECT_FALSE(controlsTakeInput());
}

TEST_F(SharedSlideViewerTest, PointerMovesKeepTheControlsUpAndBringThemBack)
{
    scheduler.advance(3000ms);
    // The move comes at 3000 ms and restarts the wait, so at 6000 ms only 3000 ms have passed
    // since and the controls stay. They go at 6500 ms.
    movePointer(viewer->transitionEngine());
    scheduler.advance(3000ms);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayVisibleAutoHiding{}))
        << "a move restarts the wait";
    scheduler.advance(500ms);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayHidden{}));

    movePointer(viewer->transitionEngine());
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayVisibleAutoHiding{}));
    EXPECT_TRUE(controlsTakeInput());
    scheduler.advance(3500ms);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayHidden{}));
}

// Walks through the overlay states in one sequence, each step starting from the state the last one
// left: visible, hidden, visible, notes pinned, hidden with the pin remembered, pinned again,
// visible, hidden by the timer. Steps can't be reordered or dropped without changing what the
// later ones expect.
TEST_F(SharedSlideViewerTest, ClicksToggleAndPinnedNotesNeverHideByThemselves)
{
    click(viewer->transitionEngine());
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayHidden{}));
    click(viewer->transitionEngine());
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayVisibleAutoHiding{}));

    viewer->notesButton()->click();
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayNotesPinned{}));
    EXPECT_EQ(viewer->notesButtonText(), QStringLiteral("Hide Notes"));
    EXPECT_TRUE(viewer->notesPanel()->isVisibleTo(viewer.get()));
    EXPECT_EQ(viewer->notesView()->toPlainText(), QStringLiteral("Notes of Slide 0"));
    // Far beyond the 3.5 second wait, so a hide timer left over from before the pinning would show
    // up here.
    scheduler.advance(60s);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayNotesPinned{}));

    // Hiding by click keeps the pin in the hidden state. That is how the next click can return to
    // pinned notes instead of to the controls that hide by themselves.
    click(viewer->transitionEngine());
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayHidden{.notesWerePinned = true}));
    EXPECT_TRUE(viewer->notesPanel()->isVisibleTo(viewer.get())) << "the panel folds away, pinned";
    click(viewer->transitionEngine());
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayNotesPinned{}));

    viewer->notesButton()->click();
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayVisibleAutoHiding{}));
    EXPECT_EQ(viewer->notesButtonText(), QStringLiteral("Speaker Notes"));
    EXPECT_FALSE(viewer->notesPanel()->isVisibleTo(viewer.get()));
    // Unpinning has to start the wait anew, or the controls would now stay up for good.
    scheduler.advance(3500ms);
    EXPECT_EQ(viewer->overlayState(), ViewerOverlayState(OverlayHidden{}));
}

TEST_F(SharedSlideViewerTest, TimerOfAViewerThatIsGoneDoesNothing)
{
    // The open viewer has its hide timer pending. Destroying it must cancel that timer; otherwise
    // advancing past 3.5 seconds would call into a deleted object.
    viewer.reset();
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
    scheduler.advance(10s);
}

TEST_F(SharedSlideViewerTest, BadgeTitleAndCounterFollowTheSnapshot)
{
    EXPECT_EQ(viewer->badgeText(), QStringLiteral("LIVE"));
    EXPECT_EQ(viewer->badgeColor(), QColor(0xFF10B981));
    EXPECT_EQ(viewer->titleText(), QStringLiteral("Evensong"));
    EXPECT_EQ(viewer->counterText(), QStringLiteral("Slide 1 of 3"));

    const struct {
        bool blackout;
        bool whiteout;
        const char* badge;
    } cases[] = {{true, false, "BLACKOUT"}, {false, true, "WHITEOUT"}};
    // Either override replaces the green LIVE badge with its own word, and both use the same red.
    for (const auto& c : cases) {
        RemotePresentationState state = snapshotAt(0);
        state.isLiveBlackout = c.blackout;
        state.isLiveWhiteout = c.whiteout;
        viewer->setState(state);
        EXPECT_EQ(viewer->badgeText(), QString::fromUtf8(c.badge));
        EXPECT_EQ(viewer->badgeColor(), QColor(0xFFEF4444));
    }

    // With no slide and a total of 0 the counter still prints the index plus one, and the key
    // takes "null" for both index and label.
    RemotePresentationState empty = snapshotAt(0, 0);
    empty.activeSlide.reset();
    viewer->setState(empty);
    EXPECT_EQ(viewer->counterText(), QStringLiteral("Slide 1 of 0"));
    EXPECT_EQ(viewer->slideKey(), QStringLiteral("slide_null_null_false_false"));
}

TEST_F(SharedSlideViewerTest, ANewSlideKeyAnimatesAndAnOverrideDoesToo)
{
    ASSERT_FALSE(viewer->transitionEngine()->isTransitionRunning());
    viewer->setState(snapshotAt(1));
    // The key is made of the slide's index, its label, and the blackout and whiteout flags, so an
    // override on an unchanged slide gives a new key as well.
    EXPECT_EQ(viewer->slideKey(), QStringLiteral("slide_1_Slide 1_false_false"));
    EXPECT_TRUE(viewer->transitionEngine()->isTransitionRunning());
    // std::get throws if no transition is running. The reference points into the engine's state,
    // so it is read here, before the next setState can replace that state.
    const auto& running = std::get<SlideTransitionRunning>(viewer->transitionEngine()->transitionState());
    EXPECT_EQ(running.previousChild->key, QStringLiteral("slide_0_Slide 0_false_false"));
    EXPECT_EQ(running.transitionType, QStringLiteral("fade"));
    EXPECT_EQ(running.transitionOrientation, QStringLiteral("horizontal"));
    EXPECT_EQ(running.transitionInOut, QStringLiteral("out"));
    EXPECT_FALSE(running.transitionThroughBlack);
    EXPECT_EQ(viewer->transitionEngine()->animationController().duration(), 300);

    // Arrives while the run to slide 1 is still going; the viewer must take the new key all the
    // same and stay in transition.
    RemotePresentationState blackout = snapshotAt(1);
    blackout.isLiveBlackout = true;
    viewer->setState(blackout);
    EXPECT_EQ(viewer->slideKey(), QStringLiteral("slide_1_Slide 1_true_false"));
    EXPECT_TRUE(viewer->transitionEngine()->isTransitionRunning());

    // The same slide again (the notes of another item changed, say) plays nothing new.
    viewer->transitionEngine()->animationController().setCurrentTime(300);
    // Confirms that setting the clock to 300 ms ended the run. Without this the last check could
    // not tell a run started by the repeated snapshot from one that was still going.
    ASSERT_FALSE(viewer->transitionEngine()->isTransitionRunning());
    viewer->setState(blackout);
    EXPECT_FALSE(viewer->transitionEngine()->isTransitionRunning());
}

TEST_F(SharedSlideViewerTest, OnlyAnotherSlideOrAnOverrideAnimatesNotTheSameSlideAtAnotherIndex)
{
    // "Two", the first slide of its item, at index 1; an edit of the service may give the same
    // slide another index, which the audience must not see as a change of slide.
    const auto two = [](int index) {
        // The item id, portion and slideIdx name the slide independently of its index. Only the
        // index varies between two calls, so anything else that differs in a case comes from its
        // edit.
        RemotePresentationState state = snapshotAt(index);
        state.transitionType = QStringLiteral("push");
        state.activeSlide = slide(index, QStringLiteral("Black: Two"), QStringLiteral("000000"));
        state.activeSlide->serviceItemId = QStringLiteral("item_two");
        state.activeSlide->portionName = QStringLiteral("Black: Two");
        state.activeSlide->slideIdx = 1;
        return state;
    };
    struct Case {
        const char* name;
        std::function<void(RemotePresentationState&)> edit;
        bool animates;
        // The starting snapshot has index 1, so the default of 0 moves the slide one place
        // earlier. The first case sets 1 to keep it where it was.
        int index = 0;
    };
    // Moving to another index or changing the notes must not animate. An override, another
    // slideIdx, item or portion, or other content must. In the last case the item id is gone, so
    // the move from index 1 to 0 is taken as a change of slide.
    const Case cases[] = {
        {"the same slide at the same index", [](RemotePresentationState&) {}, false, 1},
        {"the same slide, one place earlier", [](RemotePresentationState&) {}, false},
        {"the same slide, with other notes and one place earlier",
         [](RemotePresentationState& s) { s.activeSlide->notes = QStringLiteral("Sing"); }, false},
        {"the same slide in blackout", [](RemotePresentationState& s) { s.isLiveBlackout = true; }, true},
        {"the same slide in whiteout", [](RemotePresentationState& s) { s.isLiveWhiteout = true; }, true},
        {"the next slide of the same item", [](RemotePresentationState& s) { s.activeSlide->slideIdx = 2; },
         true},
        {"a slide of another item that reads the same",
         [](RemotePresentationState& s) { s.activeSlide->serviceItemId = QStringLiteral("item_other"); },
         true},
        {"another part of the same item",
         [](RemotePresentationState& s) { s.activeSlide->portionUniqueId = QStringLiteral("verse_2"); },
         true},
        {"the same place with other content",
         [](RemotePresentationState& s) { s.activeSlide->content = QStringLiteral("Zwei"); }, true},
        {"a slide without an item id, which only its index names",
         [](RemotePresentationState& s) { s.activeSlide->serviceItemId.clear(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RemotePresentationState before = two(1);
        // Each case gets a new viewer, so a transition started by one case can't leak into the
        // next.
        viewer = makeViewer(before);
        SlideTransitionEngineView* engine = viewer->transitionEngine();
        ASSERT_FALSE(engine->isTransitionRunning());

        RemotePresentationState after = two(c.index);
        c.edit(after);
        viewer->setState(after);
        // Type and aspect are unchanged, so the engine must be the same object. This is asserted
        // before the checks below go on to use the old pointer.
        ASSERT_EQ(viewer->transitionEngine(), engine);
        EXPECT_EQ(engine->isTransitionRunning(), c.animates);
        // The key contains the index, so a slide moved from 1 to 0 gets a new key without a
        // transition. The key alone therefore doesn't decide whether to animate, yet the engine
        // must still be handed the updated slide.
        EXPECT_EQ(transitionSlideKey(engine->configuration().child), viewer->slideKey());
        if (c.animates) {
            const auto& running = std::get<SlideTransitionRunning>(engine->transitionState());
            EXPECT_EQ(transitionSlideKey(running.previousChild),
                      QStringLiteral("slide_1_Black: Two_false_false"));
            continue;
        }
        // The next change of slide still plays from the slide on show.
        RemotePresentationState three = after;
        // Comes right after the silent update, with a new item id and the next index, so it has to
        // animate. For a slide moved to index 0 the run must start from "slide_0_Black: Two";
        // "slide_1" would mean that the engine had kept the old slide.
        three.activeSlide =
            slide(after.activeSlideIndex + 1, QStringLiteral("Black: Three"), QStringLiteral("000000"));
        three.activeSlide->serviceItemId = QStringLiteral("item_three");
        three.activeSlideIndex = after.activeSlideIndex + 1;
        viewer->setState(three);
        ASSERT_TRUE(engine->isTransitionRunning());
        const auto& running = std::get<SlideTransitionRunning>(engine->transitionState());
        EXPECT_EQ(transitionSlideKey(running.previousChild),
                  QStringLiteral("slide_%1_Black: Two_false_false").arg(c.index));
    }
}

// The engine key holds the widescreen flag and the transition type, and a change in either
// replaces the engine. Slide 1 is new here too, yet nothing runs, because a fresh engine begins
// with the slide it is given and has no earlier one to leave.
TEST_F(SharedSlideViewerTest, ANewTransitionTypeOrAspectStartsAFreshEngineWithoutAnimating)
{
    // Kept only for comparing addresses; once the engine has been replaced this pointer must not
    // be dereferenced.
    SlideTransitionEngineView* first = viewer->transitionEngine();
    RemotePresentationState push = snapshotAt(1);
    push.transitionType = QStringLiteral("push");
    viewer->setState(push);
    EXPECT_EQ(viewer->engineKey(), QStringLiteral("engine_true_push"));
    EXPECT_NE(viewer->transitionEngine(), first);
    EXPECT_FALSE(viewer->transitionEngine()->isTransitionRunning());

    push.isWidescreen = false;
    viewer->setState(push);
    EXPECT_EQ(viewer->engineKey(), QStringLiteral("engine_false_push"));
    EXPECT_FALSE(viewer->transitionEngine()->isTransitionRunning());
    const QRect box = viewer->slideBox();
    // The box is measured in whole pixels, so its ratio can miss 4:3 slightly; hence the
    // tolerance.
    EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), 4.0 / 3.0, 0.01);
}

TEST_F(SharedSlideViewerTest, NotesShowTheActiveSlidesNotesOrThePlaceholder)
{
    viewer->notesButton()->click();
    // The panel is already open, so its text has to follow the new slide without being opened
    // again.
    viewer->setState(snapshotAt(2));
    EXPECT_EQ(viewer->notesView()->toPlainText(), QStringLiteral("Notes of Slide 2"));
    RemotePresentationState none = snapshotAt(2);
    none.activeSlide->notes.clear();
    viewer->setState(none);
    // The hint for missing notes is the text field's placeholder, not its content, so the plain
    // text stays empty.
    EXPECT_EQ(viewer->notesView()->toPlainText(), QString());
    EXPECT_EQ(viewer->notesView()->placeholderText(), QStringLiteral("No speaker notes for this slide"));
}

TEST_F(SharedSlideViewerTest, HugeNotesShowOnlyTheirFirstPartWithAMark)
{
    viewer->notesButton()->click();
    RemotePresentationState state = snapshotAt(1);
    // The emoji takes two UTF-16 units and straddles the limit: the first is unit number
    // kMaxSlideTextChars, the second comes after it. A cut exactly at the limit would split the
    // pair, so the text has to end one unit earlier. The parts add up to exactly 1,000,000 units,
    // the number the mark has to show.
    const QString huge = QString(kMaxSlideTextChars - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600") +
                         QString(1'000'000 - kMaxSlideTextChars - 1, QLatin1Char('b'));
    state.activeSlide->notes = huge;
    viewer->setState(state);
    const QString shown = viewer->notesView()->toPlainText();
    EXPECT_TRUE(shown.startsWith(huge.first(kMaxSlideTextChars - 1)));
    EXPECT_FALSE(shown.contains(QLatin1Char('b'))) << "never half a character pair";
    EXPECT_TRUE(shown.contains(QStringLiteral("1,000,000"))) << "a mark says the rest is not shown";
    // The 200 extra characters leave room for the mark while still proving that the rest of the
    // notes was cut.
    EXPECT_LT(shown.size(), kMaxSlideTextChars + 200);
}

TEST_F(SharedSlideViewerTest, ExitEndsThePresentationThenCallsBack)
{
    viewer->exitButton()->click();
    // click() runs its handlers before it returns, so the count is final here; a callback that ran
    // twice would fail as well.
    EXPECT_EQ(exits, 1);
}

TEST_F(SharedSlideViewerTest, TheStageShowsTheSlideOrTheOverrideInTheSlideBox)
{
    // Opening and closing the notes puts the overlay into its self-hiding state with a full wait
    // ahead. Advancing 3500 ms then hides the controls before the picture is taken.
    viewer->notesButton()->click();
    viewer->notesButton()->click();
    scheduler.advance(3500ms);
    QCoreApplication::processEvents();
    const QRect box = viewer->slideBox();
    EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), 16.0 / 9.0, 0.01);
    const QImage shown = viewer->grab().toImage();
    const QPoint middle = viewer->transitionEngine()->geometry().center();
    EXPECT_TRUE(test::near(shown.pixelColor(box.left() + 20, middle.y()), QColor(0x1E, 0x3A, 0x8A)));
    EXPECT_TRUE(test::near(shown.pixelColor(middle.x(), 2), Qt::black)) << "black around the slide box";

    RemotePresentationState whiteout = snapshotAt(0);
    whiteout.isLiveWhiteout = true;
    viewer->setState(whiteout);
    // Jumps to the end of the 300 ms fade; a grab taken earlier would show a mix of the blue slide
    // and the white override.
    viewer->transitionEngine()->animationController().setCurrentTime(300);
    const QImage white = viewer->grab().toImage();
    EXPECT_TRUE(test::near(white.pixelColor(box.left() + 20, middle.y()), Qt::white));
}

TEST(SlideFrame, ShowsTheFirstMatchOfOverrideSlidePlaceholderAndTiles)
{
    SlideResources resources{SlideResources::Settings{.loading = SlideResources::Loading::Synchronous}};
    const RemoteSlideSummary blackBlank{.label = QStringLiteral("Blank"), .isBlack = true};
    RemoteSlideSummary blackWithText = blackBlank;
    blackWithText.previewText = QStringLiteral("Offering");
    const RemoteSlideSummary whiteBlank{.label = QStringLiteral("Blank"), .isWhite = true};
    // The corner and the middle are both read, so a frame that paints only part of its box fails.
    // In the first two rows a red slide lies beneath the override, and any red would show that the
    // order of the choices is wrong.
    const struct {
        const char* name;
        SlideFrameContent content;
        QColor corner;
        QColor middle;
    } cases[] = {
        {"blackout wins",
         {.activeSlide = slide(0, "a", "FF0000"), .isLiveBlackout = true},
         Qt::black,
         Qt::black},
        {"whiteout", {.activeSlide = slide(0, "a", "FF0000"), .isLiveWhiteout = true}, Qt::white, Qt::white},
        {"active slide", {.activeSlide = slide(0, "", "FF0000")}, Qt::red, Qt::red},
        {"placeholder",
         {.placeholder = [](QPainter& p, const QRectF& box) { p.fillRect(box, QColor(0, 128, 0)); }},
         QColor(0, 128, 0),
         QColor(0, 128, 0)},
        {"black tile", {.slideSummary = blackBlank}, Qt::black, Qt::black},
        {"white tile", {.slideSummary = whiteBlank}, Qt::white, Qt::white},
    };
    for (const auto& c : cases) {
        QImage image(192, 108, QImage::Format_ARGB32_Premultiplied);
        // No case expects magenta, so a pixel that was never painted can't pass for a result.
        image.fill(Qt::magenta);
        QPainter painter(&image);
        EXPECT_TRUE(paintSlideFrame(painter, QRectF(image.rect()), c.content, resources)) << c.name;
        // The painter has to finish before the pixels of its image are read.
        painter.end();
        EXPECT_TRUE(test::near(image.pixelColor(2, 2), c.corner)) << c.name;
        EXPECT_TRUE(test::near(image.pixelColor(96, 20), c.middle)) << c.name;
    }

    // A black blank slide with text is drawn as a slide, not as the tile.
    QImage tile(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    QImage slideWithText = tile;
    {
        // Both painters end with this block, before the images are compared.
        QPainter a(&tile);
        paintSlideFrame(a, QRectF(tile.rect()), {.slideSummary = blackBlank}, resources);
        QPainter b(&slideWithText);
        paintSlideFrame(b, QRectF(slideWithText.rect()), {.slideSummary = blackWithText}, resources);
    }
    EXPECT_NE(tile, slideWithText);
    EXPECT_GT(test::shareOf(slideWithText, Qt::white, 60), 0.001) << "white text on black";
}

TEST(SlideFrame, ScaledToTheCanvasLeavesTheBoxOutsideTheSlideAlone)
{
    SlideResources resources{SlideResources::Settings{.loading = SlideResources::Loading::Synchronous}};
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    // At 400 wide a 16:9 slide is 225 high, so 175 rows of the square must keep their magenta.
    // Without scaleToCanvas, in the test above, the whole box is painted.
    paintSlideFrame(painter, QRectF(image.rect()), {.isLiveBlackout = true, .scaleToCanvas = true},
                    resources);
    painter.end();
    EXPECT_TRUE(test::near(image.pixelColor(200, 200), Qt::black));
    EXPECT_TRUE(test::near(image.pixelColor(200, 10), Qt::magenta)) << "16:9 inside a square box";
}

} // namespace
} // namespace vsp

namespace vsp {
namespace {

// PNG keeps colours exactly, and at 640 by 360 the picture has the 16:9 shape of the slide. The
// buffer writes straight into the byte array, which is complete once save returns.
QByteArray pngOf(QColor colour)
{
    QImage image(QSize(640, 360), QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture is one flat colour, so a single pixel tells which slide's picture was used. With no
// item id set, the index is what makes two of these different slides.
RemoteSlideData pictureSlide(int index, QColor colour)
{
    return RemoteSlideData{.index = index,
                           .label = QStringLiteral("Page %1").arg(index),
                           .hasImage = true,
                           .imageFit = QStringLiteral("fill"),
                           .backgroundColorHex = QStringLiteral("000000"),
                           .textColorHex = QStringLiteral("FFFFFF"),
                           .imageBytes = pngOf(colour),
                           .viewMode = QStringLiteral("images")};
}

// The type is "wipe" in every snapshot made here, so the viewer keeps its engine from one to the
// next and a change of slide can animate.
RemotePresentationState pictureSnapshot(const RemoteSlideData& slide)
{
    RemotePresentationState state{.presentationTitle = QStringLiteral("Evensong"),
                                  .activeSlideIndex = slide.index,
                                  .totalSlides = 4,
                                  .isLivePresenting = true,
                                  .transitionType = QStringLiteral("wipe"),
                                  .transitionSpeed = QStringLiteral("fast")};
    state.activeSlide = slide;
    return state;
}

// Unlike the fixture above, this one loads pictures asynchronously and leaves the viewer empty
// until a test calls open with its first slide. Timers still follow the manual scheduler, so the
// viewer's wait for a picture can't run out while a test is waiting for the decoding.
class ViewerPicturesTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    SlideResources resources{SlideResources::Settings{.loading = SlideResources::Loading::Asynchronous}};
    std::unique_ptr<SharedSlideViewer> viewer;

    void open(const RemoteSlideData& first)
    {
        viewer = std::make_unique<SharedSlideViewer>(
            pictureSnapshot(first), [] {}, nullptr,
            SharedSlideViewerOptions{.scheduler = &scheduler, .resources = &resources});
        viewer->resize(960, 600);
        viewer->show();
        QCoreApplication::processEvents();
    }
    // The slide the engine holds, which may lag behind the last snapshot while the viewer waits
    // for a picture.
    QString engineSlideKey() const
    {
        return transitionSlideKey(viewer->transitionEngine()->configuration().child);
    }
    /// The pictures decode on other threads: the deadline only keeps a broken test from hanging.
    bool waitUntil(const std::function<bool()>& condition)
    {
        // Events are processed on each round so that results handed to this thread can arrive, and
        // the short sleep leaves time to the decoding threads. The condition is tested once more
        // after the loop, so success just as the 60 seconds end still counts.
        const QDeadlineTimer deadline(60'000);
        while (!condition() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        return condition();
    }
};

TEST_F(ViewerPicturesTest, ANewSlideWaitsForItsPictureWithThePreviousSlideOnShow)
{
    const RemoteSlideData first = pictureSlide(0, QColor(200, 0, 0));
    open(first);
    // The first picture must be loaded and shown; otherwise the wait seen below could still belong
    // to it.
    ASSERT_TRUE(waitUntil([&] { return !resources.pendingCount() && !viewer->isWaitingForPictures(); }));

    viewer->setState(pictureSnapshot(pictureSlide(1, QColor(0, 0, 200))));
    // No events have been processed since setState, so the viewer is caught while it is still
    // waiting. The engine must go on holding slide 0 and stay at rest.
    EXPECT_TRUE(viewer->isWaitingForPictures());
    EXPECT_EQ(engineSlideKey(), QStringLiteral("slide_0_Page 0_false_false")) << "no run to an empty slide";
    EXPECT_FALSE(viewer->transitionEngine()->isTransitionRunning());

    // The scheduler isn't advanced here, so the wait ends because the picture arrived and not
    // because the time ran out. Only then does the engine get slide 1 and start the wipe.
    ASSERT_TRUE(waitUntil([&] { return !viewer->isWaitingForPictures(); }));
    EXPECT_EQ(engineSlideKey(), QStringLiteral("slide_1_Page 1_false_false"));
    EXPECT_TRUE(viewer->transitionEngine()->isTransitionRunning());
    const QImage shown = viewer->transitionEngine()->configuration().child->picture.image();
    EXPECT_TRUE(test::near(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(0, 0, 200)));
}

TEST_F(ViewerPicturesTest, APictureThatNeverComesWaitsOnlyALittle)
{
    open(pictureSlide(0, QColor(200, 0, 0)));
    ASSERT_TRUE(waitUntil([&] { return !resources.pendingCount() && !viewer->isWaitingForPictures(); }));
    RemoteSlideData remote = pictureSlide(1, QColor(0, 0, 200));
    // Without bytes the picture can come only from its address, where no server answers.
    remote.imageBytes.clear();
    remote.imageUrl = QStringLiteral("http://127.0.0.1:9/never.png"); // nothing listens there
    viewer->setState(pictureSnapshot(remote));
    // The load may already have failed and ended the wait, or may still be open. In the second
    // case the time limit has to end it, and either way the slide is shown without its picture.
    if (viewer->isWaitingForPictures()) {
        scheduler.advance(SharedSlideViewer::pictureWait);
    }
    EXPECT_FALSE(viewer->isWaitingForPictures());
    EXPECT_EQ(engineSlideKey(), QStringLiteral("slide_1_Page 1_false_false"));
}

TEST_F(ViewerPicturesTest, UpcomingSlidesAreDrawnAheadAndUsedWhenTheirTurnComes)
{
    open(pictureSlide(0, QColor(200, 0, 0)));
    const RemoteSlideData next = pictureSlide(1, QColor(0, 0, 200));
    viewer->prepareUpcoming({next, pictureSlide(2, QColor(0, 200, 0))});
    // Waits for both slides to be ready, so the change below doesn't depend on how fast the
    // decoding threads are.
    ASSERT_TRUE(waitUntil([&] { return viewer->readyUpcomingCount() == 2; }));

    viewer->setState(pictureSnapshot(next));
    // The first test in this fixture makes the same change without preparing and has to wait. Here
    // the slide passed to setState equals the prepared one, so the transition starts within the
    // call.
    EXPECT_FALSE(viewer->isWaitingForPictures()) << "its picture was decoded and drawn ahead";
    EXPECT_EQ(engineSlideKey(), QStringLiteral("slide_1_Page 1_false_false"));
    EXPECT_TRUE(viewer->transitionEngine()->isTransitionRunning());
}

} // namespace
} // namespace vsp
