#pragma once

// Steps of asynchronous work whose results are large values (a whole service document), each
// result moved from one step to the next. QFuture::then hands a step that takes a value a copy
// of the result, and QFuture::unwrap copies every result it passes on: for a document of
// thousands of items each copy is a deep one, made on the thread that runs the step (often the
// UI thread). A step given the finished QFuture<T> moves its result out with moveResultOut.

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace vsp {

namespace detail {
template <class F> struct FutureValue;
template <class U> struct FutureValue<QFuture<U>> {
    using type = U;
};
} // namespace detail

/// The result of a finished future moved out of it, for a future whose result no one else reads
/// (a step of a chain). Rethrows the future's failure; throws std::runtime_error for a future
/// cancelled without a result. QFuture::takeResult is no use here: in Qt 6.4 it resets the
/// future, and the promise behind it, when it goes after that, finishes it again and runs its
/// continuation a second time. Here the future stays finished, holding a moved-from value.
template <class T> T moveResultOut(const QFuture<T>& future)
{
    QFuture<T> finished = future;
    finished.waitForFinished(); // rethrows a failure
    if (finished.resultCount() < 1) {
        throw std::runtime_error("the work was cancelled before it gave its result");
    }
    // The result store holds a value of its own (not a const object), so it may be moved from.
    return std::move(const_cast<T&>(*finished.constBegin()));
}

/// `future.then(context, step).unwrap()` without the copies: `step` receives the finished
/// QFuture<T> (a failed one too: its result() rethrows) on `context`'s thread and returns the
/// QFuture<U> of the next step, whose result is moved into the future returned here. A step that
/// throws fails it; it is cancelled when the next step's future is, or when `context` goes before
/// `future` finishes.
template <class T, class Step>
auto thenMoving(const QFuture<T>& future, QObject* context, Step step) -> std::invoke_result_t<Step&, QFuture<T>>
{
    using Next = std::invoke_result_t<Step&, QFuture<T>>;
    using U = typename detail::FutureValue<Next>::type;
    auto promise = std::make_shared<QPromise<U>>();
    Next result = promise->future();
    promise->start();
    QFuture<T>(future).then(context, [promise, step = std::move(step)](QFuture<T> done) mutable {
        Next next;
        try {
            next = step(std::move(done));
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
            return;
        }
        next.then([promise](QFuture<U> finished) {
            try {
                // Rethrows a failure; a future cancelled without one cancels the promise when the
                // last copy of it goes.
                finished.waitForFinished();
                if constexpr (!std::is_void_v<U>) {
                    if (finished.resultCount() < 1) {
                        return;
                    }
                    promise->addResult(moveResultOut(finished));
                } else if (finished.isCanceled()) {
                    return;
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
    });
    return result;
}

} // namespace vsp
