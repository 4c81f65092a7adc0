#include "design/DesignTelemetry.h"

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
    // Forwards to telemetry (vsp::trackInteraction of the diagnostics target) once it is wired in.
    if (hook()) {
        hook()(id, false);
    }
}

void reportDebouncedInteraction(const QString& id)
{
    // Forwards to telemetry (telemetryService().recordDebouncedInteraction) once it is wired in.
    if (hook()) {
        hook()(id, true);
    }
}

void testing::setInteractionHook(InteractionHook next)
{
    hook() = std::move(next);
}

} // namespace vsp::design
