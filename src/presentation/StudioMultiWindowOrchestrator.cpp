#include "presentation/StudioMultiWindowOrchestrator.h"

#include "presentation/StudioWindowOrchestrator.h"

namespace vsp {

StudioMultiWindowOrchestrator::StudioMultiWindowOrchestrator(StudioWindowOrchestrator& windows)
    : presentEffect_(reactive::effect([&windows] {
        const std::vector<StudioWindowItem> items = windows.activeStudioWindows().get();
        // Showing a window builds and shows its content; it must not subscribe this effect to
        // whatever that content reads.
        reactive::untracked([&items] {
            for (const StudioWindowItem& item : items) {
                if (item.controller && !item.controller->isDestroyed()) {
                    item.controller->present();
                }
            }
        });
    }))
{
}

} // namespace vsp
