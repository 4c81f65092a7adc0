// The lock of the account saves while another studio holds it, and when what lies at its path
// stops being a lock a studio made: the waiting save then goes on at once instead of waiting its
// whole patience for nobody, or blocking the UI thread in reading a FIFO.

#include "accounts/AccountStoreLock.h"

#include "model/Logger.h"
#include "support/PipeWatch.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace std::chrono_literals;

struct AccountWarnings {
    int count = 0;
    std::function<void()> stop = log::addRecordListener([this](const log::LogRecord& r) {
        if (r.level == log::Level::Warning && r.loggerName == QLatin1String("vsp.accounts")) {
            ++count;
        }
    });
    ~AccountWarnings() { stop(); }
};

TEST(AccountStoreLock, WaitsForAnotherStudioAndGoesOnAtOnceWhenItsLockIsReplacedByWhatNoStudioMakes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vesperline-accounts.lock"));
    ManualScheduler scheduler;

    // Another studio (a lock of this process, which runs) holds it: the save waits, then takes it.
    {
        QLockFile other(path);
        ASSERT_TRUE(other.tryLock(0));
        AccountStoreLock lock(path, scheduler, 60s);
        const QFuture<bool> held = lock.acquire();
        scheduler.advance(200ms);
        EXPECT_FALSE(held.isFinished());
        EXPECT_TRUE(lock.waiting());
        other.unlock();
        scheduler.advance(100ms);
        ASSERT_TRUE(held.isFinished());
        EXPECT_TRUE(held.result());
        EXPECT_FALSE(lock.waiting());
    }

    // While a save waits, the lock becomes a FIFO: the next poll neither opens it nor waits on.
    AccountWarnings warnings;
    QLockFile other(path);
    ASSERT_TRUE(other.tryLock(0));
    AccountStoreLock lock(path, scheduler, 60s);
    const QFuture<bool> held = lock.acquire();
    scheduler.advance(100ms);
    ASSERT_FALSE(held.isFinished());
    ASSERT_TRUE(QFile::remove(path));
    const test::PipeWatch fifo(path);
    ASSERT_TRUE(fifo.made());
    scheduler.advance(100ms);
    ASSERT_TRUE(held.isFinished()) << "the save still waits for a FIFO";
    EXPECT_FALSE(held.result());
    EXPECT_FALSE(lock.waiting());
    EXPECT_FALSE(fifo.openedByAReader()) << "the FIFO was opened";
    EXPECT_EQ(warnings.count, 1);

    // The next save says nothing new and goes on at once too.
    lock.release();
    const QFuture<bool> next = lock.acquire();
    ASSERT_TRUE(next.isFinished());
    EXPECT_FALSE(next.result());
    EXPECT_EQ(warnings.count, 1);
}

} // namespace
} // namespace vsp
