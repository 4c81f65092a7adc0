/*
 * Supplies the time and builds ids from it: make() takes uniqueMicros(), which reads nowMicros()
 * and moves past the last value handed out.
 */
#include "model/Clock.h"

#include <QUuid>

#include <atomic>
#include <chrono>
#include <mutex>

namespace vsp::clock {

namespace {

std::mutex& overrideMutex()
{
    static std::mutex m;
    return m;
}

std::function<std::int64_t()>& overrideFn()
{
    static std::function<std::int64_t()> fn;
    return fn;
}

// Lets nowMicros() skip the mutex while no override is set.
std::atomic<bool> overridden{false};
std::atomic<std::int64_t> lastUnique{0};

} // namespace

std::int64_t nowMicros()
{
    if (overridden.load(std::memory_order_acquire)) {
        std::lock_guard lock(overrideMutex());
        // Tested again under the lock, since the override may have been cleared after the flag was
        // read.
        if (overrideFn()) {
            return overrideFn()();
        }
    }
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void setNowForTesting(std::function<std::int64_t()> now)
{
    std::lock_guard lock(overrideMutex());
    overrideFn() = std::move(now);
    overridden.store(static_cast<bool>(overrideFn()), std::memory_order_release);
}

std::int64_t uniqueMicros()
{
    const std::int64_t now = nowMicros();
    std::int64_t last = lastUnique.load(std::memory_order_relaxed);
    std::int64_t next = 0;
    do {
        // With last at 100, a clock at 100 or 90 gives 101 and one at 250 gives 250. A failed
        // exchange reloads last, so next is worked out again.
        next = now > last ? now : last + 1;
    } while (!lastUnique.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return next;
}

} // namespace vsp::clock

namespace vsp::ids {

QString make(const QString& prefix) { return prefix + QLatin1Char('_') + QString::number(clock::uniqueMicros()); }

QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace vsp::ids
