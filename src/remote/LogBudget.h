#pragma once

// How often a flood of the same kind of trouble may reach the log (and, through SEVERE lines,
// telemetry). Outside clients decide how often a failure happens; the log must not follow them.

#include <chrono>

namespace vsp::remote {

/// At most `limit` reports per `window`; the rest are counted so that their number can be logged
/// once. Owned by one thread; no locks.
class LogBudget {
public:
    using Clock = std::chrono::steady_clock;

    LogBudget(int limit, Clock::duration window)
        : limit_(limit)
        , window_(window)
    {
    }

    /// True when one more report may be logged now; otherwise it is counted as held back.
    bool admit(Clock::time_point now = Clock::now())
    {
        if (now >= windowStart_ + window_) {
            windowStart_ = now;
            used_ = 0;
        }
        if (used_ < limit_) {
            ++used_;
            return true;
        }
        ++heldBack_;
        return false;
    }
    /// The reports held back since the last call; the count starts again at zero.
    int takeHeldBack()
    {
        const int held = heldBack_;
        heldBack_ = 0;
        return held;
    }
    /// When the current window ends: the moment to log what was held back.
    Clock::time_point windowEnd() const { return windowStart_ + window_; }

private:
    int limit_;
    Clock::duration window_;
    Clock::time_point windowStart_{};
    int used_ = 0;
    int heldBack_ = 0;
};

/// Counts events within a sliding window: true from the event that makes more than `allowance`
/// within `window`. A client that keeps misbehaving is told apart from one that slipped once.
class RepeatOffence {
public:
    using Clock = std::chrono::steady_clock;

    RepeatOffence(int allowance, Clock::duration window)
        : allowance_(allowance)
        , window_(window)
    {
    }
    /// Records one event; true when the allowance is used up.
    bool record(Clock::time_point now = Clock::now())
    {
        if (now >= windowStart_ + window_) {
            windowStart_ = now;
            count_ = 0;
        }
        ++total_;
        return ++count_ > allowance_;
    }
    int total() const { return total_; }

private:
    int allowance_;
    Clock::duration window_;
    Clock::time_point windowStart_{};
    int count_ = 0;
    int total_ = 0;
};

} // namespace vsp::remote
