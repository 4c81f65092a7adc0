/*
 * Checks the manual scheduler, whose time moves only through advance(): timers fire in order of
 * due time, and a timer lives only as long as its TimerHandle.
 */
#include "model/Scheduler.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace vsp {
namespace {

using namespace std::chrono_literals;

TEST(ManualScheduler, FiresDueTimersInOrderAndOnlyOnce)
{
    ManualScheduler scheduler;
    std::vector<std::pair<int, long>> fired;
    TimerHandle late =
        scheduler.singleShot(300ms, [&] { fired.emplace_back(3, long(scheduler.elapsed().count())); });
    TimerHandle early =
        scheduler.singleShot(100ms, [&] { fired.emplace_back(1, long(scheduler.elapsed().count())); });
    TimerHandle tick =
        scheduler.periodic(150ms, [&] { fired.emplace_back(2, long(scheduler.elapsed().count())); });
    // Time goes to 99 ms, then to 350 ms. Each callback sees its own due time, not 350. At 300 ms
    // the one-shot comes before the second tick, as it was scheduled first.
    scheduler.advance(99ms);
    EXPECT_TRUE(fired.empty());
    scheduler.advance(251ms);
    EXPECT_EQ(fired, (std::vector<std::pair<int, long>>{{1, 100}, {2, 150}, {3, 300}, {2, 300}}));
    EXPECT_FALSE(early.isActive());
    EXPECT_TRUE(tick.isActive());
    tick.cancel();
    scheduler.advance(1000ms);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
}

TEST(ManualScheduler, DroppingTheHandleStopsTheTimerEvenFromItsOwnCallback)
{
    ManualScheduler scheduler;
    int fired = 0;
    {
        TimerHandle dropped = scheduler.singleShot(10ms, [&] { ++fired; });
    }
    std::map<int, TimerHandle> timers;
    // The callback destroys its own handle while running. Left alone, it would fire ten times in
    // 100 ms.
    timers[1] = scheduler.periodic(10ms, [&] {
        ++fired;
        timers.erase(1);
    });
    scheduler.advance(100ms);
    EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace vsp
