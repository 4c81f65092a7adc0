// An edit of the service while it is presented, in the program's own composition (the main
// window main builds, the window orchestrator and the presentation windows over studioState()),
// done the way a volunteer does it: the shorthand typed into the search field, F5, Right in the
// presenter console, the trash icon of a card in the sidebar. The audience keeps its slide.

#include "WiringSupport.h"
#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "design/AppIconButton.h"
#include "editing/ServiceItemRow.h"
#include "editing/ServiceSequencePane.h"
#include "presentation/FullScreenPresentationView.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/PresenterConsoleWindowView.h"
#include "presentation/SharedPresenterConsole.h"
#include "presentation/SharedSlideViewer.h"
#include "presentation/SlideTransitionEngineView.h"
#include "presentation/StudioPresentation.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/ProgramStudio.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"
#include "support/WidgetInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace wiring;

/// The sidebar card whose label reads `label`.
editing::ServiceItemRow* cardLabelled(editing::ServiceSequencePane* pane, const QString& label)
{
    for (editing::ServiceRowCard* card : pane->rows()) {
        auto* row = qobject_cast<editing::ServiceItemRow*>(card);
        if (row != nullptr && row->labelView()->text() == label) {
            return row;
        }
    }
    return nullptr;
}

std::string audienceText()
{
    auto* audience = findIn<FullScreenPresentationView>(windowTitled(QStringLiteral("Audience Display")));
    if (audience == nullptr || audience->viewer() == nullptr || !audience->viewer()->state().activeSlide) {
        return "(nothing shown)";
    }
    return audience->viewer()->state().activeSlide->content.toStdString();
}

/// The program's own main window and presentation windows over the process-wide studio, with
/// "B:One; B:Two; B:Three;" typed into the search field and presented with F5. Ends the
/// presentation and takes the windows down again when it goes.
class LiveEditSession {
public:
    LiveEditSession()
        : state_(studioState())
    {
        app::installProgramServices();
        app::installProgramViews();
        installStudioPresentation(state_, StudioPresentationOptions{.mainWindow = [this]() -> QWidget* {
                                      home_ = app::buildMainWindow(studio_);
                                      return home_;
                                  }});
        initStudioWindows();
        settle();
        // The main window starts the studio's loading (once per process); a service autosaved by an
        // earlier test comes back before the catalogue sync starts, and must not land in the middle
        // of this one.
        waitForStudioLoading(state_);
    }

    ~LiveEditSession()
    {
        endPresentation();
        // The session is the process-wide studio's: the next test starts from an idle one.
        QDeadlineTimer closing(60'000);
        while (!closing.hasExpired() &&
               !std::holds_alternative<PresentationIdle>(state_.presentationSessionMachine.state())) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        settle();
        takeDownStudioWindows(state_);
        state_.transitionType.set(QStringLiteral("none"));
    }

    /// Types the three items and presses F5; false (with a failure) when a step is missing.
    bool presentThreeItems()
    {
        EXPECT_NE(home_, nullptr);
        if (home_ == nullptr) {
            return false;
        }
        state_.clearService();
        state_.workspacePanelsMachine.dispatch(
            SelectLeftTabRequested{.tab = LeftSidebarTab::service, .forceShow = true});
        settle();

        auto* search = home_->findChild<shell::HeaderOmniboxSearchBar*>();
        EXPECT_NE(search, nullptr);
        if (search == nullptr) {
            return false;
        }
        QTest::mouseClick(search->field(), Qt::LeftButton);
        QTest::keyClicks(search->field(), QStringLiteral("B:One; B:Two; B:Three;"));
        QTest::keyClick(search->field(), Qt::Key_Return);
        settle();
        pane_ = home_->findChild<editing::ServiceSequencePane*>();
        EXPECT_NE(pane_, nullptr);
        if (pane_ == nullptr || pane_->rows().size() != 3) {
            ADD_FAILURE() << "the three cards are not in the sidebar";
            return false;
        }

        QTest::keyClick(home_->window(), Qt::Key_F5);
        settle();
        presenter_ = findIn<PresenterConsoleWindowView>(windowTitled(QStringLiteral("Presenter View")));
        EXPECT_NE(presenter_, nullptr);
        EXPECT_NE(presenter_ != nullptr ? presenter_->console() : nullptr, nullptr);
        return presenter_ != nullptr && presenter_->console() != nullptr;
    }

    /// Clicks the trash icon of the sidebar card labelled `label`.
    bool removeCard(const QString& label)
    {
        editing::ServiceItemRow* card = cardLabelled(pane_, label);
        EXPECT_NE(card, nullptr) << label.toStdString();
        if (card == nullptr) {
            return false;
        }
        EXPECT_TRUE(card->deleteButton()->isVisible());
        QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
        settle();
        return true;
    }

    /// Goes on to "Two" with the console's Right key, clicks into its notes field and types "Sing",
    /// whose save then waits out its debounce. The field, or null if a step went wrong.
    PresenterNotesField* typeNotesOnTwo()
    {
        QTest::keyClick(console(), Qt::Key_Right);
        settle();
        EXPECT_EQ(audienceText(), "Two");
        PresenterNotesField* notes = console()->notesField();
        if (audienceText() != "Two" || notes == nullptr) {
            return nullptr;
        }
        QTest::mouseClick(notes->viewport(), Qt::LeftButton);
        QTest::keyClicks(notes, QStringLiteral("Sing"));
        EXPECT_TRUE(console()->hasPendingNotes());
        return console()->hasPendingNotes() ? notes : nullptr;
    }

    /// Serves the event loop (at most 60 s) until the console has no notes waiting to be saved.
    void waitForNotesSaved()
    {
        QDeadlineTimer saved(60'000);
        while (!saved.hasExpired() && console()->hasPendingNotes()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    StudioState& state() { return state_; }
    shell::VesperlineHome* home() const { return home_; }
    editing::ServiceSequencePane* pane() const { return pane_; }
    SharedPresenterConsole* console() const { return presenter_->console(); }

private:
    StudioState& state_;
    shell::ProgramStudio studio_;
    shell::VesperlineHome* home_ = nullptr;
    editing::ServiceSequencePane* pane_ = nullptr;
    PresenterConsoleWindowView* presenter_ = nullptr;
};

SharedSlideViewer* audienceViewer()
{
    auto* audience = findIn<FullScreenPresentationView>(windowTitled(QStringLiteral("Audience Display")));
    return audience != nullptr ? audience->viewer() : nullptr;
}

/// Counts the transitions the engine starts, at their start: on a busy machine a whole push can
/// play between two turns of the event loop, so whether one runs afterwards proves nothing.
class TransitionStarts {
public:
    explicit TransitionStarts(SlideTransitionEngineView& engine)
    {
        QObject::connect(&engine.animationController(), &QAbstractAnimation::stateChanged, &watcher_,
                         [this](QAbstractAnimation::State now) {
                             if (now == QAbstractAnimation::Running) {
                                 ++count_;
                             }
                         });
    }
    int count() const { return count_; }

private:
    QObject watcher_;
    int count_ = 0;
};

/// Runs the transition on show to its end, as if its frames had played.
void finishTransition(SlideTransitionEngineView& engine)
{
    if (engine.isTransitionRunning()) {
        engine.animationController().setCurrentTime(engine.animationController().duration());
    }
    settle();
}

TEST(LiveEditWiring, RemovingAnEarlierCardWhilePresentingKeepsTheAudienceOnItsSlide)
{
    LiveEditSession session;
    ASSERT_TRUE(session.presentThreeItems());
    EXPECT_EQ(audienceText(), "One");
    QTest::keyClick(session.console(), Qt::Key_Right);
    settle();
    ASSERT_EQ(audienceText(), "Two");

    ASSERT_TRUE(session.removeCard(QStringLiteral("Black: One")));
    EXPECT_EQ(session.pane()->rows().size(), 2);
    EXPECT_EQ(audienceText(), "Two");
    const RemotePresentationState& console = session.console()->state();
    ASSERT_TRUE(console.activeSlide);
    EXPECT_EQ(console.activeSlide->content.toStdString(), "Two")
        << "the console shows what the audience sees";
    EXPECT_EQ(console.activeSlideIndex, 0);
}

TEST(LiveEditWiring, AnEditThatOnlyRenumbersTheLiveSlideDoesNotPushItInAgain)
{
    LiveEditSession session;
    session.state().transitionType.set(QStringLiteral("push"));
    ASSERT_TRUE(session.presentThreeItems());
    SharedSlideViewer* viewer = audienceViewer();
    ASSERT_NE(viewer, nullptr);
    SlideTransitionEngineView* engine = viewer->transitionEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->configuration().transitionType, QStringLiteral("push"));
    const TransitionStarts starts(*engine);

    QTest::keyClick(session.console(), Qt::Key_Right);
    settle();
    ASSERT_EQ(audienceText(), "Two");
    EXPECT_EQ(starts.count(), 1) << "Right pushes the next slide in";
    finishTransition(*engine);
    ASSERT_FALSE(engine->isTransitionRunning());

    // "Two" moves from the second place to the first; the audience sees nothing move.
    ASSERT_TRUE(session.removeCard(QStringLiteral("Black: One")));
    ASSERT_EQ(viewer, audienceViewer()) << "the audience window stays";
    ASSERT_EQ(engine, viewer->transitionEngine()) << "no fresh engine either";
    EXPECT_EQ(audienceText(), "Two");
    EXPECT_EQ(viewer->state().activeSlideIndex, 0);
    EXPECT_EQ(starts.count(), 1) << "the slide on show was pushed in again";
    EXPECT_FALSE(engine->isTransitionRunning());
    EXPECT_TRUE(std::holds_alternative<SlideTransitionIdle>(engine->transitionState()));
    EXPECT_EQ(transitionSlideKey(engine->configuration().child), viewer->slideKey())
        << "the engine holds the slide under its new place";

    // A real change of slide still animates.
    QTest::keyClick(session.console(), Qt::Key_Right);
    settle();
    EXPECT_EQ(audienceText(), "Three");
    EXPECT_EQ(starts.count(), 2) << "Right after the edit pushes the next slide in";
    finishTransition(*engine);
}

TEST(LiveEditWiring, NotesBeingTypedStayWithTheirSlideThroughAnEditBeforeIt)
{
    LiveEditSession session;
    ASSERT_TRUE(session.presentThreeItems());
    PresenterNotesField* notes = session.typeNotesOnTwo();
    ASSERT_NE(notes, nullptr);

    // Within the save's debounce, "Two" moves from the second place to the first.
    ASSERT_TRUE(session.removeCard(QStringLiteral("Black: One")));
    ASSERT_EQ(notes, session.console()->notesField());
    EXPECT_EQ(notes->toPlainText(), "Sing") << "what was typed stays in the field";
    EXPECT_EQ(notes->textCursor().position(), 4) << "and the cursor where it was";
    EXPECT_TRUE(notes->document()->isUndoAvailable()) << "and Ctrl+Z still undoes the typing";
    EXPECT_EQ(notes->slideIndex(), 0);

    session.waitForNotesSaved();
    settle();
    const RemotePresentationState& console = session.console()->state();
    ASSERT_GE(console.slides.size(), 2u);
    EXPECT_EQ(console.slides[0].previewText.toStdString() + ": " + console.slides[0].notes.toStdString(),
              "Two: Sing")
        << "the notes reach the item they were typed for";
    EXPECT_EQ(console.slides[1].previewText.toStdString() + ": " + console.slides[1].notes.toStdString(),
              "Three: ");
}

TEST(LiveEditWiring, NotesBeingTypedGoNowhereElseWhenTheirItemIsRemoved)
{
    LiveEditSession session;
    ASSERT_TRUE(session.presentThreeItems());
    PresenterNotesField* notes = session.typeNotesOnTwo();
    ASSERT_NE(notes, nullptr);

    // Within the save's debounce, the live item itself goes; "Three" takes its place.
    ASSERT_TRUE(session.removeCard(QStringLiteral("Black: Two")));
    ASSERT_EQ(audienceText(), "Three");
    ASSERT_EQ(notes, session.console()->notesField());
    EXPECT_EQ(notes->toPlainText().toStdString(), "") << "the field is Three's now";
    EXPECT_FALSE(notes->document()->isUndoAvailable()) << "with nothing of Two's to undo";

    session.waitForNotesSaved();
    QTest::qWait(2 * static_cast<int>(SharedPresenterConsole::kNotesDebounce.count()));
    const RemotePresentationState& console = session.console()->state();
    ASSERT_GE(console.slides.size(), 2u);
    for (const RemoteSlideSummary& slide : console.slides) {
        EXPECT_EQ(slide.notes.toStdString(), "")
            << slide.previewText.toStdString() << " got notes typed for Two";
    }
}

/// Opens the context menu of `card` with the secondary button and picks `entry` in it.
void pickFromRowMenu(QWidget* card, const QString& entry)
{
    // The menu runs a loop of its own: the pick is made from inside it, once it is up.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        poll.stop();
        QAction* action = vsp::testing::menuAction(menu, entry);
        EXPECT_NE(action, nullptr) << entry.toStdString();
        if (action == nullptr) {
            menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
    poll.start();
    // What the window sends on a press of the secondary button.
    const QPoint at(card->width() / 2, card->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
    QApplication::sendEvent(card, &event);
    poll.stop();
    settle();
}

enum class RemovalSurface { TrashIcon, DeleteKey, RowMenu };

class LiveRemovalWiring : public ::testing::TestWithParam<RemovalSurface> {};

// The removal of the live item while presenting leaves the keyboard with the sidebar: the keys
// the volunteer presses next are the studio's (Ctrl+Z, B), never typing in Slide Content of the
// slide that became live. The focus is placed by the sidebar itself, before and after the change,
// so no run of the event loop decides where it lands.
TEST_P(LiveRemovalWiring, TheKeysAfterRemovingTheLiveItemStayTheStudios)
{
    LiveEditSession session;
    ASSERT_TRUE(session.presentThreeItems());
    QTest::keyClick(session.console(), Qt::Key_Right);
    settle();
    ASSERT_EQ(audienceText(), "Two");
    const std::vector<ServiceItem> before = session.state().serviceItems.peek();
    // Back to the main window, as the volunteer reaches for the sidebar.
    QApplication::setActiveWindow(session.home()->window());
    settle();

    editing::ServiceItemRow* card = cardLabelled(session.pane(), QStringLiteral("Black: Two"));
    ASSERT_NE(card, nullptr);
    switch (GetParam()) {
    case RemovalSurface::TrashIcon:
        ASSERT_TRUE(session.removeCard(QStringLiteral("Black: Two")));
        break;
    case RemovalSurface::DeleteKey:
        // A click on the live item's card (which it already is) gives the sidebar the keyboard.
        QTest::mouseClick(card, Qt::LeftButton);
        settle();
        ASSERT_EQ(audienceText(), "Two");
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        settle();
        break;
    case RemovalSurface::RowMenu:
        pickFromRowMenu(card, QStringLiteral("Delete"));
        // The window system gives the main window back its activation once the menu is gone;
        // the offscreen platform leaves that to the test.
        QApplication::setActiveWindow(session.home()->window());
        settle();
        break;
    }
    ASSERT_EQ(session.state().serviceItems.peek().size(), before.size() - 1) << "Two was not removed";
    EXPECT_EQ(audienceText(), "Three");

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, session.pane()) << "the keyboard is with " << focus->metaObject()->className() << " '"
                                     << focus->objectName().toStdString() << "'";
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(focus), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(focus), nullptr);

    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(session.state().serviceItems.peek() == before) << "Ctrl+Z did not bring Two back";

    ASSERT_FALSE(session.state().isLiveBlackout.peek());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B);
    settle();
    EXPECT_TRUE(session.state().isLiveBlackout.peek()) << "B did not black the audience out";
    EXPECT_TRUE(session.state().serviceItems.peek() == before) << "B changed the service";
    session.state().isLiveBlackout.set(false);
    settle();
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LiveRemovalWiring,
                         ::testing::Values(RemovalSurface::TrashIcon, RemovalSurface::DeleteKey,
                                           RemovalSurface::RowMenu),
                         [](const ::testing::TestParamInfo<RemovalSurface>& info) {
                             switch (info.param) {
                             case RemovalSurface::TrashIcon:
                                 return std::string("TrashIcon");
                             case RemovalSurface::DeleteKey:
                                 return std::string("DeleteKey");
                             case RemovalSurface::RowMenu:
                                 return std::string("RowMenu");
                             }
                             return std::string();
                         });

} // namespace
} // namespace vsp
