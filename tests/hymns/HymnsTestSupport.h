#pragma once

// Helpers shared by the hymn tests.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QString>
#include <QThread>
#include <chrono>
#include <ostream>
#include <stdexcept>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vsp::test {

/// Waits for `future`, serving the event loop meanwhile, and returns its result (rethrowing
/// its exception). Bounded, so a hang fails the test instead of blocking the run.
template <class T> T await(QFuture<T> future)
{
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!future.isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (!future.isFinished()) {
        throw std::runtime_error("future did not finish");
    }
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

} // namespace vsp::test
