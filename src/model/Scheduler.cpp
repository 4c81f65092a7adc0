/*
 * Runs callbacks after a delay or at intervals, either on Qt's event loop or on a clock moved by
 * hand. The handle owns the timer's entry, while the Qt connection and the manual scheduler's list
 * refer to it weakly, so dropping the handle ends the timer. The entry's active flag is the shared
 * signal: cancelling clears it, a single shot clears it just before its callback, and both
 * schedulers check it before firing.
 */
#include "model/Scheduler.h"

#include <QTimer>
#include <algorithm>

namespace vsp {

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept
{
    // Without this check, moving a handle onto itself would cancel the very timer it should keep.
    if (this != &other) {
        cancel();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

TimerHandle::~TimerHandle() { cancel(); }

void TimerHandle::cancel()
{
    if (entry_) {
        entry_->active = false;
        entry_->stop();
        entry_.reset();
    }
}

bool TimerHandle::isActive() const { return entry_ && entry_->active; }

namespace {

struct QtTimerEntry final : detail::TimerEntry {
    // Deleted later, never inside its own timeout.
    QTimer* timer = nullptr;
    std::function<void()> callback;
    void stop() override
    {
        if (timer != nullptr) {
            timer->stop();
            timer->deleteLater();
            // cancel() calls stop() and the destructor calls it again; the null pointer makes the
            // second call do nothing.
            timer = nullptr;
        }
    }
    ~QtTimerEntry() override { stop(); }
};

TimerHandle startQtTimer(std::chrono::milliseconds delay, std::function<void()> callback, bool repeat)
{
    auto entry = std::make_shared<QtTimerEntry>();
    entry->callback = std::move(callback);
    entry->timer = new QTimer();
    entry->timer->setSingleShot(!repeat);
    entry->timer->setTimerType(Qt::PreciseTimer);
    // Captured weakly so that the connection does not share ownership of the entry, which stays
    // with the handle.
    std::weak_ptr<QtTimerEntry> weak = entry;
    QObject::connect(entry->timer, &QTimer::timeout, entry->timer, [weak, repeat] {
        auto self = weak.lock();
        if (!self || !self->active) {
            return;
        }
        if (!repeat) {
            // Cleared before the callback runs, so isActive() is already false inside it.
            self->active = false;
        }
        auto callback = self->callback; // the callback may drop the last handle
        callback();
    });
    entry->timer->start(delay);
    return TimerHandle(entry);
}

struct ManualEntry final : detail::TimerEntry {
    std::chrono::milliseconds due{0};
    std::chrono::milliseconds interval{0};
    std::uint64_t order = 0;
    bool repeat = false;
    std::function<void()> callback;
    void stop() override { active = false; }
};

} // namespace

TimerHandle QtScheduler::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    return startQtTimer(delay, std::move(callback), false);
}

TimerHandle QtScheduler::periodic(std::chrono::milliseconds interval, std::function<void()> callback)
{
    return startQtTimer(interval, std::move(callback), true);
}

Scheduler& defaultScheduler()
{
    static QtScheduler scheduler;
    return scheduler;
}

TimerHandle ManualScheduler::start(std::chrono::milliseconds delay, std::function<void()> callback,
                                   bool repeat)
{
    auto entry = std::make_shared<ManualEntry>();
    // A negative delay counts as due now. The interval is at least 1 ms, because a periodic timer
    // with interval 0 would stay due at the same instant and advance() would never end.
    entry->due = now_ + std::max(delay, std::chrono::milliseconds(0));
    entry->interval = std::max(delay, std::chrono::milliseconds(1));
    entry->order = nextOrder_++;
    entry->repeat = repeat;
    entry->callback = std::move(callback);
    timers_.push_back(entry);
    return TimerHandle(entry);
}

TimerHandle ManualScheduler::singleShot(std::chrono::milliseconds delay, std::function<void()> callback)
{
    return start(delay, std::move(callback), false);
}

TimerHandle ManualScheduler::periodic(std::chrono::milliseconds interval, std::function<void()> callback)
{
    return start(interval, std::move(callback), true);
}

std::size_t ManualScheduler::activeTimerCount() const
{
    // Entries whose handle is gone stay in the list until the next advance(), so expired and
    // inactive ones are skipped here.
    return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [](const auto& weak) {
        auto entry = weak.lock();
        return entry && entry->active;
    }));
}

// Fires one timer per round and then searches again from the start, because a callback may start
// or cancel timers and so change both the list and which timer is next. With a 10 ms periodic
// timer started at 0, advance(25 ms) fires it at 10 and 20 and leaves the clock at 25.
void ManualScheduler::advance(std::chrono::milliseconds step)
{
    const std::chrono::milliseconds target = now_ + step;
    for (;;) {
        std::erase_if(timers_, [](const auto& weak) {
            auto entry = weak.lock();
            return !entry || !entry->active;
        });
        std::shared_ptr<ManualEntry> next;
        for (const auto& weak : timers_) {
            auto entry = std::static_pointer_cast<ManualEntry>(weak.lock());
            if (entry && entry->active && entry->due <= target &&
                (!next || entry->due < next->due ||
                 (entry->due == next->due && entry->order < next->order))) {
                next = entry;
            }
        }
        if (!next) {
            break;
        }
        now_ = next->due;
        // Rescheduled before the callback, so the callback can still cancel it. The new order
        // number puts it behind timers already waiting for the same instant: a 10 ms periodic
        // timer (order 0) and a later 20 ms single shot (order 1) meet at 20, where the periodic
        // one now has order 2 and fires second.
        if (next->repeat) {
            next->due += next->interval;
            next->order = nextOrder_++;
        } else {
            next->active = false;
        }
        auto callback = next->callback;
        callback();
    }
    now_ = target;
}

} // namespace vsp
