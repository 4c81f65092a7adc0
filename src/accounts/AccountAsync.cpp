#include "accounts/AccountAsync.h"

#include <QCoreApplication>

namespace vsp {

NetworkFailure::NetworkFailure(const net::HttpError& error)
    : std::runtime_error((error.kind == net::HttpErrorKind::Network
                              ? QStringLiteral("Connection failed: ") + error.message
                              : error.message)
                             .toStdString())
    , kind_(error.kind)
{
}

QObject* accountsContext() { return QCoreApplication::instance(); }

QFuture<net::HttpResult> sendRequest(net::HttpClient& http, net::HttpRequest request)
{
    auto promise = std::make_shared<QPromise<net::HttpResult>>();
    promise->start();
    QFuture<net::HttpResult> future = promise->future();
    http.send(std::move(request), accountsContext(), [promise](const net::HttpResult& result) {
        promise->addResult(result);
        promise->finish();
    });
    return future;
}

QFuture<void> delayFor(Scheduler& scheduler, std::chrono::milliseconds delay)
{
    struct Wait {
        QPromise<void> promise;
        TimerHandle handle;
    };
    auto wait = std::make_shared<Wait>();
    wait->promise.start();
    QFuture<void> future = wait->promise.future();
    // The timer's callback keeps the wait alive; once it has fired, the handle is released
    // from the event loop (not from inside its own callback), which ends that cycle.
    wait->handle = scheduler.singleShot(delay, [wait] {
        wait->promise.finish();
        QMetaObject::invokeMethod(
            accountsContext(), [wait] { wait->handle = TimerHandle(); }, Qt::QueuedConnection);
    });
    return future;
}

} // namespace vsp
