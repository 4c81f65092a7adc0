// The presenter console in the studio: the presenter window's view over a real studio state and
// the desktop controller, and the windows opened as the studio opens them.

#include "presentation/PresenterConsoleWindowView.h"

#include "design/AppIconButton.h"
#include "presentation/FullScreenPresentationView.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/PresenterWidescreenLayout.h"
#include "presentation/SharedPresenterConsole.h"
#include "presentation/SharedSlideViewer.h"
#include "presentation/StudioPresentation.h"
#include "hymns/SlideCompiler.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;

// Only the address is stored, so the scheduler has to outlive the services and the state built
// from them.
StudioServices servicesWith(Scheduler& scheduler)
{
    StudioServices services;
    services.scheduler = &scheduler;
    return services;
}

// Two text items with different notes, so a test can tell which item an edit reached. With the
// closing slide they make a service of three slides.
std::vector<ServiceItem> twoItems()
{
    return {
        ServiceTextItem{{.uniqueId = QStringLiteral("text_welcome"),
                         .label = QStringLiteral("Welcome"),
                         .notes = QStringLiteral("Smile")},
                        QStringLiteral("Welcome")},
        ServiceTextItem{{.uniqueId = QStringLiteral("text_reading"),
                         .label = QStringLiteral("Reading"),
                         .notes = QStringLiteral("Reader: Maria")},
                        QStringLiteral("In the beginning was the Word")},
    };
}

// An unknown id gives an empty string, the same answer as an item without notes.
QString notesOf(const StudioState& state, const QString& id)
{
    for (const ServiceItem& item : state.serviceItems.peek()) {
        if (itemUniqueId(item) == id) {
            return itemNotes(item);
        }
    }
    return {};
}

// Hidden windows are skipped, so one that has been closed but not yet deleted is not mistaken for
// the current one. Returns null when nothing matches.
QWidget* windowTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowTitle() == title && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// Follows one edit through the view into the studio state: it must land on the item it was typed
// for, although the presenter has moved on before the save is due.
TEST(PresenterConsoleWindowViewTest, NotesTypedBeforeMovingOnReachTheItemOfTheirSlide)
{
    ManualScheduler scheduler;
    StudioState state{servicesWith(scheduler)};
    state.serviceItems.set(twoItems());
    PresenterConsoleWindowView view(state, {}, nullptr, {.scheduler = &scheduler});
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    SharedPresenterConsole* console = view.console();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->currentLayout(), SharedPresenterConsole::Layout::widescreen);

    PresenterNotesField* notes = console->notesField();
    EXPECT_EQ(notes->toPlainText(), "Smile");
    notes->setFocus();
    QTest::keyClicks(notes, " and wave");
    // Sent to the window and not to the field, to show that the window itself holds back
    // navigation while the notes have the focus.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(state.activeSlideIndex.peek(), 0) << "not while the notes have the keyboard";
    console->setFocus();
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(state.activeSlideIndex.peek(), 1) << "a key that reaches the window moves on";
    EXPECT_EQ(notes->toPlainText(), "Reader: Maria");
    // The edit is still waiting here: neither losing the focus nor changing the slide has saved
    // it.
    EXPECT_EQ(notesOf(state, "text_welcome"), "Smile");
    // The manual scheduler moves only when told to, so the delayed save runs within this call and
    // the test waits for no real time.
    scheduler.advance(300ms);
    EXPECT_EQ(notesOf(state, "text_welcome"), "Smile and wave");
    EXPECT_EQ(notesOf(state, "text_reading"), "Reader: Maria");
    // The saved text also comes back into the view's own snapshot, for a slide that is no longer
    // active.
    EXPECT_EQ(view.snapshot().slides[0].notes, "Smile and wave");
}

// Runs the installed studio presentation with both of its windows open. The scheduler is declared
// before the state because the state holds a pointer to it, and members are destroyed in reverse
// order.
class PresenterConsoleLiveTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    StudioState state{servicesWith(scheduler)};

    void SetUp() override
    {
        // The presentation is installed first and the items are set before the start, so both
        // windows open on a service that already has its slides.
        installStudioPresentation(state, StudioPresentationOptions{.scheduler = &scheduler});
        initStudioWindows();
        state.serviceItems.set(twoItems());
        presentFromBeginning();
    }
    void TearDown() override
    {
        // Ends and uninstalls while the state still exists, since members are destroyed after
        // TearDown. The explicit delivery of deferred deletions is needed because no event loop
        // runs here; without it closed windows could linger into the next test.
        endPresentation();
        uninstallStudioPresentation();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PresenterConsoleWindowView* presenter() const
    {
        // qobject_cast passes null through, so this is null while no such window is visible.
        return qobject_cast<PresenterConsoleWindowView*>(windowTitled(QStringLiteral("Presenter View")));
    }
    FullScreenPresentationView* audience() const
    {
        return qobject_cast<FullScreenPresentationView*>(windowTitled(QStringLiteral("Audience Display")));
    }
};

TEST_F(PresenterConsoleLiveTest, TheConsoleDrivesTheAudienceWindow)
{
    ASSERT_NE(presenter(), nullptr);
    ASSERT_NE(audience(), nullptr);
    SharedPresenterConsole* console = presenter()->console();
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->state().isLivePresenting);
    EXPECT_EQ(console->state().totalSlides, 3) << "two items and the closing slide";

    // The width the window really gets decides the layout, so both are handled. The right arrow
    // and B do the same as the two buttons.
    auto* wide = qobject_cast<PresenterWidescreenLayout*>(console->layoutView());
    if (wide != nullptr) {
        wide->nextButton()->click();
        wide->blackoutButton()->click();
    } else {
        QTest::keyClick(console, Qt::Key_Right);
        QTest::keyClick(console, Qt::Key_B);
    }
    EXPECT_EQ(state.activeSlideIndex.peek(), 1);
    // No events are processed in between: the audience window must have followed by the time the
    // click or key press returns.
    EXPECT_EQ(audience()->viewer()->state().activeSlideIndex, 1);
    EXPECT_EQ(audience()->viewer()->badgeText(), "BLACKOUT");
    EXPECT_TRUE(console->state().isLiveBlackout);
}

// Guards the cost of moving through a long service. Two measures are used: the compile counter,
// and the address of the summaries array, which stays the same only while snapshots share one
// list.
TEST_F(PresenterConsoleLiveTest, AChangeOfSlideNeitherCompilesNorSummarisesTheService)
{
    std::vector<ServiceItem> items;
    for (int i = 0; i < 300; ++i) {
        items.push_back(ServiceTextItem{{.uniqueId = QStringLiteral("text_%1").arg(i), .label = QStringLiteral("Reading %1").arg(i)}, QStringLiteral("Line %1").arg(i)});
    }
    state.serviceItems.set(std::move(items));
    QApplication::processEvents();
    SharedPresenterConsole* console = presenter()->console();
    ASSERT_NE(console, nullptr);
    // 300 items and the closing slide.
    ASSERT_EQ(console->state().slides.size(), 301u);
    const RemoteSlideSummary* summaries = console->state().slides.items().data();
    const std::uint64_t compiles = slideCompileCountForTesting();

    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(console, Qt::Key_Right);
    }
    EXPECT_EQ(state.activeSlideIndex.peek(), 5);
    EXPECT_EQ(audience()->viewer()->state().activeSlideIndex, 5);
    // Five steps from slide 0 reach slide 5. Labels count from zero like the slides, so the next
    // one is "Reading 6".
    EXPECT_EQ(console->state().nextSlide->label, QStringLiteral("Reading 6"));
    EXPECT_EQ(slideCompileCountForTesting(), compiles);
    // The summaries built once for this service, shared by every snapshot since.
    EXPECT_EQ(console->state().slides.items().data(), summaries);
    EXPECT_EQ(audience()->viewer()->state().slides.items().data(), summaries);

    // A change of the service builds them again, once, for both windows.
    std::vector<ServiceItem> first{state.serviceItems.peek().begin(), state.serviceItems.peek().begin() + 10};
    std::get<ServiceTextItem>(first[0]).content = QStringLiteral("Line 0, edited");
    state.serviceItems.set(std::move(first));
    EXPECT_EQ(slideCompileCountForTesting(), compiles + 1) << "the edited item, compiled once";
    EXPECT_EQ(console->state().slides.size(), 11u);
    // The two windows are compared with each other, because the address of the earlier list says
    // nothing about the new one.
    EXPECT_EQ(console->state().slides.items().data(), audience()->viewer()->state().slides.items().data());
}

TEST_F(PresenterConsoleLiveTest, NotesTypedJustBeforeTheEndAreKept)
{
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "closing the window");
        // The first round ends the presentation, so the second has to start it again.
        if (!state.isPresenting.peek()) {
            presentFromBeginning();
        }
        ASSERT_NE(presenter(), nullptr);
        // A QPointer turns null when its object is deleted, which lets the check below prove that
        // the window is gone without touching freed memory.
        QPointer<PresenterConsoleWindowView> window = presenter();
        SharedPresenterConsole* console = window->console();
        PresenterNotesField* notes = console->notesField();
        notes->setFocus();
        notes->selectAll();
        // Each round types its own text, so the second cannot pass on what the first one saved.
        QTest::keyClicks(notes, byEscape ? "Greet at the door" : "Greet in the hall");
        if (byEscape) {
            // Escape has to come from outside the notes field, so the focus moves to the console
            // first.
            console->setFocus();
            QTest::keyClick(console, Qt::Key_Escape);
        } else {
            window->close();
        }
        // Carries out the pending deletion of the window. The scheduler is not advanced in this
        // test, so the notes can only have been saved by the ending itself and not by the 300 ms
        // delay.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(state.isPresenting.peek());
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(notesOf(state, "text_welcome"), byEscape ? "Greet at the door" : "Greet in the hall");
    }
}

} // namespace
} // namespace vsp
