#pragma once

// The yes/no question asked before a destructive action: an AppDialogShell 420 px wide with the
// message, a Cancel button and a destructive confirm button.

#include "design/AppDialogShell.h"

#include <functional>

namespace vsp::design {

class AppButton;
class AppDialog;

struct AppConfirmDialogOptions {
    QString title{};
    QString message{};
    QString confirmLabel{};
    QString cancelLabel = QStringLiteral("Cancel");
    Icon icon{};
    /// Glyph colour and tint of its box; the theme's destructive text colour when not given.
    ThemeColor iconColor{};
    /// The buttons report "<prefix>.cancel.click" and "<prefix>.confirm.click".
    QString interactionPrefix{};
};

class AppConfirmDialog : public AppDialogShell {
    Q_OBJECT
public:
    explicit AppConfirmDialog(const AppConfirmDialogOptions& options, QWidget* parent = nullptr);

    AppButton* cancelButton() const { return cancel_; }
    AppButton* confirmButton() const { return confirm_; }

private:
    struct Buttons {
        AppButton* cancel{};
        AppButton* confirm{};
    };
    AppConfirmDialog(const AppConfirmDialogOptions& options, Buttons buttons, QWidget* parent);

    AppButton* cancel_;
    AppButton* confirm_;
};

/// Asks the question in a modal dialog over the window of `context` and returns at once.
/// `onResult` runs exactly once when the dialog closes: true only when the user pressed the
/// confirm button; false for Cancel, the close button, Escape, a click beside the dialog, or the
/// window closing (guard what the callback touches with a QPointer). Returns the dialog, or null
/// when `context` is null (then `onResult` gets false at once). UI thread.
AppDialog* showAppConfirmDialog(QWidget* context, const AppConfirmDialogOptions& options,
                                std::function<void(bool confirmed)> onResult);

} // namespace vsp::design
