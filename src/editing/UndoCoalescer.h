#pragma once

// Decides when an edit of the inspector starts a new undo step. Clicks are a step each; typing
// and slider moves are grouped: consecutive changes of the same field are one step while they
// come less than a second apart, until the field loses focus, and a slider drag is one step from
// press to release. A step also ends when the undo history moved on by other means (an undo, a
// redo, another pane's edit), so typing after an undo never merges into a step that is gone.
// UI thread only.

#include "studio/HistoryMachine.h"

#include <QString>
#include <chrono>

namespace vsp {
class StudioState;
}

namespace vsp::editing {

class UndoCoalescer {
public:
    explicit UndoCoalescer(StudioState& state, std::chrono::milliseconds window = std::chrono::seconds(1));

    /// An edit that is a step of its own: records a snapshot and ends any open step.
    void recordStep();
    /// A change of the field `key`: records a snapshot unless it continues the open step of
    /// that field.
    void recordChange(const QString& key);
    /// A slider of `key` is pressed: its changes until release() are one step.
    void hold(const QString& key);
    void release();
    /// The field lost focus: its next change starts a new step.
    void close();

private:
    bool continues(const QString& key) const;
    void remember(const QString& key);

    StudioState& state_;
    std::chrono::milliseconds window_;
    QString key_;
    std::int64_t lastMicros_ = 0;
    DocumentSnapshot top_;
    QString heldKey_;
};

} // namespace vsp::editing
