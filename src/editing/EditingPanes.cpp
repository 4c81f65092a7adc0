#include "editing/EditingPanes.h"

#include "editing/ServiceEditingServices.h"
#include "editing/ServiceSequencePane.h"
#include "editing/VerticalFilmStripPane.h"

namespace vsp::editing {

QWidget* buildEditingPane(const QString& tabId)
{
    if (tabId == QStringLiteral("service")) {
        return new ServiceSequencePane(programEditingServices());
    }
    if (tabId == QStringLiteral("slides")) {
        return new VerticalFilmStripPane(programEditingServices());
    }
    return nullptr;
}

} // namespace vsp::editing
