/*
 * Drives the header search bar with simulated keys and mouse presses and checks what ends up in
 * the service, the toasts and the field. A line typed as shorthand goes whole to the fixture's
 * script runner and shows up in `lines`, while a hymn picked from the results is fetched by id and
 * shows up in `fetched`. Additions finish asynchronously, so tests poll with waitFor for the
 * service or a toast to change before they check anything else. Settings such as sampleFetch or
 * failFetchWith must be in place before Enter, because that is what starts the fetch.
 */
#include "CommandsTestSupport.h"
#include "design/AppIconButton.h"
#include "design/KbdBadge.h"
#include "shell/ExpertEntryField.h"
#include "shell/FloatingCard.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/HymnResultsView.h"
#include "shell/ToggleSwitch.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace vsp::shell {
namespace {

using namespace test;

// Works on hymn items only: std::get throws for any other kind of item, so a wrong item fails the
// test instead of giving an empty list.
QStringList partLabels(const ServiceItem& item)
{
    QStringList labels;
    for (const PortionItem& p : std::get<ServiceHymnItem>(item).portions) {
        labels << p.label;
    }
    return labels;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own bar, an empty
// field and an empty service.
class HeaderSearchTest : public CommandsFixture {
protected:
    HeaderSearchTest()
    {
        // The window is the parent of both the layout and the bar, so it deletes them; `bar` is
        // only a borrowed pointer.
        auto* column = new QVBoxLayout(&window);
        bar = new HeaderOmniboxSearchBar(*commands, scriptRunner(), &window);
        column->addWidget(bar, 0, Qt::AlignTop);
        // The stretch takes up the remaining height, which keeps the bar at the top of the window.
        column->addStretch(1);
        settle();
    }

    void focusField()
    {
        // Qt gives the keyboard focus only to a widget in the active window. Without this call
        // setFocus would merely be remembered, and the panels that depend on focus would not show.
        QApplication::setActiveWindow(&window);
        bar->field()->setFocus(Qt::ShortcutFocusReason);
        settle();
    }

    // Does not clear what is already in the field, so a test that types again after text was left
    // behind clears it first.
    void type(const char* text)
    {
        focusField();
        QTest::keyClicks(bar->field(), QString::fromUtf8(text));
    }

    // Returns without waiting for the addition to finish; callers follow it with waitFor or settle
    // where the result comes later.
    void enter() { QTest::keyClick(bar->field(), Qt::Key_Return); }

    HeaderOmniboxSearchBar* bar = nullptr;
};

TEST_F(HeaderSearchTest, ShorthandLineAddsItsPartsInOneUndoStepAndKeepsTheFieldReady)
{
    // Created before the typing so that the submit is recorded.
    Interactions interactions;
    type("205:1C2");
    enter();

    ASSERT_TRUE(waitFor([&] { return !studio.serviceItems.peek().empty(); }));
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u);
    // The text after the colon is read one part at a time: 1, C and 2 become Verse 1, Chorus and
    // Verse 2, in typed order.
    EXPECT_EQ(partLabels(studio.serviceItems.peek().front()), (QStringList{"Verse 1", "Chorus", "Verse 2"}));
    EXPECT_EQ(undoSteps(), 1u);
    // The runner gets the line exactly as typed, and only once.
    EXPECT_EQ(lines, QStringList{"205:1C2"});
    EXPECT_TRUE(interactions.ids.contains(QStringLiteral("header_bar.omnibox_input.submit")));

    EXPECT_EQ(bar->field()->text(), QString());
    ASSERT_TRUE(waitFor([&] { return bar->field()->hasFocus(); })) << "the field takes the focus back";
    ASSERT_TRUE(waitFor([&] { return toast(QStringLiteral("Added to service")) != nullptr; }));
    EXPECT_EQ(toastTitles(), QStringList{"Added to service"});
}

TEST_F(HeaderSearchTest, ALineThatAddsNothingSaysSoInsteadOfAdded)
{
    // Both numbers are valid shorthand, so the line is run, yet neither puts an item in the
    // service.
    type("999; 998");
    enter();
    ASSERT_TRUE(
        waitFor([&] { return toast(QStringLiteral("Nothing was added to the service")) != nullptr; }));
    // Checked after the other toast has arrived, when the outcome is known; earlier, a missing
    // toast would prove nothing.
    EXPECT_EQ(toast(QStringLiteral("Added to service")), nullptr);
    EXPECT_TRUE(studio.serviceItems.peek().empty());
}

TEST_F(HeaderSearchTest, TextThatNeitherParsesNorMatchesStaysAndIsReported)
{
    type("zzz qqq");
    enter();
    // No addition is started, so there is no later change to poll for and settling is enough.
    settle();
    EXPECT_EQ(bar->field()->text(), QStringLiteral("zzz qqq"));
    EXPECT_TRUE(lines.isEmpty()) << "nothing to run";
    EXPECT_EQ(toastTitles(), QStringList{"Nothing to add"});
    // Still editing, so the user can correct the text and press Enter again.
    EXPECT_TRUE(std::holds_alternative<OmniboxEditing>(bar->machine().state()));
}

TEST_F(HeaderSearchTest, WithExpertEntryOffANumberIsASearchAndAddsTheHighlightedMatch)
{
    bar->setExpertEntryEnabled(false);
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Search hymns by title or number..."));
    type("205:1C2");
    // rejectedFrom is empty when nothing is rejected, and otherwise holds the position where
    // parsing failed.
    EXPECT_FALSE(bar->field()->rejectedFrom()) << "no red while expert entry is off";
    bar->field()->clear();
    type("Amazing");
    ASSERT_TRUE(bar->resultsPanel());
    QTest::keyClick(bar->field(), Qt::Key_Down);
    enter();

    ASSERT_TRUE(waitFor([&] { return !studio.serviceItems.peek().empty(); }));
    const auto& item = std::get<ServiceHymnItem>(studio.serviceItems.peek().front());
    // Which row was highlighted is left open: the added hymn only has to be the one whose id was
    // fetched first.
    EXPECT_EQ(item.metadata.id, fetched.value(0));
    EXPECT_EQ(item.label, item.metadata.number + QStringLiteral(" • ") + item.metadata.title);
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_TRUE(waitFor([&] { return toast(QStringLiteral("Added to service")) != nullptr; }));
}

TEST_F(HeaderSearchTest, ResultsFloatOnlyWhileTheFieldHasFocusAndHideForShorthand)
{
    type("Amazing");
    ASSERT_TRUE(bar->resultsPanel());
    EXPECT_EQ(bar->resultsView()->results().size(), 4) << "at most four";
    EXPECT_EQ(bar->resultsPanel()->cardGeometry().width(), HeaderOmniboxSearchBar::kResultsWidth);
    // The card's geometry is in window coordinates, so the corner of the field's box is mapped to
    // the window before the comparison.
    EXPECT_EQ(bar->resultsPanel()->cardGeometry().topLeft(),
              bar->fieldBox()->mapTo(&window, QPoint(0, HeaderOmniboxSearchBar::kResultsOffset)));

    // Arrow down four times cycles back to the first row.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(bar->field(), Qt::Key_Down);
    }
    EXPECT_EQ(bar->resultsView()->highlightedRow(), 0);
    // From row 0, Up wraps the other way, to row 3, the last of the four.
    QTest::keyClick(bar->field(), Qt::Key_Up);
    EXPECT_EQ(bar->resultsView()->highlightedRow(), 3);

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(bar->resultsPanel());
    EXPECT_FALSE(bar->field()->hasFocus());
    EXPECT_EQ(bar->field()->text(), QStringLiteral("Amazing")) << "Escape keeps the text";

    focusField();
    EXPECT_TRUE(bar->resultsPanel()) << "focus brings the panel back";
    QTest::keyClicks(bar->field(), QStringLiteral(":"));
    EXPECT_FALSE(bar->resultsPanel()) << "shorthand hides the results";
}

TEST_F(HeaderSearchTest, PressingAResultRowAddsThatHymn)
{
    Interactions interactions;
    type("Amazing");
    ASSERT_TRUE(bar->resultsView());
    const QRect row = bar->resultsView()->rowRect(2);
    // Copied before the press, so the check does not depend on the results view still being there
    // afterwards.
    const QString expected = bar->resultsView()->results()[2].id;
    QWidget* rows = bar->resultsView()->widget();
    // No release is sent: the row must act on the press alone. rowRect is in the view's
    // coordinates while the event goes to the inner widget, hence the mapping.
    QTest::mousePress(rows, Qt::LeftButton, {}, rows->mapFrom(bar->resultsView(), row.center()));
    ASSERT_TRUE(waitFor([&] { return !studio.serviceItems.peek().empty(); }));
    EXPECT_EQ(std::get<ServiceHymnItem>(studio.serviceItems.peek().front()).metadata.id, expected);
    EXPECT_TRUE(interactions.ids.contains(QStringLiteral("header_bar.omnibox_select_hymn.click")));
}

TEST_F(HeaderSearchTest, AHymnThatCannotBeLoadedIsReportedAndTheTextStays)
{
    bar->setExpertEntryEnabled(false);
    failFetchWith = QStringLiteral("database unavailable");
    type("Amazing Grace");
    enter();
    ASSERT_TRUE(waitFor([&] { return !toastTitles().isEmpty(); }));
    EXPECT_EQ(toastTitles(), QStringList{"Nothing was added to the service"});
    EXPECT_EQ(bar->field()->text(), QStringLiteral("Amazing Grace"));
    const auto* editing = std::get_if<OmniboxEditing>(&bar->machine().state());
    ASSERT_TRUE(editing);
    // The toast has only the general outcome in its title; the cause of the failure is kept in the
    // editing state.
    EXPECT_EQ(editing->errorMessage, QStringLiteral("database unavailable"));
}

TEST_F(HeaderSearchTest, AHymnAddedWithSampleVersesIsToldAsAddedNeverAsNothingAdded)
{
    sampleFetch = true;
    type("Vision");
    enter();
    // Two toasts are expected, so waiting for the first alone could end too early.
    ASSERT_TRUE(waitFor([&] { return toastTitles().size() >= 2; }));
    ASSERT_EQ(studio.serviceItems.peek().size(), 1u);
    ASSERT_EQ(toastTitles(), (QStringList{"Added to service", "Added with sample verses"}));
    QStringList texts;
    // The message is looked for among all the labels of the card, so the test does not depend on
    // how the card is laid out.
    for (const QLabel* label : toast(QStringLiteral("Added with sample verses"))->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Hymn 300 • Be Thou My Vision could not be downloaded; sample verses stand in for it.")))
        << texts.join(QLatin1Char('|')).toStdString();
}

// On a service at its item bound every addition from the field is refused: the user is told
// the refusal, and nothing that reads as added.
TEST_F(HeaderSearchTest, AnAdditionTheServiceRefusesShowsOnlyTheRefusal)
{
    commands->tellRefusedEdits(&window);
    ServiceOrderDocument full;
    for (int i = 0; i < 10'000; ++i) {
        full.items.push_back(ServiceBlankItem{{.uniqueId = QStringLiteral("b%1").arg(i)}});
    }
    // Loaded without an undo step, so the undo count starts at 0 and the check in the loop can
    // show that a refused addition records none.
    studio.loadFromDocument(full, {.file = std::nullopt, .recordUndo = false, .alreadyAutosaved = true});

    struct Case {
        const char* typed;
        bool sampleVerses;
        /// What stays in the field afterwards.
        const char* left;
    };
    // A shorthand line is cleared on Enter even though the service refuses it, while a hymn search
    // keeps its text after a refusal.
    const Case cases[] = {
        {"B:one more;", false, ""},
        {"Amazing Grace", false, "Amazing Grace"},
        {"Vision", true, "Vision"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        sampleFetch = c.sampleVerses;
        bar->field()->clear();
        type(c.typed);
        enter();
        ASSERT_TRUE(waitFor([&] { return toast(QStringLiteral("Change not made")) != nullptr; }));
        settle();
        const QStringList texts = toastTexts(QStringLiteral("Change not made"));
        // The count named is the one the addition would have led to: 10,000 + 1 = 10,001.
        EXPECT_TRUE(
            texts.contains(QStringLiteral("The service would have too many items (10,001; at most 10,000)")))
            << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(toastTitles(), QStringList{QStringLiteral("Change not made")})
            << "nothing is told as added";
        EXPECT_EQ(bar->field()->text(), QString::fromUtf8(c.left));
        EXPECT_EQ(studio.serviceItems.peek().size(), 10'000U);
        EXPECT_EQ(undoSteps(), 0U);
        // The cards are removed before the next case; otherwise its waitFor would be met at once
        // by the card of this one.
        auto* host = design::ToastHost::find(&window);
        for (design::AppToastCard* card : host->toasts()) {
            host->dismiss(card);
        }
        settle();
    }
}

TEST_F(HeaderSearchTest, KeywordsClearTheFieldAndOpenTheirTarget)
{
    type("feedback");
    enter();
    // Checked straight after Enter, because a keyword opens its view without any fetch to wait
    // for.
    EXPECT_EQ(viewsShown, QStringList{"feedback"});
    EXPECT_EQ(bar->field()->text(), QString());
    type("login");
    enter();
    EXPECT_EQ(viewsShown, (QStringList{"feedback", "sign-in"}));
    EXPECT_TRUE(toastTitles().isEmpty());
}

// The counterpart of the default, in which Enter empties the field and gives it the focus back.
TEST_F(HeaderSearchTest, WithoutClearOnEnterTheTextStaysAndTheFieldIsLeft)
{
    bar->setClearOnEnterAndKeepFocus(false);
    type("205");
    enter();
    ASSERT_TRUE(waitFor([&] { return !studio.serviceItems.peek().empty(); }));
    settle();
    EXPECT_EQ(bar->field()->text(), QStringLiteral("205"));
    EXPECT_FALSE(bar->field()->hasFocus());
}

TEST_F(HeaderSearchTest, OptionsPanelHoldsBothSwitchesAndClosesWhenTheFieldTakesFocus)
{
    Interactions interactions;
    type("Amazing");
    ASSERT_TRUE(bar->resultsPanel());
    QTest::mouseClick(bar->optionsButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(bar->optionsPanel());
    EXPECT_FALSE(bar->resultsPanel()) << "opening the options removes the results";
    EXPECT_EQ(bar->optionsButton()->variant(), design::AppButtonVariant::Primary);
    const QRect card = bar->optionsPanel()->cardGeometry();
    EXPECT_EQ(card.width(), HeaderOmniboxSearchBar::kOptionsWidth);
    // QRect::right() is left + width - 1, so the button's edge is taken the same way: a button 32
    // wide starting at x = 100 ends at 131.
    EXPECT_EQ(card.right(),
              bar->optionsButton()->mapTo(&window, QPoint(bar->optionsButton()->width() - 1, 0)).x());

    // Turning expert entry off also turns off the highlighting in the field.
    bar->expertEntrySwitch()->click();
    EXPECT_FALSE(bar->expertEntryEnabled());
    EXPECT_FALSE(bar->field()->highlightingEnabled());
    bar->clearOnEnterSwitch()->click();
    EXPECT_FALSE(bar->clearOnEnterAndKeepFocus());
    EXPECT_TRUE(interactions.ids.contains(QStringLiteral("header_bar.expert_entry.toggle")));
    EXPECT_TRUE(interactions.ids.contains(QStringLiteral("header_bar.clear_on_enter.toggle")));

    focusField();
    EXPECT_FALSE(bar->optionsPanel());
    EXPECT_EQ(bar->optionsButton()->variant(), design::AppButtonVariant::Outline);
}

TEST_F(HeaderSearchTest, RejectedShorthandIsMarkedFromTheFailurePosition)
{
    type("205;;206");
    // Positions count from 0: the digits take 0 to 2, the first semicolon is 3, and the second
    // one, where an entry should start, is 4.
    EXPECT_EQ(bar->field()->rejectedFrom(), 4);
    bar->field()->setText(QStringLiteral("205:1C2; B:Hi"));
    EXPECT_FALSE(bar->field()->rejectedFrom());
    // The key hint shows only while the field is empty.
    EXPECT_TRUE(bar->keyHint()->isHidden());
    bar->field()->clear();
    EXPECT_FALSE(bar->keyHint()->isHidden());
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Search hymns, type 205:1C2; or press ⌘K..."));
}

TEST_F(HeaderSearchTest, EnterDoesNothingOnAnEmptyField)
{
    Interactions interactions;
    focusField();
    enter();
    // Not even a submit is reported.
    EXPECT_TRUE(interactions.ids.isEmpty());
    EXPECT_TRUE(std::holds_alternative<OmniboxEditing>(bar->machine().state()));
}

} // namespace
} // namespace vsp::shell
