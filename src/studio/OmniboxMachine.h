#pragma once

// The state machine and the keyword table shared by the quick-add dialog and the header search
// field: editing (with the highlighted result row, the last submit's failure, the "Close on Enter"
// switch and the count of additions), submitting (a hymn from the results is being fetched) and
// submitted (the dialog is about to close).

#include "model/StateMachine.h"

#include <QString>
#include <optional>
#include <variant>

namespace vsp {

struct OmniboxEditing {
    int highlightIndex = 0;
    std::optional<QString> errorMessage{};
    bool closeOnEnter = true;
    int addedCount = 0;
    friend bool operator==(const OmniboxEditing&, const OmniboxEditing&) = default;
};
struct OmniboxSubmitting {
    int highlightIndex = 0;
    QString query{};
    bool closeOnEnter = true;
    int addedCount = 0;
    friend bool operator==(const OmniboxSubmitting&, const OmniboxSubmitting&) = default;
};
struct OmniboxSubmitted {
    friend bool operator==(const OmniboxSubmitted&, const OmniboxSubmitted&) = default;
};
using OmniboxState = std::variant<OmniboxEditing, OmniboxSubmitting, OmniboxSubmitted>;

struct OmniboxQueryChanged {};
struct OmniboxHighlightMoved {
    /// +1 or -1.
    int delta = 0;
    /// The number of results.
    int itemCount = 0;
};
struct OmniboxCloseOnEnterToggled {
    bool value = true;
};
struct OmniboxSubmitStarted {
    QString query{};
};
struct OmniboxSubmitContinued {
    /// What the submit added to the service, counted now: 0 for a line handed to the script
    /// runner, which counts once the service took its items (OmniboxAdditionCounted).
    int added = 1;
};
/// A line handed over earlier was added: the count rises (while editing or submitting).
struct OmniboxAdditionCounted {};
struct OmniboxSubmitCompleted {};
struct OmniboxSubmitFailed {
    QString message{};
};
using OmniboxEvent =
    std::variant<OmniboxQueryChanged, OmniboxHighlightMoved, OmniboxCloseOnEnterToggled, OmniboxSubmitStarted,
                 OmniboxSubmitContinued, OmniboxAdditionCounted, OmniboxSubmitCompleted, OmniboxSubmitFailed>;

/// Pure; returns the state unchanged for every event its state does not take (the machine then
/// refuses the event). The highlight wraps around: from the first row up goes to the last.
OmniboxState transitionOmnibox(const OmniboxState& state, const OmniboxEvent& event);

using OmniboxMachine = SignalStateMachine<OmniboxState, OmniboxEvent>;

/// The highlighted row of `state`, none while submitted.
int omniboxHighlightIndex(const OmniboxState& state);
/// "Close on Enter" of `state`; true once submitted.
bool omniboxCloseOnEnter(const OmniboxState& state);

/// What a keyword command opens.
enum class OmniboxKeyword { account, feedback, import };

/// The keyword command of the whole text (trimmed, any letter case), or none: "account",
/// "login", "sync", "auth", "accounts"; "feedback", "bug", "bug report", "feature", "feature
/// request", "report bug"; "import", "import slides", "import images", "zip".
std::optional<OmniboxKeyword> omniboxKeyword(const QString& text);

} // namespace vsp
