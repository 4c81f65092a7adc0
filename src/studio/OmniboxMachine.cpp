/*
 * Works out the next state of the omnibox from the current state and one event, without side
 * effects, and reads single facts out of a state or a typed text. The transition picks the state
 * first and the event second; an event the state does not handle falls to a catch-all that hands
 * the same state back. Values that must outlive a change of state, such as the count of additions,
 * are copied across by hand, so a field left out of a new state drops to its default. The keyword
 * lookup uses no state at all.
 */
#include "studio/OmniboxMachine.h"

#include "model/Overloaded.h"

#include <array>

namespace vsp {

// In each visit the generic lambda is chosen only when no overload names the event's type. A new
// event type therefore compiles without a case here and is ignored in every state until one is
// added.
OmniboxState transitionOmnibox(const OmniboxState& state, const OmniboxEvent& event)
{
    if (const auto* editing = std::get_if<OmniboxEditing>(&state)) {
        const OmniboxEditing& s = *editing;
        return std::visit(overloaded{
                              [&](const OmniboxQueryChanged&) -> OmniboxState {
                                  // New text means other results, so the highlight returns to the
                                  // first row and the last failure is cleared. The switch and the
                                  // count belong to the whole session and are carried over.
                                  return OmniboxEditing{.highlightIndex = 0,
                                                        .errorMessage = std::nullopt,
                                                        .closeOnEnter = s.closeOnEnter,
                                                        .addedCount = s.addedCount};
                              },
                              [&](const OmniboxHighlightMoved& e) -> OmniboxState {
                                  // With no results there is no row to move to, and the remainder
                                  // below would divide by zero.
                                  if (e.itemCount < 1) {
                                      return state;
                                  }
                                  OmniboxEditing next = s;
                                  // The remainder of a negative number is negative in C++, hence
                                  // the added itemCount and the second remainder. With 5 rows, up
                                  // from row 0 gives (-1 % 5 + 5) % 5 = 4, and down from row 4
                                  // gives 0. A highlight left beyond a shorter list is brought
                                  // back into range as well: row 7 moved down in 3 rows gives 2.
                                  next.highlightIndex =
                                      ((s.highlightIndex + e.delta) % e.itemCount + e.itemCount) %
                                      e.itemCount;
                                  return next;
                              },
                              [&](const OmniboxCloseOnEnterToggled& e) -> OmniboxState {
                                  // Works on a copy, so the highlight, a shown error and the count
                                  // survive the toggle.
                                  OmniboxEditing next = s;
                                  next.closeOnEnter = e.value;
                                  return next;
                              },
                              [&](const OmniboxSubmitStarted& e) -> OmniboxState {
                                  // The submitting state has no error field, so starting a submit
                                  // also drops the message of the last failure.
                                  return OmniboxSubmitting{.highlightIndex = s.highlightIndex,
                                                           .query = e.query,
                                                           .closeOnEnter = s.closeOnEnter,
                                                           .addedCount = s.addedCount};
                              },
                              [&](const OmniboxAdditionCounted&) -> OmniboxState {
                                  OmniboxEditing next = s;
                                  next.addedCount = s.addedCount + 1;
                                  return next;
                              },
                              [&](const auto&) -> OmniboxState { return state; },
                          },
                          event);
    }
    if (const auto* submitting = std::get_if<OmniboxSubmitting>(&state)) {
        const OmniboxSubmitting& s = *submitting;
        return std::visit(
            overloaded{
                [&](const OmniboxSubmitFailed& e) -> OmniboxState {
                    // The highlight stays on the row that was submitted, so the user can try again
                    // from the same place. The query held while submitting is not carried back.
                    return OmniboxEditing{.highlightIndex = s.highlightIndex,
                                          .errorMessage = e.message,
                                          .closeOnEnter = s.closeOnEnter,
                                          .addedCount = s.addedCount};
                },
                [&](const OmniboxSubmitContinued& e) -> OmniboxState {
                    // The highlight starts over for the next entry, and the count grows by what
                    // this submit added: 2 with 3 added gives 5, and 0 added leaves 2.
                    return OmniboxEditing{.highlightIndex = 0,
                                          .errorMessage = std::nullopt,
                                          .closeOnEnter = s.closeOnEnter,
                                          .addedCount = s.addedCount + e.added};
                },
                [&](const OmniboxAdditionCounted&) -> OmniboxState {
                    // An earlier line may be counted while another submit is still running. Both
                    // ways back to editing take their count from this state, so the addition is
                    // not lost.
                    OmniboxSubmitting next = s;
                    next.addedCount = s.addedCount + 1;
                    return next;
                },
                [&](const OmniboxSubmitCompleted&) -> OmniboxState { return OmniboxSubmitted{}; },
                [&](const auto&) -> OmniboxState { return state; },
            },
            event);
    }
    // Only the submitted state gets here. It is final: no event leads out of it.
    return state;
}

// The submitted state has no row and yields 0, the same number as the first row, so a caller who
// must tell them apart has to look at the state itself.
int omniboxHighlightIndex(const OmniboxState& state)
{
    return std::visit(overloaded{
                          [](const OmniboxSubmitted&) { return 0; },
                          [](const auto& s) { return s.highlightIndex; },
                      },
                      state);
}

bool omniboxCloseOnEnter(const OmniboxState& state)
{
    return std::visit(overloaded{
                          [](const OmniboxSubmitted&) { return true; },
                          [](const auto& s) { return s.closeOnEnter; },
                      },
                      state);
}

std::optional<OmniboxKeyword> omniboxKeyword(const QString& text)
{
    struct Entry {
        const char16_t* word;
        OmniboxKeyword keyword;
    };
    // Tried in this order: account, feedback, import.
    static constexpr std::array<Entry, 15> table{{
        {u"account", OmniboxKeyword::account},
        {u"login", OmniboxKeyword::account},
        {u"sync", OmniboxKeyword::account},
        {u"auth", OmniboxKeyword::account},
        {u"accounts", OmniboxKeyword::account},
        {u"feedback", OmniboxKeyword::feedback},
        {u"bug", OmniboxKeyword::feedback},
        {u"bug report", OmniboxKeyword::feedback},
        {u"feature", OmniboxKeyword::feedback},
        {u"feature request", OmniboxKeyword::feedback},
        {u"report bug", OmniboxKeyword::feedback},
        {u"import", OmniboxKeyword::import},
        {u"import slides", OmniboxKeyword::import},
        {u"import images", OmniboxKeyword::import},
        {u"zip", OmniboxKeyword::import},
    }};
    // Only the input is lowered, so the table's words must be lower case. " Bug Report " finds its
    // entry, but two spaces between the words do not match, since trimming touches the ends alone.
    const QString key = text.trimmed().toLower();
    for (const Entry& entry : table) {
        if (key == QStringView(entry.word)) {
            return entry.keyword;
        }
    }
    return std::nullopt;
}

} // namespace vsp
