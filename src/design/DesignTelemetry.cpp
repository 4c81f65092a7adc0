/*
 * Passes each report first to the test hook, if one is set, and then to the telemetry service. The
 * hook hears debounced reports immediately, one call per report, whatever the service later
 * records.
 */
#include "design/DesignTelemetry.h"

#include "diagnostics/TelemetryService.h"

namespace vsp::design {

namespace {
testing::InteractionHook& hook()
{
    static testing::InteractionHook instance;
    return instance;
}
} // namespace

void reportInteraction(const QString& id)
{
    if (hook()) {
        hook()(id, false);
    }
    telemetryService().recordInteraction(id);
}

void reportDebouncedInteraction(const QString& id)
{
    if (hook()) {
        hook()(id, true);
    }
    telemetryService().recordDebouncedInteraction(id);
}

void testing::setInteractionHook(InteractionHook next)
{
    hook() = std::move(next);
}

} // namespace vsp::design
