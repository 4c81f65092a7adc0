/*
 * Computes the next undo history from the current one and an event, leaving its input untouched.
 * An accepted event builds a new state from copied stacks; a refused one returns an equal state.
 * The newest snapshot of each stack is its last element. Undoing everything leaves a
 * HistoryAvailable with an empty undo stack, not HistoryEmpty, so test the stacks rather than the
 * alternative.
 */
#include "studio/HistoryMachine.h"

#include "model/Overloaded.h"

namespace vsp {

namespace {

// Lets the accessors below return a reference even for HistoryEmpty, which has no stacks.
const std::vector<DocumentSnapshot> noSnapshots;

void pushCapped(std::vector<DocumentSnapshot>& stack, DocumentSnapshot snapshot)
{
    stack.push_back(std::move(snapshot));
    if (stack.size() > undoHistoryLimit) {
        // With 51 snapshots this erases just the first, the oldest, and keeps 50.
        stack.erase(stack.begin(), stack.end() - undoHistoryLimit);
    }
}

} // namespace

const std::vector<DocumentSnapshot>& undoStackOf(const HistoryState& state)
{
    const auto* available = std::get_if<HistoryAvailable>(&state);
    return available != nullptr ? available->undoStack : noSnapshots;
}

const std::vector<DocumentSnapshot>& redoStackOf(const HistoryState& state)
{
    const auto* available = std::get_if<HistoryAvailable>(&state);
    return available != nullptr ? available->redoStack : noSnapshots;
}

HistoryState transitionHistory(const HistoryState& state, const HistoryEvent& event)
{
    const std::vector<DocumentSnapshot>& undo = undoStackOf(state);
    const std::vector<DocumentSnapshot>& redo = redoStackOf(state);
    return std::visit(overloaded{
                          [&](const HistorySnapshotRecorded& e) -> HistoryState {
                              // Redo starts empty because its snapshots belong to the course of
                              // edits that this new one replaces.
                              HistoryAvailable next{.undoStack = undo, .redoStack = {}};
                              pushCapped(next.undoStack, e.snapshot);
                              return next;
                          },
                          [&](const HistoryUndoRequested& e) -> HistoryState {
                              if (undo.empty() && !e.fallback) {
                                  return state;
                              }
                              HistoryAvailable next{.undoStack = undo, .redoStack = redo};
                              // With a fallback the undo stack may be empty: nothing is popped,
                              // yet the current document still goes to redo.
                              if (!next.undoStack.empty()) {
                                  next.undoStack.pop_back();
                              }
                              next.redoStack.push_back(e.current);
                              return next;
                          },
                          [&](const HistoryRedoRequested& e) -> HistoryState {
                              if (redo.empty()) {
                                  return state;
                              }
                              HistoryAvailable next{.undoStack = undo, .redoStack = redo};
                              // Undo [A], redo [C, B] and current X become undo [A, X] and redo
                              // [C]; B is the document being restored.
                              next.redoStack.pop_back();
                              // Redo after checkpoint undos (which pop nothing) could pass the
                              // cap too.
                              pushCapped(next.undoStack, e.current);
                              return next;
                          },
                      },
                      event);
}

} // namespace vsp
