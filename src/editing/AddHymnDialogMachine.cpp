/*
 * Computes the picker's next state from the current state and one event, with no side effects.
 * Browsing reacts to choosing, moving, a new query and a new filter; loading reacts only to the
 * outcome of the fetch. Other pairs return the state unchanged.
 */
#include "editing/AddHymnDialogMachine.h"

#include "model/Overloaded.h"

#include <algorithm>

namespace vsp::editing {

AddHymnDialogState transitionAddHymnDialog(const AddHymnDialogState& state, const AddHymnDialogEvent& event)
{
    if (const auto* browsing = std::get_if<AddHymnBrowsing>(&state)) {
        return std::visit(overloaded{
                              [&](const AddHymnSelectRequested& e) -> AddHymnDialogState {
                                  // Filter and row travel along so that a failed load can restore
                                  // them; the old error message is dropped.
                                  return AddHymnLoading{browsing->filter, browsing->highlightedIndex, e.hymn};
                              },
                              [&](const AddHymnIndexMoved& e) -> AddHymnDialogState {
                                  if (e.itemCount < 1) {
                                      // With no rows the upper bound below would be -1, under the
                                      // lower bound 0, which std::clamp does not allow.
                                      return state;
                                  }
                                  // Copying keeps the error message while the row moves. At row 4
                                  // of 5, a delta of 1 clamps 5 back to 4.
                                  AddHymnBrowsing next = *browsing;
                                  next.highlightedIndex =
                                      std::clamp(browsing->highlightedIndex + e.delta, 0, e.itemCount - 1);
                                  return next;
                              },
                              [&](const AddHymnQueryChanged&) -> AddHymnDialogState {
                                  return AddHymnBrowsing{browsing->filter, 0, std::nullopt};
                              },
                              [&](const AddHymnFilterChanged& e) -> AddHymnDialogState {
                                  return AddHymnBrowsing{e.filter, 0, std::nullopt};
                              },
                              [&](const auto&) -> AddHymnDialogState { return state; },
                          },
                          event);
    }
    if (const auto* loading = std::get_if<AddHymnLoading>(&state)) {
        return std::visit(
            overloaded{
                [&](const AddHymnLoadFailed& e) -> AddHymnDialogState {
                    // Browsing resumes on the same filter and row, now with the message to show.
                    return AddHymnBrowsing{loading->filter, loading->highlightedIndex, e.message};
                },
                [&](const AddHymnLoadSucceeded& e) -> AddHymnDialogState { return AddHymnCompleted{e.hymn}; },
                [&](const auto&) -> AddHymnDialogState { return state; },
            },
            event);
    }
    // Completed is final: no event leads out of it.
    return state;
}

} // namespace vsp::editing
