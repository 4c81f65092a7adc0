/*
 * Assembles a confirmation question from the dialog shell and two buttons and turns its outcome
 * into a bool. The buttons are created first, go into the shell as actions, and get their
 * callbacks once the dialog object exists. A press calls requestClose() with true or false; the
 * surrounding AppDialog passes that on through finished, where showAppConfirmDialog() hands it to
 * the caller.
 */
#include "design/AppConfirmDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/Typography.h"

#include <QLabel>

namespace vsp::design {

namespace {

QWidget* makeMessage(const QString& message)
{
    QLabel* label = makeParagraph(message, uiFont(13), 1.5);
    // The text can be marked with the mouse for copying. Without the keyboard flag the label takes
    // focus by click only and stays out of the Tab round.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bindTheme(label, [label](const Theme& t) {
        setTextColor(label, t.mutedForeground);
    });
    return label;
}

// The action list holds widgets, so the space between the buttons has to be a widget too.
QWidget* gap(int px)
{
    auto* spacer = new QWidget();
    spacer->setFixedSize(px, 1);
    return spacer;
}

AppDialogShellOptions shellOptions(const AppConfirmDialogOptions& o, AppButton* cancel, AppButton* confirm)
{
    return AppDialogShellOptions{.title = o.title,
                                 .icon = o.icon,
                                 .iconColor = o.iconColor.orElse(ColorRole::DestructiveText),
                                 .child = makeMessage(o.message),
                                 .actions = {cancel, gap(8), confirm},
                                 .maxWidth = 420,
                                 .contentPadding = {20, 20, 20, 20}};
}

} // namespace

// Delegates because the base class needs the finished buttons in its options, while the members
// that keep them are initialised only after the base.
AppConfirmDialog::AppConfirmDialog(const AppConfirmDialogOptions& o, QWidget* parent)
    : AppConfirmDialog(o,
                       Buttons{new AppButton({.variant = AppButtonVariant::Outline,
                                              .size = AppButtonSize::Md,
                                              .label = o.cancelLabel,
                                              .interactionId = o.interactionPrefix + ".cancel.click"}),
                               new AppButton({.variant = AppButtonVariant::Destructive,
                                              .size = AppButtonSize::Md,
                                              .label = o.confirmLabel,
                                              .interactionId = o.interactionPrefix + ".confirm.click"})},
                       parent)
{
}

AppConfirmDialog::AppConfirmDialog(const AppConfirmDialogOptions& o, Buttons buttons, QWidget* parent)
    : AppDialogShell(shellOptions(o, buttons.cancel, buttons.confirm), parent),
      cancel_(buttons.cancel),
      confirm_(buttons.confirm)
{
    // Set here since the lambdas need this. Until then the buttons have no callback and are
    // disabled.
    cancel_->setOnPressed([this] { requestClose(false); });
    confirm_->setOnPressed([this] { requestClose(true); });
}

AppDialog* showAppConfirmDialog(QWidget* context, const AppConfirmDialogOptions& options,
                                std::function<void(bool confirmed)> onResult)
{
    if (!context) {
        if (onResult) {
            onResult(false);
        }
        return nullptr;
    }
    // open() does not wait for an answer, so connecting right afterwards is early enough to catch
    // the result.
    AppDialog* dialog = AppDialog::open(context, new AppConfirmDialog(options));
    // The dialog is its own context object, so the connection still works when its destructor
    // emits finished.
    QObject::connect(dialog, &AppDialog::finished, dialog, [onResult = std::move(onResult)](const QVariant& result) {
        if (onResult) {
            // Closing without an answer delivers an invalid QVariant, which counts as false.
            onResult(result.isValid() && result.toBool());
        }
    });
    return dialog;
}

} // namespace vsp::design
