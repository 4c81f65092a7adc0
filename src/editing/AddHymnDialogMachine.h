#pragma once

// The hymn picker's machine: browsing (filter, highlighted row, last error), loading one hymn's
// parts, completed. Choosing is accepted only while browsing, so a second choice during a fetch
// is refused. Pure transition; UI thread (the machine is a reactive state machine).

#include "model/HymnMetadata.h"
#include "model/StateMachine.h"

#include <QString>
#include <optional>
#include <variant>

namespace vsp::editing {

/// The picker's filters, in the order of their chips.
enum class HymnModalFilter { all, purchased, cnm, tlm };

struct AddHymnBrowsing {
    HymnModalFilter filter = HymnModalFilter::all;
    int highlightedIndex = 0;
    std::optional<QString> errorMessage{};
    friend bool operator==(const AddHymnBrowsing&, const AddHymnBrowsing&) = default;
};
struct AddHymnLoading {
    HymnModalFilter filter = HymnModalFilter::all;
    int highlightedIndex = 0;
    HymnMetadata hymn{};
    friend bool operator==(const AddHymnLoading&, const AddHymnLoading&) = default;
};
struct AddHymnCompleted {
    HymnMetadata hymn{};
    friend bool operator==(const AddHymnCompleted&, const AddHymnCompleted&) = default;
};
using AddHymnDialogState = std::variant<AddHymnBrowsing, AddHymnLoading, AddHymnCompleted>;

struct AddHymnSelectRequested {
    HymnMetadata hymn{};
};
struct AddHymnIndexMoved {
    int delta = 0;
    int itemCount = 0;
};
struct AddHymnQueryChanged {};
struct AddHymnFilterChanged {
    HymnModalFilter filter = HymnModalFilter::all;
};
struct AddHymnLoadFailed {
    QString message{};
};
struct AddHymnLoadSucceeded {
    HymnMetadata hymn{};
};
using AddHymnDialogEvent = std::variant<AddHymnSelectRequested, AddHymnIndexMoved, AddHymnQueryChanged,
                                        AddHymnFilterChanged, AddHymnLoadFailed, AddHymnLoadSucceeded>;

AddHymnDialogState transitionAddHymnDialog(const AddHymnDialogState& state, const AddHymnDialogEvent& event);

class AddHymnDialogMachine : public StateMachine<AddHymnDialogState, AddHymnDialogEvent> {
public:
    AddHymnDialogMachine()
        : StateMachine(AddHymnBrowsing{}, &transitionAddHymnDialog)
    {
    }
};

} // namespace vsp::editing
