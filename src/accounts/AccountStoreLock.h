#pragma once

// Every studio of a user saves its accounts into the same keyring entry by reading the stored
// list, merging its own changes into it and writing the result. Two studios doing that at once
// would each write a list without the other's change. This lock file, shared by the studios on
// one keyring, lets one save run at a time.
//
// The lock is polled (the UI thread never waits on it), and a studio that holds it for longer
// than `patience` (its keyring waiting on a prompt, a studio that hangs) is not waited for any
// more: the save then runs unlocked, and its read-back after the write still finds what the
// other one wrote (see AccountState). A lock left by a studio that ended is taken over.
// UI thread only.

#include "model/Scheduler.h"

#include <QFuture>
#include <QLockFile>
#include <QPromise>
#include <QString>
#include <chrono>
#include <memory>

namespace vsp {

class AccountStoreLock {
public:
    /// `scheduler` polls the lock; it must outlive this object.
    AccountStoreLock(const QString& path, Scheduler& scheduler, std::chrono::milliseconds patience);
    ~AccountStoreLock();
    AccountStoreLock(const AccountStoreLock&) = delete;
    AccountStoreLock& operator=(const AccountStoreLock&) = delete;

    /// True once this object holds the lock; false when `patience` passed without it or the lock
    /// file cannot be made. Never fails. One acquisition at a time: release() before the next.
    QFuture<bool> acquire();
    /// Lets the lock go, if held; ends a pending acquire() with false.
    void release();

private:
    bool tryTake();
    void settle(bool held);

    QString path_;
    Scheduler& scheduler_;
    std::chrono::milliseconds patience_;
    QLockFile file_;
    std::shared_ptr<QPromise<bool>> waiting_;
    TimerHandle poll_;
    TimerHandle giveUp_;
    bool warned_ = false;
};

} // namespace vsp
