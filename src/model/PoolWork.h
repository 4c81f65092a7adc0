#pragma once

// One function on a pool thread, its result or exception delivered in a QFuture: the costly
// steps of service files, catalogue parsing and exports stay off the UI thread this way. The
// function must hold only copied values: it may still run after its caller is gone.
//
// Written here rather than taken from QtConcurrent::run because this is all the project needs
// of it, and the build does not otherwise pull in the Concurrent module.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace vsp {

template <class F> auto runOnPool(QThreadPool& pool, F work) -> QFuture<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    auto shared = std::make_shared<F>(std::move(work));
    pool.start([promise, shared] {
        try {
            if constexpr (std::is_void_v<R>) {
                (*shared)();
            } else {
                promise->addResult((*shared)());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

/// `runOnPool` on the process's global pool.
template <class F> auto runOneOff(F work) -> QFuture<std::invoke_result_t<F&>>
{
    return runOnPool(*QThreadPool::globalInstance(), std::move(work));
}

} // namespace vsp
