/*
 * Wires a body widget into a dialog shell with two buttons and opens it. The press handlers copy
 * the frame's callbacks, because the frame is a local value that is gone once the function returns
 * while the dialog lives on. Ownership of the body is taken on both paths, including the one that
 * opens nothing.
 */
#include "editing/AddItemDialogFrame.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"

#include <QWidget>

namespace vsp::editing {

design::AppDialog* openAddItemDialog(QWidget* context, AddItemDialogFrame frame)
{
    // Deletes the body here, since no shell will exist to own it.
    if (!context) {
        delete frame.body;
        return nullptr;
    }
    auto* cancel = new design::AppButton(design::AppButtonOptions{
        .variant = design::AppButtonVariant::Outline,
        .size = design::AppButtonSize::Sm,
        .label = QStringLiteral("Cancel"),
        .interactionId = QStringLiteral("add_item_dialogs.of.click"),
    });
    auto* add = new design::AppButton(design::AppButtonOptions{
        .variant = design::AppButtonVariant::Primary,
        .size = design::AppButtonSize::Sm,
        .label = QStringLiteral("Add to Service"),
        .interactionId = frame.addInteractionId,
    });
    add->setObjectName(QStringLiteral("addToServiceButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* gap = new QWidget();
    gap->setFixedWidth(8);
    auto* shell = new design::AppDialogShell(design::AppDialogShellOptions{
        .title = frame.title,
        .icon = frame.icon,
        .child = frame.body,
        .actions = {cancel, gap, add},
        .maxWidth = frame.maxWidth,
    });
    cancel->setOnPressed([shell] { shell->requestClose(); });
    add->setOnPressed([shell, build = frame.buildItem, onAdd = frame.onAdd] {
        const std::optional<ServiceItem> item = build ? build() : std::nullopt;
        if (!item) {
            return;
        }
        // The sink gets the item before the close is requested, and a missing sink still closes
        // the dialog.
        if (onAdd) {
            onAdd(*item);
        }
        shell->requestClose();
    });
    design::bindSubmitKeys(shell, add);
    return design::AppDialog::open(context, shell);
}

} // namespace vsp::editing
