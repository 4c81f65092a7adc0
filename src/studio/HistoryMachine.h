#pragma once

// The undo history: two stacks of documents, oldest first. Snapshots are shared, immutable
// documents: nothing can change one after it was taken, and copying a state copies pointers.
// States compare their stacks element by element by identity (the same snapshot).

#include "model/ServiceOrderDocument.h"
#include "model/StateMachine.h"

#include <cstddef>
#include <memory>
#include <variant>
#include <vector>

namespace vsp {

using DocumentSnapshot = std::shared_ptr<const ServiceOrderDocument>;

inline DocumentSnapshot makeSnapshot(ServiceOrderDocument document)
{
    return std::make_shared<const ServiceOrderDocument>(std::move(document));
}

/// The undo stack keeps this many snapshots; the oldest go first. The redo stack has no cap.
inline constexpr std::size_t undoHistoryLimit = 50;

struct HistoryEmpty {
    friend bool operator==(const HistoryEmpty&, const HistoryEmpty&) = default;
};
struct HistoryAvailable {
    std::vector<DocumentSnapshot> undoStack;
    std::vector<DocumentSnapshot> redoStack;
    friend bool operator==(const HistoryAvailable&, const HistoryAvailable&) = default;
};
using HistoryState = std::variant<HistoryEmpty, HistoryAvailable>;

/// The state's stacks (empty for HistoryEmpty).
const std::vector<DocumentSnapshot>& undoStackOf(const HistoryState& state);
const std::vector<DocumentSnapshot>& redoStackOf(const HistoryState& state);

struct HistorySnapshotRecorded {
    DocumentSnapshot snapshot;
};
/// `current` goes onto the redo stack. With an empty undo stack the undo is accepted only when
/// a fallback (the checkpoint to go back to) is given.
struct HistoryUndoRequested {
    DocumentSnapshot current;
    DocumentSnapshot fallback;
};
struct HistoryRedoRequested {
    DocumentSnapshot current;
};
using HistoryEvent = std::variant<HistorySnapshotRecorded, HistoryUndoRequested, HistoryRedoRequested>;

/// The callers read the document to restore before they dispatch and load it only when the
/// event is accepted: the transition hands out nothing.
HistoryState transitionHistory(const HistoryState& state, const HistoryEvent& event);

using HistoryMachine = SignalStateMachine<HistoryState, HistoryEvent>;

} // namespace vsp
