#pragma once

// The states of the provider sign-in dialog: editing, a password or browser sign-in running,
// done, or the last attempt failed. Pure values; any thread.

#include "model/StateMachine.h"

#include <QString>
#include <variant>

namespace vsp::accounts_ui {

struct AddAccountEditing {
    friend bool operator==(const AddAccountEditing&, const AddAccountEditing&) = default;
};
struct AddAccountSubmittingCredentials {
    friend bool operator==(const AddAccountSubmittingCredentials&,
                           const AddAccountSubmittingCredentials&) = default;
};
struct AddAccountAwaitingWebAuth {
    friend bool operator==(const AddAccountAwaitingWebAuth&, const AddAccountAwaitingWebAuth&) = default;
};
struct AddAccountSucceeded {
    friend bool operator==(const AddAccountSucceeded&, const AddAccountSucceeded&) = default;
};
struct AddAccountError {
    QString message{};
    friend bool operator==(const AddAccountError&, const AddAccountError&) = default;
};
using AddAccountDialogState = std::variant<AddAccountEditing, AddAccountSubmittingCredentials,
                                           AddAccountAwaitingWebAuth, AddAccountSucceeded, AddAccountError>;

struct AddAccountCredentialsSubmitted {};
struct AddAccountWebAuthStarted {};
struct AddAccountAuthSucceeded {};
struct AddAccountAuthFailed {
    QString message{};
};
using AddAccountDialogEvent = std::variant<AddAccountCredentialsSubmitted, AddAccountWebAuthStarted,
                                           AddAccountAuthSucceeded, AddAccountAuthFailed>;

/// Starts only from editing or an error, succeeds only from a running sign-in, fails from any
/// state but the final one; every other pair keeps the state (the dispatch is refused).
AddAccountDialogState transitionAddAccountDialog(const AddAccountDialogState& state,
                                                 const AddAccountDialogEvent& event);

/// A sign-in is running.
bool isBusy(const AddAccountDialogState& state);

using AddAccountDialogMachine = StateMachine<AddAccountDialogState, AddAccountDialogEvent>;

} // namespace vsp::accounts_ui
