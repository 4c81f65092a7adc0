#include "documents/AnalyticsWorker.h"

namespace vsp {

AnalyticsWorker::AnalyticsWorker(QObject* resultContext)
    : resultContext_(resultContext)
    , host_(new QObject)
{
    thread_.setObjectName(QStringLiteral("vsp.analytics"));
    host_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, host_, &QObject::deleteLater);
    thread_.start();
}

AnalyticsWorker::~AnalyticsWorker()
{
    stop();
}

void AnalyticsWorker::postJob(std::function<void(AnalyticsWorkerState&)> job)
{
    if (stopped_) {
        return;
    }
    AnalyticsWorkerState* state = state_.get();
    QMetaObject::invokeMethod(
        host_,
        [job = std::move(job), state] {
            try {
                job(*state);
            } catch (...) {
                // Jobs report their failures in their results; nothing may leave the event loop.
            }
        },
        Qt::QueuedConnection);
}

void AnalyticsWorker::stop()
{
    if (stopped_) {
        return;
    }
    stopped_ = true;
    // Queued after every job posted so far, so their writes finish before DuckDB is closed.
    QMetaObject::invokeMethod(
        host_,
        [this] {
            state_.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
}

} // namespace vsp
