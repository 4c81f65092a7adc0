#pragma once

// The small asynchronous toolkit of the account services: ready and failed futures, HTTP
// calls as futures, waits on a scheduler, and the text form of a failure. Continuations run on
// the UI thread (the application object is their context). UI thread only.

#include "model/Scheduler.h"
#include "net/HttpClient.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>

class QObject;

namespace vsp {

/// A failure whose message is worded for users.
class AccountError : public std::runtime_error {
public:
    explicit AccountError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

/// A call the HTTP seam could not complete (no answer, time-out, not configured). Its text
/// form carries a marker that the error wording recognises as "unreachable".
class NetworkFailure : public std::runtime_error {
public:
    explicit NetworkFailure(const net::HttpError& error);
    net::HttpErrorKind kind() const { return kind_; }

private:
    net::HttpErrorKind kind_;
};

/// The object continuations run on: the application, so they run on the UI thread.
QObject* accountsContext();

template <class T> QFuture<T> readyFuture(T value) { return QtFuture::makeReadyFuture(std::move(value)); }
inline QFuture<void> readyFuture() { return QtFuture::makeReadyFuture(); }

template <class T> QFuture<T> failedFuture(std::exception_ptr error)
{
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

template <class T, class E> QFuture<T> failedFuture(E error)
{
    return failedFuture<T>(std::make_exception_ptr(std::move(error)));
}

/// Sends through the seam; the future holds the answer of any status or the seam's error.
QFuture<net::HttpResult> sendRequest(net::HttpClient& http, net::HttpRequest request);

/// A future that finishes after `delay` on `scheduler`.
QFuture<void> delayFor(Scheduler& scheduler, std::chrono::milliseconds delay);

} // namespace vsp
