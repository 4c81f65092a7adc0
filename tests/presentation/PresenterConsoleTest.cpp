/*
 * Exercises the presenter console through a closed loop: a key or click reaches the console, the
 * console calls the fake controller, and the controller's onChange brings a new snapshot back
 * through rebuild(). Everything in that loop runs synchronously, and time moves only through the
 * manual scheduler and the now field. A ConsoleTest has to call open() before it uses the console,
 * its layouts or the controller. Further tests check the frame choice, the elapsed time format and
 * the transition panel on their own; there the fake records updates without answering them.
 */
#include "ConsoleTestSupport.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/Theme.h"
#include "model/TransitionOption.h"
#include "presentation/ElapsedTimeBadge.h"
#include "presentation/PresenterCompactLayout.h"
#include "presentation/PresenterConsoleControls.h"
#include "presentation/PresenterConsoleParts.h"
#include "presentation/PresenterWidescreenLayout.h"
#include "presentation/SharedPresenterConsole.h"
#include "presentation/SlideNavigatorSheet.h"
#include "presentation/TransitionSettingsDialog.h"
#include "render/TextBlock.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>

namespace vsp {
namespace {

using Kind = PresenterSlideFrame::Kind;
using Layout = SharedPresenterConsole::Layout;
using test::FakePresenterController;

// A presenter window with the console, rebuilt from the fake controller's snapshots as the studio
// rebuilds it, on a scheduler and clock the test moves.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        design::themeManager().setMode(design::ThemeMode::Dark);
        // Collects the ids of reported interactions, so tests can state that using the console
        // reports none. The hook is global and captures this fixture, so TearDown must take it out
        // again.
        design::testing::setInteractionHook([this](const QString& id, bool) { interactionIds << id; });
    }
    void TearDown() override
    {
        // The window goes first, while the controller and scheduler are alive, because a waiting
        // notes edit is saved as the field is destroyed. Tests that delete the window themselves
        // set it to null, and deleting null is harmless.
        delete window;
        design::testing::setInteractionHook({});
        QApplication::processEvents();
    }

    // Starts on slide 3 unless told otherwise, the second slide of verse 1, which leaves room to
    // move both ways. It replaces the pointers without deleting an earlier window, so a test that
    // opens twice deletes the first one itself.
    SharedPresenterConsole& open(int width, int active = 3, std::vector<test::SlideSpec> slides = test::easterService())
    {
        controller = std::make_shared<FakePresenterController>(std::move(slides), active);
        window = new QWidget();
        auto* column = new QVBoxLayout(window);
        column->setContentsMargins(0, 0, 0, 0);
        // The exit callback notes how many controller calls had been made by then, which lets a
        // test check the order of ending and exiting.
        console = new SharedPresenterConsole(controller->snapshot(), controller, [this] { exits << controller->calls.size(); },
                                             window, {.scheduler = &scheduler, .nowMicros = [this] { return now; }});
        column->addWidget(console);
        // Connected once the console exists, because rebuild() uses it.
        controller->onChange = [this](const RemotePresentationState& state) { rebuild(state); };
        window->resize(width, 900);
        window->show();
        // Focus decides where keys go, so the window is made active and its events are processed
        // before any test types.
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        return *console;
    }

    void rebuild(const RemotePresentationState& state)
    {
        // The same controller and an equivalent exit callback are passed each time, so only the
        // state differs between two rebuilds.
        console->setPresentation(state, controller, [this] { exits << controller->calls.size(); });
    }

    // Sends a key to whatever holds the focus (the console when nothing does), as the window would.
    void press(int key, bool autoRepeat = false, QWidget* target = nullptr)
    {
        // An explicit target wins, then the window's focus widget, then the console. The event is
        // sent directly, so the auto-repeat flag can be chosen freely.
        QWidget* receiver = target != nullptr ? target : (window->focusWidget() ? window->focusWidget() : console);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(receiver, &event);
    }

    // Null while the other layout is showing. Ask again after a resize and do not keep the
    // pointer.
    PresenterWidescreenLayout* wide() const { return qobject_cast<PresenterWidescreenLayout*>(console->layoutView()); }
    PresenterCompactLayout* compact() const { return qobject_cast<PresenterCompactLayout*>(console->layoutView()); }

    ManualScheduler scheduler;
    // The clock for the elapsed badge, in microseconds. It is independent of the scheduler:
    // raising it fires no timers, and advancing the scheduler does not change it.
    std::int64_t now = 1'000'000'000;
    std::shared_ptr<FakePresenterController> controller;
    QWidget* window = nullptr;
    SharedPresenterConsole* console = nullptr;
    // One entry per run of the exit callback, holding the number of controller calls made before
    // it.
    QList<qsizetype> exits;
    QStringList interactionIds;
};

// Checks the border from both sides, first in the plain function and then on a real window: 800 is
// the first widescreen width and 799 the last compact one.
TEST_F(ConsoleTest, WidthDecidesTheLayoutAtEightHundredPixels)
{
    EXPECT_EQ(SharedPresenterConsole::layoutForWidth(800), Layout::widescreen);
    EXPECT_EQ(SharedPresenterConsole::layoutForWidth(799), Layout::compact);

    open(800);
    EXPECT_EQ(console->width(), 800);
    EXPECT_EQ(console->currentLayout(), Layout::widescreen);
    ASSERT_NE(wide(), nullptr);
    // The counter shown to the presenter starts at one, so slide index 3 reads as slide 4.
    EXPECT_EQ(wide()->slideCounterText(), "Slide 4 of 11");

    window->resize(799, 900);
    QApplication::processEvents();
    EXPECT_EQ(console->currentLayout(), Layout::compact);
    ASSERT_NE(compact(), nullptr);
    EXPECT_EQ(compact()->statusText(), "Live on Displays");

    window->resize(800, 900);
    QApplication::processEvents();
    EXPECT_EQ(console->currentLayout(), Layout::widescreen);
}

// Repeated key events from a held key are ignored, but a new press counts even though no release
// was sent in between.
TEST_F(ConsoleTest, HoldingRightStepsOnce)
{
    open(1200);
    press(Qt::Key_Right);
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Right, true);
    }
    EXPECT_EQ(controller->calls, QStringList{"next"});
    EXPECT_EQ(controller->active(), 4);
    press(Qt::Key_Right);
    EXPECT_EQ(controller->calls, (QStringList{"next", "next"}));
}

TEST_F(ConsoleTest, KeysOfTheConsole)
{
    // An empty list of calls means the console must turn the key down as well as do nothing.
    struct KeyCase {
        int key;
        bool live;
        QStringList calls;
    };
    const std::vector<KeyCase> cases{
        {Qt::Key_PageDown, true, {"next"}},    {Qt::Key_Down, true, {"next"}},
        {Qt::Key_Space, true, {"next"}},       {Qt::Key_Return, true, {"next"}},
        {Qt::Key_Enter, true, {"next"}},       {Qt::Key_N, true, {"next"}},
        {Qt::Key_PageUp, true, {"previous"}},  {Qt::Key_Left, true, {"previous"}},
        {Qt::Key_Up, true, {"previous"}},      {Qt::Key_Backspace, true, {"previous"}},
        {Qt::Key_P, true, {"previous"}},       {Qt::Key_B, true, {"blackout"}},
        {Qt::Key_Period, true, {"blackout"}},  {Qt::Key_W, true, {"whiteout"}},
        {Qt::Key_Comma, true, {"whiteout"}},   {Qt::Key_Home, true, {"goTo 0"}},
        {Qt::Key_End, true, {"goTo 10"}},      {Qt::Key_F5, true, {"start"}},
        {Qt::Key_F5, false, {"start"}},        {Qt::Key_Escape, true, {"end"}},
        {Qt::Key_Escape, false, {}},           {Qt::Key_X, true, {}},
    };
    open(1200);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + (c.live ? " live" : " not live"));
        // Drops the "goTo 3" left by the end of the previous round.
        controller->calls.clear();
        controller->live = c.live;
        controller->blackout = false;
        controller->whiteout = false;
        // The flags were written directly, which notifies nobody, so the console learns of them
        // only through this rebuild.
        rebuild(controller->snapshot());
        // Calls the handler itself to check its answer too: Escape is taken while live and refused
        // when not, whereas F5 is taken in both states.
        const bool handled = console->handleKeyEvent(QKeyEvent(QEvent::KeyPress, c.key, Qt::NoModifier));
        EXPECT_EQ(handled, !c.calls.isEmpty());
        EXPECT_EQ(controller->calls, c.calls);
        // Returns to a middle slide, since next on the last slide or previous on the first would
        // have nowhere to go.
        controller->goToSlide(3);
    }
    EXPECT_TRUE(interactionIds.isEmpty());
}

TEST_F(ConsoleTest, SpaceInTheNotesTypesAndDoesNotAdvance)
{
    for (const int width : {1200, 700}) {
        SCOPED_TRACE(width);
        // Null in the first round, the window of the other layout in the second.
        delete window;
        open(width);
        PresenterNotesField* notes = console->notesField();
        ASSERT_NE(notes, nullptr);
        const QString before = notes->toPlainText();
        notes->setFocus();
        notes->moveCursor(QTextCursor::End);
        QTest::keyClicks(notes, "Amen");
        QTest::keyClick(notes, Qt::Key_Space);
        QTest::keyClick(notes, Qt::Key_Left);
        QTest::keyClick(notes, Qt::Key_Backspace);
        // "Amen" and the space give "Amen ", Left puts the cursor before the space, and Backspace
        // removes the "n". So all of these keys edited the text, and none of them moved the slide.
        EXPECT_EQ(notes->toPlainText(), before + "Ame ");
        EXPECT_TRUE(controller->calls.isEmpty()) << controller->calls.join(", ").toStdString();

        // Once the focus has left the field, the same keys navigate again.
        console->setFocus();
        press(Qt::Key_Space);
        EXPECT_EQ(controller->calls, QStringList{"next"});
        window->close();
    }
}

// Covers the delayed save when the slide changes under it, and then a second edit that begins
// while the first still waits.
TEST_F(ConsoleTest, NotesAreSavedToTheSlideTheyWereTypedOn)
{
    open(1200, 0);
    PresenterNotesField* notes = console->notesField();
    notes->setFocus();
    notes->selectAll();
    QTest::keyClicks(notes, "Welcome the visitors");
    // One millisecond short of the delay; the single millisecond further down completes it.
    scheduler.advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(controller->savedNotes.empty()) << "nothing before 300 ms of quiet";

    // The presenter moves on before the save: it still goes to slide 0.
    controller->nextSlide();
    // The field already belongs to slide 1 while the text typed on slide 0 is still waiting, so
    // the edit has to remember its own slide.
    EXPECT_EQ(notes->slideIndex(), 1);
    EXPECT_NE(notes->toPlainText(), "Welcome the visitors");
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(controller->savedNotes.size(), 1u);
    EXPECT_EQ(controller->savedNotes[0], std::make_pair(0, QString("Welcome the visitors")));

    // Typing on the next slide within 300 ms of the last edit on the slide before: both are kept.
    notes->setFocus();
    QTest::keyClicks(notes, "Hymn 205: all stand");
    controller->nextSlide();
    notes->setFocus();
    notes->selectAll();
    QTest::keyClicks(notes, "Band in");
    // Typing on slide 2 begins a new edit while the one for slide 1 waits. The older one is sent
    // off right away, without any time passing.
    ASSERT_EQ(controller->savedNotes.size(), 2u) << "the earlier slide's text is saved at once";
    EXPECT_EQ(controller->savedNotes[1].first, 1);
    EXPECT_TRUE(controller->savedNotes[1].second.endsWith("Hymn 205: all stand"));
    // Slides 1 and 2 belong to the same hymn, so the fake writes slide 1's text into slide 2 as
    // well and rebuilds the console in the middle of the typing. The field must not take over that
    // text.
    EXPECT_EQ(notes->toPlainText(), "Band in") << "saving the other slide leaves the field being typed in alone";
    scheduler.advance(std::chrono::milliseconds(300));
    ASSERT_EQ(controller->savedNotes.size(), 3u);
    EXPECT_EQ(controller->savedNotes[2], std::make_pair(2, QString("Band in")));
}

TEST_F(ConsoleTest, NotesTypedJustBeforeTheConsoleClosesAreSaved)
{
    open(1200, 7);
    PresenterNotesField* notes = console->notesField();
    notes->setFocus();
    QTest::keyClicks(notes, " Slowly.");
    EXPECT_TRUE(controller->savedNotes.empty());
    auto keep = controller;
    // Destroying the field has to save at once, since its timer will not get to run. The scheduler
    // is not advanced here.
    delete window;
    // Keeps TearDown from deleting the window a second time.
    window = nullptr;
    ASSERT_EQ(keep->savedNotes.size(), 1u);
    EXPECT_EQ(keep->savedNotes[0].first, 7);
    EXPECT_TRUE(keep->savedNotes[0].second.endsWith(" Slowly."));
    // A timer left behind would later fire for a field that no longer exists.
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
}

TEST_F(ConsoleTest, NotesChangedElsewhereAreTakenUpUnlessAnEditWaits)
{
    open(1200, 7);
    PresenterNotesField* notes = console->notesField();
    controller->updateSpeakerNotes(7, "Reader: Tom");
    EXPECT_EQ(notes->toPlainText(), "Reader: Tom");
    notes->setFocus();
    QTest::keyClicks(notes, "!");
    // Saved on slide 8, yet it also reaches slide 7, the one on screen, because both belong to the
    // reading. The new snapshot therefore brings different notes for the field while the typed "!"
    // is unsaved.
    controller->updateSpeakerNotes(8, "Reader: Sue");
    EXPECT_EQ(notes->toPlainText(), "Reader: Tom!") << "the presenter's own edit wins while it waits";
}

TEST_F(ConsoleTest, HugeNotesShowTheirFirstPartReadOnlyAndStayWhole)
{
    // Exactly 1,000,000 UTF-16 units: the limit less one, two for the emoji, and the rest. The
    // limit falls between the two halves of the emoji, so a plain cut there would leave half a
    // pair, and the shown part has to end one unit earlier.
    const QString huge = QString(kMaxSlideTextChars - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600") +
                         QString(1'000'000 - kMaxSlideTextChars - 1, QLatin1Char('b'));
    for (const int width : {1200, 700}) {
        SCOPED_TRACE(width);
        delete window;
        open(width, 7);
        PresenterNotesField* notes = console->notesField();
        controller->updateSpeakerNotes(7, huge);
        // The update just made was recorded as a save too, so it is cleared before checking that
        // the field itself saves nothing.
        controller->savedNotes.clear();
        const QString shown = notes->toPlainText();
        EXPECT_TRUE(shown.startsWith(huge.first(kMaxSlideTextChars - 1)));
        EXPECT_FALSE(shown.contains(QLatin1Char('b'))) << "never half a character pair";
        EXPECT_TRUE(shown.contains(QStringLiteral("1,000,000"))) << "a mark says the rest is not shown";
        // Leaves up to 200 units for the mark that follows the cut text.
        EXPECT_LT(shown.size(), kMaxSlideTextChars + 200);
        EXPECT_TRUE(notes->isReadOnly());

        notes->setFocus();
        QTest::keyClicks(notes, "x");
        scheduler.advance(std::chrono::milliseconds(300));
        EXPECT_TRUE(controller->savedNotes.empty()) << "the shown part never replaces the notes";
        // The full text is still in the state, although the field holds just its beginning.
        EXPECT_EQ(controller->snapshot().activeSlide->notes, huge);

        // Ordinary notes again: editable as before.
        controller->updateSpeakerNotes(7, "Reader: Tom");
        EXPECT_EQ(notes->toPlainText(), "Reader: Tom");
        EXPECT_FALSE(notes->isReadOnly());
        window->close();
    }
}

// Walks one console through its states, each step building on the one before: first slide, last
// slide, blackout, whiteout, not live, thumbnails, aspect ratio.
TEST_F(ConsoleTest, WidescreenStates)
{
    open(1200, 0);
    EXPECT_FALSE(wide()->previousButton()->isEnabled());
    EXPECT_TRUE(wide()->nextButton()->isEnabled());
    EXPECT_EQ(wide()->captionText(), "Welcome");
    EXPECT_EQ(wide()->statusBadge()->text(), "LIVE");
    EXPECT_TRUE(wide()->endButton()->isVisibleTo(window));
    EXPECT_FALSE(wide()->goLiveButton()->isVisibleTo(window));
    EXPECT_EQ(wide()->endButton()->tooltip(), "End Presentation (Esc)");
    EXPECT_EQ(wide()->transitionButton()->tooltip(), "Transition: None (Cut)");
    EXPECT_EQ(wide()->stripHeadingText(), "Slide Overview (11 slides)");

    controller->goToSlide(10);
    EXPECT_TRUE(wide()->previousButton()->isEnabled());
    EXPECT_FALSE(wide()->nextButton()->isEnabled());
    // There is no slide after index 10, so the snapshot has no next slide and the preview gets the
    // empty frame without a label.
    EXPECT_EQ(wide()->nextSlideView()->frame().kind, Kind::empty) << "shows End of Presentation";
    EXPECT_FALSE(wide()->nextLabelShown());

    controller->goToSlide(3);
    controller->toggleBlackout();
    EXPECT_EQ(wide()->currentSlideView()->frame().kind, Kind::blackout);
    EXPECT_EQ(wide()->statusBadge()->text(), "BLACKOUT");
    EXPECT_EQ(wide()->captionText(), "Blackout Active");
    EXPECT_EQ(wide()->blackoutButton()->tooltip(), "Exit Blackout (B)");
    EXPECT_EQ(wide()->nextSlideView()->frame().kind, Kind::slide) << "the next slide keeps showing";
    // Whiteout replaces blackout in the fake, so the blackout button must go back to its ordinary
    // tooltip.
    controller->toggleWhiteout();
    EXPECT_EQ(wide()->currentSlideView()->frame().kind, Kind::whiteout);
    EXPECT_EQ(wide()->statusBadge()->text(), "WHITEOUT");
    EXPECT_EQ(wide()->captionText(), "Whiteout Active");
    EXPECT_EQ(wide()->whiteoutButton()->tooltip(), "Exit Whiteout (W)");
    EXPECT_EQ(wide()->blackoutButton()->tooltip(), "Blackout (B)");

    controller->whiteout = false;
    controller->live = false;
    // Both flags above were set by hand, so the console has to be given the snapshot explicitly.
    rebuild(controller->snapshot());
    EXPECT_EQ(wide()->statusBadge()->text(), "LIVE") << "the badge does not follow the live flag";
    EXPECT_TRUE(wide()->goLiveButton()->isVisibleTo(window));
    EXPECT_FALSE(wide()->endButton()->isVisibleTo(window));

    // Thumbnails: the active one is marked, a click jumps.
    SlideStrip* strip = wide()->slideStrip();
    ASSERT_EQ(strip->count(), 11);
    EXPECT_EQ(strip->activePosition(), 3);
    // Captions count from one and positions from zero, so position 9 carries the number 10.
    EXPECT_EQ(strip->caption(9), "10. Black Screen");
    controller->calls.clear();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->thumbnailRect(8).center());
    EXPECT_EQ(controller->calls, QStringList{"goTo 8"});
    EXPECT_EQ(strip->activePosition(), 8);
    // Between two thumbnails is no slide.
    controller->calls.clear();
    // Four pixels to the right of thumbnail 8 and ten down, which lies in the gap before the next
    // one.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->thumbnailRect(8).topRight() + QPoint(4, 10));
    EXPECT_TRUE(controller->calls.isEmpty());

    // The fake stores the new ratio and sends a snapshot back, and that is what moves the primary
    // look from one button to the other.
    QTest::mouseClick(wide()->standardAspectButton(), Qt::LeftButton);
    EXPECT_EQ(controller->calls.last(), "aspect 4:3");
    EXPECT_EQ(wide()->standardAspectButton()->variant(), design::AppButtonVariant::Primary);
    EXPECT_EQ(wide()->widescreenAspectButton()->variant(), design::AppButtonVariant::Ghost);
    EXPECT_TRUE(interactionIds.isEmpty());
}

// Starts on the last slide, where there is nothing to announce, and then jumps to the first, where
// the previous button is the disabled one.
TEST_F(ConsoleTest, CompactStates)
{
    open(700, 10);
    EXPECT_FALSE(compact()->nextLineShown()) << "no NEXT line on the last slide";
    EXPECT_FALSE(compact()->nextButton()->isEnabled());
    controller->goToSlide(0);
    EXPECT_TRUE(compact()->nextLineShown());
    // The line joins the next slide's label and its text, with the line break of the text shown as
    // a space.
    EXPECT_EQ(compact()->nextLineText(),
              QStringLiteral("Christ the Lord Is Risen Today \u2014 Christ the Lord Is Risen Today Hymn 205"));
    EXPECT_FALSE(compact()->previousButton()->isEnabled());
    EXPECT_EQ(compact()->aspectButton()->label(), "16:9");
    EXPECT_EQ(compact()->navigatorButton()->label(), "Slide Navigator (11 slides)");
    EXPECT_EQ(console->notesField()->placeholderText(), "Add speaker notes for this slide...");

    controller->calls.clear();
    // The button is labelled with the current ratio and asks for the other one, so pressing "16:9"
    // requests 4:3.
    QTest::mouseClick(compact()->aspectButton(), Qt::LeftButton);
    EXPECT_EQ(controller->calls, QStringList{"aspect 4:3"});
    EXPECT_EQ(compact()->aspectButton()->label(), "4:3");

    controller->live = false;
    rebuild(controller->snapshot());
    EXPECT_EQ(compact()->statusText(), "Presentation Inactive");
    EXPECT_EQ(compact()->liveButton()->label(), "Go Live");
    EXPECT_EQ(compact()->liveButton()->variant(), design::AppButtonVariant::Primary);
}

// The count belongs to the badge of the widescreen layout and does not survive a visit to the
// compact one.
TEST_F(ConsoleTest, SwitchingBackToWidescreenRestartsTheElapsedBadge)
{
    open(1200);
    ASSERT_NE(wide()->elapsedBadge(), nullptr);
    // 65 seconds in microseconds. The text follows the clock as soon as it is asked for, without
    // any timer firing.
    now += 65'000'000;
    EXPECT_EQ(wide()->elapsedBadge()->text(), "01:05");
    window->resize(700, 900);
    QApplication::processEvents();
    now += 10'000'000;
    window->resize(1200, 900);
    QApplication::processEvents();
    // 75 seconds have passed since the console opened, so a count that carried over would read
    // 01:15.
    EXPECT_EQ(wide()->elapsedBadge()->text(), "00:00");
}

// Each action is tried behind its question: nothing may reach the controller until the confirm
// button is pressed.
TEST_F(ConsoleTest, ConfirmationsAskFirstAndReportNothing)
{
    open(1200);
    console->confirmEndPresentation();
    QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* end = qobject_cast<design::AppConfirmDialog*>(dialogs[0]->shell());
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->confirmButton()->label(), "End Presentation");
    EXPECT_EQ(end->confirmButton()->variant(), design::AppButtonVariant::Destructive);
    // The key goes to a button inside the dialog, where a real key press would arrive while the
    // dialog is open.
    press(Qt::Key_Right, false, end->cancelButton());
    EXPECT_TRUE(controller->calls.isEmpty()) << "keys do not reach the console behind a dialog";
    QTest::mouseClick(end->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(controller->calls.isEmpty());

    console->confirmEndPresentation();
    // Takes the last dialog in the list and makes no assumption that the cancelled one has already
    // left it.
    dialogs = design::AppDialog::openDialogs(window);
    ASSERT_FALSE(dialogs.isEmpty());
    QTest::mouseClick(qobject_cast<design::AppConfirmDialog*>(dialogs.last()->shell())->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(controller->calls, QStringList{"end"});

    controller->calls.clear();
    console->confirmStartPresentation();
    dialogs = design::AppDialog::openDialogs(window);
    ASSERT_FALSE(dialogs.isEmpty());
    auto* start = qobject_cast<design::AppConfirmDialog*>(dialogs.last()->shell());
    EXPECT_EQ(start->confirmButton()->label(), "Start");
    EXPECT_EQ(start->confirmButton()->variant(), design::AppButtonVariant::Primary);
    QTest::mouseClick(start->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(controller->calls, QStringList{"start"});
    EXPECT_TRUE(interactionIds.isEmpty()) << interactionIds.join(", ").toStdString();
}

TEST_F(ConsoleTest, ExitEndsThenCallsBack)
{
    open(1200);
    QTest::mouseClick(wide()->exitButton(), Qt::LeftButton);
    EXPECT_EQ(controller->calls, QStringList{"end"});
    // The entry is the number of calls made when the callback ran: 1 means the end was already
    // recorded, and the opposite order would have left 0.
    EXPECT_EQ(exits, QList<qsizetype>{1}) << "the callback runs after endPresentation";
}

TEST_F(ConsoleTest, SwipesOnTheCurrentSlide)
{
    // A negative velocity is a drag to the left. The limit itself does not count: 120 in either
    // direction does nothing and -121 moves on. No value at all is no swipe.
    const std::vector<std::pair<std::optional<double>, PresenterSwipeAction>> cases{
        {std::nullopt, PresenterSwipeAction::none}, {-120.0, PresenterSwipeAction::none},
        {120.0, PresenterSwipeAction::none},       {-121.0, PresenterSwipeAction::nextSlide},
        {900.0, PresenterSwipeAction::previousSlide},
    };
    for (const auto& [velocity, action] : cases) {
        EXPECT_EQ(presenterSwipeAction(velocity), action) << velocity.value_or(0);
    }
    open(1200);
    PresenterSlideView* slide = wide()->currentSlideView();
    const QPoint middle = slide->rect().center();
    // A fast drag to the left: next slide; the same drag made slowly: nothing.
    const auto drag = [&](quint64 start, quint64 step) {
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                              quint64 time) {
            QMouseEvent event(type, QPointF(at), slide->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
            event.setTimestamp(time);
            QApplication::sendEvent(slide, &event);
        };
        send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton, start);
        // As in Qt's own move events, no button caused the event while the left one is reported as
        // held. On release it is the other way round.
        send(QEvent::MouseMove, middle - QPoint(60, 0), Qt::NoButton, Qt::LeftButton, start + step);
        send(QEvent::MouseButtonRelease, middle - QPoint(120, 0), Qt::LeftButton, Qt::NoButton, start + 2 * step);
    };
    // 120 pixels in 100 ms are 1200 pixels per second, far above the limit of 120.
    drag(10'000, 50);
    EXPECT_EQ(controller->calls, QStringList{"next"});
    // The same distance in 1200 ms is 100 pixels per second, just below the limit, so no second
    // "next" appears.
    drag(20'000, 600);
    EXPECT_EQ(controller->calls, QStringList{"next"});
}

TEST_F(ConsoleTest, NavigatorSheetClosesBeforeTheJump)
{
    open(700);
    console->showSlideJumpSheet();
    SlideNavigatorSheet* sheet = console->navigatorSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Slide Navigator (11 slides)");
    EXPECT_EQ(sheet->entryCount(), 11);
    // The sheet may cover at most three quarters of the console's height.
    EXPECT_LE(sheet->findChildren<QWidget*>().first()->height(), int(console->height() * 0.75));
    press(Qt::Key_Right, false, sheet);
    EXPECT_TRUE(controller->calls.isEmpty()) << "keys do not reach the console behind the sheet";

    // Starts as true, so the check below also fails if the jump brings no snapshot at all.
    bool sheetShownAtJump = true;
    // Replaces the usual listener to look at the sheet at the very moment of the jump. It still
    // has to rebuild, or the console would stay on the old slide.
    controller->onChange = [&](const RemotePresentationState& state) {
        sheetShownAtJump = console->navigatorSheet() != nullptr && console->navigatorSheet()->isVisible();
        rebuild(state);
    };
    QTest::mouseClick(sheet->entry(6), Qt::LeftButton);
    EXPECT_EQ(controller->calls, QStringList{"goTo 6"});
    EXPECT_FALSE(sheetShownAtJump);
    EXPECT_EQ(console->navigatorSheet(), nullptr);
    press(Qt::Key_Right);
    EXPECT_EQ(controller->calls.last(), "next") << "the console has its keys back";
}

// The cases follow the order of precedence: blackout, whiteout, the active slide, then the
// summary. Within a summary, a black or white flag gives a plain tile only if the slide has no
// text.
TEST(PresenterSlideFrameTest, FirstMatchDecides)
{
    const auto slides = test::easterService();
    const RemotePresentationState state = test::snapshotOf(slides, 9);
    // Index 9 is the black slide without text. The two variants below are copies of it that differ
    // in one respect each: added text, or white in place of black.
    const RemoteSlideSummary black = state.slides[9];
    RemoteSlideSummary blackWithText = black;
    blackWithText.previewText = "Offering";
    RemoteSlideSummary white = black;
    white.isBlack = false;
    white.isWhite = true;
    struct FrameCase {
        const char* name;
        std::optional<RemoteSlideData> active;
        std::optional<RemoteSlideSummary> summary;
        bool blackout;
        bool whiteout;
        Kind kind;
    };
    const std::vector<FrameCase> cases{
        {"blackout wins", state.activeSlide, black, true, true, Kind::blackout},
        {"whiteout", state.activeSlide, black, false, true, Kind::whiteout},
        {"active slide", state.activeSlide, black, false, false, Kind::slide},
        {"nothing", std::nullopt, std::nullopt, false, false, Kind::empty},
        {"blank black summary", std::nullopt, black, false, false, Kind::blackTile},
        {"black summary with text", std::nullopt, blackWithText, false, false, Kind::slide},
        {"blank white summary", std::nullopt, white, false, false, Kind::whiteTile},
        {"any summary", std::nullopt, state.slides[2], false, false, Kind::slide},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presenterSlideFrame(c.active, c.summary, true, c.blackout, c.whiteout).kind, c.kind);
    }
}

// Fractions of a second are cut off, so 999,999 microseconds still read 00:00. From 3,600 seconds
// on an hour is put in front without a leading zero, and a negative span counts as zero.
TEST(PresenterElapsedTest, MinutesAndSecondsThenHours)
{
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {0, "00:00"},          {999'999, "00:00"},       {59'999'999, "00:59"},       {61'000'000, "01:01"},
        {3'599'000'000, "59:59"}, {3'600'000'000, "1:00:00"}, {36'005'000'000, "10:00:05"}, {-5'000'000, "00:00"},
    };
    for (const auto& [micros, text] : cases) {
        EXPECT_EQ(formatPresenterElapsed(micros), text) << micros;
    }
}

class TransitionDialogTest : public ::testing::Test {
protected:
    void SetUp() override { design::themeManager().setMode(design::ThemeMode::Dark); }

    // Builds the new panel and then destroys the previous one, so references from earlier calls
    // end here. The controller stays the same, and its recorded updates add up across panels.
    TransitionSettingsPanel& panel(RemotePresentationState state)
    {
        view = std::make_unique<TransitionSettingsPanel>(transitionSettingsFrom(state), controller);
        view->show();
        return *view;
    }

    // Needs no slides, since the panel only sends transition updates. The fake does not answer
    // them, so what the panel shows after a click comes from its own values.
    std::shared_ptr<FakePresenterController> controller = std::make_shared<FakePresenterController>();
    std::unique_ptr<TransitionSettingsPanel> view;
};

TEST_F(TransitionDialogTest, DirectionOnlyForEffectsThatTakeOne)
{
    // A default state has no effect chosen, so "none" is marked and the direction is hidden.
    TransitionSettingsPanel& p = panel({});
    EXPECT_EQ(p.effectButton("none")->variant(), design::AppButtonVariant::Primary);
    EXPECT_FALSE(p.directionSection()->isVisibleTo(&p));
    QTest::mouseClick(p.effectButton("push"), Qt::LeftButton);
    EXPECT_TRUE(p.directionSection()->isVisibleTo(&p));
    EXPECT_EQ(p.directionButton("left")->label(), "LEFT");
    QTest::mouseClick(p.directionButton("up"), Qt::LeftButton);
    QTest::mouseClick(p.effectButton("fade"), Qt::LeftButton);
    EXPECT_FALSE(p.directionSection()->isVisibleTo(&p));
    QTest::mouseClick(p.effectButton("fade"), Qt::LeftButton);
    QTest::mouseClick(p.speedButton("slow"), Qt::LeftButton);
    // Five clicks, four updates: push, up, fade, and slow. The second click on fade changes
    // nothing and is left out.
    ASSERT_EQ(controller->transitionUpdates.size(), 4u) << "pressing the selected effect sends nothing";
    EXPECT_EQ(controller->transitionUpdates[0].transitionType, "push");
    EXPECT_EQ(controller->transitionUpdates[1].transitionDirection, "up");
    EXPECT_EQ(controller->transitionUpdates[2].transitionType, "fade");
    EXPECT_EQ(controller->transitionUpdates[3].transitionSpeed, "slow");
    // An update carries just the setting that was changed, so changing the speed does not send the
    // effect again.
    EXPECT_FALSE(controller->transitionUpdates[3].transitionType.has_value());
}

TEST_F(TransitionDialogTest, DurationStepsKeepWhatTheyAreGiven)
{
    RemotePresentationState state;
    state.advanceOnTime = true;
    state.advanceTimeSec = 1.5;
    TransitionSettingsPanel& p = panel(state);
    EXPECT_EQ(p.durationLabel()->text(), "Duration: 1.5s");
    EXPECT_TRUE(p.minusButton()->isEnabled());
    QTest::mouseClick(p.minusButton(), Qt::LeftButton);
    // One step is a whole second: 1.5 becomes 0.5, and a further step would fall below zero, so
    // minus is switched off.
    EXPECT_EQ(p.durationLabel()->text(), "Duration: 0.5s");
    EXPECT_FALSE(p.minusButton()->isEnabled());
    ASSERT_EQ(controller->transitionUpdates.size(), 1u);
    EXPECT_DOUBLE_EQ(*controller->transitionUpdates[0].advanceTimeSec, 0.5);

    // Far above any slider's range, and an effect the catalogue does not know: shown, not rewritten.
    state.advanceTimeSec = 45.0;
    state.transitionType = "spin";
    // The panel p refers to is destroyed here. Its update is still in the controller, which is why
    // the next check looks at the last entry and not the first.
    TransitionSettingsPanel& q = panel(state);
    EXPECT_EQ(q.durationLabel()->text(), "Duration: 45.0s");
    QTest::mouseClick(q.plusButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(*controller->transitionUpdates.back().advanceTimeSec, 46.0);
    // No button may claim an effect it does not stand for, while the panel keeps the unknown name
    // in its values.
    for (const QString& id : getTransitionTypes()) {
        EXPECT_EQ(q.effectButton(id)->variant(), design::AppButtonVariant::Outline) << id.toStdString();
    }
    EXPECT_EQ(q.values().transitionType, "spin");

    state.advanceTimeSec = 1.0;
    TransitionSettingsPanel& r = panel(state);
    // Minus is already off at exactly 1.0, so a step down cannot produce a duration of zero.
    EXPECT_FALSE(r.minusButton()->isEnabled());
}

// The upper end is 86,400 seconds, 24 hours of 3,600 seconds. Not-a-number needs a case of its own
// because comparisons with it are false, so limits alone need not catch it.
TEST_F(TransitionDialogTest, ADurationOfAnySizeIsShownWithinTheRangeOfSeconds)
{
    // A LAN remote or a file may set any number; the label shows a day at most, never below zero.
    const std::pair<double, const char*> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "Duration: 0.0s"},
        {std::numeric_limits<double>::infinity(), "Duration: 86400.0s"},
        {1e308, "Duration: 86400.0s"},
        {-5, "Duration: 0.0s"},
        {0, "Duration: 0.0s"},
        {45, "Duration: 45.0s"},
    };
    for (const auto& [seconds, label] : cases) {
        RemotePresentationState state;
        state.advanceOnTime = true;
        state.advanceTimeSec = seconds;
        EXPECT_EQ(panel(state).durationLabel()->text(), label) << seconds;
    }
}

// The click mark is local to the panel and sends nothing, whereas the time mark sends an update
// and shows the duration row.
TEST_F(TransitionDialogTest, TheClickBoxOnlyKeepsItsOwnMark)
{
    RemotePresentationState state;
    TransitionSettingsPanel& p = panel(state);
    EXPECT_TRUE(p.onClickCheckBox()->isChecked());
    EXPECT_FALSE(p.durationRow()->isVisibleTo(&p));
    p.onClickCheckBox()->click();
    EXPECT_FALSE(p.onClickCheckBox()->isChecked());
    EXPECT_TRUE(controller->transitionUpdates.empty());
    p.onTimeCheckBox()->click();
    EXPECT_TRUE(p.durationRow()->isVisibleTo(&p));
    ASSERT_EQ(controller->transitionUpdates.size(), 1u);
    EXPECT_EQ(controller->transitionUpdates[0].advanceOnTime, true);
    // The state was never told about the click mark, so a panel built from it starts checked
    // again. This call also destroys the panel behind p, so p must not be used after it.
    EXPECT_TRUE(panel(state).onClickCheckBox()->isChecked()) << "checked again when opened again";
}

} // namespace
} // namespace vsp
