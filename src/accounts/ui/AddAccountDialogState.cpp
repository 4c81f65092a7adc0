/*
 * Decides which state the sign-in dialog moves to for each event, as a pure function that returns
 * the given state unchanged when the pair is not allowed.
 */
#include "accounts/ui/AddAccountDialogState.h"

namespace vsp::accounts_ui {

AddAccountDialogState transitionAddAccountDialog(const AddAccountDialogState& state,
                                                 const AddAccountDialogEvent& event)
{
    const bool canStart =
        std::holds_alternative<AddAccountEditing>(state) || std::holds_alternative<AddAccountError>(state);
    if (std::holds_alternative<AddAccountCredentialsSubmitted>(event)) {
        return canStart ? AddAccountDialogState{AddAccountSubmittingCredentials{}} : state;
    }
    if (std::holds_alternative<AddAccountWebAuthStarted>(event)) {
        return canStart ? AddAccountDialogState{AddAccountAwaitingWebAuth{}} : state;
    }
    // A success that arrives when no sign-in is running, for example after a failure was already
    // shown, changes nothing.
    if (std::holds_alternative<AddAccountAuthSucceeded>(event)) {
        return isBusy(state) ? AddAccountDialogState{AddAccountSucceeded{}} : state;
    }
    if (const auto* failed = std::get_if<AddAccountAuthFailed>(&event)) {
        // A failure is taken even while editing, so a message can appear without a started
        // sign-in; after a success it is dropped.
        return std::holds_alternative<AddAccountSucceeded>(state)
                   ? state
                   : AddAccountDialogState{AddAccountError{failed->message}};
    }
    return state;
}

bool isBusy(const AddAccountDialogState& state)
{
    return std::holds_alternative<AddAccountSubmittingCredentials>(state) ||
           std::holds_alternative<AddAccountAwaitingWebAuth>(state);
}

} // namespace vsp::accounts_ui
