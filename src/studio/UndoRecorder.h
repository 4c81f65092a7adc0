#pragma once

// Decides when a change of the saved service starts a new undo step, and records it. The
// studio's saved values ask it just before every change they admit, so no caller can change the
// service without its step:
// - a change outside any command is a step of its own;
// - the changes of one command (StudioState::edit) are one step, however many values it sets;
// - the changes of commands with the same merge key are one step while each comes less than the
//   merge window after the one before (typing, slider keys), until endStep();
// - everything changed while a hold lasts is one step (a drag from press to release).
// A step also ends when the undo history moved on by other means (an undo, a redo, another
// step), so a change after an undo never joins a step that is gone. UI thread only.

#include "studio/HistoryMachine.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace vsp {

class UndoRecorder {
public:
    /// `currentDocument` gives the service as it is now (a step records it before the change).
    UndoRecorder(HistoryMachine& history, std::function<ServiceOrderDocument()> currentDocument,
                 std::chrono::milliseconds mergeWindow);

    /// A saved value is about to change: records the service as it is now as a new step, unless
    /// the change belongs to the step that is open.
    void beforeChange();
    /// Records a step now, for a command whose change the saved values do not see (the file a
    /// New Service leaves); within a command that already has its step, gives that step.
    DocumentSnapshot recordStep();

    /// Commands nest: an inner one belongs to the outer one, and its merge key is ignored.
    void beginCommand(const QString& mergeKey);
    void endCommand();
    /// Holds nest as commands do.
    void beginHold();
    void endHold();
    /// The next change starts a step of its own, even with the merge key of the last one (the
    /// field lost the focus, a document was loaded).
    void endStep();

private:
    DocumentSnapshot record();
    /// `step` is the newest step of the history: no undo, redo or other step came after it.
    bool isNewest(const DocumentSnapshot& step) const;

    HistoryMachine& history_;
    std::function<ServiceOrderDocument()> currentDocument_;
    std::int64_t mergeWindowMicros_;

    int commandDepth_ = 0;
    QString commandKey_;
    /// The step of the command under way, once it changed something.
    DocumentSnapshot commandStep_;
    int holdDepth_ = 0;
    DocumentSnapshot holdStep_;
    /// The last step made by a command with a merge key, and when it last changed.
    DocumentSnapshot mergeStep_;
    QString mergeKey_;
    std::int64_t mergeMicros_ = 0;
};

} // namespace vsp
