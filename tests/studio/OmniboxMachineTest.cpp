/*
 * Checks the omnibox dialog's state machine and its keyword lookup. transitionOmnibox takes a
 * state and an event and gives the next state: editing leads to submitting, and from there either
 * back to editing or on to submitted, which is final. An event that a state does not accept gives
 * back the same state, and OmniboxMachine, which holds the current state, reports this as false
 * from dispatch. The keyword lookup is separate and depends only on the text.
 */
#include "studio/OmniboxMachine.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

OmniboxEditing editing(int h, std::optional<QString> e, bool c, int n)
{
    return OmniboxEditing{
        .highlightIndex = h, .errorMessage = std::move(e), .closeOnEnter = c, .addedCount = n};
}

// A submitting state has no error message, so an error shown while editing is gone once a submit
// starts.
OmniboxSubmitting submitting(int h, const char* q, bool c, int n)
{
    return OmniboxSubmitting{
        .highlightIndex = h, .query = QString::fromUtf8(q), .closeOnEnter = c, .addedCount = n};
}

// Each row calls the transition function directly, without a machine, so no row depends on
// another. Rows with equal from and to states are the events that must change nothing.
TEST(OmniboxMachine, TransitionTable)
{
    struct Case {
        const char* name;
        OmniboxState from;
        OmniboxEvent event;
        OmniboxState to;
    };
    const QString oops = QStringLiteral("oops");
    // A highlight move carries the step and the number of results, and wraps around: from 3, one
    // down among 4 gives 0, and from 0, one up gives 3. With 0 results the index stays as it is. A
    // continued submit returns to editing with highlight 0 and no error and raises the count from
    // 1 to 2, or leaves it at 1 when added is 0. A failed one keeps highlight and count, so the
    // user can correct the line and try again.
    const Case cases[] = {
        {"query change resets highlight and error", editing(2, oops, false, 3), OmniboxQueryChanged{},
         editing(0, std::nullopt, false, 3)},
        {"highlight down", editing(1, std::nullopt, true, 0), OmniboxHighlightMoved{+1, 4},
         editing(2, std::nullopt, true, 0)},
        {"highlight wraps from last to first", editing(3, std::nullopt, true, 0),
         OmniboxHighlightMoved{+1, 4}, editing(0, std::nullopt, true, 0)},
        {"highlight wraps from first to last", editing(0, std::nullopt, true, 0),
         OmniboxHighlightMoved{-1, 4}, editing(3, std::nullopt, true, 0)},
        {"highlight keeps the error", editing(0, oops, true, 0), OmniboxHighlightMoved{+1, 2},
         editing(1, oops, true, 0)},
        {"highlight without results", editing(1, std::nullopt, true, 0), OmniboxHighlightMoved{+1, 0},
         editing(1, std::nullopt, true, 0)},
        {"close on enter toggled", editing(1, oops, true, 2), OmniboxCloseOnEnterToggled{false},
         editing(1, oops, false, 2)},
        {"submit starts", editing(2, oops, true, 1), OmniboxSubmitStarted{QStringLiteral("205")},
         submitting(2, "205", true, 1)},
        {"continued outside a submit", editing(2, std::nullopt, true, 1), OmniboxSubmitContinued{},
         editing(2, std::nullopt, true, 1)},
        {"completed outside a submit", editing(2, std::nullopt, true, 1), OmniboxSubmitCompleted{},
         editing(2, std::nullopt, true, 1)},
        {"failed outside a submit", editing(2, std::nullopt, true, 1), OmniboxSubmitFailed{oops},
         editing(2, std::nullopt, true, 1)},
        {"submit fails", submitting(2, "205", false, 1), OmniboxSubmitFailed{oops},
         editing(2, oops, false, 1)},
        {"submit continues and counts", submitting(2, "205", false, 1), OmniboxSubmitContinued{},
         editing(0, std::nullopt, false, 2)},
        {"a line handed over continues uncounted", submitting(2, "205", false, 1),
         OmniboxSubmitContinued{.added = 0}, editing(0, std::nullopt, false, 1)},
        {"a line's addition counts once the service took it", editing(2, oops, false, 1),
         OmniboxAdditionCounted{}, editing(2, oops, false, 2)},
        {"an addition counts during a submit", submitting(2, "205", false, 1), OmniboxAdditionCounted{},
         submitting(2, "205", false, 2)},
        {"an addition after the dialog completed", OmniboxSubmitted{}, OmniboxAdditionCounted{},
         OmniboxSubmitted{}},
        {"submit completes", submitting(2, "205", true, 1), OmniboxSubmitCompleted{}, OmniboxSubmitted{}},
        {"typing during a submit", submitting(2, "205", true, 1), OmniboxQueryChanged{},
         submitting(2, "205", true, 1)},
        {"arrows during a submit", submitting(2, "205", true, 1), OmniboxHighlightMoved{+1, 4},
         submitting(2, "205", true, 1)},
        {"switch during a submit", submitting(2, "205", true, 1), OmniboxCloseOnEnterToggled{false},
         submitting(2, "205", true, 1)},
        {"second submit refused", submitting(2, "205", true, 1), OmniboxSubmitStarted{QStringLiteral("4")},
         submitting(2, "205", true, 1)},
        {"submitted is final", OmniboxSubmitted{}, OmniboxSubmitStarted{QStringLiteral("4")},
         OmniboxSubmitted{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure here prints no state values; the traced name tells which row broke.
        EXPECT_TRUE(transitionOmnibox(c.from, c.event) == c.to);
    }
}

TEST(OmniboxMachine, RefusedEventsLeaveTheMachineAndReportFalse)
{
    OmniboxMachine machine(OmniboxEditing{}, transitionOmnibox);
    EXPECT_TRUE(machine.dispatch(OmniboxSubmitStarted{QStringLiteral("205")}));
    // A submit is already under way, so a second one is refused. This keeps a repeated Enter from
    // adding the same line twice.
    EXPECT_FALSE(machine.dispatch(OmniboxSubmitStarted{QStringLiteral("206")}));
    EXPECT_TRUE(machine.dispatch(OmniboxSubmitCompleted{}));
    // The setting can still be read after the submit has completed, when the machine no longer
    // accepts events.
    EXPECT_TRUE(omniboxCloseOnEnter(machine.state()));
    EXPECT_FALSE(machine.dispatch(OmniboxQueryChanged{}));
}

TEST(OmniboxKeywords, WholeTrimmedTextInAnyCase)
{
    struct Case {
        const char* text;
        std::optional<OmniboxKeyword> keyword;
    };
    // The whole text has to match once the ends are trimmed, in any case: "  Login " is a keyword,
    // "accounts please" is not. Spaces inside are not collapsed, so "feature  request" with two of
    // them matches nothing. No value means the text is an ordinary query, as "205" is.
    const Case cases[] = {
        {"account", OmniboxKeyword::account},
        {"  Login ", OmniboxKeyword::account},
        {"SYNC", OmniboxKeyword::account},
        {"auth", OmniboxKeyword::account},
        {"accounts", OmniboxKeyword::account},
        {"feedback", OmniboxKeyword::feedback},
        {"bug", OmniboxKeyword::feedback},
        {"Bug Report", OmniboxKeyword::feedback},
        {"feature", OmniboxKeyword::feedback},
        {"\tfeature request ", OmniboxKeyword::feedback},
        {"report bug", OmniboxKeyword::feedback},
        {"import", OmniboxKeyword::import},
        {"import slides", OmniboxKeyword::import},
        {"Import Images", OmniboxKeyword::import},
        {"zip", OmniboxKeyword::import},
        {"accounts please", std::nullopt},
        {"feature  request", std::nullopt},
        {"205", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(omniboxKeyword(QString::fromUtf8(c.text)), c.keyword);
    }
}

} // namespace
} // namespace vsp
