/*
 * Works out the inspector's next state from the current state and one event, touching nothing
 * else, so the caller has to keep the returned value.
 */
#include "editing/ElementInspectorMachine.h"

namespace vsp::editing {

ElementInspectorState transitionElementInspector(const ElementInspectorState& state,
                                                 const ElementInspectorEvent& event)
{
    if (std::holds_alternative<InspectorSelectionCleared>(event)) {
        return InspectorEmpty{};
    }
    if (const auto* started = std::get_if<InspectorSyncStarted>(&event)) {
        return InspectorSyncingFromControllers{started->elementId};
    }
    const auto& completed = std::get<InspectorSyncCompleted>(event);
    const auto* syncing = std::get_if<InspectorSyncingFromControllers>(&state);
    // A completion counts only for the element now syncing. With "b" syncing, a late completion
    // for "a" returns the state as it was, so "b" stays guarded until its own completion.
    if (syncing != nullptr && syncing->elementId == completed.elementId) {
        return InspectorEditing{completed.elementId};
    }
    return state;
}

std::optional<QString> inspectorElementId(const ElementInspectorState& state)
{
    if (const auto* syncing = std::get_if<InspectorSyncingFromControllers>(&state)) {
        return syncing->elementId;
    }
    if (const auto* editing = std::get_if<InspectorEditing>(&state)) {
        return editing->elementId;
    }
    return std::nullopt;
}

} // namespace vsp::editing
