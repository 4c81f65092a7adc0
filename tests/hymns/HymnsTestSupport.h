#pragma once

// Helpers shared by the hymn tests.

#include "hymns/HymnObjectBuilder.h"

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

/// A record of `parts` parts ("Verse 1", "Verse 2", …, a line of lyrics each) of `pagesEach`
/// small page pictures each, under `id`.
inline HymnObjectBuilder pagedRecord(const QString& id, int parts, int pagesEach)
{
    HymnObjectBuilder record{.id = id, .title = QStringLiteral("Paged")};
    record.parts.emplace();
    for (int p = 0; p < parts; ++p) {
        HymnPartObjectBuilder part{.type = HymnPartype::Verse1,
                                   .label = QStringLiteral("Verse %1").arg(p + 1),
                                   .content = QStringLiteral("la la")};
        QList<AssetFileObjectBuilder>& pages = part.assets.emplace();
        for (int n = 0; n < pagesEach; ++n) {
            pages.append({.data = QByteArray("\x89PNG page ") + QByteArray::number(n)});
        }
        record.parts->append(std::move(part));
    }
    return record;
}

} // namespace vsp::test
