// The LAN server attacked as a phone on the network could: one device holding every connection,
// requests that never finish, floods of messages, a planted web client. Every client here comes
// from its own loopback address (127.x.y.z) where the attack needs more than one device.

#include "RemoteTestSupport.h"
#include "model/Logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

namespace vsp::remote {
namespace {

using namespace vsp::remote::testing;

// What "closed after its time-out" may take here: far longer than the short time-outs the tests
// set, so a busy machine passes, and still shorter than the server's defaults, so a time-out
// that was not applied fails.
constexpr std::chrono::milliseconds kClosedByItsTimeOut = 9s;

TEST(RemoteAttack, OneAddressGetsOnlyItsShareOfTheConnections)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.maxConnections = 40;
    options.requestTimeout = 400ms;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);

    // One device opens as many idle event streams and unfinished requests as the server lets it.
    const std::string attacker = "127.0.9.9";
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    for (int i = 0; i < 30; ++i) {
        streams.push_back(std::make_unique<EventStreamClient>(server.port, attacker));
    }
    std::vector<std::unique_ptr<RawConnection>> halfOpen;
    for (int i = 0; i < 30; ++i) {
        halfOpen.push_back(std::make_unique<RawConnection>(server.port, attacker));
    }
    waitUntil([] { return false; }, 100ms);

    // Every other device still gets in, by HTTP, WebSocket and event stream.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(request(server.port, http::verb::get, "/health", {}, {}, address(n)).status, 200) << n;
    }
    WsClient phone(server.port, "/ws", address(10));
    EXPECT_TRUE(phone.ok());
    // (A browser's stream: the few uncompressed places are the attacker's now, and served.)
    EventStreamClient listener(server.port, address(11), "Accept-Encoding: gzip\r\n");
    server.updateState(Json{{"activeSlideIndex", 3}});
    EXPECT_TRUE(listener.waitFor("200 OK"));
    EXPECT_TRUE(phone.readType("state_sync"));

    // Unfinished requests do not hold their connection for long.
    RawConnection slow(server.port, address(12));
    ASSERT_LT(kClosedByItsTimeOut, RemoteServerOptions{}.requestTimeout);
    EXPECT_TRUE(slow.closedWithin(kClosedByItsTimeOut))
        << "a request that never finishes is closed after the time-out";
}

TEST(RemoteAttack, AClientThatKeepsSendingMalformedMessagesIsReportedOnceAndClosed)
{
    std::mutex mutex;
    int lines = 0;
    auto unsubscribe = log::addRecordListener([&](const log::LogRecord& record) {
        if (record.level >= log::Level::Info) {
            std::lock_guard lock(mutex);
            ++lines;
        }
    });
    RunningServer server;
    WsClient bystander(server.port, "/ws", address(1));
    ASSERT_TRUE(bystander.ok());
    WsClient flooder(server.port, "/ws", address(2));
    ASSERT_TRUE(flooder.ok());
    for (int i = 0; i < 3000; ++i) {
        flooder.send(i % 2 == 0 ? R"({"type":"identify","payload":{"id":5}})" : "not json");
    }
    // The flooder is closed as a policy violation.
    while (flooder.read()) {
    }
    EXPECT_EQ(flooder.closeReason().code, websocket::close_code::policy_error);

    // One report for that client reached the studio; the log holds a few lines, not thousands.
    EXPECT_TRUE(waitUntil([&] { return !server.inbox.errorTexts().empty(); }));
    waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(server.inbox.errorTexts().size(), 1u);
    unsubscribe();
    {
        std::lock_guard lock(mutex);
        EXPECT_LE(lines, 3);
    }
    // The bystander is served as before.
    bystander.send(R"({"type":"ping","payload":{}})");
    EXPECT_TRUE(bystander.readType("pong"));
}

TEST(RemoteAttack, ClientListUpdatesAreGatheredAndRepeatsPostNothing)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.maxConnectionsPerAddress = 200;
    RunningServer server(Json::object(), options);
    const auto clientMessages = [&] {
        const auto types = server.inbox.types();
        return std::count(types.begin(), types.end(), QStringLiteral("clients"));
    };

    // Forty devices connecting and identifying at once.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<WsClient>> phones;
    for (int n = 0; n < 40; ++n) {
        phones.push_back(std::make_unique<WsClient>(server.port, "/ws", address(n)));
        phones.back()->send(R"({"type":"identify","payload":{"name":"Phone )" + std::to_string(n) +
                            R"(","platform":"web"}})");
    }
    for (auto& phone : phones) {
        ASSERT_TRUE(phone->readType("permission_update"));
    }
    // The last list holds every device, however long the gathering took.
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<WorkerMessage> lists = server.inbox.all(QStringLiteral("clients"));
        return !lists.empty() && lists.back().body["clients"].size() == 40u;
    })) << "the last one holds every device";
    waitUntil([] { return false; }, 250ms);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto allowed = elapsed / options.clientsUpdateInterval + 2;
    EXPECT_LE(clientMessages(), allowed) << "at most one \"clients\" per 100 ms";

    // Identifies that change nothing post nothing.
    const auto before = clientMessages();
    // (Fewer than the frames a client may leave unread: its answers are not read meanwhile.)
    for (int i = 0; i < 50; ++i) {
        phones[0]->send(R"({"type":"identify","payload":{"name":"Phone 0","platform":"web"}})");
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(phones[0]->readType("permission_update"));
    }
    waitUntil([] { return false; }, 250ms);
    EXPECT_EQ(clientMessages(), before);
}

TEST(RemoteAttack, ABrowserThatOffersCompressionGetsCompressedSnapshots)
{
    RunningServer server;
    server.updateState(Json{{"activeSlideIndex", 1}, {"slides", Json::array()}});
    WsClient plain(server.port, "/ws", address(1));
    WsClient compressed(server.port, "/ws", address(2), true);
    ASSERT_TRUE(plain.ok() && compressed.ok());
    EXPECT_EQ(plain.upgradeAnswer()[http::field::sec_websocket_extensions], "");
    EXPECT_NE(std::string(compressed.upgradeAnswer()[http::field::sec_websocket_extensions])
                  .find("permessage-deflate"),
              std::string::npos);
    server.updateState(Json{{"activeSlideIndex", 2}, {"slides", Json::array()}});
    for (WsClient* client : {&plain, &compressed}) {
        std::optional<std::string> sync;
        while ((sync = client->readType("state_sync")) &&
               sync->find("\"activeSlideIndex\":2") == std::string::npos) {
        }
        ASSERT_TRUE(sync);
        EXPECT_EQ(Json::parse(*sync)["payload"]["activeSlideIndex"], 2);
    }
}

// A state with a few hundred slides of text, as a real service sends.
Json largeState(int active)
{
    Json slides = Json::array();
    for (int i = 0; i < 300; ++i) {
        slides.push_back(
            Json{{"index", i}, {"text", "Amazing grace, how sweet the sound " + std::to_string(i)}});
    }
    return Json{{"activeSlideIndex", active}, {"slides", slides}};
}

// What a browser sees on the wire: the snapshot arrives as one compressed frame that inflates,
// on its own, to the whole message.
TEST(RemoteAttack, CompressedSnapshotsInflateOnTheirOwnOnTheWire)
{
    RunningServer server;
    server.updateState(largeState(4));
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(server.port)));
    const std::string upgrade =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";
    asio::write(socket, asio::buffer(upgrade));
    asio::streambuf received;
    asio::read_until(socket, received, "\r\n\r\n");
    std::string answer(asio::buffers_begin(received.data()), asio::buffers_end(received.data()));
    const std::size_t headerEnd = answer.find("\r\n\r\n") + 4;
    received.consume(headerEnd);
    answer.resize(headerEnd);
    ASSERT_NE(answer.find("101"), std::string::npos) << answer;
    EXPECT_NE(answer.find("server_no_context_takeover"), std::string::npos) << answer;

    const auto readExactly = [&](std::size_t size) {
        if (received.size() < size) {
            asio::read(socket, received, asio::transfer_exactly(size - received.size()));
        }
        std::string bytes(asio::buffers_begin(received.data()),
                          asio::buffers_begin(received.data()) + long(size));
        received.consume(size);
        return bytes;
    };
    const std::string head = readExactly(2);
    EXPECT_EQ(static_cast<unsigned char>(head[0]), 0xc1) << "final text frame, compressed";
    std::size_t size = static_cast<unsigned char>(head[1]) & 0x7f;
    ASSERT_EQ(size, 126u) << "a few kilobytes";
    const std::string length = readExactly(2);
    size = std::size_t(static_cast<unsigned char>(length[0])) << 8 | static_cast<unsigned char>(length[1]);
    std::string packed = readExactly(size) + std::string("\0\0\xff\xff", 4);

    z_stream stream{};
    ASSERT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string text(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    inflate(&stream, Z_SYNC_FLUSH);
    text.resize(text.size() - stream.avail_out);
    inflateEnd(&stream);
    const Json message = Json::parse(text);
    EXPECT_EQ(message["type"], "state_sync");
    EXPECT_EQ(message["payload"]["slides"].size(), 300u);
    EXPECT_LT(size * 4, text.size()) << "under a quarter of the plain text";
}

// Beast still answers pings and the close itself; those frames never land inside a snapshot.
TEST(RemoteAttack, PingsAnsweredWhileSnapshotsStreamNeverBreakAFrame)
{
    RunningServer server;
    server.updateState(largeState(0));
    asio::io_context io;
    websocket::stream<tcp::socket> ws(io);
    websocket::permessage_deflate deflate;
    deflate.client_enable = true;
    ws.set_option(deflate);
    ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(server.port)));
    ws.handshake("127.0.0.1", "/ws");
    int pongs = 0;
    ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
        pongs += kind == websocket::frame_type::pong ? 1 : 0;
    });

    // The studio changes slides while the phone keeps pinging.
    std::atomic<bool> stop = false;
    std::thread studio([&] {
        for (int i = 1; i <= 40 && !stop; ++i) {
            server.updateState(largeState(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 3 * 30));
        }
    });
    beast::flat_buffer buffer;
    int snapshots = 0;
    int lastActive = -1;
    bool pinging = false;
    beast::error_code failure;
    std::function<void()> ping = [&] {
        pinging = true;
        ws.async_ping({}, [&](beast::error_code ec) {
            pinging = false;
            if (!ec && lastActive < 40) {
                ping();
            }
        });
    };
    std::function<void()> read = [&] {
        ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
            if (ec) {
                failure = ec;
                return;
            }
            const Json message = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            buffer.consume(buffer.size());
            if (message.is_discarded()) {
                failure = beast::error_code(EBADMSG, boost::system::generic_category());
                return;
            }
            if (message["type"] == "state_sync") {
                ++snapshots;
                lastActive = message["payload"]["activeSlideIndex"].get<int>();
            }
            if (lastActive < 40) {
                read();
            }
        });
    };
    ping();
    read();
    io.run_for(kArrivalDeadline);
    stop = true;
    studio.join();
    EXPECT_FALSE(failure) << failure.message();
    EXPECT_EQ(lastActive, 40);
    EXPECT_GT(snapshots, 1);
    EXPECT_GT(pongs, 10);
}

// The web client is served only from a folder of this user that nobody else can touch.
TEST(RemoteAttack, AWebClientFolderOpenToOthersIsNotServed)
{
    QTemporaryDir dir;
    const QString planted = dir.path() + QStringLiteral("/shared_cache");
    ASSERT_TRUE(QDir().mkpath(planted));
    QFile page(planted + QStringLiteral("/index.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html>planted</html>");
    page.close();
    const QByteArray native = QFile::encodeName(planted);
    // Another user's folder where the test may make one (as root); else one open to everybody.
    if (::chown(native.constData(), 65534, 65534) != 0) {
        ::chmod(native.constData(), 0777);
    }

    std::mutex mutex;
    QStringList warnings;
    auto unsubscribe = log::addRecordListener([&](const log::LogRecord& record) {
        if (record.level == log::Level::Warning) {
            std::lock_guard lock(mutex);
            warnings << record.message;
        }
    });
    RunningServer server(Json{{"webCachePath", planted.toStdString()}});
    const HttpAnswer answer = request(server.port, http::verb::get, "/remote");
    unsubscribe();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find("planted"), std::string::npos);
    EXPECT_NE(answer.body.find("Vesperline Remote"), std::string::npos) << "the built-in page";
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) {
        return w.contains(planted) && w.contains(QStringLiteral("built-in"));
    })) << warnings.join(QStringLiteral(" | ")).toStdString();
}

// Lines of the server's log at INFO and above, from the moment this is made.
class ServerLogLines {
public:
    ServerLogLines()
        : unsubscribe_(log::addRecordListener([this](const log::LogRecord& record) {
            if (record.level >= log::Level::Info && record.loggerName.startsWith(QStringLiteral("vsp."))) {
                std::lock_guard lock(mutex_);
                lines_ << record.message;
            }
        }))
    {
    }
    ~ServerLogLines() { unsubscribe_(); }
    QStringList lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int count(const QString& part)
    {
        const QStringList all = lines();
        return int(
            std::count_if(all.begin(), all.end(), [&](const QString& line) { return line.contains(part); }));
    }
    // The server thread writes its lines on its own time; a busy machine can hold it back.
    bool waitFor(const QString& part, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (count(part) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

private:
    std::mutex mutex_;
    QStringList lines_;
    std::function<void()> unsubscribe_;
};

// A few addresses holding every place with idle event streams that are served: a device from
// another address is refused by every route, with 503 and a time to come back, and nobody is
// pushed out for it. Once one of them leaves, the newcomer gets in.
TEST(RemoteAttack, AFullServerRefusesNewcomersAndKeepsWhomItServes)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.maxConnections = 48;
    options.maxPlainEventStreams = 100;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    server.updateState(Json{{"activeSlideIndex", 1}});
    std::vector<std::unique_ptr<EventStreamClient>> held;
    for (int n = 0; n < 3; ++n) {
        for (int i = 0; i < 16; ++i) {
            held.push_back(std::make_unique<EventStreamClient>(server.port, address(n)));
            ASSERT_TRUE(held.back()->waitFor("\"activeSlideIndex\":1")) << n << " " << i;
        }
    }

    for (const char* target : {"/health", "/api/v1/remote/state", "/api/v1/stream"}) {
        const HttpAnswer refused = request(server.port, http::verb::get, target, {}, {}, address(20));
        EXPECT_EQ(refused.status, 503) << target;
        EXPECT_EQ(refused.header("retry-after"), "10") << target;
    }
    WsClient phone(server.port, "/ws", address(22));
    EXPECT_FALSE(phone.ok());

    server.updateState(Json{{"activeSlideIndex", 2}});
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_TRUE(held[i]->waitFor("\"activeSlideIndex\":2")) << "stream " << i << " is still served";
    }
    held.front().reset();
    EXPECT_TRUE(waitUntil([&] {
        EventStreamClient listener(server.port, address(23));
        return listener.waitFor("\"activeSlideIndex\":2", 1, 2s);
    })) << "the place given back is taken";
}

// Viewers crowding in never push out a paired controller or a viewer: every newcomer beyond the
// places is refused, the refusals reach the log summed, and a controller that connects during
// the crowd still gets in, with its PIN or as the page the studio made a controller.
TEST(RemoteAttack, PairedControllersStayWhenViewersCrowdIn)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.maxConnections = 20;
    options.maxPlainEventStreams = 100;
    options.crowdLogPeriod = 2s;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    server.updateState(Json{{"activeSlideIndex", 1}});
    std::vector<std::unique_ptr<WsClient>> controllers;
    for (int i = 0; i < 10; ++i) {
        controllers.push_back(
            std::make_unique<WsClient>(server.port, "/ws?role=controller&pin=123456", address(1)));
        ASSERT_TRUE(controllers.back()->ok());
        ASSERT_TRUE(controllers.back()->readType("state_sync"));
    }
    std::vector<std::unique_ptr<EventStreamClient>> viewers;
    for (int i = 0; i < 9; ++i) {
        viewers.push_back(std::make_unique<EventStreamClient>(server.port, address(2)));
        ASSERT_TRUE(viewers.back()->waitFor("\"activeSlideIndex\":1"));
    }
    // The pastor's phone on the built-in page, made a controller in the Remotes pane.
    auto pastor = std::make_unique<WsClient>(server.port, "/ws", address(4));
    pastor->send(R"({"type":"identify","payload":{"id":"pastor","platform":"web"}})");
    ASSERT_TRUE(pastor->readType("permission_update"));
    server.inbox.send(
        WorkerMessage::ofType("updateRole", Json{{"clientId", "pastor"}, {"role", "controller"}}));
    ASSERT_TRUE(pastor->readType("permission_update"));

    ServerLogLines log;
    const auto crowdStart = std::chrono::steady_clock::now();
    int refused = 0;
    for (int n = 0; n < 30; ++n) {
        EventStreamClient newcomer(server.port, address(10 + n));
        newcomer.waitFor("\r\n\r\n");
        refused += newcomer.text().rfind("HTTP/1.1 503", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(refused, 30);
    const auto crowdTime = std::chrono::steady_clock::now() - crowdStart;
    WsClient late(server.port, "/ws?role=controller&pin=123456", address(3));
    ASSERT_TRUE(late.ok()) << "a controller gets in beyond the places";
    EXPECT_TRUE(late.readType("state_sync"));
    // The page reconnects as it does after a close, and says who it is once in.
    pastor->close();
    pastor = std::make_unique<WsClient>(server.port, "/ws", address(4));
    ASSERT_TRUE(pastor->ok()) << "the controller's page gets back in beyond the places";
    pastor->send(R"({"type":"identify","payload":{"id":"pastor","platform":"web"}})");
    const auto granted = pastor->readType("permission_update");
    ASSERT_TRUE(granted);
    EXPECT_NE(granted->find("controller"), std::string::npos) << *granted;
    server.updateState(Json{{"activeSlideIndex", 2}});
    for (auto& viewer : viewers) {
        EXPECT_TRUE(viewer->waitFor("\"activeSlideIndex\":2"));
    }
    for (auto& controller : controllers) {
        controller->send(R"({"type":"ping","payload":{}})");
        EXPECT_TRUE(controller->readType("pong"));
    }
    // The refusals are summed: the first at once, the others at most one line a period later.
    const auto summed = [&] {
        int total = 0;
        const QRegularExpression count(QStringLiteral("(\\d+) refused with every place taken"));
        for (const QString& line : log.lines()) {
            if (const auto match = count.match(line); match.hasMatch()) {
                total += match.captured(1).toInt();
            }
        }
        return total;
    };
    EXPECT_TRUE(waitUntil([&] { return summed() == 30; })) << log.lines().join('\n').toStdString();
    EXPECT_LE(log.count(QStringLiteral("turned newcomers away")),
              2 + int(crowdTime / options.crowdLogPeriod));
}

// A client asking for answers or events and never reading them holds its connection only for
// the write time-out.
TEST(RemoteAttack, AnswersAndStreamsTheClientDoesNotReadAreClosed)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.writeTimeout = 300ms;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    Json slides = Json::array();
    for (int i = 0; i < 2000; ++i) {
        slides.push_back(Json{{"index", i}, {"text", std::string(100, char('a' + i % 26))}});
    }
    server.updateState(Json{{"activeSlideIndex", 0}, {"slides", slides}});
    ASSERT_GT(request(server.port, http::verb::get, "/api/v1/remote/state").body.size(), 200'000u);

    // Sixty answers of the state asked for at once, none read.
    RawConnection answers(server.port, address(1), 4096);
    std::string pipelined = "\r\n";
    for (int i = 0; i < 60; ++i) {
        pipelined += "GET /api/v1/remote/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    asio::write(answers.socket, asio::buffer(pipelined));

    // An event stream that is never read while the slides change.
    EventStreamClient stream(server.port, address(2), {}, 4096);
    for (int i = 1; i <= 30; ++i) {
        slides[0]["text"] = "changed " + std::to_string(i);
        server.updateState(Json{{"activeSlideIndex", i}, {"slides", slides}});
        std::this_thread::sleep_for(70ms);
    }
    std::this_thread::sleep_for(500ms);

    // Both are closed now: reading what is left ends, well before everything was sent.
    ASSERT_LT(kClosedByItsTimeOut, RemoteServerOptions{}.writeTimeout);
    EXPECT_TRUE(answers.closedWithin(kClosedByItsTimeOut));
    const auto start = std::chrono::steady_clock::now();
    while (stream.readFor(200ms) && std::chrono::steady_clock::now() - start < kClosedByItsTimeOut) {
    }
    EXPECT_TRUE(stream.closed());
    EXPECT_LT(stream.occurrences("event: state"), 31);
}

// A request that presents no PIN guesses nothing: it is refused and costs no attempt.
TEST(RemoteAttack, RequestsWithoutAPinDoNotClosePairing)
{
    RunningServer server;
    ASSERT_GT(server.port, 0);
    for (int i = 0; i < 40; ++i) {
        const std::string target = i % 2 == 0 ? "/api/v1/control" : "/api/v1/control?pin=";
        EXPECT_EQ(
            request(server.port, http::verb::post, target, {}, R"({"action":"next"})", address(i % 5)).status,
            401)
            << i;
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(request(server.port, http::verb::get, "/ws?role=controller", {}, {}, address(i % 5)).status,
                  401);
    }
    EXPECT_EQ(request(server.port, http::verb::post, "/api/v1/control", {{"X-Remote-Pin", "123456"}},
                      R"({"action":"next"})", address(1))
                  .status,
              200);
    EXPECT_FALSE(server.inbox.peek(QStringLiteral("pairingClosed")));
    // Wrong PINs still count.
    for (int i = 0; i < 20; ++i) {
        request(server.port, http::verb::post, "/api/v1/control?pin=99999" + std::to_string(i % 10), {}, "{}",
                address(10 + i));
    }
    EXPECT_TRUE(server.inbox.next(QStringLiteral("pairingClosed")));
}

// Refused foreign-origin requests and identifies with an id held elsewhere: however many a client
// sends, the log gets the budget's few lines.
TEST(RemoteAttack, WarningsClientsCauseStayWithinTheBudget)
{
    RunningServer server;
    ASSERT_GT(server.port, 0);
    WsClient owner(server.port, "/ws", address(1));
    ASSERT_TRUE(owner.ok());
    owner.send(R"({"type":"identify","payload":{"id":"phone-of-owner"}})");
    ASSERT_TRUE(owner.readType("permission_update"));

    ServerLogLines log;
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(request(server.port, http::verb::post, "/api/v1/control",
                          {{"Origin", "http://elsewhere.example"}}, "{}", address(2))
                      .status,
                  403);
    }
    WsClient other(server.port, "/ws", address(3));
    ASSERT_TRUE(other.ok());
    for (int i = 0; i < 150; ++i) {
        other.send(R"({"type":"identify","payload":{"id":"phone-of-owner"}})");
        ASSERT_TRUE(other.readType("permission_update"));
    }
    EXPECT_LE(log.lines().size(), 5) << log.lines().join('\n').toStdString();
    EXPECT_GE(log.count(QStringLiteral("another origin")), 1);
}

// Raw deflate of what arrived after the header of a gzip event stream, decoded as a browser does.
std::string gunzipStream(const std::string& raw)
{
    const std::size_t bodyStart = raw.find("\r\n\r\n");
    if (bodyStart == std::string::npos) {
        return {};
    }
    std::string body = raw.substr(bodyStart + 4);
    z_stream stream{};
    if (inflateInit2(&stream, 16 + 15) != Z_OK) {
        return {};
    }
    std::string text(8 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(body.data());
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    text.resize(text.size() - stream.avail_out);
    inflateEnd(&stream);
    return result == Z_OK || result == Z_BUF_ERROR ? text : std::string("inflate failed");
}

// An event stream that accepts gzip gets it compressed, one shared copy per event that decodes
// for a client joining at any event; the others get plain text as before.
TEST(RemoteAttack, AnEventStreamThatAcceptsGzipGetsItCompressed)
{
    RunningServer server;
    ASSERT_GT(server.port, 0);
    server.updateState(largeState(1));
    EventStreamClient plain(server.port, address(1));
    EventStreamClient packed(server.port, address(2), "Accept-Encoding: gzip, deflate, br\r\n");
    ASSERT_TRUE(plain.waitFor("\"activeSlideIndex\":1"));
    ASSERT_TRUE(packed.waitFor("\r\n\r\n"));
    const std::string head = packed.text().substr(0, packed.text().find("\r\n\r\n"));
    EXPECT_NE(head.find("Content-Encoding: gzip"), std::string::npos) << head;
    EXPECT_EQ(plain.text().find("Content-Encoding"), std::string::npos);

    const auto decodedHas = [](EventStreamClient& client, const std::string& needle) {
        const auto end = std::chrono::steady_clock::now() + kArrivalDeadline;
        while (gunzipStream(client.text()).find(needle) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !client.readFor(50ms)) {
                return gunzipStream(client.text()).find(needle) != std::string::npos;
            }
        }
        return true;
    };
    ASSERT_TRUE(decodedHas(packed, "\"activeSlideIndex\":1"));
    const std::size_t plainBefore = plain.text().size();
    const std::size_t packedBefore = packed.text().size();
    server.updateState(largeState(2));
    ASSERT_TRUE(plain.waitFor("\"activeSlideIndex\":2"));
    ASSERT_TRUE(decodedHas(packed, "\"activeSlideIndex\":2"));
    const std::size_t plainChange = plain.text().size() - plainBefore;
    const std::size_t packedChange = packed.text().size() - packedBefore;
    EXPECT_LE(packedChange * 4, plainChange) << packedChange << " of " << plainChange;

    // A client joining later decodes from its own start, then follows the shared copies.
    EventStreamClient late(server.port, address(3), "Accept-Encoding: gzip\r\n");
    ASSERT_TRUE(decodedHas(late, "\"activeSlideIndex\":2"));
    server.updateState(largeState(3));
    EXPECT_TRUE(decodedHas(late, "\"activeSlideIndex\":3"));
    EXPECT_TRUE(decodedHas(packed, "\"activeSlideIndex\":3"));
    const std::string all = gunzipStream(packed.text());
    EXPECT_TRUE(all.ends_with("\n\n")) << "each event arrives whole";
}

// A window the server cannot compress with is declined, never answered with a larger one.
TEST(RemoteAttack, ACompressionOfferWithTooSmallAWindowGetsPlainFrames)
{
    RunningServer server;
    ASSERT_GT(server.port, 0);
    server.updateState(largeState(0));
    struct Case {
        const char* offer;
        const char* expected; // the window the answer may name at most; null: declined
    };
    for (const Case& c :
         {Case{"permessage-deflate; server_max_window_bits=8", nullptr},
          Case{"permessage-deflate; server_max_window_bits=8; client_max_window_bits", nullptr},
          Case{"permessage-deflate; server_max_window_bits=9", "9"},
          Case{"permessage-deflate; client_max_window_bits", ""}}) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(server.port)));
        const std::string upgrade =
            std::string("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Extensions: ") +
            c.offer + "\r\n\r\n";
        asio::write(socket, asio::buffer(upgrade));
        asio::streambuf received;
        asio::read_until(socket, received, "\r\n\r\n");
        std::string answer(asio::buffers_begin(received.data()), asio::buffers_end(received.data()));
        answer.resize(answer.find("\r\n\r\n") + 2);
        received.consume(answer.size() + 2);
        ASSERT_NE(answer.find("101"), std::string::npos) << answer;
        const std::size_t bits = answer.find("server_max_window_bits=");
        if (!c.expected) {
            EXPECT_EQ(answer.find("permessage-deflate"), std::string::npos) << c.offer << "\n" << answer;
            // The snapshot comes as a plain text frame.
            if (received.size() < 1) {
                asio::read(socket, received, asio::transfer_at_least(1));
            }
            EXPECT_EQ(static_cast<unsigned char>(*asio::buffers_begin(received.data())), 0x81) << c.offer;
        } else if (*c.expected) {
            ASSERT_NE(bits, std::string::npos) << answer;
            EXPECT_EQ(answer.substr(bits + 23, 1), c.expected) << answer;
        } else {
            EXPECT_NE(answer.find("permessage-deflate"), std::string::npos) << answer;
        }
    }
}

} // namespace
} // namespace vsp::remote
