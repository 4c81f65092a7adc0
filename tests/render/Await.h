#pragma once

#include <QCoreApplication>
#include <QFuture>

namespace vsp::test {

/// Runs the event loop until the future has an answer, and returns it.
template <class T> T await(QFuture<T> future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return future.result();
}

inline void await(QFuture<void> future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace vsp::test
