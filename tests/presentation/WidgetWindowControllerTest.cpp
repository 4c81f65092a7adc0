/*
 * Drives real Qt widgets through their window controllers, first one at a time and then through
 * the orchestrators with a fake session and a manual scheduler. Closing or destroying a window
 * only posts its deletion, so the tests call deleteDeferred() in place of a turn of the event loop
 * and watch through QPointer whether the widget is gone. The destroyed callback is expected from
 * that deletion, not from the request.
 */
#include "presentation/WidgetWindowController.h"

#include "FakeStudio.h"
#include "presentation/StudioMultiWindowOrchestrator.h"
#include "presentation/StudioWindowOrchestrator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::FakePresentationSession;
using Phase = FakePresentationSession::Phase;

// Deferred deletions are not carried out by an ordinary flush of posted events, so the type is
// named here. The null receiver means the events of every object.
void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The callback writes through the pointer, so the counter has to outlive the window; the tests
// declare it before the controller.
StudioWindowSpec spec(int* destroyedCalls)
{
    return StudioWindowSpec{
        .id = 7,
        .role = "preview",
        .title = "Audience Display",
        .viewTitle = "Presentation Output",
        .size = QSizeF(696.4, 800),
        .minimumSize = QSizeF(400, 300),
        .delegate = {.onWindowDestroyed = [destroyedCalls] { ++*destroyedCalls; }},
    };
}

TEST(WidgetWindowController, MadeWithTitleAndSizesAndShownOnce)
{
    int destroyedCalls = 0;
    // The factory is made once from a function that supplies the bare widget, and then called with
    // a spec to get a controller that applies the title and sizes.
    auto controller =
        widgetWindowFactory([](const StudioWindowSpec&) { return new QWidget(); })(spec(&destroyedCalls));
    auto* widget = static_cast<WidgetWindowController&>(*controller).window();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle(), "Audience Display");
    // Widgets have whole sizes, so the width of 696.4 becomes 696.
    EXPECT_EQ(widget->size(), QSize(696, 800));
    EXPECT_EQ(widget->minimumSize(), QSize(400, 300));
    EXPECT_FALSE(widget->isVisible());
    controller->present();
    EXPECT_TRUE(widget->isVisible());
    // Hiding first makes a second show visible to the test: if present() acted again, the widget
    // would reappear.
    widget->hide();
    controller->present();
    EXPECT_FALSE(widget->isVisible()) << "presenting is done once";
}

TEST(WidgetWindowController, UserCloseAndDestroyEachReportOnce)
{
    // Both ways of closing must end in the same state with a single report.
    for (bool byUser : {true, false}) {
        SCOPED_TRACE(byUser ? "closed by the user" : "destroyed");
        int destroyedCalls = 0;
        auto controller = WidgetWindowController::create(spec(&destroyedCalls), new QWidget());
        QPointer<QWidget> widget = controller->window();
        controller->present();
        if (byUser) {
            widget->close();
        } else {
            controller->destroy();
            EXPECT_TRUE(controller->isDestroyed());
            EXPECT_FALSE(widget->isVisible());
            // A repeated destroy() must be harmless; a second report would make the count below 2.
            controller->destroy();
        }
        EXPECT_EQ(destroyedCalls, 0) << "the window goes from the event loop";
        deleteDeferred();
        EXPECT_TRUE(widget.isNull());
        EXPECT_TRUE(controller->isDestroyed());
        EXPECT_EQ(destroyedCalls, 1);
    }
}

TEST(WidgetWindowController, FullScreenOnAMissingDisplayThrows)
{
    int destroyedCalls = 0;
    auto controller = WidgetWindowController::create(spec(&destroyedCalls), new QWidget());
    controller->present();
    // Indexes start at 0, so the number of screens is the first one past the end. The failed calls
    // must leave the controller usable, as the next call with 0 shows.
    EXPECT_THROW(controller->setFullScreenOn(static_cast<int>(QGuiApplication::screens().size())),
                 std::runtime_error);
    EXPECT_THROW(controller->setFullScreenOn(-1), std::runtime_error);
    controller->setFullScreenOn(0);
    EXPECT_TRUE(controller->window()->isFullScreen());
    controller->destroy();
    // A destroyed controller refuses even a screen that exists.
    EXPECT_THROW(controller->setFullScreenOn(0), std::runtime_error);
    // Carries out the deletion while destroyedCalls is still in scope.
    deleteDeferred();
}

TEST(WidgetWindowController, DisplaysAreReportedInDevicePixels)
{
    const std::vector<DisplayInfo> displays = qtDisplays();
    ASSERT_EQ(displays.size(), static_cast<std::size_t>(QGuiApplication::screens().size()));
    ASSERT_FALSE(displays.empty());
    const QScreen* first = QGuiApplication::primaryScreen();
    // QScreen::geometry() is in device-independent units, so it is the logical size that has to
    // agree with it.
    EXPECT_EQ(displays.front().logicalSize(), QSizeF(first->geometry().size()));
}

TEST(WidgetWindowController, ClosingTheAudienceWidgetClosesThePresenterWidget)
{
    FakePresentationSession session;
    ManualScheduler scheduler;
    std::vector<QPointer<QWidget>> made;
    StudioWindowOrchestrator orchestrator(session, widgetWindowFactory([&made](const StudioWindowSpec& s) {
                                              auto* widget = new QWidget();
                                              widget->setObjectName(s.role);
                                              made.emplace_back(widget);
                                              return widget;
                                          }),
                                          &qtDisplays, scheduler);
    StudioMultiWindowOrchestrator root(orchestrator);
    orchestrator.initStudioWindows();
    orchestrator.spawnPresentationWindows();
    // In order of creation: main, presenter, audience.
    ASSERT_EQ(made.size(), 3u);
    for (const auto& widget : made) {
        EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    }

    made[2]->close();
    // This turn deletes the audience widget and leaves the presenter hidden but alive; it takes
    // the second call to delete that one.
    deleteDeferred();
    EXPECT_EQ(session.phase(), Phase::idle);
    EXPECT_TRUE(made[2].isNull());
    ASSERT_FALSE(made[1].isNull());
    EXPECT_FALSE(made[1]->isVisible()) << "hidden at once, deleted on the next turn of the event loop";
    deleteDeferred();
    EXPECT_TRUE(made[1].isNull()) << "the presenter window went with it";
    ASSERT_FALSE(made[0].isNull());
    EXPECT_TRUE(made[0]->isVisible());
    EXPECT_EQ(session.roles(), std::vector<QString>{"main"});

    // Closing the main window as well has to empty both the session and the orchestrator's
    // register.
    made[0]->close();
    deleteDeferred();
    EXPECT_TRUE(session.roles().empty());
    EXPECT_EQ(orchestrator.registeredWindowCount(), 0u);
}

TEST(WidgetWindowController, MultiDisplayGoesFullScreenOnTheFirstAndSecondScreen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) {
        GTEST_SKIP() << "the platform shows one screen";
    }
    FakePresentationSession session;
    ManualScheduler scheduler;
    std::vector<QPointer<QWidget>> made;
    StudioWindowOrchestrator orchestrator(session, widgetWindowFactory([&made](const StudioWindowSpec&) {
                                              made.emplace_back(new QWidget());
                                              return made.back().data();
                                          }),
                                          &qtDisplays, scheduler);
    StudioMultiWindowOrchestrator root(orchestrator);
    orchestrator.spawnPresentationWindows(PresentationLaunchMode::multiDisplayFullscreen);
    // Only the presentation windows exist, since initStudioWindows() was not called and no main
    // window was made.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->size(), QSize(936, 980)) << "side size from the first screen";
    // Full screen comes from a scheduled step. The test moves the scheduler's time by hand instead
    // of waiting, after checking the size the window had before.
    scheduler.advance(std::chrono::milliseconds(150));
    EXPECT_TRUE(made[0]->isFullScreen());
    EXPECT_TRUE(made[1]->isFullScreen());
    EXPECT_EQ(made[0]->geometry(), screens[0]->geometry());
    EXPECT_EQ(made[1]->geometry(), screens[1]->geometry());
    orchestrator.closePresentationWindows();
    // One turn is enough here because both windows were closed by the same request, not one as a
    // result of the other.
    deleteDeferred();
    EXPECT_TRUE(made[0].isNull());
    EXPECT_TRUE(made[1].isNull());
}

} // namespace
} // namespace vsp
