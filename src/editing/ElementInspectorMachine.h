#pragma once

// The element inspector's field guard: while the inspector fills its fields from a newly selected
// element it is syncing, and the fields' change listeners write nothing back; once filled it is
// editing that element. A pure transition function over small value states.

#include "model/StateMachine.h"

#include <QString>
#include <optional>
#include <variant>

namespace vsp::editing {

struct InspectorEmpty {
    friend bool operator==(const InspectorEmpty&, const InspectorEmpty&) = default;
};
struct InspectorSyncingFromControllers {
    QString elementId{};
    friend bool operator==(const InspectorSyncingFromControllers&,
                           const InspectorSyncingFromControllers&) = default;
};
struct InspectorEditing {
    QString elementId{};
    friend bool operator==(const InspectorEditing&, const InspectorEditing&) = default;
};
using ElementInspectorState = std::variant<InspectorEmpty, InspectorSyncingFromControllers, InspectorEditing>;

struct InspectorSelectionCleared {};
struct InspectorSyncStarted {
    QString elementId{};
};
struct InspectorSyncCompleted {
    QString elementId{};
};
using ElementInspectorEvent =
    std::variant<InspectorSelectionCleared, InspectorSyncStarted, InspectorSyncCompleted>;

ElementInspectorState transitionElementInspector(const ElementInspectorState& state,
                                                 const ElementInspectorEvent& event);

/// The element id a state is about; none for InspectorEmpty.
std::optional<QString> inspectorElementId(const ElementInspectorState& state);

using ElementInspectorMachine = StateMachine<ElementInspectorState, ElementInspectorEvent>;

} // namespace vsp::editing
