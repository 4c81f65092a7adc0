// Buffers, archives and upload of telemetry against a fake maker's service on 127.0.0.1, with
// the clock and the timers driven by the test.

#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/Gzip.h"
#include "diagnostics/TelemetryService.h"
#include "model/Clock.h"
#include "model/Logger.h"
#include "support/FakeHttpServer.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vsp {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::waitUntil;

// 2026-03-01T09:15:02.123Z
constexpr std::int64_t kStartMicros = 1772356502123000;

// Only the maker's service gets an address; the other hosts stay empty. Passing an empty string
// gives a client for which the maker's service is not configured.
net::BaseUrls makerAt(const QString& url)
{
    return net::BaseUrls{.makerService = url, .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}};
}

// Keys in their stored order, so that comparing with a vector checks the order in the sent JSON as
// well as the presence of each key.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Undoes the upload's encoding: the body is unpacked first and parsed second. A body that is not
// valid JSON makes the parse throw, which fails the calling test.
Json batchOf(const FakeRequest& request) { return Json::parse(gzipDecompress(request.body).toStdString()); }

// Collects the telemetry logger's warnings for as long as it lives. The listener captures this
// object's address, so it must not be copied or moved. Tests declare it before the service, so
// that warnings from start-up are caught too.
struct WarningLog {
    QStringList lines;
    // Registering returns the function that unregisters, which the destructor calls. The list is
    // declared first, so it exists before a record can arrive.
    std::function<void()> stop = log::addRecordListener([this](const log::LogRecord& r) {
        if (r.level == log::Level::Warning && r.loggerName == QLatin1String("vsp.shared.telemetry")) {
            lines << r.message;
        }
    });
    ~WarningLog() { stop(); }
};

class TelemetryUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(support.isValid());
        clock::setNowForTesting([this] { return kStartMicros + scheduler.elapsed().count() * 1000; });
        // The server has to be up before the client is made, because its base URL is known only
        // then. Unless a test sets another handler, each batch is accepted with 202.
        server = std::make_unique<FakeHttpServer>();
        server->setHandler([](const FakeRequest&) { return FakeResponse{.status = 202}; });
        http = std::make_unique<net::HttpClient>(makerAt(server->baseUrl()));
    }
    void TearDown() override { clock::setNowForTesting({}); }

    // Makes a service that has no store of its own but a factory for one, which receives the
    // folder derived from init's path. Tests call init with the support directory, so the files
    // land in folder(). The stores share the fixture's writer, which lets files() wait for them;
    // the client must outlive the service, which holds only a pointer.
    std::unique_ptr<TelemetryService> makeService()
    {
        return std::make_unique<TelemetryService>(TelemetryService::Options{
            .preferences = [this] { return &prefs; },
            .scheduler = &scheduler,
            .store = nullptr,
            .folderStore =
                [this](const QString& folder) {
                    return std::make_unique<FileTelemetryEventStore>(folder, writer);
                },
            .http = http.get(),
        });
    }
    QString folder() const { return support.path() + QStringLiteral("/telemetry"); }
    /// The folder's files once the lines appended so far are written.
    QStringList files() const
    {
        // Draining the writer first makes the listing reliable, since lines are written in the
        // background. Do not call this while a test holds the writer: it would wait until the
        // writer is let go.
        writer->waitForDone();
        return QDir(folder()).entryList(QDir::Files, QDir::Name);
    }
    // Starts a flush and waits for its callback, returning the number of accepted archives. A
    // result of -1 means that the callback never came, which differs from 0, a flush that sent
    // nothing. EXPECT is used because ASSERT cannot leave a function that returns a value.
    int flush(TelemetryService& service)
    {
        std::optional<int> accepted;
        service.flush([&](int n) { accepted = n; });
        EXPECT_TRUE(waitUntil([&] { return accepted.has_value(); }));
        return accepted.value_or(-1);
    }
    int flushBestEffortResult(TelemetryService& service)
    {
        std::optional<int> accepted;
        service.flushBestEffort([&](int n) { accepted = n; });
        EXPECT_TRUE(waitUntil([&] { return accepted.has_value(); }));
        return accepted.value_or(-1);
    }
    // Puts a file into the folder behind the store's back, replacing one of the same name. The
    // file is closed on return, so its bytes can be read at once. The folder is created because a
    // test may call this before a service exists.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(folder());
        QFile file(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Declared first and so destroyed last: the directory is removed only after the writer pool,
    // whose destructor waits for its running work.
    QTemporaryDir support;
    /// The writer of every file store the test makes.
    std::shared_ptr<QThreadPool> writer = std::make_shared<QThreadPool>();
    ManualScheduler scheduler;
    MemoryPreferenceStore prefs;
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<net::HttpClient> http;
};

TEST_F(TelemetryUploadTest, EachArchiveArrivesAsOneGzipBatchAndIsDeletedWhenAccepted)
{
    auto service = makeService();
    service->init(support.path());
    service->recordMetric(QStringLiteral("desktop_menu_bar.save_service.select"));
    service->recordException(std::runtime_error("disk full"), QStringLiteral("export.pdf"));
    service->startSpan(QStringLiteral("export.pdf")).finish(QStringLiteral("ERROR"));
    service->recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("copyright_buffer_active.jsonl"),
                                    QStringLiteral("otlp_buffer_active.jsonl")}));

    // The flush first turns both active buffers into archives, one per stream, so two batches are
    // accepted.
    EXPECT_EQ(flush(*service), 2);
    ASSERT_EQ(server->requests().size(), 2u);
    for (const FakeRequest& request : server->requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/telemetry/events");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_EQ(request.headers.value("content-encoding"), "gzip");
    }
    // Copyright archives come first in archive order.
    const Json counter = batchOf(server->requests()[0]);
    EXPECT_EQ(keysOf(counter),
              (std::vector<std::string>{"batch_id", "timestamp", "resource", "logs", "spans", "metrics"}));
    EXPECT_EQ(counter["batch_id"].get<std::string>().size(), 36u);
    EXPECT_EQ(counter["timestamp"], "2026-03-01T09:15:02.123Z");
    EXPECT_EQ(counter["resource"]["service.name"], "vesperline");
    EXPECT_EQ(counter["resource"]["service.version"], "2026.12.13+65");
    EXPECT_EQ(counter["resource"]["device.id"], service->deviceId().toStdString());
    EXPECT_EQ(counter["logs"], Json::array());
    EXPECT_EQ(counter["spans"], Json::array());
    ASSERT_EQ(counter["metrics"].size(), 1u);
    EXPECT_EQ(counter["metrics"][0]["name"], "hymn.global_presentation_counter");
    EXPECT_EQ(counter["metrics"][0]["value"].dump(), "1.0");
    EXPECT_EQ(counter["metrics"][0]["attributes"], Json::parse(R"({"hymn_id":"h-1","hymnal_id":"CNMR"})"));
    // The batch sorts lines into its three lists by type, so the entries no longer carry
    // event_type or a resource of their own; the resource stands once, at the batch level.
    EXPECT_EQ(keysOf(counter["metrics"][0]),
              (std::vector<std::string>{"name", "timestamp", "value", "attributes"}));

    const Json diagnostics = batchOf(server->requests()[1]);
    ASSERT_EQ(diagnostics["logs"].size(), 1u);
    EXPECT_EQ(diagnostics["logs"][0]["message"], "export.pdf: disk full");
    // The exception came without a stack trace or logger name, and those keys are left out rather
    // than sent as null.
    EXPECT_EQ(
        keysOf(diagnostics["logs"][0]),
        (std::vector<std::string>{"id", "timestamp", "severity", "message", "exception.type",
                                  "exception.message", "exception.escaped", "attributes", "breadcrumbs"}));
    ASSERT_EQ(diagnostics["spans"].size(), 1u);
    EXPECT_EQ(keysOf(diagnostics["spans"][0]),
              (std::vector<std::string>{"trace_id", "span_id", "name", "start_time", "end_time",
                                        "duration_ms", "status", "attributes"}));
    EXPECT_EQ(diagnostics["spans"][0]["status"], "ERROR");
    // Two metrics although only one was recorded by name: the exception added app.error_count.
    // Within the list they keep the order of recording.
    ASSERT_EQ(diagnostics["metrics"].size(), 2u);
    EXPECT_EQ(diagnostics["metrics"][0]["name"], "desktop_menu_bar.save_service.select");
    EXPECT_EQ(diagnostics["metrics"][1]["name"], "app.error_count");

    EXPECT_TRUE(files().isEmpty()) << "sent archives are deleted, buffers start anew";
    EXPECT_TRUE(std::holds_alternative<TelemetryIdle>(service->lifecycleState()));
}

TEST_F(TelemetryUploadTest, AStoppedServiceBacksOffThirtySecondsDoublingUpToThirtyTwoMinutes)
{
    WarningLog warnings;
    auto service = makeService();
    service->init(support.path());
    service->recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    server.reset(); // the service stops: connections are refused

    // The delay is 30 s doubled with each failure in a row: 30 · 2^6 = 1920 s at the seventh. The
    // eighth stays there, at the limit of 32 minutes.
    const std::int64_t expected[] = {30, 60, 120, 240, 480, 960, 1920, 1920};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(flush(*service), 0);
        EXPECT_EQ(service->consecutiveUploadFailures(), static_cast<int>(i + 1));
        ASSERT_TRUE(service->earliestNextUploadMicros().has_value());
        const std::int64_t delaySeconds =
            (*service->earliestNextUploadMicros() - clock::nowMicros()) / 1'000'000;
        EXPECT_EQ(delaySeconds, expected[i]) << "failure " << i + 1;

        // Within the back-off a flush touches nothing and changes no state.
        const std::uint64_t sequence = service->store().rotationSequence();
        // The new line gives the flush something to rotate, so an unchanged sequence number proves
        // that the back-off stopped it. The periodic timer also fires inside the longer waits and
        // is covered by the same check.
        service->recordGlobalHymnPresentation(QStringLiteral("h-2"), QStringLiteral("CNMR"));
        scheduler.advance(std::chrono::seconds(expected[i]) - 1ms);
        EXPECT_EQ(flush(*service), 0);
        EXPECT_EQ(service->store().rotationSequence(), sequence) << "no rotation during the back-off";
        EXPECT_EQ(service->consecutiveUploadFailures(), static_cast<int>(i + 1));
        // The last millisecond ends the back-off, so the flush at the top of the next round really
        // tries to connect. The waits end 30, 90, 210, 450, 930, 1890, 3810 and 5730 s after the
        // start; none is a multiple of 300 s, so the periodic flush does not fall on the same
        // instant.
        scheduler.advance(1ms);
    }
    ASSERT_GE(warnings.lines.size(), 2);
    EXPECT_EQ(warnings.lines[1],
              QStringLiteral("Telemetry upload network failure; backing off for 60s (attempt 2)"));
    EXPECT_FALSE(QDir(folder()).entryList({QStringLiteral("copyright_events_*")}, QDir::Files).isEmpty())
        << "unsent archives stay for the next attempt";

    // The service is back: the next flush sends everything in order and resets the back-off.
    server = std::make_unique<FakeHttpServer>();
    server->setHandler([](const FakeRequest&) { return FakeResponse{.status = 200}; });
    // The new server has its own address. The running service keeps its client pointer, so the
    // client is redirected instead of replaced.
    http->setBaseUrl(net::Host::MakerService, server->baseUrl());
    // Each round left another line behind, so several archives may be waiting; their exact number
    // does not matter here.
    EXPECT_GE(flush(*service), 1);
    EXPECT_EQ(service->consecutiveUploadFailures(), 0);
    EXPECT_FALSE(service->earliestNextUploadMicros().has_value());

    // The periodic timer flushes every 300 s; the first failure after a success waits 30 s again.
    service->recordGlobalHymnPresentation(QStringLiteral("h-3"), QStringLiteral("CNMR"));
    server->setHandler([](const FakeRequest&) { return FakeResponse{.status = 503}; });
    const std::size_t before = server->requests().size();
    scheduler.advance(300s);
    ASSERT_TRUE(waitUntil([&] { return service->consecutiveUploadFailures() == 1; }));
    EXPECT_EQ(server->requests().size(), before + 1);
    // The reply is handled while waitUntil runs, after advance has returned, so the failure is
    // stamped with the current time and the difference is exactly 30 s.
    EXPECT_EQ(*service->earliestNextUploadMicros() - clock::nowMicros(), 30'000'000);
    EXPECT_EQ(warnings.lines.last(),
              QStringLiteral("Telemetry upload returned HTTP 503; backing off for 30s (attempt 1)"));
}

TEST_F(TelemetryUploadTest, BrokenArchivesAndRejectedBatchesAreDroppedOtherFailuresStop)
{
    WarningLog warnings;
    const QByteArray line =
        R"({"event_type":"metric","timestamp":"2026-03-01T09:15:02.123Z","name":"m","value":1.0})";
    // The sequence numbers fix the order of the attempts. Number 0 cannot be unpacked; number 1
    // unpacks to blank lines and an unknown event type, so there is nothing to send. Numbers 2 to
    // 4 are good, and number 5 does not have an archive's name and is left alone.
    writeFile(QStringLiteral("copyright_events_1000_0.jsonl.gz"), "not gzip");
    writeFile(QStringLiteral("copyright_events_1000_1.jsonl.gz"),
              gzipCompress("\n   \n" + QByteArray(R"({"event_type":"other"})")));
    writeFile(QStringLiteral("otlp_events_1000_2.jsonl.gz"), gzipCompress(line));
    writeFile(QStringLiteral("otlp_events_1000_3.jsonl.gz"), gzipCompress(line));
    writeFile(QStringLiteral("otlp_events_1000_4.jsonl.gz"), gzipCompress(line));
    writeFile(QStringLiteral("otlp_events_1000_5.txt"), "not an archive");
    int answered = 0;
    // The first request, for archive 2, is answered with 400 and the next, for archive 3, with
    // 500. Archive 4 is never tried, which is why two requests are expected.
    server->setHandler(
        [&](const FakeRequest&) { return FakeResponse{.status = ++answered == 1 ? 400 : 500}; });

    auto service = makeService();
    service->init(support.path()); // archives are waiting: init flushes at once
    ASSERT_TRUE(waitUntil([&] { return service->consecutiveUploadFailures() == 1; }));
    // The failure count alone does not say that the flush has ended, so the test also waits for
    // the idle state before it looks at the folder.
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<TelemetryIdle>(service->lifecycleState()); }));
    EXPECT_EQ(server->requests().size(), 2u) << "the empty archive is deleted without a request";
    EXPECT_EQ(files(), (QStringList{QStringLiteral("otlp_events_1000_3.jsonl.gz"),
                                    QStringLiteral("otlp_events_1000_4.jsonl.gz"),
                                    QStringLiteral("otlp_events_1000_5.txt")}))
        << "400 drops its archive and goes on; 500 keeps its archive and stops";
    EXPECT_TRUE(warnings.lines.contains(
        QStringLiteral("Discarding corrupted telemetry archive copyright_events_1000_0.jsonl.gz")));
    EXPECT_TRUE(warnings.lines.contains(
        QStringLiteral("Discarding poison telemetry batch otlp_events_1000_2.jsonl.gz (HTTP 400)")));
}

// Archives are read back from a folder anyone may write to: one beyond the archive quota, or
// one that would unpack far beyond a rotated buffer, is dropped before it is read or unpacked
// in full, and the good archive behind it still goes.
TEST_F(TelemetryUploadTest, OversizedArchivesAreDiscardedUnreadAndTheRestIsSent)
{
    WarningLog warnings;
    const QByteArray line =
        R"({"event_type":"metric","timestamp":"2026-03-01T09:15:02.123Z","name":"m","value":1.0})";
    // Blanks compress very well, so this archive is small on disk and breaks only the limit on
    // unpacked text, by one byte. The next one breaks the limit on the file's own size, also by
    // one byte.
    writeFile(QStringLiteral("copyright_events_1000_0.jsonl.gz"),
              gzipCompress(QByteArray(TelemetryEventStore::maxArchiveTextBytes + 1, ' ')));
    writeFile(QStringLiteral("copyright_events_1000_1.jsonl.gz"),
              QByteArray(TelemetryEventStore::archiveQuotaBytes + 1, 'x'));
    writeFile(QStringLiteral("copyright_events_1000_2.jsonl.gz"), gzipCompress(line));

    auto service = makeService();
    service->init(support.path());
    ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 1; }));
    // The request arrives before its archive is deleted, so the empty folder has to be waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return files().isEmpty(); }));
    EXPECT_EQ(batchOf(server->requests()[0])["metrics"].size(), 1u);
    EXPECT_TRUE(warnings.lines.contains(
        QStringLiteral("Discarding corrupted telemetry archive copyright_events_1000_0.jsonl.gz")));
    EXPECT_TRUE(warnings.lines.contains(
        QStringLiteral("Discarding corrupted telemetry archive copyright_events_1000_1.jsonl.gz")));
}

TEST_F(TelemetryUploadTest, ALineCutByACrashIsSkippedAndTheRestOfTheBufferIsSent)
{
    const QByteArray good =
        R"({"event_type":"metric","timestamp":"2026-03-01T09:15:02.123Z","name":"hymn.global_presentation_counter","value":1.0,"attributes":{"hymn_id":"before"}})";
    // The process ended while writing a line, in the middle of a two-byte character.
    const QByteArray cut = QByteArray(R"({"event_type":"metric","name":"caf)") + QByteArray("\xC3", 1);
    writeFile(QStringLiteral("copyright_buffer_active.jsonl"), good + "\n" + cut);

    auto service = makeService();
    service->init(support.path());
    ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 1; })) << "pending data flushes at start";
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<TelemetryIdle>(service->lifecycleState()); }));
    service->recordGlobalHymnPresentation(QStringLiteral("after"), QStringLiteral("CNMR"));
    // 300 s is the period of the automatic flush, so the second batch goes out without a call to
    // flush.
    scheduler.advance(300s);
    ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 2; }));

    const Json first = batchOf(server->requests()[0]);
    ASSERT_EQ(first["metrics"].size(), 1u);
    EXPECT_EQ(first["metrics"][0]["attributes"]["hymn_id"], "before");
    const Json second = batchOf(server->requests()[1]);
    ASSERT_EQ(second["metrics"].size(), 1u);
    EXPECT_EQ(second["metrics"][0]["attributes"]["hymn_id"], "after");

    // A new line after a cut one starts on a line of its own, so it is not lost with it.
    auto store = std::make_unique<FileTelemetryEventStore>(folder(), writer);
    // The damaged buffer is written after the store was made, so the store has to notice the
    // missing newline when it appends and not only when it is constructed.
    writeFile(QStringLiteral("copyright_buffer_active.jsonl"), good + "\n" + cut);
    store->append(TelemetryStream::Copyright, Json::parse(good.toStdString()));
    store->waitForWrites();
    QFile buffer(store->bufferPath(TelemetryStream::Copyright));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The appended line matches the original bytes because parsing and dumping keep the key order
    // and the form 1.0. The newline in front of it closes the cut line, which stays in the file
    // and is skipped when read.
    EXPECT_EQ(buffer.readAll(), good + "\n" + cut + "\n" + good + "\n");
}

TEST_F(TelemetryUploadTest, LinesAreWrittenOffTheCallersThreadInOrderAndTheQuitFlushKeepsThemAll)
{
    // The maker's service is not configured: the quit flush sends nothing and keeps the buffer.
    net::HttpClient offline(makerAt(QString()));
    TelemetryService service(TelemetryService::Options{
        .preferences = [this] { return &prefs; },
        .scheduler = &scheduler,
        .store = nullptr,
        .folderStore =
            [this](const QString& folder) {
                return std::make_unique<FileTelemetryEventStore>(folder, writer);
            },
        .http = &offline,
    });
    service.init(support.path());
    // Drained here so that the blocking job below is next in line and no start-up work is still
    // running.
    files(); // whatever start-up wrote is on disk

    // The writer is held busy: recording returns without touching the buffer files.
    QSemaphore release;
    QThread* writerThread = nullptr;
    // The job waits on a semaphore that starts at zero, so whatever is queued behind it stays
    // unwritten. It refers to local variables and therefore has to finish before the test returns,
    // which the release below allows.
    writer->start([&] {
        writerThread = QThread::currentThread();
        release.acquire();
    });
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        service.recordGlobalHymnPresentation(QStringLiteral("h-%1").arg(i), QStringLiteral("CNMR"));
    }
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/copyright_buffer_active.jsonl")))
        << "a line was written on the recording thread";
    release.release();

    // Quitting: the last flush returns only once every line is in the buffer.
    EXPECT_EQ(service.flushBeforeQuit(), 0);
    EXPECT_NE(writerThread, QThread::currentThread());
    QFile buffer(folder() + QStringLiteral("/copyright_buffer_active.jsonl"));
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // Trimming removes the newline after the last line; otherwise the split would yield an empty
    // 301st entry.
    const QList<QByteArray> lines = buffer.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Json::parse(lines[i].toStdString())["attributes"]["hymn_id"],
                  QStringLiteral("h-%1").arg(i).toStdString())
            << "line " << i;
    }
}

// A disk so slow that the writer is held until the test lets it go, or until a guard does after
// 30 s; `forced` tells whether the guard had to (someone waited for the disk).
class SlowDisk {
public:
    // Occupies the writer with a job that waits at the gate, then starts a guard thread that opens
    // it. The guard looks every 100 ms, 300 times at most, which makes the 30 s. It is the only
    // one to open the gate, whether the test finished or the time ran out.
    explicit SlowDisk(QThreadPool& writer)
    {
        writer.start([this] { gate_.acquire(); });
        guard_ = std::thread([this] {
            for (int i = 0; i < 300 && !finished_.load(); ++i) {
                std::this_thread::sleep_for(100ms);
            }
            // Set before the gate opens, so a caller that had been blocked behind the writer finds
            // forced() true as soon as it goes on.
            forced_ = !finished_.load();
            gate_.release();
        });
    }
    ~SlowDisk() { finish(); }
    // Tells the guard to open the gate and waits for it, which takes up to one polling step of 100
    // ms. A second call does nothing, because the thread has already been joined; so a test may
    // call it and leave the destructor to call it again.
    void finish()
    {
        finished_ = true;
        if (guard_.joinable()) {
            guard_.join();
        }
    }
    bool forced() const { return forced_.load(); }

private:
    QSemaphore gate_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> forced_{false};
    std::thread guard_;
};

TEST_F(TelemetryUploadTest, OptingOutFlushingAndQuittingNeverWaitForTheDisk)
{
    auto service = makeService();
    service->init(support.path());
    service->recordMetric(QStringLiteral("settings_pane.telemetry.toggle"));
    service->recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    // Besides draining the writer, this shows that each stream has its buffer on disk before the
    // disk turns slow.
    ASSERT_EQ(files().size(), 2);

    {
        SlowDisk disk(*writer);
        service->recordMetric(QStringLiteral("settings_pane.telemetry.toggle"));
        // The purge of the diagnostics files is queued behind the line just recorded. Run ahead of
        // it, the purge would miss that line, which would then be written after the opt-out.
        service->setTelemetryEnabled(false);
        EXPECT_FALSE(disk.forced()) << "opting out waited for the queued writes";

        std::optional<int> accepted;
        // Called directly and not through the flush helper, which would wait for an answer that
        // cannot come while the writer is held.
        service->flush([&](int n) { accepted = n; });
        EXPECT_FALSE(disk.forced()) << "the flush waited for the queued writes";

        // A flush already runs, so the quit flush answers at once; the lines get what is left of
        // telemetry's share of the quit.
        EXPECT_EQ(service->flushBeforeQuit(), 0);
        EXPECT_FALSE(disk.forced()) << "quitting waited for the queued writes";

        disk.finish();
        // Once the disk catches up, the flush that waited behind the lines goes on.
        ASSERT_TRUE(waitUntil([&] { return accepted.has_value(); }));
        EXPECT_EQ(*accepted, 1);
    }
    EXPECT_EQ(files(), QStringList())
        << "the purge ran after the lines queued before it, the archive was sent";
    ASSERT_EQ(server->requests().size(), 1u);
    const Json batch = batchOf(server->requests()[0]);
    ASSERT_EQ(batch["metrics"].size(), 1u);
    EXPECT_EQ(batch["metrics"][0]["name"], "hymn.global_presentation_counter");
}

// Quitting on a disk that stopped answering, with no other flush running: the quit flush waits
// behind the queued lines and gives up once its share of the quit has passed; the lines get what
// is left of telemetry's share. A quit flush still waiting after its share is let go by a guard,
// so a limit past the share fails the test instead of hanging it.
TEST_F(TelemetryUploadTest, TheQuitFlushGivesUpAtItsShareOfTheQuit)
{
    auto service = makeService();
    service->init(support.path());
    service->recordMetric(QStringLiteral("settings_pane.telemetry.toggle"));
    SlowDisk disk(*writer);
    // The limit is measured on the manual scheduler, and flushBeforeQuit blocks this thread. The
    // advance therefore has to come from a real timer that fires while the call is processing
    // events.
    QTimer::singleShot(50, [this] { scheduler.advance(TelemetryService::quitFlushLimit); });
    bool outlasted = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        outlasted = true;
        scheduler.advance(TelemetryService::bestEffortLimit);
    });
    // 20 s of real time, shorter than the slow disk's own 30 s, so a quit flush that overstays is
    // reported by this guard and not by the disk letting go.
    guard.start(20'000);
    EXPECT_EQ(service->flushBeforeQuit(), 0);
    guard.stop();
    EXPECT_FALSE(outlasted) << "the quit flush outlasted its share of the quit";
    EXPECT_FALSE(disk.forced()) << "quitting waited for the queued writes";
    disk.finish();
}

TEST_F(TelemetryUploadTest, ABufferRotatesAtFiveHundredTwelveThousandBytes)
{
    FileTelemetryEventStore store(folder(), writer);
    Json line = Json::object();
    line["k"] = std::string(511'990, 'x'); // {"k":"..."} and "\n": 511,999 bytes
    // 511,999 bytes are one short of the limit, so the buffer stays active.
    store.append(TelemetryStream::Diagnostics, line);
    EXPECT_EQ(files(), QStringList{QStringLiteral("otlp_buffer_active.jsonl")});
    // These 8 bytes bring the buffer to 512,007. The size is checked after the line is added, so
    // the line that crosses the limit still goes into the archive, and no active buffer remains.
    store.append(TelemetryStream::Diagnostics, Json::parse(R"({"k":1})"));
    // The name holds the stream, the time in milliseconds and a sequence number. The test clock's
    // 1772356502123000 µs give 1772356502123.
    EXPECT_EQ(files(), QStringList{QStringLiteral("otlp_events_1772356502123_0.jsonl.gz")});
    const QByteArray text = gzipDecompress([&] {
        QFile f(folder() + QStringLiteral("/otlp_events_1772356502123_0.jsonl.gz"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }());
    EXPECT_EQ(text.size(), 511'999 + 8);
    EXPECT_TRUE(text.endsWith("{\"k\":1}\n"));
}

TEST_F(TelemetryUploadTest, OverTheQuotaDiagnosticsArchivesGoFirstThenTheOldestCopyrightOnes)
{
    constexpr qsizetype MiB = 1024 * 1024;
    // Only names and sizes count here, so the contents need not be gzip. The files add up to 4 + 4
    // + 1.5 + 1.5 = 11 MiB.
    writeFile(QStringLiteral("copyright_events_1000_0.jsonl.gz"), QByteArray(4 * MiB, 'c'));
    writeFile(QStringLiteral("copyright_events_1500_1.jsonl.gz"), QByteArray(4 * MiB, 'c'));
    // Numerically sequence 2 is older than sequence 10 of the same millisecond.
    writeFile(QStringLiteral("otlp_events_2000_10.jsonl.gz"), QByteArray(3 * MiB / 2, 'o'));
    writeFile(QStringLiteral("otlp_events_2000_2.jsonl.gz"), QByteArray(3 * MiB / 2, 'o'));

    FileTelemetryEventStore store(folder(), writer);
    store.append(TelemetryStream::Copyright, Json::parse(R"({"n":1})"));
    store.rotate(TelemetryStream::Copyright); // 11 MiB and a little: one diagnostics archive goes
    // Sequence 2 of the diagnostics went and 10 stayed, although by plain text order 10 would come
    // first. About 9.5 MiB remain, which fits the quota.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("copyright_events_1000_0.jsonl.gz"),
                                    QStringLiteral("copyright_events_1500_1.jsonl.gz"),
                                    QStringLiteral("copyright_events_1772356502123_0.jsonl.gz"),
                                    QStringLiteral("otlp_events_2000_10.jsonl.gz")}));

    writeFile(QStringLiteral("copyright_events_1200_5.jsonl.gz"), QByteArray(3 * MiB, 'c'));
    store.append(TelemetryStream::Copyright, Json::parse(R"({"n":2})"));
    store.rotate(TelemetryStream::Copyright); // 12.5 MiB: the last diagnostics, then the oldest copyright
    EXPECT_EQ(files(), (QStringList{QStringLiteral("copyright_events_1200_5.jsonl.gz"),
                                    QStringLiteral("copyright_events_1500_1.jsonl.gz"),
                                    QStringLiteral("copyright_events_1772356502123_0.jsonl.gz"),
                                    QStringLiteral("copyright_events_1772356502123_1.jsonl.gz")}));
    EXPECT_EQ(store.archives(true).first(), QStringLiteral("copyright_events_1200_5.jsonl.gz"))
        << "uploads still go in archive order";
}

TEST_F(TelemetryUploadTest, AfterOptingOutOnlyTheCopyrightCounterLeavesTheMachine)
{
    auto service = makeService();
    service->init(support.path());
    service->recordMetric(QStringLiteral("settings_pane.telemetry.toggle"));
    service->rotate();
    service->recordMetric(QStringLiteral("settings_pane.telemetry.toggle"));
    service->recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    ASSERT_EQ(files().size(), 3);

    service->setTelemetryEnabled(false);
    EXPECT_EQ(files(), QStringList{QStringLiteral("copyright_buffer_active.jsonl")})
        << "the diagnostics buffer and archives are purged";
    service->recordException(std::runtime_error("x"), QStringLiteral("export.zip"));
    service->recordGlobalHymnPresentation(QStringLiteral("h-2"), QStringLiteral("CNMR"));

    // The flag service shares the telemetry opt-in through a callback that reads the current
    // value, so the opt-out above already applies to this refresh. It answers false and sends no
    // request.
    FeatureFlagService flags(FeatureFlagService::Options{
        .preferences = [this] { return &prefs; },
        .http = http.get(),
        .diagnosticsEnabled = [&] { return service->telemetryEnabled().peek(); }});
    std::optional<bool> refreshed;
    flags.refresh(FeatureFlagContext(service->deviceId(), {{QStringLiteral("cnm"), QStringLiteral("a@b.io")}},
                                     {QStringLiteral("cnm")}),
                  [&](bool ok) { refreshed = ok; });
    EXPECT_EQ(flush(*service), 1);
    ASSERT_TRUE(waitUntil([&] { return refreshed.has_value(); }));
    EXPECT_FALSE(*refreshed);

    ASSERT_EQ(server->requests().size(), 1u) << "no flag request while opted out";
    const Json batch = batchOf(server->requests()[0]);
    EXPECT_EQ(batch["logs"], Json::array());
    EXPECT_EQ(batch["spans"], Json::array());
    ASSERT_EQ(batch["metrics"].size(), 2u);
    for (const Json& metric : batch["metrics"]) {
        EXPECT_EQ(metric["name"], "hymn.global_presentation_counter");
    }
}

TEST_F(TelemetryUploadTest, WithoutTheServiceAddressNothingIsSentAndTheFilesStillWork)
{
    // Replaced before the service is made, because the service receives the client's address and
    // would otherwise be left with a deleted one.
    http = std::make_unique<net::HttpClient>(makerAt(QString()));
    auto service = makeService();
    service->init(support.path());
    service->recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    service->recordMetric(QStringLiteral("main.left_rail.export.click"));
    service->rotate();
    service->rotateCopyrightBuffer();
    EXPECT_EQ(flush(*service), 0);
    // Covers three periods of the automatic flush, so the timer is shown to send nothing either.
    scheduler.advance(900s);
    EXPECT_EQ(flushBestEffortResult(*service), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_EQ(service->consecutiveUploadFailures(), 0) << "not configured is no failure";
    EXPECT_EQ(files(), (QStringList{QStringLiteral("copyright_events_1772356502123_1.jsonl.gz"),
                                    QStringLiteral("otlp_events_1772356502123_0.jsonl.gz")}));
}

TEST_F(TelemetryUploadTest, BestEffortFlushGivesUpAfterThreeSecondsWhileTheUploadGoesOn)
{
    // The server takes the request and never answers, so the upload stays open for the whole test.
    server->setHandler([](const FakeRequest&) { return FakeResponse{.silent = true}; });
    auto service = makeService();
    service->init(support.path());
    service->recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    std::optional<int> accepted;
    service->flushBestEffort([&](int n) { accepted = n; });
    ASSERT_TRUE(waitUntil([&] { return server->requests().size() == 1; }));
    scheduler.advance(2999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(accepted.has_value());
    // The limit is exactly 3000 ms on the manual scheduler. The callback runs inside advance, so
    // its result can be read without waiting.
    scheduler.advance(1ms);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(*accepted, 0);
    EXPECT_TRUE(isUploading(service->lifecycleState())) << "the flush goes on by itself";
    // The upload is still open, so this call answers 0 at once and does not send the archive a
    // second time.
    EXPECT_EQ(flush(*service), 0) << "flushes never overlap";
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST(FlagRuns, TheSnapshotFetchedInOneRunIsInForceFromTheNextStart)
{
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/prefs.ini");
    FakeHttpServer server;
    int version = 0;
    // Each fetch gets the next version: v1 turns the flag on, v2 and later turn it off. The flag's
    // value therefore tells which snapshot is in force.
    server.setHandler([&](const FakeRequest&) {
        ++version;
        const QByteArray body = R"({"config_version":"v)" + QByteArray::number(version) +
                                R"(","flags":{"lan_remote_server":{"value":)" +
                                (version == 1 ? QByteArray("true") : QByteArray("false")) + "}}}";
        return FakeResponse{
            .status = 200, .headers = {{"ETag", "\"e" + QByteArray::number(version) + "\""}}, .body = body};
    });
    net::HttpClient http(makerAt(server.baseUrl()));
    const FeatureFlagContext context(QStringLiteral("device-1"), {}, {});

    // One run stands for one start of the program. Preferences and flag service are made anew and
    // destroyed at the end, so the ini file is what carries a snapshot to the next run.
    auto run = [&](auto&& check) {
        QSettingsPreferenceStore prefs(ini);
        FeatureFlagService flags(FeatureFlagService::Options{
            .preferences = [&] { return &prefs; }, .http = &http, .diagnosticsEnabled = [] { return true; }});
        flags.init(context);
        // Taken after init but before events are processed, so the request that init starts is
        // expected to be the one new request counted below.
        const std::size_t before = server.requests().size();
        ASSERT_TRUE(waitUntil([&] { return flags.pendingSnapshot().peek().has_value(); }));
        EXPECT_EQ(server.requests().size(), before + 1);
        check(flags);
    };
    run([](FeatureFlagService& flags) {
        EXPECT_FALSE(flags.isEnabled(QStringLiteral("lan_remote_server"))) << "the fetched snapshot waits";
        EXPECT_EQ(flags.pendingSnapshot().peek()->configVersion, QStringLiteral("v1"));
        EXPECT_TRUE(flags.hasPendingUpdate().get());
    });
    // The second run starts with v1 from the file and fetches v2, which waits in its turn: the
    // flag stays on although the newest snapshot says off.
    run([](FeatureFlagService& flags) {
        EXPECT_EQ(flags.activeSnapshot().peek().configVersion, QStringLiteral("v1"));
        EXPECT_TRUE(flags.isEnabled(QStringLiteral("lan_remote_server"))) << "in force from the next start";
        EXPECT_EQ(flags.pendingSnapshot().peek()->configVersion, QStringLiteral("v2"));
    });
    run([](FeatureFlagService& flags) {
        EXPECT_EQ(flags.activeSnapshot().peek().configVersion, QStringLiteral("v2"));
        EXPECT_FALSE(flags.isEnabled(QStringLiteral("lan_remote_server")));
    });
}

} // namespace
} // namespace vsp
