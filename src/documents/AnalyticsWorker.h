#pragma once

// The usage store's worker thread: file work and the DuckDB connection run here, one job at a
// time in the order they were posted. Jobs take copies in and return a copied result, which is
// handed to a callback on the thread of the result context (the UI thread).

#include "documents/AnalyticsDuckDbStore.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <utility>

namespace vsp {

/// What the jobs share on the worker thread. Never touched from another thread.
struct AnalyticsWorkerState {
    /// The open DuckDB store; none before the open job or when DuckDB is unavailable.
    std::unique_ptr<AnalyticsDuckDbStore> duckDb;
};

class AnalyticsWorker {
public:
    /// Starts the thread. `resultContext` lives on the calling thread and must outlive stop().
    explicit AnalyticsWorker(QObject* resultContext);
    /// stop().
    ~AnalyticsWorker();
    AnalyticsWorker(const AnalyticsWorker&) = delete;
    AnalyticsWorker& operator=(const AnalyticsWorker&) = delete;

    /// Queues `job`; its result reaches `onResult` on the result context's thread, unless the
    /// context is gone by then. Jobs must not throw. Ignored after stop().
    template <class R> void post(std::function<R(AnalyticsWorkerState&)> job, std::function<void(R)> onResult)
    {
        QObject* context = resultContext_;
        postJob([job = std::move(job), onResult = std::move(onResult), context](AnalyticsWorkerState& state) {
            R result = job(state);
            QMetaObject::invokeMethod(
                context, [onResult, result = std::move(result)] { onResult(result); }, Qt::QueuedConnection);
        });
    }

    /// Runs every job queued so far, closes the DuckDB store on the worker thread and joins it.
    /// Results still on their way are delivered only if the caller's event loop runs.
    void stop();
    bool isStopped() const { return stopped_; }

private:
    void postJob(std::function<void(AnalyticsWorkerState&)> job);

    QObject* resultContext_;
    QThread thread_;
    /// Lives on the worker thread; jobs are delivered to it.
    QObject* host_;
    /// Used only by jobs, on the worker thread.
    std::unique_ptr<AnalyticsWorkerState> state_ = std::make_unique<AnalyticsWorkerState>();
    bool stopped_ = false;
};

} // namespace vsp
