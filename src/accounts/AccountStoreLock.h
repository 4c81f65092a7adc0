#pragma once

// Every studio of a user saves its accounts into the same keyring entry by reading the stored
// list, merging its own changes into it and writing the result. Two studios doing that at once
// would each write a list without the other's change. This lock file, shared by the studios on
// one keyring, lets one save run at a time.
//
// The lock is polled (the UI thread never waits on it), and a studio that holds it for longer
// than `patience` (its keyring waiting on a prompt, a studio that hangs) is not waited for any
// more: the save then runs unlocked, and its read-back after the write still finds what the
// other one wrote (see AccountState). A lock left by a studio that ended is taken over. A lock
// file that no studio made (a link, a folder, a FIFO, another user's file, one too long or not
// naming a process) cannot be judged: waiting for it would wait the whole patience for nobody, and
// reading it could block, so the save then goes on at once without the lock, as when the lock
// file cannot be made. UI thread only.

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

    /// True once this object holds the lock; false when `patience` passed without it, or at once
    /// when the lock file cannot be made or judged. Never fails. One acquisition at a time:
    /// release() before the next.
    QFuture<bool> acquire();
    /// True while an acquire() waits for the lock another studio holds.
    bool waiting() const { return waiting_ != nullptr; }
    /// Lets the lock go, if held; ends a pending acquire() with false.
    void release();

private:
    /// One attempt; false with unusable_ set when the lock cannot be made or judged.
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
    bool unusable_ = false;
};

} // namespace vsp
