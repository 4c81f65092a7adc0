/*
 * Checks a live presentation from its start to its end at three depths. The first test joins the
 * real session and StudioState to fake windows; the fixture then installs the whole presentation
 * and finds its real Qt windows by their titles; the last test feeds key events to the key handler
 * alone. A start sets isPresenting and opens the windows, slide moves go through the state to the
 * audience viewer, and closing a window, pressing Escape or using the viewer's exit ends it all.
 * Time moves when a test advances the ManualScheduler.
 */
#include "presentation/StudioPresentation.h"

#include "FakeStudio.h"
#include "presentation/FullScreenPresentationView.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/PresenterKeys.h"
#include "presentation/StudioPresentationSession.h"
#include "studio/StudioState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;

// deleteLater takes effect when control returns to the event loop, which does not happen inside a
// test body. Sending the pending DeferredDelete events by hand, for all receivers, deletes the
// windows at a known point.
void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The scheduler is held by pointer and must outlive the state built from these services; callers
// declare it first.
StudioServices schedulerServices(Scheduler& scheduler)
{
    StudioServices services;
    services.scheduler = &scheduler;
    return services;
}

// The tests below see four slides for these three items, so valid indexes run from 0 to 3. Index 1
// is the item labelled "Text 1".
std::vector<ServiceItem> threeTextItems()
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < 3; ++i) {
        items.emplace_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Text %1").arg(i)},
            QStringLiteral("Words of slide %1").arg(i)});
    }
    return items;
}

// Keeps the order in which the session lists its windows, which the expectations compare as well.
std::vector<QString> rolesOf(const StudioState& state)
{
    std::vector<QString> roles;
    for (const PresentationWindowHandle& w : presentationWindows(state.presentationSessionMachine.state())) {
        roles.push_back(w.role);
    }
    return roles;
}

/// The open top-level windows with this title.
std::vector<QWidget*> windowsTitled(const QString& title)
{
    std::vector<QWidget*> found;
    // Qt also lists hidden top-level widgets here. The visibility check leaves out a window that
    // has been closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) {
            found.push_back(w);
        }
    }
    return found;
}

TEST(StudioPresentationSession, StartAndEndLiveThroughThePort)
{
    ManualScheduler scheduler;
    StudioState state(schedulerServices(scheduler));
    StudioPresentationSession session(state);
    test::FakeWindowFactory windows;
    // The fake then reports its destruction from inside the destroy call, so the orchestrator
    // hears of it while it is still busy closing.
    windows.reportsDestroyAtOnce = true;
    StudioWindowOrchestrator orchestrator(
        session, windows.factory(), [] { return std::vector<DisplayInfo>{}; }, scheduler);

    // The main window is registered before any presentation window, which puts "main" first in the
    // roles and gives it the id 1 used further down.
    orchestrator.initStudioWindows();
    orchestrator.spawnPresentationWindows();
    EXPECT_TRUE(state.isPresenting.peek());
    EXPECT_EQ(rolesOf(state), (std::vector<QString>{"main", "presenter", "preview"}));
    EXPECT_EQ(std::get<PresentationActive>(state.presentationSessionMachine.state()).mode,
              PresentationLaunchMode::dualSideBySide);

    orchestrator.spawnPresentationWindows();
    EXPECT_EQ(windows.made.size(), 3u) << "a second start opens nothing";

    // An override is switched on so that the end of the presentation has something to reset.
    state.toggleBlackout();
    // Closing the audience window by hand ends everything.
    windows.byRole("preview").userCloses();
    EXPECT_FALSE(state.isPresenting.peek());
    EXPECT_TRUE(std::holds_alternative<PresentationIdle>(state.presentationSessionMachine.state()));
    EXPECT_EQ(rolesOf(state), (std::vector<QString>{"main"}));
    EXPECT_TRUE(windows.byRole("presenter").isDestroyed());
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::normal);

    orchestrator.closePresentationWindows();
    EXPECT_EQ(rolesOf(state), (std::vector<QString>{"main"})) << "closing while idle changes nothing";

    // Through the port directly: the machine's own refusals hold.
    EXPECT_FALSE(session.requestClose());
    // From here the session is taken by hand through its phases: started, then closing after
    // requestClose, then idle after markClosed.
    EXPECT_TRUE(session.requestStart(PresentationLaunchMode::previewOnly, DateTime::now()));
    EXPECT_FALSE(session.isSessionIdle());
    EXPECT_TRUE(session.registerWindow({.id = 40, .role = "preview"}));
    // The id is already recorded, so a second registration is refused.
    EXPECT_FALSE(session.registerWindow({.id = 40, .role = "preview"}));
    EXPECT_TRUE(session.requestClose());
    EXPECT_FALSE(session.registerWindow({.id = 41, .role = "presenter"})) << "refused while closing";
    EXPECT_TRUE(session.markClosed());
    EXPECT_TRUE(session.isSessionIdle());
    // Id 1 is the main window. That the list is empty afterwards also shows that ending the
    // session dropped window 40, which was never unregistered by hand.
    EXPECT_TRUE(session.unregisterWindow(1));
    EXPECT_TRUE(session.sessionWindows().empty());
    state.toggleWhiteout();
    session.clearDisplayOverride();
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::normal);
}

class StudioPresentationTest : public ::testing::Test {
protected:
    // Declared before the state, which keeps a pointer to it, and so destroyed after it.
    ManualScheduler scheduler;
    StudioState state{schedulerServices(scheduler)};

    // The windows belong to what installStudioPresentation sets up for this state, so the
    // installation has to come first.
    void SetUp() override
    {
        installStudioPresentation(state, StudioPresentationOptions{.scheduler = &scheduler});
        initStudioWindows();
    }
    // Runs while the fixture's state and scheduler still exist. The presentation ends first, then
    // the installation is taken down, and last the windows left for deferred deletion are deleted,
    // so that none reaches the next test.
    void TearDown() override
    {
        endPresentation();
        uninstallStudioPresentation();
        deleteDeferred();
    }
    // Gives null unless exactly one visible window has the title and it is of the expected type. A
    // non-null result therefore also proves that there is no second window.
    PresenterConsoleWindowView* presenter() const
    {
        const auto found = windowsTitled(QStringLiteral("Presenter View"));
        return found.size() == 1 ? qobject_cast<PresenterConsoleWindowView*>(found.front()) : nullptr;
    }
    FullScreenPresentationView* audience() const
    {
        const auto found = windowsTitled(QStringLiteral("Audience Display"));
        return found.size() == 1 ? qobject_cast<FullScreenPresentationView*>(found.front()) : nullptr;
    }
};

TEST_F(StudioPresentationTest, PresentingFromTheBeginningOpensBothWindowsOnTheFirstSlide)
{
    state.serviceItems.set(threeTextItems());
    // Starting on the last item makes the jump back to index 0 visible.
    state.activeSlideIndex.set(2);
    presentFromBeginning();

    EXPECT_EQ(state.activeSlideIndex.peek(), 0);
    EXPECT_TRUE(state.isPresenting.peek());
    ASSERT_NE(presenter(), nullptr);
    ASSERT_NE(audience(), nullptr);
    // The audience window must not take the focus from the presenter window, which receives the
    // keys.
    EXPECT_TRUE(audience()->testAttribute(Qt::WA_ShowWithoutActivating));
    const RemotePresentationState& shown = audience()->viewer()->state();
    EXPECT_EQ(shown.activeSlideIndex, 0);
    EXPECT_EQ(shown.totalSlides, 4);
    // The counter counts from one, while activeSlideIndex counts from zero.
    EXPECT_EQ(audience()->viewer()->counterText(), QStringLiteral("Slide 1 of 4"));

    presentFromBeginning();
    EXPECT_EQ(windowsTitled(QStringLiteral("Presenter View")).size(), 1u) << "a second start opens nothing";
}

TEST_F(StudioPresentationTest, PresentingFromTheCurrentSlideKeepsIt)
{
    state.serviceItems.set(threeTextItems());
    state.activeSlideIndex.set(2);
    presentFromCurrent(PresentationLaunchMode::previewOnly);
    EXPECT_EQ(state.activeSlideIndex.peek(), 2);
    EXPECT_EQ(presenter(), nullptr);
    ASSERT_NE(audience(), nullptr);
    EXPECT_EQ(audience()->viewer()->state().activeSlideIndex, 2);
}

TEST_F(StudioPresentationTest, AnEmptyServiceOpensNoWindow)
{
    // serviceItems has not been set. The start is refused as a whole: no window opens and
    // isPresenting stays false.
    presentFromBeginning();
    EXPECT_FALSE(state.isPresenting.peek());
    EXPECT_EQ(audience(), nullptr);
}

TEST_F(StudioPresentationTest, PresenterKeysMoveTheAudienceSlideAndEscapeEnds)
{
    // A transition type that animates is needed for the isTransitionRunning check after the first
    // key.
    state.transitionType.set(QStringLiteral("push"));
    state.serviceItems.set(threeTextItems());
    presentFromBeginning();
    ASSERT_NE(presenter(), nullptr);
    // QPointer turns null when its object is deleted, which lets the end of the test check for
    // deletion without touching a dead window.
    QPointer<QWidget> presenterWindow = presenter();
    QPointer<FullScreenPresentationView> audienceWindow = audience();

    QTest::keyClick(presenterWindow, Qt::Key_Right);
    EXPECT_EQ(state.activeSlideIndex.peek(), 1);
    EXPECT_EQ(audienceWindow->viewer()->state().activeSlideIndex, 1);
    EXPECT_TRUE(audienceWindow->viewer()->transitionEngine()->isTransitionRunning());
    EXPECT_EQ(audienceWindow->viewer()->slideKey(), QStringLiteral("slide_1_Text 1_false_false"));

    // The table continues from index 1, each row starting where the one before ended. Space leads
    // to 2 and Page Down to 3, where N finds no further slide and stays; Left goes to 2, Home to
    // 0, End to 3, P to 2 and Return to 3.
    const struct {
        Qt::Key key;
        int expected;
    } moves[] = {{Qt::Key_Space, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_N, 3}, {Qt::Key_Left, 2},
                 {Qt::Key_Home, 0},  {Qt::Key_End, 3},      {Qt::Key_P, 2}, {Qt::Key_Return, 3}};
    for (const auto& m : moves) {
        QTest::keyClick(presenterWindow, m.key);
        EXPECT_EQ(state.activeSlideIndex.peek(), m.expected) << QTest::toString(m.key);
    }
    // The blackout is left on, so that Escape has to end the presentation and also put the display
    // back to normal.
    QTest::keyClick(presenterWindow, Qt::Key_B);
    EXPECT_TRUE(audienceWindow->viewer()->state().isLiveBlackout);
    EXPECT_EQ(audienceWindow->viewer()->badgeText(), QStringLiteral("BLACKOUT"));

    QTest::keyClick(presenterWindow, Qt::Key_Escape);
    EXPECT_FALSE(state.isPresenting.peek());
    EXPECT_EQ(state.displayOverrideMode().peek(), DisplayOverrideMode::normal);
    // Ending the presentation leaves the windows to deferred deletion, so the pointers are checked
    // after it has run.
    deleteDeferred();
    EXPECT_TRUE(presenterWindow.isNull());
    EXPECT_TRUE(audienceWindow.isNull());
}

TEST_F(StudioPresentationTest, ClosingEitherWindowEndsThePresentation)
{
    state.serviceItems.set(threeTextItems());
    // The second pass also shows that a new presentation can start after one was ended by closing
    // a window.
    for (const char* title : {"Presenter View", "Audience Display"}) {
        SCOPED_TRACE(title);
        presentFromBeginning();
        ASSERT_TRUE(state.isPresenting.peek());
        const auto found = windowsTitled(QString::fromUtf8(title));
        ASSERT_EQ(found.size(), 1u);
        found.front()->close();
        // The windows have to be gone before the next pass, which looks for exactly one window of
        // its title.
        deleteDeferred();
        EXPECT_FALSE(state.isPresenting.peek());
        EXPECT_TRUE(windowsTitled(QStringLiteral("Presenter View")).empty());
        EXPECT_TRUE(windowsTitled(QStringLiteral("Audience Display")).empty());
    }
}

TEST_F(StudioPresentationTest, TheViewersExitEndsThePresentation)
{
    state.serviceItems.set(threeTextItems());
    presentFromBeginning();
    ASSERT_NE(audience(), nullptr);
    // click() runs the connected slots before it returns, so the result can be read on the next
    // line.
    audience()->viewer()->exitButton()->click();
    EXPECT_FALSE(state.isPresenting.peek());
}

TEST_F(StudioPresentationTest, MultiDisplayGoesFullScreenOnTheFirstAndSecondScreen)
{
    state.serviceItems.set(threeTextItems());
    presentFromBeginning(PresentationLaunchMode::multiDisplayFullscreen);
    ASSERT_NE(presenter(), nullptr);
    ASSERT_NE(audience(), nullptr);
    // The windows go full screen 150 ms after they open, and this scheduler moves on no other way
    // than by this call.
    scheduler.advance(150ms);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The test needs a platform with two screens; the assertion stops it before screens.at(1)
    // would be out of range.
    ASSERT_GE(screens.size(), 2);
    EXPECT_TRUE(presenter()->isFullScreen());
    EXPECT_TRUE(audience()->isFullScreen());
    EXPECT_EQ(audience()->geometry(), screens.at(1)->geometry());
}

TEST_F(StudioPresentationTest, TheControllersStartOpensTheWindowsInTheDefaultMode)
{
    state.serviceItems.set(threeTextItems());
    DesktopPresentationControllerDelegate controller(state, livePresentationActions());
    controller.startPresentation();
    EXPECT_TRUE(state.isPresenting.peek());
    EXPECT_NE(presenter(), nullptr);
    EXPECT_NE(audience(), nullptr);
    // The controller ends the presentation through the same actions that started it.
    controller.endPresentation();
    EXPECT_FALSE(state.isPresenting.peek());
}

// The LAN remote posts a fresh snapshot each time one of the live values it shows changes (an
// effect over them, as below): starting a presentation must change them as one step, else the
// phones are sent a snapshot per window and per flag.
TEST_F(StudioPresentationTest, StartingAPresentationChangesTheLiveStateInOneStep)
{
    state.serviceItems.set(threeTextItems());
    int posts = 0;
    // The values are read with get(), which ties the effect to them so that it runs again when
    // they change. Each run counts as one post.
    reactive::Effect remoteWatcher = reactive::effect([&] {
        (void)state.isPresenting.get();
        (void)studioWindowOrchestrator()->activeStudioWindows().get();
        (void)state.activeSlideIndex.get();
        (void)state.isLiveBlackout.get();
        (void)state.isLiveWhiteout.get();
        (void)state.serviceItems.get();
        ++posts;
    });
    const struct {
        const char* start;
        std::function<void()> run;
    } starts[] = {
        {"from the beginning, off the first slide",
         [&] {
             // Off the first slide the start has to change the index as well as the flag and the
             // window list. The count is reset after this move, so the move itself is not counted.
             state.activeSlideIndex.set(2);
             posts = 0;
             presentFromBeginning();
         }},
        {"from the current slide",
         [&] {
             posts = 0;
             presentFromCurrent(PresentationLaunchMode::previewOnly);
         }},
        {"by a controller",
         [&] {
             posts = 0;
             livePresentationActions().startPresentation();
         }},
    };
    for (const auto& start : starts) {
        start.run();
        EXPECT_TRUE(state.isPresenting.peek()) << start.start;
        // One post although several values changed, so the changes reached the effect as a single
        // step.
        EXPECT_EQ(posts, 1) << start.start;
        // Ending changes the live values too, but each start sets the count back to 0 before it
        // begins.
        endPresentation();
        deleteDeferred();
    }
}

TEST(PresenterKeys, RepeatsAndEscapeWhileNotLiveAreLeftAlone)
{
    // Counts the moves forward and the ends, the two calls this test is about; the other commands
    // do nothing.
    struct Recorder final : PresentationControllerDelegate {
        int next = 0;
        int ends = 0;
        void nextSlide() override { ++next; }
        void previousSlide() override {}
        void goToSlide(int) override {}
        void toggleBlackout() override {}
        void toggleWhiteout() override {}
        void updateSpeakerNotes(int, const QString&) override {}
        void updateTransition(const PresentationTransitionUpdate&) override {}
        void setAspectRatio(bool) override {}
        void startPresentation() override {}
        void endPresentation() override { ++ends; }
        QString resolveImageUrl(const QString& url) override { return url; }
    } recorder;
    RemotePresentationState notLive;
    notLive.isLivePresenting = false;

    // The last argument marks the event as an auto-repeat. If repeats were handled, holding a key
    // down would race through the slides.
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    EXPECT_FALSE(handlePresenterKey(repeat, recorder, notLive));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    EXPECT_FALSE(handlePresenterKey(release, recorder, notLive));
    const QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    // The keypad modifier does not get in the way, and moving on works although nothing is live.
    EXPECT_TRUE(handlePresenterKey(keypadEnter, recorder, notLive));
    // A count of 1 shows that neither the repeat nor the release reached the delegate.
    EXPECT_EQ(recorder.next, 1);

    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The handler returns false, so Escape stays free for other uses while there is no
    // presentation to end.
    EXPECT_FALSE(handlePresenterKey(escape, recorder, notLive));
    RemotePresentationState live;
    live.isLivePresenting = true;
    EXPECT_TRUE(handlePresenterKey(escape, recorder, live));
    EXPECT_EQ(recorder.ends, 1);
    const QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier);
    EXPECT_FALSE(handlePresenterKey(other, recorder, live));
}

} // namespace
} // namespace vsp
