#pragma once

// The one background connection of the local database. A worker thread owns the SQLite
// connection and runs the submitted work one piece at a time, in submission order; nothing
// else ever touches the connection. Work and results are copied values: each submission is a
// closure holding copies of its inputs, and its result or exception travels back in a
// QFuture. Callers on the UI thread continue with `future.then(context, ...)`, which Qt runs
// on the context object's thread.
//
// The connection is opened by the first piece of work. When opening fails, that work fails
// with the error and the next one tries again.

#include <QFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace SQLite {
class Database;
}

namespace vsp {

class DatabaseConnection {
public:
    /// Opens and migrates the database; runs on the worker thread.
    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

    explicit DatabaseConnection(Opener opener);
    /// Runs the work already submitted, then ends the worker thread.
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    /// Queues `work(db)` for the worker thread. `work` must hold only copied values: it runs
    /// on another thread, possibly after the caller's objects are gone. Any thread.
    template <class F> auto submit(F work) -> QFuture<std::invoke_result_t<F&, SQLite::Database&>>
    {
        using R = std::invoke_result_t<F&, SQLite::Database&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post(Job{
            .run =
                [promise, work = std::move(work)](SQLite::Database& db) mutable {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            work(db);
                        } else {
                            promise->addResult(work(db));
                        }
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                },
            .fail =
                [promise](std::exception_ptr error) {
                    promise->setException(error);
                    promise->finish();
                },
        });
        return future;
    }

private:
    struct Job {
        std::function<void(SQLite::Database&)> run;
        std::function<void(std::exception_ptr)> fail;
    };

    void post(Job job);
    void loop();

    Opener opener_;
    // The queue is the channel between the threads; the connection itself lives in loop().
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vsp
