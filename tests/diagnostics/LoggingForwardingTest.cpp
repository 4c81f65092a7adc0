/*
 * Checks that log records written on a worker thread reach the telemetry sink later, on the thread
 * that runs the event loop. The sink notes the thread of each call, and the test compares those
 * with its own.
 */
#include "diagnostics/TelemetryService.h"
#include "model/Logger.h"
#include "model/VspLogging.h"
#include "support/FakeHttpServer.h"

#include <QThread>
#include <gtest/gtest.h>

namespace vsp {
namespace {

class ThreadCheckingSink final : public TelemetrySink {
public:
    void recordError(const log::ErrorInfo&, const std::optional<QString>&, const QString&, bool,
                     const std::optional<QString>&, const QString&) override
    {
        threads.push_back(QThread::currentThread());
    }
    void addBreadcrumb(const QString&, const QString&, const Json&) override
    {
        threads.push_back(QThread::currentThread());
    }
    std::vector<QThread*> threads;
};

TEST(LoggingForwarding, RecordsFromAWorkerReachTelemetryOnTheUiThread)
{
    ThreadCheckingSink sink;
    VspLogging::init(std::nullopt, &sink);
    QThread* worker = QThread::create([] {
        log::Logger::get(QStringLiteral("vsp.worker")).warning(QStringLiteral("slow"));
        log::Logger::get(QStringLiteral("vsp.worker")).severe(QStringLiteral("failed"));
    });
    worker->start();
    // Waiting here blocks without running the event loop, so forwarded records must still be
    // queued when the next check looks.
    ASSERT_TRUE(worker->wait(10'000));
    delete worker;
    EXPECT_TRUE(sink.threads.empty()) << "nothing is forwarded inside the worker";
    // Processing events delivers both records, the warning and the severe one.
    ASSERT_TRUE(testing::waitUntil([&] { return sink.threads.size() == 2; }));
    for (QThread* thread : sink.threads) {
        EXPECT_EQ(thread, QThread::currentThread());
    }
    // Logging was given a pointer to the local sink, so it is shut down before the sink goes.
    VspLogging::shutdownForTesting();
}

} // namespace
} // namespace vsp
