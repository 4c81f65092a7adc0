/*
 * Checks how the presentation windows are opened, sized, sent to full screen and closed, with a
 * fake session, fake windows and a ManualScheduler around the real orchestrator. A start takes the
 * sizes from the displays, makes the windows for the launch mode and records them in its own
 * registry and in the session. Going full screen follows 150 ms later if there are two displays.
 * Closing either presentation window ends the whole presentation, while the main window stands
 * apart from it.
 */
#include "presentation/StudioWindowOrchestrator.h"

#include "FakeStudio.h"
#include "model/Logger.h"
#include "presentation/StudioMultiWindowOrchestrator.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace vsp {
namespace {

using test::FakePresentationSession;
using test::FakeWindow;
using test::FakeWindowFactory;
using Phase = FakePresentationSession::Phase;

const QString presenter = QStringLiteral("presenter");
const QString preview = QStringLiteral("preview");
const QString mainRole = QStringLiteral("main");

// side is the size of each window when two are opened, single that of a window opened alone. On
// 1920 x 1080 side is (1920 - 48) / 2 = 936 by 1080 - 100 = 980, and single is 85 percent of both
// measures, 1632 x 918.
struct SizeCase {
    const char* name;
    std::vector<DisplayInfo> displays;
    QSizeF side;
    QSizeF single;
};

TEST(PresentationWindowSizes, FromTheFirstDisplayInLogicalPixels)
{
    // Sizes are in logical pixels, so 3840 x 2160 at ratio 2 counts as 1920 x 1080. In the small
    // case the side size would be 376 x 350 and is raised to 480 x 400; in the large one 3816 x
    // 4220 is lowered to 1400 x 1000.
    const SizeCase cases[] = {
        {"no display counts as 1440 x 900", {}, {696, 800}, {1224, 765}},
        {"3840 x 2160 at ratio 2", {{{3840, 2160}, 2.0}, {{1280, 720}, 1.0}}, {936, 980}, {1632, 918}},
        {"a missing ratio counts as 1", {{{1920, 1080}, 0.0}}, {936, 980}, {1632, 918}},
        {"small: side clamped up, single not", {{{800, 450}, 1.0}}, {480, 400}, {680, 382.5}},
        {"large: side clamped down, single not", {{{7680, 4320}, 1.0}}, {1400, 1000}, {6528, 3672}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PresentationWindowSizes sizes = presentationWindowSizes(c.displays);
        EXPECT_EQ(sizes.side, c.side);
        EXPECT_EQ(sizes.single, c.single);
    }
}

TEST(PresentationLaunchMode, TextForm)
{
    // The text form carries the name of the type in front of the mode.
    EXPECT_EQ(presentationLaunchModeName(PresentationLaunchMode::dualSideBySide),
              "PresentationLaunchMode.dualSideBySide");
    EXPECT_EQ(presentationLaunchModeName(PresentationLaunchMode::multiDisplayFullscreen),
              "PresentationLaunchMode.multiDisplayFullscreen");
}

class OrchestratorTest : public ::testing::Test {
protected:
    // The session, windows, scheduler and displays are declared before the orchestrator, which is
    // built from them and must be destroyed before them.
    FakePresentationSession session;
    FakeWindowFactory windows;
    ManualScheduler scheduler;
    // The orchestrator asks for this list through a lambda, so a test can replace it after
    // construction and before a start.
    std::vector<DisplayInfo> displays{{{1920, 1080}, 1.0}};
    std::unique_ptr<StudioWindowOrchestrator> orchestrator = std::make_unique<StudioWindowOrchestrator>(
        session, windows.factory(), [this] { return displays; }, scheduler);
    std::vector<log::LogRecord> records;
    // Records of other loggers are dropped, which lets the tests expect an exact number of
    // records.
    std::function<void()> stopListening = log::addRecordListener([this](const log::LogRecord& r) {
        if (r.loggerName == "vsp.windows") {
            records.push_back(r);
        }
    });

    // The listener captures this fixture, so it is removed before the members it writes to are
    // destroyed.
    ~OrchestratorTest() override { stopListening(); }

    std::vector<QString> activeRoles() const
    {
        std::vector<QString> roles;
        for (const StudioWindowItem& item : orchestrator->activeStudioWindows().peek()) {
            roles.push_back(item.role);
        }
        return roles;
    }
    FakeWindow& window(const QString& role) { return windows.byRole(role); }
};

TEST_F(OrchestratorTest, MainWindowIsRegisteredOnce)
{
    orchestrator->initStudioWindows();
    // The second call must neither make another window nor register the first one again.
    orchestrator->initStudioWindows();
    ASSERT_EQ(windows.made.size(), 1u);
    const StudioWindowSpec& spec = window(mainRole).spec;
    EXPECT_EQ(spec.title, "Vesperline");
    EXPECT_EQ(spec.size, QSizeF(1440, 900));
    EXPECT_EQ(spec.minimumSize, QSizeF(1100, 720));
    EXPECT_EQ(session.roles(), std::vector<QString>{mainRole});
    EXPECT_EQ(activeRoles(), std::vector<QString>{mainRole});
}

// A size left empty belongs to a window that the mode does not open and is never compared. A
// position left empty means that the window spec must carry none.
struct ModeCase {
    PresentationLaunchMode mode;
    std::vector<QString> roles;
    QSizeF presenterSize;
    QSizeF previewSize;
    std::optional<QPointF> presenterAt{};
    std::optional<QPointF> previewAt{};
};

TEST_F(OrchestratorTest, LaunchModesOpenTheirWindowsAtTheirSizes)
{
    // The sizes for the fixture's single display of 1920 x 1080. Side by side, the audience window
    // starts at 16 + 936 + 16 = 968.
    const QSizeF side(936, 980);
    const QSizeF single(1632, 918);
    const ModeCase cases[] = {
        // Side by side on 1920 x 1080: 16 px margins, the audience right of the presenter.
        {PresentationLaunchMode::dualSideBySide, {mainRole, presenter, preview}, side, side, QPointF(16, 50),
         QPointF(968, 50)},
        {PresentationLaunchMode::presenterOnly, {mainRole, presenter}, single, {}},
        {PresentationLaunchMode::previewOnly, {mainRole, preview}, {}, single},
        {PresentationLaunchMode::multiDisplayFullscreen, {mainRole, presenter, preview}, side, side},
    };
    orchestrator->initStudioWindows();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(presentationLaunchModeName(c.mode).toStdString());
        // The factory keeps the windows of earlier passes too, so the checks start at the first
        // one made in this pass.
        const std::size_t before = windows.made.size();
        orchestrator->spawnPresentationWindows(c.mode);
        EXPECT_EQ(session.phase(), Phase::active);
        EXPECT_EQ(session.state.peek().mode, c.mode);
        EXPECT_EQ(session.roles(), c.roles);
        EXPECT_EQ(activeRoles(), c.roles);
        // Lower than the first id, so that the comparison also holds for the first window.
        int previousId = -1;
        for (std::size_t i = before; i < windows.made.size(); ++i) {
            const StudioWindowSpec& spec = windows.made[i]->spec;
            EXPECT_GT(spec.id, previousId) << "the presenter takes its id first, each one more";
            previousId = spec.id;
            if (spec.role == presenter) {
                EXPECT_EQ(spec.title, "Presenter View");
                EXPECT_EQ(spec.viewTitle, "Presenter Console");
                EXPECT_EQ(spec.size, c.presenterSize);
                EXPECT_EQ(spec.minimumSize, QSizeF(450, 300));
                EXPECT_EQ(spec.position, c.presenterAt);
            } else {
                EXPECT_EQ(spec.title, "Audience Display");
                EXPECT_EQ(spec.viewTitle, "Presentation Output");
                EXPECT_EQ(spec.size, c.previewSize);
                EXPECT_EQ(spec.minimumSize, QSizeF(400, 300));
                EXPECT_EQ(spec.position, c.previewAt);
            }
        }
        // Needed before the next mode, because a start during an active presentation opens
        // nothing.
        orchestrator->closePresentationWindows();
        EXPECT_EQ(session.roles(), std::vector<QString>{mainRole});
    }
    EXPECT_EQ(orchestrator->registeredWindowCount(), 1u);
}

TEST_F(OrchestratorTest, SecondStartOpensNothing)
{
    orchestrator->initStudioWindows();
    orchestrator->spawnPresentationWindows();
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::previewOnly);
    // The main window and the two of the first start; the mode asked for by the second call is
    // ignored as well.
    EXPECT_EQ(windows.made.size(), 3u);
    EXPECT_EQ(session.state.peek().mode, PresentationLaunchMode::dualSideBySide);
}

TEST_F(OrchestratorTest, MultiDisplayGoesFullScreenOnBothDisplaysAfter150ms)
{
    displays = {{{3840, 2160}, 2.0}, {{1280, 720}, 1.0}};
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::multiDisplayFullscreen);
    // One millisecond before the end of the wait nothing may have happened yet.
    scheduler.advance(149ms);
    EXPECT_TRUE(window(presenter).fullScreenDisplays.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(window(presenter).fullScreenDisplays, std::vector<int>{0});
    EXPECT_EQ(window(preview).fullScreenDisplays, std::vector<int>{1});
}

TEST_F(OrchestratorTest, MultiDisplayWithOneDisplayStaysAtSideSize)
{
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::multiDisplayFullscreen);
    // With one display there is nothing to wait for, so no timer is set at all.
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
    scheduler.advance(1s);
    EXPECT_TRUE(window(presenter).fullScreenDisplays.empty());
    EXPECT_EQ(window(presenter).spec.size, QSizeF(936, 980));
}

TEST_F(OrchestratorTest, FullScreenStepLeavesWindowsClosedInTheMeantimeAlone)
{
    displays = {{{1920, 1080}, 1.0}, {{1920, 1080}, 1.0}};
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::multiDisplayFullscreen);
    scheduler.advance(100ms);
    // Closing the preview ends the presentation 50 ms before its full-screen step was due.
    window(preview).userCloses();
    EXPECT_EQ(session.phase(), Phase::idle);

    // A new presentation within the old wait: only its own wait may act, on its own windows.
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::multiDisplayFullscreen);
    // The clock is now at 160 ms. The first wait would have ended at 150, while the second, begun
    // at 100, runs until 250.
    scheduler.advance(60ms);
    for (const auto& w : windows.made) {
        EXPECT_TRUE(w->fullScreenDisplays.empty());
    }
    // At 250 ms the second wait ends. The index 1 in byRole picks the second window made for a
    // role, and the presenter window of the first start stays untouched.
    scheduler.advance(90ms);
    EXPECT_EQ(windows.byRole(presenter, 1).fullScreenDisplays, std::vector<int>{0});
    EXPECT_EQ(windows.byRole(preview, 1).fullScreenDisplays, std::vector<int>{1});
    EXPECT_TRUE(windows.byRole(presenter, 0).fullScreenDisplays.empty());
}

TEST_F(OrchestratorTest, FullScreenFailureIsLoggedAndTheSessionGoesOn)
{
    displays = {{{1920, 1080}, 1.0}, {{1920, 1080}, 1.0}};
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::multiDisplayFullscreen);
    // Full screen is requested at the end of the wait, so the failure can still be set after the
    // window has been made.
    window(preview).failFullScreen = true;
    scheduler.advance(150ms);
    // The presenter window still goes full screen; the refusal of the preview is logged as one
    // warning and does not end the session.
    EXPECT_EQ(window(presenter).fullScreenDisplays, std::vector<int>{0});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log::Level::Warning);
    EXPECT_EQ(records[0].message, "Error setting multi-display fullscreen");
    EXPECT_EQ(records[0].error, std::optional<QString>("display refused"));
    EXPECT_EQ(session.phase(), Phase::active);
}

TEST(StudioWindowOrchestrator, ClosingEitherWindowEndsThePresentationOnce)
{
    // A window may report its destruction during the destroy call or some time after it. Both must
    // lead to the same end, whichever window the user closes, so each combination gets its own
    // session and windows.
    for (bool atOnce : {false, true}) {
        for (const QString& closed : {preview, presenter}) {
            SCOPED_TRACE((atOnce ? "destroy reported at once, " : "destroy reported later, ") +
                         closed.toStdString());
            FakePresentationSession session;
            FakeWindowFactory windows;
            windows.reportsDestroyAtOnce = atOnce;
            ManualScheduler scheduler;
            // No display provider is passed, and the start has to work without one.
            StudioWindowOrchestrator orchestrator(session, windows.factory(), {}, scheduler);
            orchestrator.initStudioWindows();
            orchestrator.spawnPresentationWindows();
            const QString other = closed == preview ? presenter : preview;

            windows.byRole(closed).userCloses();
            EXPECT_EQ(session.phase(), Phase::idle);
            EXPECT_EQ(session.roles(), std::vector<QString>{mainRole});
            // Exactly one destroy call, even if the report comes back while the presentation is
            // still closing.
            EXPECT_EQ(windows.byRole(other).destroyCount, 1);
            EXPECT_EQ(windows.byRole(closed).destroyCount, 0) << "already gone";
            EXPECT_EQ(windows.byRole(mainRole).destroyCount, 0);
            EXPECT_EQ(orchestrator.registeredWindowCount(), 1u);
            EXPECT_EQ(session.overrideClears, 1);

            // The late report of the other window, a second close and a close while idle change nothing.
            windows.byRole(other).reportDestroyed();
            // The session is already idle, so nothing is destroyed again and the display override
            // is not cleared a second time.
            orchestrator.closePresentationWindows();
            EXPECT_EQ(windows.byRole(other).destroyCount, 1);
            EXPECT_EQ(session.overrideClears, 1);
            EXPECT_EQ(session.phase(), Phase::idle);
        }
    }
}

TEST_F(OrchestratorTest, DestroyFailureIsLoggedAndTheEntryStillLeaves)
{
    orchestrator->spawnPresentationWindows();
    // The failure must not stop the closing halfway: the preview is still destroyed, both entries
    // leave the registry and the session reaches idle.
    window(presenter).failDestroy = true;
    orchestrator->closePresentationWindows();
    EXPECT_EQ(window(preview).destroyCount, 1);
    EXPECT_EQ(orchestrator->registeredWindowCount(), 0u);
    EXPECT_EQ(session.phase(), Phase::idle);
    EXPECT_EQ(session.overrideClears, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Error destroying presentation window");
}

TEST_F(OrchestratorTest, ClosingTheMainWindowLeavesThePresentationOpen)
{
    orchestrator->initStudioWindows();
    orchestrator->spawnPresentationWindows();
    // The main window leaves the registry and the session, but the phase and the two presentation
    // windows are not affected.
    window(mainRole).userCloses();
    EXPECT_EQ(session.phase(), Phase::active);
    EXPECT_EQ(session.roles(), (std::vector<QString>{presenter, preview}));
    EXPECT_EQ(window(presenter).destroyCount, 0);
    EXPECT_FALSE(orchestrator->registeredWindow(window(mainRole).spec.id).has_value());
}

TEST_F(OrchestratorTest, RefusedStartLeavesNoStrayWindows)
{
    // A presentation window the session records but the registry does not know.
    session.registerWindow(PresentationWindowHandle{.id = 99, .role = preview});
    orchestrator->spawnPresentationWindows();
    // Both windows had been made when the start was refused. Each is destroyed once, and no entry
    // stays in the registry.
    ASSERT_EQ(windows.made.size(), 2u);
    EXPECT_EQ(window(presenter).destroyCount, 1);
    EXPECT_EQ(window(preview).destroyCount, 1);
    EXPECT_EQ(orchestrator->registeredWindowCount(), 0u);
    EXPECT_EQ(session.phase(), Phase::idle);
}

TEST_F(OrchestratorTest, RootViewPresentsEachWindowOnceItIsRegistered)
{
    // Exists before the first window is registered, and as a local object it goes before the
    // fixture's orchestrator that it refers to.
    StudioMultiWindowOrchestrator root(*orchestrator);
    orchestrator->initStudioWindows();
    EXPECT_EQ(window(mainRole).presentCount, 1);
    orchestrator->spawnPresentationWindows();
    // At least once is enough here, whereas the main window above must have been presented exactly
    // once.
    EXPECT_GE(window(presenter).presentCount, 1);
    EXPECT_GE(window(preview).presentCount, 1);
    EXPECT_EQ(activeRoles(), (std::vector<QString>{mainRole, presenter, preview}));
    orchestrator->closePresentationWindows();
    EXPECT_EQ(activeRoles(), std::vector<QString>{mainRole});
}

TEST_F(OrchestratorTest, WindowCallbacksAfterTheOrchestratorIsGoneDoNothing)
{
    orchestrator->initStudioWindows();
    orchestrator->spawnPresentationWindows(PresentationLaunchMode::presenterOnly);
    // Windows are kept in the order they were made, the main window first. These copies hold the
    // fakes so that they can still be closed after the orchestrator is gone.
    const std::shared_ptr<FakeWindow> presenterWindow = windows.made.at(1);
    const std::shared_ptr<FakeWindow> mainWindow = windows.made.at(0);
    orchestrator.reset();
    presenterWindow->userCloses();
    mainWindow->userCloses();
    // Still active: neither destroying the orchestrator nor the two late closes have touched the
    // session.
    EXPECT_EQ(session.phase(), Phase::active);
}

} // namespace
} // namespace vsp
