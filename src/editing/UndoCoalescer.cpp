/*
 * Takes an undo snapshot for an edit unless continues() finds that it belongs to the step already
 * open. The open step is described by key_ and top_, and clearing both ends it, while lastMicros_
 * moves on with each further change.
 */
#include "editing/UndoCoalescer.h"

#include "model/Clock.h"
#include "studio/StudioState.h"

namespace vsp::editing {

namespace {

DocumentSnapshot topOfUndoStack(const StudioState& state)
{
    const std::vector<DocumentSnapshot>& stack = undoStackOf(state.historyMachine.state());
    return stack.empty() ? nullptr : stack.back();
}

} // namespace

UndoCoalescer::UndoCoalescer(StudioState& state, std::chrono::milliseconds window)
    : state_(state)
    , window_(window)
{
}

void UndoCoalescer::recordStep()
{
    state_.recordUndoSnapshot();
    key_.clear();
    top_.reset();
}

void UndoCoalescer::recordChange(const QString& key)
{
    if (continues(key)) {
        lastMicros_ = clock::nowMicros();
        return;
    }
    state_.recordUndoSnapshot();
    remember(key);
}

void UndoCoalescer::hold(const QString& key) { heldKey_ = key; }

void UndoCoalescer::release()
{
    // Only the held field's own step ends here; a step opened under another key meanwhile stays
    // open.
    if (!heldKey_.isEmpty() && heldKey_ == key_) {
        key_.clear();
        top_.reset();
    }
    heldKey_.clear();
}

void UndoCoalescer::close()
{
    key_.clear();
    top_.reset();
}

bool UndoCoalescer::continues(const QString& key) const
{
    if (key_.isEmpty() || key != key_ || top_ == nullptr || topOfUndoStack(state_) != top_) {
        return false;
    }
    if (!heldKey_.isEmpty() && heldKey_ == key) {
        return true;
    }
    // The window runs from the latest change, not the first: with 1000 ms, changes at 0, 900 and
    // 1800 ms are one step. A clock set back starts a new one.
    const std::int64_t elapsed = clock::nowMicros() - lastMicros_;
    return elapsed >= 0 && elapsed < std::chrono::duration_cast<std::chrono::microseconds>(window_).count();
}

void UndoCoalescer::remember(const QString& key)
{
    key_ = key;
    lastMicros_ = clock::nowMicros();
    top_ = topOfUndoStack(state_);
}

} // namespace vsp::editing
