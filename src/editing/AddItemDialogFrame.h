#pragma once

// The frame the text, picture and blank slide dialogs share: an AppDialogShell with "Cancel"
// (outline) and "Add to Service" (primary). "Add to Service" asks the body for its item; with
// one, the item goes to the sink and the dialog closes; without, the dialog stays open. Return
// presses it, or Ctrl+Return when the body has a multi-line box. UI thread only.

#include "design/Icon.h"
#include "model/ServiceItem.h"

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vsp::design {
class AppDialog;
}

namespace vsp::editing {

struct AddItemDialogFrame {
    QString title{};
    design::Icon icon{};
    int maxWidth = 480;
    /// The body; owned by the dialog.
    QWidget* body = nullptr;
    /// Builds the item from the fields; none keeps the dialog open.
    std::function<std::optional<ServiceItem>()> buildItem{};
    QString addInteractionId{};
    std::function<void(const ServiceItem&)> onAdd{};
};

/// Opens the frame modally over the window of `context`; null without a context.
design::AppDialog* openAddItemDialog(QWidget* context, AddItemDialogFrame frame);

} // namespace vsp::editing
