/*
 * Feeds a mutex-guarded queue to one worker thread, which opens the database when the first job
 * arrives and runs the jobs in order. Destruction sets the stop flag, lets the queue drain and
 * joins the thread.
 */
#include "database/DatabaseConnection.h"

#include "database/DatabaseError.h"

#include <SQLiteCpp/Database.h>

namespace vsp {

DatabaseConnection::DatabaseConnection(Opener opener)
    : opener_(std::move(opener))
{
}

DatabaseConnection::~DatabaseConnection()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DatabaseConnection::post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        // Work arriving after the stop still gets an answer: its future fails.
        if (stopping_) {
            job.fail(std::make_exception_ptr(DatabaseError("The database connection is closed")));
            return;
        }
        queue_.push_back(std::move(job));
        // Started under the lock, so two simultaneous first posts cannot create two threads.
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { loop(); });
        }
    }
    wake_.notify_one();
}

void DatabaseConnection::loop()
{
    // Local to the worker, so the connection is also closed on this thread.
    std::unique_ptr<SQLite::Database> db;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return; // stopping, and every submitted piece of work has run
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        if (!db) {
            try {
                db = opener_();
            } catch (...) {
                // The database stays null, so the next job calls the opener again.
                job.fail(std::current_exception());
                continue;
            }
        }
        job.run(*db);
    }
}

} // namespace vsp
