// The LAN server at congregation scale: large services sent to many connections that do not read,
// more client addresses than the server has places, uncompressed event streams and WebSockets
// that stop reading. Every device comes from a loopback address of its own (127.x.y.z).

#include "RemoteTestSupport.h"

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>

namespace vsp::remote {
namespace {

using namespace vsp::remote::testing;

// Bytes the process's allocator hands out now, whichever thread asked for them.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A service of `slides` slides with `textSize` characters each, showing `active`.
Json bulkyState(int slides, int textSize, int active)
{
    Json list = Json::array();
    for (int i = 0; i < slides; ++i) {
        list.push_back(
            Json{{"index", i}, {"text", std::to_string(active) + std::string(textSize, char('a' + i % 26))}});
    }
    return Json{{"activeSlideIndex", active}, {"slides", list}};
}

// One snapshot of a large service in memory, whatever the number of connections sending it and
// whether their clients read: event streams (plain and gzip), state answers and control answers.
// Its bytes go when the last connection that sends them is done.
TEST(RemoteAttack, ALargeSnapshotIsHeldOnceHoweverManyConnectionsSendIt)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.writeTimeout = 120s; // the unread connections stay for the whole test
    options.maxPlainEventStreams = 64;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    server.updateState(bulkyState(1000, 1000, 0));
    const std::size_t snapshot = request(server.port, http::verb::get, "/api/v1/remote/state").body.size();
    ASSERT_GT(snapshot, 1'000'000u);
    {
        // Every form of the snapshot made once before counting.
        EventStreamClient gzip(server.port, address(0), "Accept-Encoding: gzip\r\n");
        ASSERT_TRUE(gzip.waitFor("\r\n\r\n"));
    }
    waitUntil([] { return false; }, 300ms);
    const std::size_t before = heapInUse();
    const auto grown = [&] { return heapInUse() > before ? heapInUse() - before : 0; };

    const std::string state = "GET /api/v1/remote/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string body = R"({"action":"next"})";
    const std::string control = "POST /api/v1/control HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Remote-Pin: 123456\r\n"
                                "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    std::vector<std::unique_ptr<RawConnection>> answers;
    for (int i = 0; i < 16; ++i) {
        for (int a = 0; a < 3; ++a) {
            streams.push_back(std::make_unique<EventStreamClient>(server.port, address(10 + a), "", 4096));
            answers.push_back(std::make_unique<RawConnection>(server.port, address(20 + a), 4096, state));
        }
        for (int a = 0; a < 2; ++a) {
            streams.push_back(std::make_unique<EventStreamClient>(server.port, address(30 + a),
                                                                  "Accept-Encoding: gzip\r\n", 4096));
        }
        answers.push_back(std::make_unique<RawConnection>(server.port, address(40), 4096, control));
    }
    // 112 connections each sending about a megabyte: a copy each would be over 100 MB.
    const std::size_t bound = 10 * snapshot;
    waitUntil([&] { return grown() > bound; }, 3s);
    RecordProperty("held_bytes", std::to_string(grown()));
    EXPECT_LT(grown(), bound) << "held for " << streams.size() << " streams and " << answers.size()
                              << " answers of a " << snapshot << "-byte snapshot";

    // A change reaches the streams as one more shared copy.
    server.updateState(bulkyState(1000, 1000, 1));
    waitUntil([&] { return grown() > bound; }, 2s);
    EXPECT_LT(grown(), bound);

    // Once the clients are gone, so are the bytes they were sent.
    streams.clear();
    answers.clear();
    EXPECT_TRUE(waitUntil([&] { return grown() < 2 * snapshot; }, 20s)) << grown();
}

// A server with room for `places` connections, showing slide 1, that holds a paired controller
// (from address 0) and three phones that identified (addresses 1 to 3).
struct KnownDevices {
    explicit KnownDevices(std::size_t places)
        : server(Json::object(), [&] {
            RemoteServerOptions options = RunningServer::defaultOptions();
            options.maxConnections = places;
            return options;
        }())
    {
        server.updateState(Json{{"activeSlideIndex", 1}});
        controller = std::make_unique<WsClient>(server.port, "/ws?role=controller&pin=123456", address(0));
        ready = controller->ok() && controller->readType("state_sync").has_value();
        for (int n = 1; n <= 3 && ready; ++n) {
            phones.push_back(std::make_unique<WsClient>(server.port, "/ws", address(n)));
            phones.back()->send(R"({"type":"identify","payload":{"name":"Phone","platform":"web"}})");
            ready = phones.back()->ok() && phones.back()->readType("permission_update").has_value();
        }
    }
    /// The controller and the phones from `firstPhone` on still answer a ping.
    void expectConnected(std::size_t firstPhone = 0)
    {
        std::vector<WsClient*> devices{controller.get()};
        for (std::size_t i = firstPhone; i < phones.size(); ++i) {
            devices.push_back(phones[i].get());
        }
        for (WsClient* device : devices) {
            device->send(R"({"type":"ping","payload":{}})");
            EXPECT_TRUE(device->readType("pong"));
        }
    }

    RunningServer server;
    std::unique_ptr<WsClient> controller;
    std::vector<std::unique_ptr<WsClient>> phones;
    bool ready = false;
};

// Every address holding one connection fills the server. A device from an address that holds
// nothing is refused by every route; the paired controller, the phones and every stream stay, and
// a place given back is taken by the next that asks.
TEST(RemoteAttack, ANewcomerIsRefusedWhenEveryAddressHoldsOneConnection)
{
    KnownDevices known(24);
    ASSERT_TRUE(known.ready);
    const int port = known.server.port;
    // Browsers' event streams, one from each of twenty more addresses: the server is full.
    std::vector<std::unique_ptr<EventStreamClient>> crowd;
    for (int n = 0; n < 20; ++n) {
        crowd.push_back(
            std::make_unique<EventStreamClient>(port, address(10 + n), "Accept-Encoding: gzip\r\n"));
        ASSERT_TRUE(crowd.back()->waitFor("200 OK")) << n;
    }

    WsClient newcomer(port, "/ws", address(100));
    EXPECT_FALSE(newcomer.ok()) << "a WebSocket from a new address is refused";
    EventStreamClient listener(port, address(101));
    ASSERT_TRUE(listener.waitFor("\r\n\r\n"));
    EXPECT_EQ(listener.text().rfind("HTTP/1.1 503", 0), 0u) << "so is an event stream";

    known.server.updateState(Json{{"activeSlideIndex", 2}});
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        EXPECT_TRUE(crowd[i]->readFor(50ms)) << "stream " << i << " stays";
    }
    known.expectConnected();

    crowd.front().reset();
    std::unique_ptr<WsClient> returning;
    EXPECT_TRUE(waitUntil([&] {
        returning = std::make_unique<WsClient>(port, "/ws", address(100));
        return returning->ok();
    })) << "the place given back is taken";
    EXPECT_TRUE(returning->readType("state_sync"));
}

// When every connection is a phone that identified, a newcomer is refused as well; nobody gives
// way, a paired controller least of all.
TEST(RemoteAttack, EveryPhoneKeepsItsPlaceWhenANewcomerFindsNone)
{
    KnownDevices known(4);
    ASSERT_TRUE(known.ready);
    const HttpAnswer refused = request(known.server.port, http::verb::get, "/health", {}, {}, address(100));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("retry-after"), "10");
    WsClient newcomer(known.server.port, "/ws", address(101));
    EXPECT_FALSE(newcomer.ok());
    known.expectConnected();
}

// An uncompressed event stream costs each slide change the whole snapshot, some thirty times a
// gzip stream: only a few are open at once. Once they are taken, a newcomer is refused with 503
// (and told to accept gzip) and nobody is pushed out for it. Browsers' event streams, which
// accept gzip, and WebSockets join as before, and a place that is given back is taken again.
TEST(RemoteAttack, OnlyAFewUncompressedEventStreamsAreOpenAtOnce)
{
    const RemoteServerOptions options = RunningServer::defaultOptions();
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    server.updateState(Json{{"activeSlideIndex", 1}});

    const int devices = 20;
    const int places = int(options.maxPlainEventStreams);
    std::vector<std::unique_ptr<EventStreamClient>> plain;
    for (int n = 0; n < devices; ++n) {
        plain.push_back(std::make_unique<EventStreamClient>(server.port, address(n)));
        ASSERT_TRUE(plain.back()->waitFor("\r\n\r\n")) << "device " << n << " is answered";
        const std::string& text = plain.back()->text();
        if (n < places) {
            EXPECT_EQ(text.rfind("HTTP/1.1 200", 0), 0u) << "device " << n << " gets in";
        } else {
            EXPECT_EQ(text.rfind("HTTP/1.1 503", 0), 0u) << "device " << n << " is refused";
            EXPECT_NE(text.find("Retry-After: 10"), std::string::npos) << text;
            EXPECT_NE(text.find("gzip"), std::string::npos) << text;
        }
    }
    server.updateState(Json{{"activeSlideIndex", 2}});
    for (int n = 0; n < places; ++n) {
        EXPECT_TRUE(plain[std::size_t(n)]->waitFor("\"activeSlideIndex\":2")) << "device " << n << " stays";
    }

    EventStreamClient browser(server.port, address(50), "Accept-Encoding: gzip, deflate, br\r\n");
    ASSERT_TRUE(browser.waitFor("\r\n\r\n"));
    EXPECT_EQ(browser.text().rfind("HTTP/1.1 200", 0), 0u) << browser.text();
    WsClient phone(server.port, "/ws", address(51));
    ASSERT_TRUE(phone.ok());
    EXPECT_TRUE(phone.readType("state_sync"));

    plain.front().reset();
    EXPECT_TRUE(waitUntil(
        [&] {
            EventStreamClient again(server.port, address(devices - 1));
            return again.waitFor("\"activeSlideIndex\":2", 1, 200ms);
        },
        10s))
        << "the place of a closed stream is free again";
}

// A WebSocket whose client does not read what it is sent is closed after the write time-out,
// whatever it keeps sending; a phone that reads stays.
TEST(RemoteAttack, AWebSocketThatDoesNotReadIsClosedWhateverItSends)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.writeTimeout = 300ms;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    server.updateState(bulkyState(2000, 100, 0));

    struct Case {
        const char* sends;
        std::string frame;
    };
    const std::vector<Case> cases = {
        {"nothing", {}}, {"pongs", maskedFrame(0xA, {})}, {"pings", maskedFrame(0x9, {})}};
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        silent.push_back(
            std::make_unique<RawConnection>(server.port, address(int(i)), 4096, webSocketUpgrade));
        asio::streambuf upgrade;
        asio::read_until(silent.back()->socket, upgrade, "\r\n\r\n");
    }
    const auto sendFrames = [&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (!cases[i].frame.empty()) {
                beast::error_code ignored;
                asio::write(silent[i]->socket, asio::buffer(cases[i].frame), ignored);
            }
        }
    };

    WsClient reader(server.port, "/ws", address(10));
    ASSERT_TRUE(reader.ok());
    int lastSeen = -1;
    std::thread reading([&] {
        while (lastSeen < 10) {
            const auto sync = reader.readType("state_sync", 10s);
            if (!sync) {
                return;
            }
            lastSeen = Json::parse(*sync)["payload"]["activeSlideIndex"].get<int>();
        }
    });
    for (int i = 1; i <= 10; ++i) {
        server.updateState(bulkyState(2000, 100, i));
        sendFrames();
        std::this_thread::sleep_for(60ms);
    }
    for (int i = 0; i < 20; ++i) {
        sendFrames();
        std::this_thread::sleep_for(50ms);
    }
    reading.join();

    EXPECT_EQ(lastSeen, 10) << "the phone that reads was sent every change";
    reader.send(R"({"type":"ping","payload":{}})");
    EXPECT_TRUE(reader.readType("pong")) << "and is still connected";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(silent[i]->closedWithin(10s)) << "a WebSocket sending " << cases[i].sends;
    }
}

} // namespace
} // namespace vsp::remote
