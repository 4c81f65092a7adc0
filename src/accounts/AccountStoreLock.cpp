/*
 * Gives one process at a time the right to save, by way of a lock file, without blocking the
 * calling thread. acquire() makes one attempt and, if another process holds the file, starts a
 * poll timer and a patience timer. Whichever ends first calls settle(), which answers the future.
 * Losing the lock is an answer (false), not an error, and the caller then goes on unlocked.
 */
#include "accounts/AccountStoreLock.h"

#include "accounts/AccountAsync.h"
#include "model/Logger.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFileInfo>

namespace vsp {

namespace {

log::Logger storeLockLog() { return log::Logger::get(QStringLiteral("vsp.accounts")); }

constexpr std::chrono::milliseconds pollInterval{50};

} // namespace

AccountStoreLock::AccountStoreLock(const QString& path, Scheduler& scheduler,
                                   std::chrono::milliseconds patience)
    : path_(path)
    , scheduler_(scheduler)
    , patience_(patience)
    , file_(path)
{
    // A save may wait on an unlock prompt for long: a lock is never taken over for its age, only
    // once the studio that holds it has ended.
    file_.setStaleLockTime(0);
}

AccountStoreLock::~AccountStoreLock() { release(); }

bool AccountStoreLock::tryTake()
{
    // Judged before every attempt: QLockFile reads a lock it finds with a plain open, which a FIFO
    // blocks, and reads it whole.
    try {
        checkLockFile(path_);
    } catch (const FileOpenError& e) {
        unusable_ = true;
        if (!warned_) {
            warned_ = true;
            storeLockLog().warning(
                QStringLiteral("The lock file of the account saves cannot be used; saving without it"),
                log::ErrorInfo{.text = path_ + QStringLiteral(": ") + QString::fromUtf8(e.what()),
                               .type = QStringLiteral("FileOpenError")});
        }
        return false;
    }
    if (file_.tryLock(0)) {
        unusable_ = false;
        warned_ = false;
        return true;
    }
    // LockFailedError means somebody else holds the lock, so waiting makes sense. Another error,
    // such as a folder without write permission, will not pass by waiting, so acquire() and the
    // poll give up at once.
    unusable_ = file_.error() != QLockFile::LockFailedError;
    if (unusable_ && !warned_) {
        warned_ = true;
        storeLockLog().warning(QStringLiteral("Could not make the lock file of the account saves; "
                                              "saving without it"),
                               log::ErrorInfo{.text = path_, .type = QStringLiteral("QLockFile")});
    }
    return false;
}

QFuture<bool> AccountStoreLock::acquire()
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (tryTake()) {
        return readyFuture(true);
    }
    if (unusable_) {
        return readyFuture(false);
    }
    waiting_ = std::make_shared<QPromise<bool>>();
    waiting_->start();
    QFuture<bool> held = waiting_->future();
    poll_ = scheduler_.periodic(pollInterval, [this] {
        if (tryTake()) {
            settle(true);
        } else if (unusable_) {
            settle(false);
        }
    });
    giveUp_ = scheduler_.singleShot(patience_, [this] {
        storeLockLog().info(QStringLiteral("Another studio's account save held its lock for too long; "
                                           "saving without it"));
        settle(false);
    });
    return held;
}

void AccountStoreLock::settle(bool held)
{
    poll_.cancel();
    giveUp_.cancel();
    // The promise is moved out before it is finished, so waiting() is already false when a
    // continuation runs, and a second settle() finds nothing to answer. A promise answered twice
    // would break the one-result rule.
    if (std::shared_ptr<QPromise<bool>> waiting = std::move(waiting_)) {
        waiting->addResult(held);
        waiting->finish();
    }
}

void AccountStoreLock::release()
{
    // This comes first so that no poll is left to take the lock again after the unlock below.
    settle(false);
    if (file_.isLocked()) {
        file_.unlock();
    }
}

} // namespace vsp
