#include "editing/EditingPanes.h"

namespace vsp::editing {

QWidget* buildEditingPane(const QString& tabId)
{
    Q_UNUSED(tabId);
    return nullptr;
}

} // namespace vsp::editing
