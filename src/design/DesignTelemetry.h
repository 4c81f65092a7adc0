#pragma once

// The one seam through which design-system controls report what the user did. Every interactive
// control calls reportInteraction before it runs its caller's callback, so telemetry sees the
// interaction even when the callback throws or closes the view.

#include <QString>

#include <functional>

namespace vsp::design {

/// Records one interaction id. Returns at once; never throws. UI thread.
void reportInteraction(const QString& id);

/// Records `id` after 500 ms without a further report of the same id. UI thread.
void reportDebouncedInteraction(const QString& id);

/// Reports `id` (nothing for an empty id), then runs `action` at once and returns its result.
template <class F>
decltype(auto) reportAndRun(const QString& id, F&& action)
{
    if (!id.isEmpty()) {
        reportInteraction(id);
    }
    return std::forward<F>(action)();
}

namespace testing {
/// Receives every reported id (debounced reports with `debounced` true). Tests only; an empty
/// function removes the hook.
using InteractionHook = std::function<void(const QString& id, bool debounced)>;
void setInteractionHook(InteractionHook hook);
} // namespace testing

} // namespace vsp::design
