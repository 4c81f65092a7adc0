/*
 * Groups changes into undo steps by comparing remembered snapshots with the top of the history's
 * undo stack. A change joins the open command, hold or merge step only while that snapshot is
 * still on top; otherwise the document is recorded before it changes. Begin and end calls must
 * pair up, since depth counters decide when a command or hold is over.
 */
#include "studio/UndoRecorder.h"

#include "model/Clock.h"

namespace vsp {

UndoRecorder::UndoRecorder(HistoryMachine& history, std::function<ServiceOrderDocument()> currentDocument,
                           std::chrono::milliseconds mergeWindow)
    : history_(history)
    , currentDocument_(std::move(currentDocument))
    , mergeWindowMicros_(std::chrono::duration_cast<std::chrono::microseconds>(mergeWindow).count())
{
}

void UndoRecorder::beforeChange()
{
    const std::int64_t now = clock::nowMicros();
    const bool inCommand = commandDepth_ > 0;
    if (isNewest(commandStep_) || isNewest(holdStep_)) {
        // The command's step goes first, then the hold's. The command adopts the hold's step, so
        // its later changes still join if the hold ends midway.
        const DocumentSnapshot open = isNewest(commandStep_) ? commandStep_ : holdStep_;
        if (inCommand) {
            commandStep_ = open;
        }
        // Changes let in by a command or hold also push the merge window forward.
        if (open == mergeStep_) {
            mergeMicros_ = now;
        }
        return;
    }
    if (inCommand && !commandKey_.isEmpty() && commandKey_ == mergeKey_ && isNewest(mergeStep_)) {
        const std::int64_t elapsed = now - mergeMicros_;
        // The window slides: at 500 ms, changes at 0, 400 and 800 ms share a step, but one at 1300
        // ms starts another. Negative elapsed time, from a clock set back, never merges.
        if (elapsed >= 0 && elapsed < mergeWindowMicros_) {
            commandStep_ = mergeStep_;
            if (holdDepth_ > 0) {
                holdStep_ = mergeStep_;
            }
            mergeMicros_ = now;
            return;
        }
    }
    const DocumentSnapshot step = record();
    if (inCommand) {
        commandStep_ = step;
    }
    if (holdDepth_ > 0) {
        holdStep_ = step;
    }
    if (inCommand && !commandKey_.isEmpty()) {
        mergeStep_ = step;
        mergeKey_ = commandKey_;
        mergeMicros_ = now;
    } else {
        // A step without a key closes the merge run, so a later change cannot rejoin it even if
        // the stack shrinks back to that snapshot.
        endStep();
    }
}

DocumentSnapshot UndoRecorder::recordStep()
{
    if (commandDepth_ > 0 && isNewest(commandStep_)) {
        return commandStep_;
    }
    const DocumentSnapshot step = record();
    if (commandDepth_ > 0) {
        commandStep_ = step;
    }
    if (holdDepth_ > 0) {
        holdStep_ = step;
    }
    endStep();
    return step;
}

void UndoRecorder::beginCommand(const QString& mergeKey)
{
    if (commandDepth_++ == 0) {
        commandKey_ = mergeKey;
        commandStep_.reset();
    }
}

void UndoRecorder::endCommand()
{
    // The depth check makes an unmatched end harmless instead of driving the count negative.
    if (commandDepth_ > 0 && --commandDepth_ == 0) {
        commandKey_.clear();
        commandStep_.reset();
    }
}

void UndoRecorder::beginHold()
{
    if (holdDepth_++ == 0) {
        holdStep_.reset();
    }
}

void UndoRecorder::endHold()
{
    if (holdDepth_ > 0 && --holdDepth_ == 0) {
        // The next drag is a step of its own, however soon it starts.
        if (mergeStep_ == holdStep_) {
            // A hold that recorded nothing has a null step, so an earlier merge run stays open.
            endStep();
        }
        holdStep_.reset();
    }
}

void UndoRecorder::endStep()
{
    mergeStep_.reset();
    mergeKey_.clear();
}

DocumentSnapshot UndoRecorder::record()
{
    DocumentSnapshot step = makeSnapshot(currentDocument_());
    history_.dispatch(HistorySnapshotRecorded{step});
    return step;
}

bool UndoRecorder::isNewest(const DocumentSnapshot& step) const
{
    if (step == nullptr) {
        return false;
    }
    const std::vector<DocumentSnapshot>& stack = undoStackOf(history_.state());
    return !stack.empty() && stack.back() == step;
}

} // namespace vsp
