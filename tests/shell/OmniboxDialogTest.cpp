/*
 * Drives the omnibox dialog with simulated key presses and clicks and reads what follows: lines
 * handed to the script runner, items in the service, toasts, undo steps, and the dialog's own
 * badge, banner and warning. The fixture's constructor opens the dialog, and its helpers type into
 * the field and press Return there. Changes to the service and toasts arrive through the event
 * loop, so the tests wait for them, while closing the dialog and emptying the field are checked
 * straight after the key press.
 */
#include "shell/OmniboxDialog.h"

#include "CommandsTestSupport.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/InlineBanner.h"
#include "design/StatusBadge.h"
#include "shell/ExpertEntryField.h"
#include "shell/HymnResultsView.h"
#include "shell/ToggleSwitch.h"

#include <QLabel>
#include <QTest>

namespace vsp::shell {
namespace {

using namespace test;

class OmniboxDialogTest : public CommandsFixture {
protected:
    OmniboxDialogTest()
    {
        // The body is a descendant of the dialog and goes with it, so it is looked up again
        // whenever another dialog is opened.
        dialog = showOmniboxDialog(&window, *commands, scriptRunner());
        settle();
        body = dialog->findChild<OmniboxCommandDialog*>();
    }

    void type(const QString& text)
    {
        // Focus takes effect only in the active window, so the window is activated first. The keys
        // add to the text already in the field; nothing is cleared here.
        QApplication::setActiveWindow(&window);
        body->field()->setFocus();
        QTest::keyClicks(body->field(), text);
    }
    void enter() { QTest::keyClick(body->field(), Qt::Key_Return); }
    // The QPointer turns null once the dialog is deleted, so a finished dialog and a deleted one
    // both read as closed.
    bool isOpen() const { return dialog && !dialog->isFinished(); }

    QPointer<design::AppDialog> dialog;
    OmniboxCommandDialog* body = nullptr;
};

TEST_F(OmniboxDialogTest, OpensWithTheFieldFocusedAndCloseOnEnterOn)
{
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->field()->hasFocus());
    EXPECT_TRUE(body->closeOnEnterSwitch()->isChecked());
    EXPECT_FALSE(body->addButton()->isEnabled()) << "nothing typed";
    EXPECT_TRUE(body->addedBadge()->isHidden());
}

TEST_F(OmniboxDialogTest, ALineGoesToTheRunnerEvenWhenTheSearchFindsHymns)
{
    // The text is a script line and a search term at once; the checks below show that Return
    // prefers the script line.
    type(QStringLiteral("205"));
    EXPECT_FALSE(body->results()->isHidden()) << "the search shows hymn 205";
    enter();
    EXPECT_EQ(lines, QStringList{"205"});
    EXPECT_FALSE(isOpen()) << "Close on Enter";
    ASSERT_TRUE(waitFor([&] { return studio.serviceItems.peek().size() == 1; }));
    EXPECT_TRUE(fetched.isEmpty()) << "the runner loaded it, not the result list";
}

TEST_F(OmniboxDialogTest, AHymnAddedWithSampleVersesIsToldAsAddedNeverAsNothingAdded)
{
    sampleFetch = true;
    type(QStringLiteral("Vision"));
    enter();
    ASSERT_TRUE(waitFor([&] { return !toastTitles().isEmpty(); }));
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u);
    // The whole list is compared, so a second toast beside this one would fail too.
    EXPECT_EQ(toastTitles(), QStringList{"Added with sample verses"});
}

TEST_F(OmniboxDialogTest, WithCloseOnEnterOffAdditionsAreCountedAndTheFieldIsReady)
{
    QTest::mouseClick(body->closeOnEnterSwitch(), Qt::LeftButton);
    // Reads the state machine and not the switch, which shows that the click reached the dialog's
    // state.
    EXPECT_FALSE(omniboxCloseOnEnter(body->machine().state()));
    // Each Return has to empty the field, or the next line would join the last one: "205:1C2" and
    // "4" would become "205:1C24". Three lines give three items, a count of 3 and three undo
    // steps.
    for (const char* line : {"205:1C2", "4", "B:Welcome"}) {
        type(QString::fromUtf8(line));
        enter();
    }
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(body->field()->text(), QString());
    EXPECT_TRUE(body->field()->hasFocus());
    ASSERT_TRUE(waitFor([&] { return studio.serviceItems.peek().size() == 3; }));
    // Each line counts once the service has taken its items.
    ASSERT_TRUE(waitFor([&] { return body->addedBadge()->label() == QStringLiteral("Added (3)"); }));
    EXPECT_FALSE(body->addedBadge()->isHidden());
    EXPECT_EQ(undoSteps(), 3u) << "one step per line";
}

TEST_F(OmniboxDialogTest, AnAdditionPastTheItemBoundIsRefusedWithAToastNamingTheBound)
{
    commands->tellRefusedEdits(&window);
    QTest::mouseClick(body->closeOnEnterSwitch(), Qt::LeftButton);
    ServiceOrderDocument full;
    // Fills the service exactly to the bound, ids b0 to b9999, so one more item makes the 10,001
    // that the toast names.
    for (int i = 0; i < 10'000; ++i) {
        full.items.push_back(ServiceBlankItem{{.uniqueId = QStringLiteral("b%1").arg(i)}});
    }
    // Loaded without an undo step and as already autosaved, so the zero undo steps and the current
    // autosave checked at the end can only be upset by the refused line.
    studio.loadFromDocument(full, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});

    type(QStringLiteral("B:one more;"));
    enter();
    ASSERT_TRUE(waitFor([&] { return toast(QStringLiteral("Change not made")) != nullptr; }));
    const QStringList texts = toastTexts(QStringLiteral("Change not made"));
    EXPECT_TRUE(
        texts.contains(QStringLiteral("The service would have too many items (10,001; at most 10,000)")))
        << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("Change not made")}) << "nothing is told as added";
    settle();
    EXPECT_TRUE(body->addedBadge()->isHidden()) << "nor counted as added";
    EXPECT_EQ(studio.serviceItems.peek().size(), 10'000U);
    EXPECT_EQ(undoSteps(), 0U);
    // Moves the scheduler on far enough for a pending autosave to run, if the refusal had left one
    // behind.
    scheduler.advance(std::chrono::seconds(5));
    EXPECT_TRUE(studio.isAutosaveCurrent()) << "nothing is written";
}

TEST_F(OmniboxDialogTest, TextThatNeitherParsesNorFindsAHymnStaysAndIsNotCounted)
{
    QTest::mouseClick(body->closeOnEnterSwitch(), Qt::LeftButton);
    type(QStringLiteral("zzz qqq"));
    EXPECT_FALSE(body->warningLabel()->isHidden());
    EXPECT_EQ(body->warningLabel()->text(), QStringLiteral("Syntax warning: end of input expected"));
    enter();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(body->field()->text(), QStringLiteral("zzz qqq"));
    // The runner never sees the text; the dialog itself refuses it with the banner.
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_TRUE(body->errorBanner());
    EXPECT_TRUE(body->errorBanner()->message().startsWith(QStringLiteral("Nothing to add")));
    EXPECT_TRUE(body->addedBadge()->isHidden());
    // Typing clears the error.
    QTest::keyClick(body->field(), Qt::Key_Backspace);
    EXPECT_FALSE(body->errorBanner());
}

TEST_F(OmniboxDialogTest, TextThatOnlySearchesAddsTheHighlightedResult)
{
    type(QStringLiteral("Amazing"));
    ASSERT_FALSE(body->results()->isHidden());
    EXPECT_TRUE(body->warningLabel()->isHidden()) << "matches: no warning for plain words";
    QTest::keyClick(body->field(), Qt::Key_Down);
    QTest::keyClick(body->field(), Qt::Key_Down);
    // Two Down presses move the highlight from index 0 to index 2. The id is read before Return,
    // while the dialog and its results still exist.
    const QString expected = body->results()->results()[2].id;
    // Set after the dialog opened, so the added hymn must take the value in force when it is
    // picked.
    studio.transitionType.set(QStringLiteral("dissolve"));
    enter();
    ASSERT_TRUE(waitFor([&] { return !studio.serviceItems.peek().empty(); }));
    const auto& item = std::get<ServiceHymnItem>(studio.serviceItems.peek().front());
    EXPECT_EQ(item.metadata.id, expected);
    EXPECT_EQ(item.transitionType, QStringLiteral("dissolve"))
        << "picked hymns take the service's transition";
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(OmniboxDialogTest, AFailedFetchShowsTheBannerAndEnterRetries)
{
    failFetchWith = QStringLiteral("no connection");
    type(QStringLiteral("Amazing Grace"));
    enter();
    ASSERT_TRUE(waitFor([&] { return body->errorBanner() != nullptr; }));
    EXPECT_EQ(body->errorBanner()->message(), QStringLiteral("no connection"));
    EXPECT_EQ(body->field()->text(), QStringLiteral("Amazing Grace"));
    // The text stayed in the field, so a second Return with no typing in between repeats the same
    // fetch, which now succeeds.
    failFetchWith.reset();
    enter();
    ASSERT_TRUE(waitFor([&] { return !studio.serviceItems.peek().empty(); }));
}

TEST_F(OmniboxDialogTest, ShorthandHidesTheResultsAndARejectedLineWarns)
{
    type(QStringLiteral("205:1C2; B:Hi"));
    EXPECT_TRUE(body->results()->isHidden());
    EXPECT_TRUE(body->warningLabel()->isHidden());
    // setText replaces the whole line, so nothing of the accepted shorthand is left in front of
    // it.
    body->field()->setText(QStringLiteral("205:1X"));
    EXPECT_FALSE(body->warningLabel()->isHidden());
    // The rejection counts from the start of the command, position 0, although the X stands at
    // position 5.
    EXPECT_EQ(body->field()->rejectedFrom(), 0);
}

TEST_F(OmniboxDialogTest, KeywordsCloseTheDialogAndOpenTheirTarget)
{
    // The spaces around the keyword and its capital letters do not keep it from matching.
    type(QStringLiteral("  Feature Request "));
    enter();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(viewsShown, QStringList{"feedback"});
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(OmniboxDialogTest, CancelAndEscapeClose)
{
    // Created before the click so that the click's id is recorded.
    Interactions interactions;
    body->cancelButton()->click();
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(interactions.ids.contains(QStringLiteral("omnibox_command_dialog.of.click")));

    // Cancel ended the first dialog, so Escape needs a new one, and body must point into it before
    // type() uses it.
    dialog = showOmniboxDialog(&window, *commands, scriptRunner());
    settle();
    body = dialog->findChild<OmniboxCommandDialog*>();
    type(QStringLiteral("205"));
    QTest::keyClick(body->field(), Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
    // Escape drops the typed line, although Return would have run it.
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
} // namespace vsp::shell
