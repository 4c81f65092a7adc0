#pragma once

// The studio's one-shot timers behind an interface, so the autosave debounce can be driven
// step by step in tests. UI thread; callbacks run on it.

#include <chrono>
#include <functional>
#include <memory>

namespace vsp {

class StudioTimers {
public:
    /// Stops the timer it came from; calling it after the timer fired does nothing.
    using Cancel = std::function<void()>;

    virtual ~StudioTimers() = default;
    virtual Cancel singleShot(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
};

/// QTimer on the calling thread's event loop.
std::shared_ptr<StudioTimers> qtStudioTimers();

} // namespace vsp
