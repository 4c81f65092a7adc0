// The main window: pane sizes at the first frame, rails and panels, the centre stage's
// navigation, the speaker notes and the error view.

#include "shell/VesperlineHome.h"

#include "FakeStudio.h"
#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/ElidedLabel.h"
#include "design/PaneShell.h"
#include "design/StatusBadge.h"
#include "editing/SlideTextField.h"
#include "model/Logger.h"
#include "render/TextBlock.h"

#include <QDeadlineTimer>
#include "shell/ActivityRail.h"
#include "shell/CenterStage.h"
#include "shell/PaneLayout.h"
#include "shell/SlidePreview.h"
#include "shell/SpeakerNotesPanel.h"
#include "shell/ViewGuard.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vsp::shell {
namespace {

using testing::FakeStudio;
using testing::textItem;
using testing::textSlides;

// A whole main window is built over a fake studio and driven by clicks, keys and direct writes to
// the studio's values, after which both the widgets and the studio are read back. Each test gets a
// fresh studio and window. Writes to the studio reach the rails, panes and stage within the call,
// so most checks follow at once, while typed notes travel back to the studio only after the event
// loop turns. Tests that depend on real visibility or focus call show() first, and settle() comes
// before checks of pane extents that a toggle has changed.
class Home : public ::testing::Test {
protected:
    FakeStudio studio;
    // The window is built from the studio, so it has to be declared after it: members are
    // constructed in this order and destroyed in reverse, which keeps the studio alive as long as
    // the window.
    VesperlineHome home{studio, testing::fakePanes()};

    void show()
    {
        home.resize(1440, 900);
        home.show();
        // A failure here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&home));
    }

    void settle()
    {
        // Pending events run first so that an animation they start is finished as well, and run
        // again afterwards to deliver the layout work this leaves behind.
        QCoreApplication::processEvents();
        home.rootPanes()->finishAnimations();
        home.centerPanes()->finishAnimations();
        QCoreApplication::processEvents();
    }

    QString paneTitle(GuardedSlot* slot)
    {
        // A slot may hold something other than a pane, such as the error view. The cast then gives
        // null and the result is an empty string, which fails a title comparison instead of
        // crashing.
        auto* pane = qobject_cast<design::PaneShell*>(slot->view());
        if (pane == nullptr) {
            return {};
        }
        auto* title = pane->header()->findChild<design::ElidedLabel*>();
        return title != nullptr ? title->text() : QString();
    }
};

TEST_F(Home, FirstFrameShowsServiceOrderAndSlidePropertiesAtTheirSizes)
{
    // The spy is attached before the window is shown, so a frame drawn during show() is counted
    // too.
    QSignalSpy firstFrame(&home, &VesperlineHome::firstFrameDrawn);
    show();
    // The count is looked at first because wait() reacts only to a new emission and would time out
    // if the signal had already come.
    ASSERT_TRUE(firstFrame.count() == 1 || firstFrame.wait(60'000));
    EXPECT_EQ(studio.loadingStarts, 1) << "the studio's loading starts with the window";

    // There is no settle() before these checks: the panes must have their sizes at the first
    // frame, not at the end of an animation. The extents in the layout and the real widget widths
    // must agree.
    EXPECT_EQ(home.rootPanes()->paneExtent(QStringLiteral("left")), 360);
    EXPECT_EQ(home.rootPanes()->paneExtent(QStringLiteral("right")), 370);
    EXPECT_FALSE(home.centerPanes()->isPaneShown(QStringLiteral("bottom")));
    EXPECT_EQ(home.centerPanes()->paneExtent(QStringLiteral("bottom")), 0);
    EXPECT_EQ(home.leftSlot()->width(), 360);
    EXPECT_EQ(home.rightSlot()->width(), 370);
    EXPECT_EQ(paneTitle(home.leftSlot()), QStringLiteral("Service Order"));
    EXPECT_EQ(paneTitle(home.rightSlot()), QStringLiteral("Slide Properties"));

    studio.toggleBottomStrip();
    settle();
    EXPECT_EQ(home.centerPanes()->paneExtent(QStringLiteral("bottom")), 150);
}

TEST_F(Home, DividersResizeWithinTheirLimitsFromTheKeyboard)
{
    show();
    settle();
    QWidget* divider = home.rootPanes()->divider(QStringLiteral("left"));
    ASSERT_NE(divider, nullptr);
    divider->setFocus(Qt::TabFocusReason);
    QTest::keyClick(divider, Qt::Key_Right);
    // One arrow key moves the divider by one step, so the left pane grows from 360 by
    // kKeyboardStep. Home then jumps to the minimum of 300, and a further Left is held there.
    EXPECT_EQ(home.rootPanes()->paneSize(QStringLiteral("left")), 360 + PaneLayout::kKeyboardStep);
    QTest::keyClick(divider, Qt::Key_Home);
    EXPECT_EQ(home.rootPanes()->paneSize(QStringLiteral("left")), 300);
    QTest::keyClick(divider, Qt::Key_Left);
    EXPECT_EQ(home.rootPanes()->paneSize(QStringLiteral("left")), 300) << "never below the minimum";

    QWidget* right = home.rootPanes()->divider(QStringLiteral("right"));
    right->setFocus(Qt::TabFocusReason);
    QTest::keyClick(right, Qt::Key_Left);
    EXPECT_EQ(home.rootPanes()->paneSize(QStringLiteral("right")), 370 + PaneLayout::kKeyboardStep)
        << "moving the right divider left widens the right pane";
    EXPECT_EQ(studio.activeIndex.peek(), 0) << "the arrows on a divider are no slide keys";
}

TEST_F(Home, RailTapsSwitchAndHideTheirPanel)
{
    show();
    RailButton* slides = home.leftRail()->button(QStringLiteral("slides"));
    ASSERT_NE(slides, nullptr);
    EXPECT_TRUE(home.leftRail()->button(QStringLiteral("service"))->isActive());

    // The three clicks cover the cases of a rail button: on an inactive tab it switches, on the
    // active visible tab it hides the panel, and on the hidden tab it brings the panel back. The
    // tab and the width of 360 are remembered while the extent is 0.
    slides->click();
    EXPECT_EQ(studio.panelState().leftTab, LeftSidebarTab::slides);
    EXPECT_TRUE(slides->isActive());
    EXPECT_EQ(paneTitle(home.leftSlot()), QStringLiteral("Slides"));

    slides->click();
    settle();
    EXPECT_FALSE(studio.panelState().leftVisible);
    EXPECT_FALSE(slides->isActive());
    EXPECT_EQ(home.rootPanes()->paneExtent(QStringLiteral("left")), 0);

    slides->click();
    settle();
    EXPECT_TRUE(studio.panelState().leftVisible);
    EXPECT_EQ(studio.panelState().leftTab, LeftSidebarTab::slides);
    EXPECT_EQ(home.rootPanes()->paneExtent(QStringLiteral("left")), 360);

    // The menu's requests never hide a panel.
    home.menuBarCallbacks().onSelectLeftTab(QStringLiteral("slides"));
    // Slides was already the visible tab here, the very case in which a rail click would have
    // hidden the panel.
    EXPECT_TRUE(studio.panelState().leftVisible);
    // An unknown tab id is ignored, so the right side stays on properties.
    home.menuBarCallbacks().onSelectRightTab(QStringLiteral("no-such-tab"));
    EXPECT_EQ(studio.panelState().rightTab, RightInspectorTab::properties);
}

TEST_F(Home, FlaggedTabsFollowTheirFlags)
{
    // Both tabs are requested while their flags are off. The request is stored, but the panes fall
    // back to their default views and the rails have no button for them.
    studio.panels.dispatch(SelectLeftTabRequested{.tab = LeftSidebarTab::remotes, .forceShow = true});
    studio.panels.dispatch(SelectRightTabRequested{.tab = RightInspectorTab::analytics, .forceShow = true});
    EXPECT_EQ(home.leftRail()->button(QStringLiteral("remotes")), nullptr);
    EXPECT_EQ(home.rightRail()->button(QStringLiteral("analytics")), nullptr);
    EXPECT_EQ(paneTitle(home.leftSlot()), QStringLiteral("Service Order"));
    EXPECT_EQ(paneTitle(home.rightSlot()), QStringLiteral("Slide Properties"));
    // The fallback must not light up its own button, since the stored tab is still the unavailable
    // one.
    for (const QString& tab : home.leftRail()->tabIds()) {
        EXPECT_FALSE(home.leftRail()->button(tab)->isActive()) << tab.toStdString();
    }

    // Nothing is selected again after the flags change: the stored requests take effect by
    // themselves, which shows they were kept and not overwritten by the fallback.
    studio.flags.set(
        {{QStringLiteral("lan_remote_server"), true}, {QStringLiteral("ccli_reports_pane"), true}});
    ASSERT_NE(home.leftRail()->button(QStringLiteral("remotes")), nullptr);
    EXPECT_TRUE(home.leftRail()->button(QStringLiteral("remotes"))->isActive());
    EXPECT_EQ(paneTitle(home.leftSlot()), QStringLiteral("Remote Viewers & Controllers"));
    EXPECT_EQ(paneTitle(home.rightSlot()), QStringLiteral("Hymn Usage & CCLI Reporting"));
    EXPECT_EQ(home.leftRail()->tabIds().last(), QStringLiteral("settings")) << "Settings stays at the foot";
}

TEST_F(Home, StageStepsThroughTwelveSlides)
{
    // The badge's isVisible() is true only when its window is shown as well, so this test cannot
    // run on a hidden window.
    show();
    studio.items.set({textItem(QStringLiteral("song"))});
    studio.slides.set(textSlides(12));
    CenterStage* stage = home.centerStage();
    ASSERT_NE(stage, nullptr);

    EXPECT_EQ(stage->titleLabel()->text(), QStringLiteral("Verse 1"));
    EXPECT_TRUE(stage->counterBadge()->isVisible());
    // The counter is one-based while activeIndex starts at zero: index 0 reads "Slide 1 of 12" and
    // index 11 reads "Slide 12 of 12".
    EXPECT_EQ(stage->counterBadge()->label(), QStringLiteral("Slide 1 of 12"));
    EXPECT_FALSE(stage->previousButton()->isEnabled());
    EXPECT_TRUE(stage->nextButton()->isEnabled());
    EXPECT_EQ(stage->currentStagePage(), static_cast<QWidget*>(stage->preview()));

    QTest::mouseClick(stage->nextButton(), Qt::LeftButton);
    EXPECT_EQ(studio.activeIndex.peek(), 1);
    EXPECT_EQ(stage->counterBadge()->label(), QStringLiteral("Slide 2 of 12"));
    EXPECT_TRUE(stage->previousButton()->isEnabled());

    // Jumps to the last index of twelve slides, where there is no next one. Stepping back from 11
    // must then give 10.
    studio.activeIndex.set(11);
    EXPECT_EQ(stage->counterBadge()->label(), QStringLiteral("Slide 12 of 12"));
    EXPECT_FALSE(stage->nextButton()->isEnabled());
    QTest::mouseClick(stage->previousButton(), Qt::LeftButton);
    EXPECT_EQ(studio.activeIndex.peek(), 10);
}

TEST_F(Home, AnIndexPastTheEndPreviewsTheFirstSlide)
{
    studio.items.set({textItem(QStringLiteral("song"))});
    studio.slides.set(textSlides(3));
    // Index 7 lies outside three slides. The view model falls back to index 0 and does not clamp
    // to the last slide at index 2.
    studio.activeIndex.set(7);
    ASSERT_NE(home.viewModel().activeSlide(), nullptr);
    EXPECT_EQ(home.viewModel().activeSlide()->label, QStringLiteral("Verse 1"));
    EXPECT_EQ(home.centerStage()->titleLabel()->text(), QStringLiteral("Verse 1"));
}

TEST_F(Home, EmptyServiceShowsNoSlide)
{
    show();
    // The notes panel sits in the bottom strip, so the strip must be open for its empty label to
    // count as visible.
    studio.toggleBottomStrip();
    CenterStage* stage = home.centerStage();
    EXPECT_EQ(stage->titleLabel()->text(), QStringLiteral("Slide Preview"));
    EXPECT_FALSE(stage->counterBadge()->isVisible());
    EXPECT_FALSE(stage->previousButton()->isEnabled());
    EXPECT_FALSE(stage->nextButton()->isEnabled());
    EXPECT_EQ(stage->currentStagePage(), stage->emptyPage());
    EXPECT_TRUE(stage->emptyLabel()->isVisibleTo(stage->emptyPage()));
    EXPECT_EQ(stage->emptyLabel()->text(), QStringLiteral("Service order is empty."));
    // With no active item there is no editor at all, rather than a blank one.
    EXPECT_EQ(home.speakerNotes()->editor(), nullptr);
    EXPECT_TRUE(home.speakerNotes()->emptyLabel()->isVisible());
}

TEST_F(Home, SpeakerNotesReplaceTheItemAndKeepEarlierCopies)
{
    show();
    studio.items.set(
        {textItem(QStringLiteral("song"), QStringLiteral("old")), textItem(QStringLiteral("other"))});
    studio.slides.set(textSlides(2));
    studio.toggleBottomStrip();
    // Copied before the edit, to prove that typing puts a new item in the list and leaves copies
    // held elsewhere unchanged.
    const std::vector<ServiceItem> snapshot = studio.items.peek();

    QPlainTextEdit* editor = home.speakerNotes()->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("old"));
    editor->setFocus();
    // The keys go in at the cursor, so it is moved to the end to turn "old" into "old points".
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" points"));
    // The area shows the keys at once; the studio hears of them after the repaint, all the keys
    // of one turn of the event loop as one new list.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("old points"));
    EXPECT_EQ(studio.setItemsCount, 0);
    QDeadlineTimer deadline(60'000);
    // The event loop turns in short slices until the first write arrives. The deadline keeps a
    // lost write from hanging the test; the checks below then fail instead.
    while (studio.setItemsCount == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    EXPECT_EQ(itemNotes(studio.items.peek()[0]), QStringLiteral("old points"));
    EXPECT_EQ(itemNotes(studio.items.peek()[1]), QString());
    EXPECT_EQ(itemNotes(snapshot[0]), QStringLiteral("old")) << "a snapshot taken earlier keeps its notes";
    EXPECT_EQ(studio.setItemsCount, 1) << "one new list for the keys of one turn";
    // The write comes back to the panel as a changed list. Rebuilding the editor in response would
    // cost the user focus and cursor in the middle of typing.
    EXPECT_EQ(home.speakerNotes()->editor(), editor) << "the area survives its own edits";
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(studio.undoCount, 0);
}

TEST_F(Home, HugeSpeakerNotesShowTheirFirstPartAndStayWholeUntilTheUserKeepsIt)
{
    show();
    // A million characters, with a character pair across the place the area cuts.
    const QString huge = QString(kMaxSlideTextChars - 1, QLatin1Char('a')) + QStringLiteral("\U0001F600") +
                         QString(1'000'000 - kMaxSlideTextChars - 1, QLatin1Char('b'));
    // The emoji takes two UTF-16 units, so the length is (kMaxSlideTextChars - 1) + 2 + (1,000,000
    // - kMaxSlideTextChars - 1), exactly 1,000,000.
    studio.items.set({textItem(QStringLiteral("song"), huge)});
    studio.slides.set(textSlides(2));
    studio.toggleBottomStrip();

    QPlainTextEdit* editor = home.speakerNotes()->editor();
    ASSERT_NE(editor, nullptr);
    // The pair begins at the last unit that would fit. Cutting at the limit would keep its first
    // half alone, so the shown text ends one unit earlier.
    EXPECT_EQ(editor->toPlainText(), huge.first(kMaxSlideTextChars - 1)) << "never half a character pair";
    // Typing is blocked while the text is cut, because an edit would replace the full notes with
    // the part on show.
    EXPECT_TRUE(editor->isReadOnly());
    editing::SlideTextField* field = home.speakerNotes()->field();
    EXPECT_TRUE(field->note()->isVisibleTo(home.speakerNotes()));
    EXPECT_TRUE(field->note()->text().contains(QStringLiteral("1,000,000")));
    EXPECT_EQ(studio.setItemsCount, 0) << "showing the notes changes nothing";

    // The studio hands the same notes back after another change: still cut, still whole.
    studio.items.set(studio.items.peek());
    // Setting the same list again must neither rebuild the editor nor write the cut text back over
    // the full notes.
    EXPECT_EQ(home.speakerNotes()->editor(), editor);
    EXPECT_EQ(itemNotes(studio.items.peek()[0]), huge);

    // This button is the user's consent to lose the rest. The shortened notes are checked without
    // turning the event loop, so unlike typed keys they must arrive at once.
    field->keepButton()->click();
    EXPECT_EQ(itemNotes(studio.items.peek()[0]), huge.first(kMaxSlideTextChars - 1));
    EXPECT_FALSE(editor->isReadOnly());
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("!"));
    const QString kept = huge.first(kMaxSlideTextChars - 1) + QStringLiteral("!");
    QDeadlineTimer deadline(60'000);
    // Waits for the exact text and not for a write count, since keeping the first part has already
    // changed the notes before this key was typed.
    while (itemNotes(studio.items.peek()[0]) != kept && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(itemNotes(studio.items.peek()[0]), huge.first(kMaxSlideTextChars - 1) + QStringLiteral("!"));
}

TEST_F(Home, TheClosingSlideHasNoActiveItem)
{
    studio.items.set({textItem(QStringLiteral("song"))});
    std::vector<CompiledSlide> slides = textSlides(2);
    slides.push_back(CompiledSlide{.uniqueId = QStringLiteral("end"),
                                   .serviceItemId = QStringLiteral("end_of_presentation"),
                                   .label = QStringLiteral("End of Presentation")});
    studio.slides.set(slides);
    // Index 2 is the added slide after the two text slides. Its serviceItemId matches no item in
    // the list, so the title comes from the slide while the active item and the notes editor stay
    // empty.
    studio.activeIndex.set(2);
    studio.toggleBottomStrip();
    EXPECT_EQ(home.centerStage()->titleLabel()->text(), QStringLiteral("End of Presentation"));
    EXPECT_FALSE(home.viewModel().activeItem.has_value());
    EXPECT_EQ(home.speakerNotes()->editor(), nullptr);
}

TEST_F(Home, AFailingViewShowsTheRestartMessageAndTheRestKeepsWorking)
{
    std::vector<log::LogRecord> shouts;
    // Collects only Shout records, so ordinary log output during the test cannot disturb the
    // count.
    auto stop = log::addRecordListener([&](const log::LogRecord& r) {
        if (r.level == log::Level::Shout) {
            shouts.push_back(r);
        }
    });
    show();
    // Making the view model fail replaces the centre view within this call. The cast below
    // succeeds only if the slot now holds the error view.
    studio.failViewModel.set(true);
    auto* error = qobject_cast<ViewErrorView*>(home.centerSlot()->view());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->label()->text(),
              QStringLiteral("Something went wrong rendering this view. Please restart Vesperline."));
    EXPECT_EQ(error->label()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(error->layout()->contentsMargins(), QMargins(24, 24, 24, 24));
    ASSERT_EQ(shouts.size(), 1u) << "one SHOUT per reported error";
    EXPECT_EQ(shouts[0].loggerName, QStringLiteral("vsp.app"));

    // The failure must stay in the centre slot, so a rail click still has to change the left pane.
    home.leftRail()->button(QStringLiteral("downloads"))->click();
    EXPECT_EQ(paneTitle(home.leftSlot()), QStringLiteral("Hymn Catalog")) << "the rails and panes still work";

    // Despite the restart message, the slot builds its stage again as soon as the value it depends
    // on recovers.
    studio.failViewModel.set(false);
    EXPECT_NE(home.centerStage(), nullptr) << "the stage comes back once the studio recovers";
    stop();
}

TEST_F(Home, AChangedFlagContextAsksForOneNewEvaluation)
{
    // The fixture has already built the window at this point, so its first run has happened
    // without a refresh. A new provider changes the context and raises the count to 1; toggling
    // the strip is no part of it and leaves the count alone.
    EXPECT_EQ(studio.flagRefreshes, 0) << "the first run only remembers the context";
    studio.connectedProviders.set({QStringLiteral("cnm")});
    EXPECT_EQ(studio.flagRefreshes, 1);
    studio.toggleBottomStrip();
    EXPECT_EQ(studio.flagRefreshes, 1);
}

TEST_F(Home, AFailingPaneBuilderFailsOnlyItsPane)
{
    // A second window on the same studio, with a right builder that throws for the export tab
    // alone. The left builder is the usual fake, so a failure on that side would mean the error
    // had spread.
    VesperlineHome window{studio, {.left = testing::fakePanes().left, .right = [](const QString& tab) -> QWidget* {
                                       if (tab == QLatin1String("export")) {
                                           throw std::runtime_error("no export pane");
                                       }
                                       return new QLabel(tab);
                                   }}};
    window.selectRightTab(RightInspectorTab::exportTab, true);
    EXPECT_TRUE(window.rightSlot()->failed());
    EXPECT_FALSE(window.leftSlot()->failed());
    // The failed state belongs to the view and not to the slot: choosing a tab that builds
    // properly clears it.
    window.selectRightTab(RightInspectorTab::history, true);
    EXPECT_FALSE(window.rightSlot()->failed());
}

TEST(HomeWithoutPanes, IsRefused)
{
    // This test does without the fixture, which would build a complete window first. Each call
    // leaves out one of the two builders, and either gap must make the constructor throw.
    FakeStudio studio;
    EXPECT_THROW(VesperlineHome(studio, {.left = testing::fakePanes().left}), std::invalid_argument);
    EXPECT_THROW(VesperlineHome(studio, {.right = testing::fakePanes().right}), std::invalid_argument);
}

} // namespace
} // namespace vsp::shell
