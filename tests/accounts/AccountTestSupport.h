#pragma once

// Helpers of the account tests: a log capture, waiting for futures, and fakes of the two
// hymn services on 127.0.0.1.

#include "model/Logger.h"
#include "support/FakeHttpServer.h"

#include <QCoreApplication>
#include <QFuture>
#include <QString>
#include <functional>
#include <ostream>
#include <vector>

/// QStrings in test failures as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace vsp::testing {

/// Every record published while it lives, from FINE up.
struct LogCapture {
    std::vector<log::LogRecord> records;
    log::Level previous = log::rootLevel();
    std::function<void()> stop;

    LogCapture()
    {
        log::setRootLevel(log::Level::Fine);
        stop = log::addRecordListener([this](const log::LogRecord& r) { records.push_back(r); });
    }
    ~LogCapture()
    {
        stop();
        log::setRootLevel(previous);
    }
    int count(log::Level level, const QString& message) const
    {
        int n = 0;
        for (const log::LogRecord& r : records) {
            n += r.level == level && r.message.contains(message) ? 1 : 0;
        }
        return n;
    }
    /// Every line as it could be written: logger, message, error and trace.
    QString text() const
    {
        QString all;
        for (const log::LogRecord& r : records) {
            all += r.loggerName + QLatin1Char(' ') + r.message + QLatin1Char(' ') +
                   r.error.value_or(QString()) + QLatin1Char(' ') + r.stackTrace.value_or(QString()) +
                   QLatin1Char('\n');
        }
        return all;
    }
};

/// Serves the event loop for a fixed number of turns: the fakes answer with ready futures and
/// zero-time timers, whose continuations (and those they start) run within them. Counted in
/// turns, not time, so a busy machine gets exactly as far as an idle one.
inline void settle()
{
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

template <class T> bool finishes(const QFuture<T>& future, int limitMs = 60'000)
{
    return waitUntil([&] { return future.isFinished(); }, limitMs);
}

/// The message of a failed future; empty when it did not fail.
template <class T> QString failureOf(QFuture<T> future)
{
    if (!finishes(future)) {
        return QStringLiteral("(still running)");
    }
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>) {
            (void)future.result();
        }
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

/// A JSON Web Token with that payload (unsigned; only the payload is read).
inline QString jwtWith(const QByteArray& payloadJson)
{
    const auto part = [](const QByteArray& bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256"})") + QLatin1Char('.') + part(payloadJson) +
           QStringLiteral(".c2lnbmF0dXJl");
}

inline FakeResponse jsonReply(int status, const QByteArray& body)
{
    return FakeResponse{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body};
}

} // namespace vsp::testing
