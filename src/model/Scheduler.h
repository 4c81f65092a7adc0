#pragma once

// Timers behind an interface, so that services with debounces, periodic work and time-outs
// can be driven step by step in tests (ManualScheduler) instead of waiting for real time.
//
// A scheduler and its timers belong to one thread (the UI thread for the services); callbacks
// run on that thread. A callback may cancel or start timers, including its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vsp {

namespace detail {
struct TimerEntry;
}

/// A started timer. Cancelling (or destroying the last handle) stops it; a stopped timer never
/// fires again. Handles are cheap to move; copying is not allowed so that one owner decides.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerEntry> entry)
        : entry_(std::move(entry))
    {
    }
    TimerHandle(TimerHandle&&) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle();

    void cancel();
    /// True until a single-shot timer has fired or any timer was cancelled.
    bool isActive() const;

private:
    std::shared_ptr<detail::TimerEntry> entry_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    [[nodiscard]] virtual TimerHandle singleShot(std::chrono::milliseconds delay,
                                                 std::function<void()> callback) = 0;
    [[nodiscard]] virtual TimerHandle periodic(std::chrono::milliseconds interval,
                                               std::function<void()> callback) = 0;
};

/// Real timers (QTimer) on the calling thread's event loop.
class QtScheduler final : public Scheduler {
public:
    TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    TimerHandle periodic(std::chrono::milliseconds interval, std::function<void()> callback) override;
};

/// The process-wide real scheduler (a QtScheduler); its timers run on the thread that starts them.
Scheduler& defaultScheduler();

/// Time that moves only when a test says so. Due timers fire in order of their due time
/// (then of their start), each with the clock set to its due time.
class ManualScheduler final : public Scheduler {
public:
    TimerHandle singleShot(std::chrono::milliseconds delay, std::function<void()> callback) override;
    TimerHandle periodic(std::chrono::milliseconds interval, std::function<void()> callback) override;

    /// Moves time forward by `step`, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds step);
    std::chrono::milliseconds elapsed() const { return now_; }
    /// Timers that have not fired (single-shot) or were not cancelled.
    std::size_t activeTimerCount() const;

private:
    TimerHandle start(std::chrono::milliseconds delay, std::function<void()> callback, bool repeat);
    std::chrono::milliseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<std::weak_ptr<detail::TimerEntry>> timers_;
};

namespace detail {
struct TimerEntry {
    virtual ~TimerEntry() = default;
    virtual void stop() = 0;
    bool active = true;
};
} // namespace detail

} // namespace vsp
