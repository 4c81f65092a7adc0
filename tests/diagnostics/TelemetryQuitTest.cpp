// Quitting with telemetry on a disk that never answers: the process ends once the quit flush has
// had its time. The test starts itself again as a child that quits the way the program does
// (the flush before quit on aboutToQuit, then the application object's end) while an upload's
// read of an archive hangs on the disk for good; the parent only waits, generously, for the
// child to end. Nothing is timed: a child that ends at all did not wait for that disk.

#include "diagnostics/Gzip.h"
#include "diagnostics/TelemetryService.h"
#include "support/FakeHttpServer.h"
#include "support/StalledTelemetryDisk.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

const char* const childVariable = "VSP_TELEMETRY_QUIT_CHILD";
const char* const stalledMarker = "an archive read hangs on the disk";

/// The child: an upload waiting on the stalled disk, then the program's way of quitting.
void quitWhileAnArchiveReadHangs()
{
    // Like the program's telemetry, none of this is ever destroyed.
    auto* server = new FakeHttpServer();
    server->setHandler([](const FakeRequest&) { return FakeResponse{.status = 202}; });
    auto* http = new net::HttpClient(net::BaseUrls{
        .makerService = server->baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
    auto* prefs = new MemoryPreferenceStore();
    static std::atomic<bool> reading{false};
    auto disk = std::make_unique<testing::StalledTelemetryDisk>(testing::StalledTelemetryDisk::Writes::answer, &reading);
    disk->putArchive(QStringLiteral("copyright_events_1000_0.jsonl.gz"), gzipCompress("{}\n"));
    auto* service = new TelemetryService(TelemetryService::Options{
        .preferences = [prefs] { return prefs; },
        .scheduler = nullptr,
        .store = std::move(disk),
        .folderStore = nullptr,
        .http = http,
    });
    // Waiting data: init starts an upload, whose read of the archive never returns.
    service->init(QStringLiteral("support"));
    ASSERT_TRUE(testing::waitUntil([] { return reading.load(); }));
    std::printf("%s\n", stalledMarker);
    std::fflush(stdout);

    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     QCoreApplication::instance(), [service] { service->flushBeforeQuit(); });
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // The test program ends from here: its application object goes, as the studio's does.
}

TEST(TelemetryQuit, AStalledDiskNeverKeepsTheProcessOnceTheQuitFlushHasHadItsTime)
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        quitWhileAnArchiveReadHangs();
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=TelemetryQuit.AStalledDiskNeverKeepsTheProcessOnceTheQuitFlush*")});
    ASSERT_TRUE(child.waitForStarted(30'000));
    // Telemetry's share of the quit is 3 s (flush and writes); this only waits for the end,
    // generously.
    const bool ended = child.waitForFinished(90'000);
    if (!ended) {
        child.kill();
        child.waitForFinished(30'000);
    }
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_TRUE(output.contains(stalledMarker)) << output.toStdString();
    ASSERT_TRUE(ended) << "the process still waited for the disk after its window had gone";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace
} // namespace vsp
