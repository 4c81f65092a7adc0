/*
 * Sends real HTTP requests through HttpClient to servers on the loopback interface and checks what
 * the callback gets: an answer of whatever status, or an error with a kind such as TooLarge,
 * Timeout or Cancelled. The usual path is that send() returns first, waitUntil waits for the
 * callback to store its result in a local variable, and the result is then compared with what the
 * server saw. Result and context object therefore have to outlive the wait. Two tests stream far
 * more than the limit, to show that reading stops early instead of a finished answer being judged.
 */
#include "net/HttpClient.h"

#include "model/Logger.h"
#include "support/FakeHttpServer.h"
#include "support/FloodHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace vsp::net {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::waitUntil;

struct Outcome {
    std::optional<HttpResult> result;
    QThread* thread = nullptr;
};

// Sets two of the four hosts: the maker service with a trailing slash and the catalogue download
// without, so both spellings are in use. The catalogue API and web hosts stay empty, which the
// test for an unconfigured host relies on.
HttpClient clientFor(const FakeHttpServer& server)
{
    return HttpClient(BaseUrls{.makerService = server.baseUrl() + QStringLiteral("/"),
                               .catalogApi = {},
                               .catalogDownload = server.baseUrl(),
                               .catalogWeb = {}});
}

TEST(HttpClient, SendsMethodPathHeadersAndBodyAndReturnsTheAnswer)
{
    FakeHttpServer server;
    server.setHandler([](const FakeRequest&) {
        return FakeResponse{
            .status = 201,
            .headers = {{"ETag", "\"v7\""}, {"Content-Type", "application/json; charset=utf-8"}},
            .body = R"({"ok":true})"};
    });
    HttpClient client(BaseUrls{.makerService = server.baseUrl() + QStringLiteral("/"),
                               .catalogApi = {},
                               .catalogDownload = {},
                               .catalogWeb = {}});
    QObject context;
    Outcome outcome;
    // The path starts with a slash and the base URL ends with one, yet the server must see a
    // single slash, as the target check below shows.
    client.send(HttpRequest{.method = "POST",
                            .host = Host::MakerService,
                            .path = QStringLiteral("/v1/flags/evaluate"),
                            .headers = {{"content-type", "application/json"}, {"accept", "application/json"}},
                            .body = R"({"app":"vsp-desktop"})",
                            .timeout = 10s},
                &context, [&](const HttpResult& r) {
                    outcome.result = r;
                    outcome.thread = QThread::currentThread();
                });
    EXPECT_FALSE(outcome.result) << "results never arrive inside send()";
    ASSERT_TRUE(waitUntil([&] { return outcome.result.has_value(); }));
    ASSERT_TRUE(outcome.result->hasResponse());
    // The callback can write to the caller's variables without a lock because it runs on the
    // thread that called send().
    EXPECT_EQ(outcome.thread, QThread::currentThread());
    const HttpResponse& response = outcome.result->response();
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.header("etag"), QByteArray("\"v7\""));
    EXPECT_EQ(response.text(), QStringLiteral(R"({"ok":true})"));

    ASSERT_EQ(server.requests().size(), 1u);
    const FakeRequest& seen = server.requests()[0];
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/v1/flags/evaluate");
    EXPECT_EQ(seen.headers.value("content-type"), "application/json");
    EXPECT_EQ(seen.headers.value("accept"), "application/json");
    EXPECT_EQ(seen.body, R"({"app":"vsp-desktop"})");
}

TEST(HttpClient, ErrorStatusesAreAnswersNotFailures)
{
    FakeHttpServer server;
    server.setHandler([](const FakeRequest&) { return FakeResponse{.status = 404, .body = "missing"}; });
    HttpClient client = clientFor(server);
    std::optional<HttpResult> result;
    QObject context;
    client.send(HttpRequest{.host = Host::CatalogDownload, .path = QStringLiteral("/hymns/x/hymn.fb")},
                &context, [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // A 404 is a complete answer. hasResponse() tells only that one came, so callers have to look
    // at the status themselves.
    ASSERT_TRUE(result->hasResponse());
    EXPECT_EQ(result->response().status, 404);
    EXPECT_EQ(result->response().body, "missing");
}

TEST(HttpClient, AnAnswerLargerThanTheCallTakesFailsInsteadOfFillingMemory)
{
    FakeHttpServer server;
    server.setHandler(
        [](const FakeRequest&) { return FakeResponse{.status = 200, .body = QByteArray(4096, 'x')}; });
    HttpClient client = clientFor(server);
    QObject context;
    struct Case {
        qint64 limit;
        bool answered;
    };
    // The limit is inclusive: the body of 4096 bytes fails at 1000 and passes at exactly 4096.
    for (const Case c : {Case{1000, false}, Case{4096, true}}) {
        std::optional<HttpResult> result;
        client.send(HttpRequest{.host = Host::CatalogDownload,
                                .path = QStringLiteral("/hymns/x/hymn.fb"),
                                .maxResponseBytes = c.limit},
                    &context, [&](const HttpResult& r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->hasResponse(), c.answered) << c.limit;
        if (!c.answered) {
            EXPECT_EQ(result->error().kind, HttpErrorKind::TooLarge);
            EXPECT_EQ(result->error().message, QStringLiteral("The answer is larger than 1000 bytes"));
        }
    }
}

// Answers every request with a body sent in 1 MiB pieces without Content-Length (the end of the
// body is the end of the connection), up to `total` bytes or until the client hangs up.
class StreamingServer {
public:
    explicit StreamingServer(qint64 total)
        : total_(total)
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // The request may arrive in pieces, so it is collected until the empty line
                    // that ends its headers. started_ keeps later data from starting a second
                    // answer; like the counters it belongs to the server and not to a connection,
                    // so an instance gives one answer.
                    if (!started_ && request_.contains("\r\n\r\n")) {
                        started_ = true;
                        // Without a Content-Length the client cannot know the size ahead and has
                        // to count while it reads.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Connection: close\r\n\r\n");
                        pump(socket);
                    }
                });
                // Once the socket has passed bytes on, there is room again and the next piece is
                // queued. This keeps the stream going after the first pump() without blocking the
                // event loop.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket](qint64 n) {
                    sent_ += n;
                    pump(socket);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    /// Bytes the socket wrote, headers included.
    qint64 sent() const { return sent_; }

private:
    // Queues pieces while less than 1 MiB waits in the socket, so under 2 MiB of the body is held
    // here at once, even with a total of 300 MiB. With everything queued and the buffer empty it
    // closes the connection, which tells the client that the body is complete. If the client hangs
    // up first, the state check ends the loop.
    void pump(QTcpSocket* socket)
    {
        constexpr qint64 piece = 1024 * 1024;
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < piece &&
               queued_ < total_) {
            const qint64 n = std::min(piece, total_ - queued_);
            socket->write(QByteArray(n, ' '));
            queued_ += n;
        }
        if (queued_ >= total_ && socket->bytesToWrite() == 0) {
            socket->disconnectFromHost();
        }
    }

    QTcpServer server_;
    qint64 total_;
    QByteArray request_;
    bool started_ = false;
    qint64 queued_ = 0;
    qint64 sent_ = 0;
};

TEST(HttpClient, AnAnswerWithoutLengthIsCutAtSixteenMebibytesWhileItStreamsUnlessTheCallAsksForMore)
{
    constexpr qint64 mib = 1024 * 1024;
    struct Case {
        qint64 streamed;
        std::optional<qint64> limit;
        bool answered;
    };
    // 300 MiB without a limit of its own meets the default of 16 MiB and fails. 18 MiB is above
    // that default too, so its success shows that the call's own 24 MiB took its place.
    for (const Case c : {Case{300 * mib, std::nullopt, false}, Case{18 * mib, 24 * mib, true}}) {
        StreamingServer server(c.streamed);
        HttpClient client(BaseUrls{
            .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
        // No host is given, so the request goes to the maker service by default.
        HttpRequest request{.path = QStringLiteral("/v1/sign-in"), .timeout = 60s};
        if (c.limit) {
            request.maxResponseBytes = *c.limit;
        }
        std::optional<HttpResult> result;
        QObject context;
        client.send(request, &context, [&](const HttpResult& r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 60'000));
        ASSERT_EQ(result->hasResponse(), c.answered) << c.streamed;
        if (c.answered) {
            EXPECT_EQ(result->response().body.size(), c.streamed);
            continue;
        }
        EXPECT_EQ(result->error().kind, HttpErrorKind::TooLarge);
        EXPECT_EQ(result->error().message.toStdString(), "The answer is larger than 16777216 bytes");
        // The client hung up while the answer streamed, far below the 256 MiB it once took in
        // (what lies between 16 MiB and the hang-up sat in the sockets' buffers).
        EXPECT_LT(server.sent(), 128 * mib);
    }
}

// The studio's UI thread is often busy while an answer arrives. Whatever the framing, the
// network layer must not go on reading a flood into memory meanwhile: it takes no more than
// the cap and a read buffer from the socket, and the caller learns the answer was too large.
TEST(HttpClient, AGibibyteAnswerStopsAtTheCapWhileTheCallersThreadIsBusy)
{
    constexpr qint64 mib = 1024 * 1024;
    using Framing = testing::FloodHttpServer::Framing;
    struct Case {
        Framing framing;
        qint64 limit;
        std::optional<qint64> answeredBytes;
    };
    // The cap must hold for each of these ways to frame a body, with the limit for JSON answers or
    // the one for downloads. LyingLength is the one case that ends in an answer: 1024 bytes of
    // body, however much more the server has to send.
    for (const Case c : {Case{Framing::Chunked, kMaxJsonAnswerBytes, std::nullopt},
                         Case{Framing::UntilClose, kMaxJsonAnswerBytes, std::nullopt},
                         Case{Framing::Announced, kMaxJsonAnswerBytes, std::nullopt},
                         Case{Framing::UntilClose, kMaxDownloadBytes, std::nullopt},
                         Case{Framing::ChunkedAnnouncingHundred, kMaxDownloadBytes, std::nullopt},
                         Case{Framing::LyingLength, kMaxJsonAnswerBytes, 1024}}) {
        testing::FloodHttpServer server(1024 * mib, c.framing);
        HttpClient client(BaseUrls{
            .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}});
        std::optional<HttpResult> result;
        QObject context;
        client.send(HttpRequest{.path = QStringLiteral("/v1/auth/sign-in"),
                                .timeout = 120s,
                                .maxResponseBytes = c.limit},
                    &context, [&](const HttpResult& r) { result = r; });
        // The pause below should fall into the transfer, so bytes have to flow first. A result
        // ends the wait as well, since the call may be over before this check sees anything sent.
        ASSERT_TRUE(waitUntil([&] { return server.sent() > 0 || result.has_value(); }));
        // The caller's thread is busy for a while; the answer keeps coming meanwhile.
        QThread::msleep(1500);
        // During the sleep this thread handled no events, so the client had to stop reading
        // without its help. A result that is not in yet can be delivered only now.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 120'000));
        const int framing = static_cast<int>(c.framing);
        if (c.answeredBytes) {
            ASSERT_TRUE(result->hasResponse()) << framing;
            EXPECT_EQ(result->response().body.size(), *c.answeredBytes);
        } else {
            ASSERT_FALSE(result->hasResponse()) << framing;
            EXPECT_EQ(result->error().kind, HttpErrorKind::TooLarge) << framing;
            EXPECT_EQ(result->error().message,
                      QStringLiteral("The answer is larger than %1 bytes").arg(c.limit));
        }
        // Beyond the cap, only what the sockets' buffers and the read buffer hold was taken.
        EXPECT_LT(server.sent(), c.limit + 24 * mib) << framing;
    }
}

TEST(HttpClient, UnconfiguredHostFailsClearlyWithoutARequest)
{
    FakeHttpServer server;
    HttpClient client = clientFor(server); // the catalogue API host is empty
    std::optional<HttpResult> result;
    QObject context;
    // The call is over before it began: the handle is not running, but the error still comes later
    // through the callback and not inside send(), so callers can treat it like other failures.
    const HttpCall call =
        client.send(HttpRequest{.host = Host::CatalogApi, .path = QStringLiteral("/health")}, &context,
                    [&](const HttpResult& r) { result = r; });
    EXPECT_FALSE(call.isRunning());
    EXPECT_FALSE(result);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->hasResponse());
    EXPECT_EQ(result->error().kind, HttpErrorKind::NotConfigured);
    EXPECT_EQ(result->error().message,
              QStringLiteral("The catalogue API host is not configured in this build"));
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_FALSE(HttpClient(BaseUrls{}).isConfigured(Host::MakerService));
}

TEST(HttpClient, SilentServerTimesOut)
{
    FakeHttpServer server;
    // The server takes the request and stays silent, so the 50 ms timeout is what ends the call.
    server.setHandler([](const FakeRequest&) { return FakeResponse{.silent = true}; });
    HttpClient client = clientFor(server);
    std::optional<HttpResult> result;
    QObject context;
    client.send(
        HttpRequest{.host = Host::MakerService, .path = QStringLiteral("/changelog"), .timeout = 50ms},
        &context, [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->hasResponse());
    EXPECT_EQ(result->error().kind, HttpErrorKind::Timeout);
}

TEST(HttpClient, RefusedConnectionIsANetworkError)
{
    quint16 port = 0;
    {
        FakeHttpServer closed; // take a free port, then let it go
        port = QUrl(closed.baseUrl()).port();
    }
    HttpClient client(BaseUrls{.makerService = QStringLiteral("http://127.0.0.1:%1").arg(port),
                               .catalogApi = {},
                               .catalogDownload = {},
                               .catalogWeb = {}});
    std::optional<HttpResult> result;
    QObject context;
    client.send(HttpRequest{.path = QStringLiteral("/x")}, &context,
                [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->hasResponse());
    EXPECT_EQ(result->error().kind, HttpErrorKind::Network);
}

TEST(HttpClient, CancelAndVanishedContext)
{
    FakeHttpServer server;
    server.setHandler([](const FakeRequest&) { return FakeResponse{.silent = true}; });
    HttpClient client = clientFor(server);

    std::optional<HttpResult> cancelled;
    QObject context;
    HttpCall call = client.send(HttpRequest{.path = QStringLiteral("/a")}, &context,
                                [&](const HttpResult& r) { cancelled = r; });
    // Waits until the request has reached the server, so that cancel() hits a call under way and
    // not one still to start.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    call.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    // A cancelled call still reports back, with its own kind, so code waiting for a result is not
    // left hanging.
    EXPECT_EQ(cancelled->error().kind, HttpErrorKind::Cancelled);

    bool called = false;
    // Deleted by hand while the request is open: a context that goes away ends the call and drops
    // its callback, which could otherwise run on objects that no longer exist.
    auto* shortLived = new QObject();
    const HttpCall orphan = client.send(HttpRequest{.path = QStringLiteral("/b")}, shortLived,
                                        [&](const HttpResult&) { called = true; });
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    delete shortLived;
    ASSERT_TRUE(waitUntil([&] { return !orphan.isRunning(); }));
    // Gives a callback that might still be queued the chance to run, so that the check below would
    // notice it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(HttpClient, NeverLogsABearerToken)
{
    FakeHttpServer server;
    server.setHandler([](const FakeRequest&) { return FakeResponse{.status = 401}; });
    HttpClient client = clientFor(server);
    // Lets the detailed records through as well, which the level Info set again below would hold
    // back.
    log::setRootLevel(log::Level::Fine);
    std::vector<log::LogRecord> seen;
    // The listener writes into the local seen, so it has to be removed before the test ends. The
    // root level is shared with other tests and is put back too.
    auto remove = log::addRecordListener([&](const log::LogRecord& r) { seen.push_back(r); });
    std::optional<HttpResult> result;
    QObject context;
    client.send(HttpRequest{.host = Host::CatalogDownload,
                            .path = QStringLiteral("/api/hymns?provider=tlm"),
                            .headers = {{"Authorization", "Bearer tok-SECRET-123"}}},
                &context, [&](const HttpResult& r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    remove();
    log::setRootLevel(log::Level::Info);
    // Shows that the token really went out; together with the check that something was logged,
    // this keeps the loop from passing with nothing to find.
    EXPECT_EQ(server.requests().at(0).headers.value("authorization"), "Bearer tok-SECRET-123");
    EXPECT_FALSE(seen.empty());
    for (const log::LogRecord& r : seen) {
        EXPECT_FALSE(r.message.contains(QStringLiteral("SECRET"))) << r.message.toStdString();
    }
}

TEST(HttpClient, PathSegmentsAreEncodedWhole)
{
    // The slash inside the segment becomes %2F, so the two dots cannot climb to a parent folder:
    // the whole text stays one segment.
    EXPECT_EQ(encodePathSegment(QStringLiteral("a/../b")), QStringLiteral("a%2F..%2Fb"));
    EXPECT_EQ(encodePathSegment(QStringLiteral("h 1?x#y%")), QStringLiteral("h%201%3Fx%23y%25"));
    // Outer spaces and the trailing slash of a base are dropped, while its path /base is kept. No
    // request is sent in this test.
    HttpClient client(BaseUrls{.makerService = QStringLiteral(" http://127.0.0.1:9/base/ "),
                               .catalogApi = QStringLiteral("file:///etc"),
                               .catalogDownload = {},
                               .catalogWeb = {}});
    EXPECT_EQ(client.urlFor(Host::MakerService,
                            QStringLiteral("/hymns/") + encodePathSegment(QStringLiteral("a/../b"))),
              QUrl(QStringLiteral("http://127.0.0.1:9/base/hymns/a%2F..%2Fb")));
    // A base with the file scheme is treated like the empty one below: there is no URL for that
    // host.
    EXPECT_EQ(client.urlFor(Host::CatalogApi, QStringLiteral("/x")), std::nullopt);
    EXPECT_EQ(client.urlFor(Host::CatalogWeb, QStringLiteral("/x")), std::nullopt);
}

} // namespace
} // namespace vsp::net
