// The congregation that follows the show keeps its places however many newcomers crowd in: a
// served connection is never pushed out, the newcomers that find no place are told so with 503
// and a Retry-After, and a client that reads slowly gets everything it asked for. Every device
// comes from a loopback address of its own (127.x.y.z).

#include "RemoteTestSupport.h"
#include "model/Logger.h"

#include <atomic>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

namespace vsp::remote {
namespace {

using namespace vsp::remote::testing;

// What a gzip body decodes to (as much of it as has arrived), or "" when it is not gzip.
std::string inflatedGzip(std::string_view body)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + 15) != Z_OK) {
        return {};
    }
    std::string text(std::max<std::size_t>(body.size() * 64, 64 * 1024), '\0');
    std::string input(body);
    stream.next_in = reinterpret_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    text.resize(text.size() - stream.avail_out);
    inflateEnd(&stream);
    return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR ? text : std::string();
}

// The kinds of newcomer a crowd is made of.
enum class Kind { WebSocketViewer, EventStream, PlainStream, BareConnect };

std::string requestOf(Kind kind)
{
    switch (kind) {
    case Kind::WebSocketViewer:
        return webSocketUpgrade;
    case Kind::EventStream:
        return "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: gzip\r\n\r\n";
    case Kind::PlainStream:
        return "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    case Kind::BareConnect:
        return {};
    }
    return {};
}

// One try of a newcomer on a raw connection: what the server answered.
struct Try {
    int status = 0; // 0: closed (or still silent) without an answer
    bool retryAfter = false;
};

class Newcomer {
public:
    Newcomer(int port, const std::string& from, Kind kind)
        : socket_(io_)
        , kind_(kind)
    {
        beast::error_code ec;
        socket_.open(tcp::v4(), ec);
        socket_.bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        if (const std::string text = requestOf(kind); !text.empty() && !ec) {
            asio::write(socket_, asio::buffer(text), ec);
        }
    }
    /// The answer's head, waited for up to `limit`.
    Try answer(std::chrono::milliseconds limit)
    {
        Try result;
        if (kind_ == Kind::BareConnect) {
            return result;
        }
        bool done = false;
        asio::async_read_until(socket_, head_, "\r\n\r\n", [&](beast::error_code ec, std::size_t) {
            done = true;
            if (ec) {
                return;
            }
            const std::string text(asio::buffers_begin(head_.data()), asio::buffers_end(head_.data()));
            if (text.rfind("HTTP/1.1 ", 0) == 0) {
                result.status = std::atoi(text.c_str() + 9);
            }
            result.retryAfter = text.find("Retry-After: ") != std::string::npos ||
                                text.find("retry-after: ") != std::string::npos;
        });
        io_.run_for(limit);
        if (!done) {
            beast::error_code ignored;
            socket_.cancel(ignored);
            io_.restart();
            io_.run();
        }
        io_.restart();
        return result;
    }
    /// A WebSocket that got in says it is a viewer, as the built-in page does.
    void identify()
    {
        beast::error_code ignored;
        asio::write(socket_,
                    asio::buffer(maskedFrame(1, R"({"type":"identify","payload":{"role":"viewer"}})")),
                    ignored);
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    asio::streambuf head_;
    Kind kind_;
};

// A crowd of one kind from `addresses` addresses on its own thread: each newcomer that gets in
// holds its place a while and then leaves and comes back at once; each that is refused tries
// again at once. Bounded in tries and in time; stops by itself.
class Crowd {
public:
    Crowd(int port, Kind kind, int addresses, int firstAddress = 300)
        : thread_([this, port, kind, addresses, firstAddress] {
            std::deque<std::unique_ptr<Newcomer>> held;
            const auto end = std::chrono::steady_clock::now() + 30s;
            for (int i = 0; i < 30'000 && !stop_ && std::chrono::steady_clock::now() < end; ++i) {
                if (i % 50 == 49 && !held.empty()) {
                    held.pop_front();
                }
                auto newcomer = std::make_unique<Newcomer>(port, address(firstAddress + i % addresses), kind);
                const Try got = newcomer->answer(kind == Kind::BareConnect ? 0ms : 10s);
                if (got.status == 101 || got.status == 200) {
                    ++admitted_;
                    if (kind == Kind::WebSocketViewer) {
                        newcomer->identify();
                    }
                } else if (got.status == 503) {
                    ++refused_;
                    retryAfter_ += got.retryAfter ? 1 : 0;
                    continue;
                } else if (got.status != 0) {
                    ++other_;
                    continue;
                }
                held.push_back(std::move(newcomer));
                if (held.size() > std::size_t(addresses / 2)) {
                    held.pop_front();
                }
                ++tries_;
            }
        })
    {
    }
    ~Crowd() { finish(); }
    void finish()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    /// Waits (with a generous guard) until the crowd has tried `count` times beyond the refusals.
    bool waitForRefusals(int count)
    {
        return waitUntil([&] { return refused_ >= count; });
    }

    std::atomic<int> admitted_ = 0;
    std::atomic<int> refused_ = 0;
    std::atomic<int> retryAfter_ = 0;
    std::atomic<int> other_ = 0;
    std::atomic<int> tries_ = 0;

private:
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// A state whose "activeSlideIndex" is `active`.
Json slideState(int active) { return Json{{"activeSlideIndex", active}}; }

// The congregation: viewers like the built-in page (WebSockets that identify), browsers'
// event streams (gzip), two uncompressed event streams and a paired controller, all served.
struct Congregation {
    Congregation(int port, int firstAddress)
    {
        controller =
            std::make_unique<WsClient>(port, "/ws?role=controller&pin=123456", address(firstAddress));
        ready = controller->ok() && controller->readType("state_sync").has_value();
        for (int n = 1; n <= 4 && ready; ++n) {
            pages.push_back(std::make_unique<WsClient>(port, "/ws", address(firstAddress + n)));
            pages.back()->send(R"({"type":"identify","payload":{"role":"viewer","platform":"web"}})");
            ready = pages.back()->ok() && pages.back()->readType("permission_update").has_value();
        }
        for (int n = 5; n <= 8 && ready; ++n) {
            streams.push_back(std::make_unique<EventStreamClient>(port, address(firstAddress + n),
                                                                  "Accept-Encoding: gzip\r\n"));
            ready = streams.back()->waitFor("\r\n\r\n");
        }
        for (int n = 9; n <= 10 && ready; ++n) {
            plain.push_back(std::make_unique<EventStreamClient>(port, address(firstAddress + n)));
            ready = plain.back()->waitFor("\"activeSlideIndex\":1");
        }
    }
    /// Every member, still connected, has been sent slide `active`.
    void expectFollowed(int active, const std::string& what)
    {
        const std::string needle = "\"activeSlideIndex\":" + std::to_string(active);
        std::vector<WsClient*> sockets{controller.get()};
        for (auto& page : pages) {
            sockets.push_back(page.get());
        }
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            std::optional<std::string> sync;
            while ((sync = sockets[i]->readType("state_sync")) && sync->find(needle) == std::string::npos) {
            }
            EXPECT_TRUE(sync) << what << ": WebSocket " << i << " (0 is the controller) missed slide "
                              << active;
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            EventStreamClient& stream = *streams[i];
            const auto decoded = [&] {
                const std::size_t body = stream.text().find("\r\n\r\n");
                return body != std::string::npos &&
                       inflatedGzip(std::string_view(stream.text()).substr(body + 4)).find(needle) !=
                           std::string::npos;
            };
            const auto end = std::chrono::steady_clock::now() + kArrivalDeadline;
            while (!decoded() && std::chrono::steady_clock::now() < end && stream.readFor(5ms)) {
            }
            EXPECT_TRUE(decoded()) << what << ": gzip event stream " << i << " missed slide " << active;
        }
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_TRUE(plain[i]->waitFor(needle))
                << what << ": plain event stream " << i << " missed slide " << active;
        }
    }

    std::unique_ptr<WsClient> controller;
    std::vector<std::unique_ptr<WsClient>> pages;
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    std::vector<std::unique_ptr<EventStreamClient>> plain;
    bool ready = false;
};

// A crowd of newcomers of each kind, from more addresses than there are places, reconnecting in a
// loop while the show goes on: the congregation follows every change, the controller stays, and
// the newcomers that find no place are refused with 503 and told when to come back. Bare connects
// that never send a request take no served place at all: a phone still gets in among them.
TEST(RemoteCongregation, ACrowdOfNewcomersPushesOutNoServedViewer)
{
    struct Case {
        const char* what;
        Kind kind;
        bool refusedWith503;
    };
    for (const Case& c : {Case{"WebSockets identifying as viewers", Kind::WebSocketViewer, true},
                          Case{"gzip event streams", Kind::EventStream, true},
                          Case{"uncompressed event streams", Kind::PlainStream, true},
                          Case{"bare connects that send nothing", Kind::BareConnect, false}}) {
        RemoteServerOptions options = RunningServer::defaultOptions();
        options.maxConnections = 24;
        options.maxWaitingConnections = 16;
        options.requestTimeout = 2s;
        options.crowdLogPeriod = 10min; // one line, however slow the machine
        RunningServer server(Json::object(), options);
        ASSERT_GT(server.port, 0);
        server.updateState(slideState(1));
        Congregation congregation(server.port, 0);
        ASSERT_TRUE(congregation.ready) << c.what;
        std::mutex mutex;
        QStringList crowdLines;
        auto unsubscribe = log::addRecordListener([&](const log::LogRecord& record) {
            if (record.level >= log::Level::Info &&
                record.message.contains(QStringLiteral("turned newcomers away"))) {
                std::lock_guard lock(mutex);
                crowdLines << record.message;
            }
        });

        Crowd crowd(server.port, c.kind, 60);
        if (c.refusedWith503) {
            ASSERT_TRUE(crowd.waitForRefusals(20)) << c.what << ": " << crowd.admitted_ << " got in";
        } else {
            ASSERT_TRUE(waitUntil([&] { return crowd.tries_ >= 200; })) << c.what;
        }
        for (int slide = 2; slide <= 6; ++slide) {
            server.updateState(slideState(slide));
            congregation.expectFollowed(slide, c.what);
        }
        if (!c.refusedWith503) {
            // (A phone whose connect happens to be among the longest waiting tries again.)
            EXPECT_TRUE(waitUntil([&] {
                WsClient phone(server.port, "/ws", address(99));
                return phone.ok() && phone.readType("state_sync", 5s).has_value();
            })) << c.what
                << ": a phone still gets in";
        }
        crowd.finish();
        EXPECT_EQ(crowd.retryAfter_, crowd.refused_) << c.what << ": every refusal says when to come back";
        EXPECT_EQ(crowd.other_, 0) << c.what;
        congregation.controller->send(R"({"type":"ping","payload":{}})");
        EXPECT_TRUE(congregation.controller->readType("pong")) << c.what << ": the controller stays";
        // Thousands of refusals or push-outs: one line at once, the rest summed a minute later.
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard lock(mutex);
            return !crowdLines.isEmpty();
        })) << c.what;
        unsubscribe();
        std::lock_guard lock(mutex);
        EXPECT_EQ(crowdLines.size(), 1) << c.what << ": " << crowdLines.join('\n').toStdString();
    }
}

// 513 well-behaved clients for 512 places: the last one is refused and comes back later, and is
// refused again as long as everyone stays; nobody is pushed out, so nobody reconnects to push out
// another. Once one leaves, its place is free for the one that waited.
TEST(RemoteCongregation, OneClientMoreThanThePlacesIsRefusedAndNobodyLoops)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    ASSERT_EQ(options.maxConnections, 512u);
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    server.updateState(slideState(1));
    // From 64 addresses, eight each: half like the built-in page, half like a browser's stream.
    std::vector<std::unique_ptr<WsClient>> pages;
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    for (int i = 0; i < 512; ++i) {
        const std::string from = address(i % 64);
        if (i % 2 == 0) {
            pages.push_back(std::make_unique<WsClient>(server.port, "/ws", from));
            ASSERT_TRUE(pages.back()->ok()) << i;
            pages.back()->send(R"({"type":"identify","payload":{"role":"viewer"}})");
        } else {
            streams.push_back(
                std::make_unique<EventStreamClient>(server.port, from, "Accept-Encoding: gzip\r\n"));
            ASSERT_TRUE(streams.back()->waitFor("200 OK")) << i;
        }
    }
    for (int round = 0; round < 2; ++round) {
        Newcomer last(server.port, address(200), Kind::WebSocketViewer);
        const Try got = last.answer(kArrivalDeadline);
        EXPECT_EQ(got.status, 503) << "try " << round;
        EXPECT_TRUE(got.retryAfter);
    }
    Newcomer silent(server.port, address(201), Kind::BareConnect);
    server.updateState(slideState(2));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::optional<std::string> sync;
        while ((sync = pages[i]->readType("state_sync")) &&
               sync->find("\"activeSlideIndex\":2") == std::string::npos) {
        }
        ASSERT_TRUE(sync) << "page " << i << " was pushed out";
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const auto end = std::chrono::steady_clock::now() + kArrivalDeadline;
        const auto decoded = [&] {
            const std::string& text = streams[i]->text();
            const std::size_t body = text.find("\r\n\r\n");
            return inflatedGzip(std::string_view(text).substr(body + 4)).find("\"activeSlideIndex\":2") !=
                   std::string::npos;
        };
        while (!decoded() && std::chrono::steady_clock::now() < end && streams[i]->readFor(5ms)) {
        }
        ASSERT_TRUE(decoded()) << "stream " << i << " was pushed out";
    }

    pages.front()->close();
    EXPECT_TRUE(waitUntil([&] {
        WsClient last(server.port, "/ws", address(200));
        return last.ok() && last.readType("state_sync", 5s).has_value();
    })) << "the place of one that left is free again";
}

// What arrives at a client that reads a few kilobytes at a time: the 1 MB state answer, a plain
// event stream and a WebSocket without compression all arrive whole, however long that takes
// beyond the write time-out, since the client keeps taking bytes. One that stops taking them is
// closed after the write time-out.
TEST(RemoteCongregation, AClientThatReadsSlowlyGetsItAllAndOneThatStopsIsClosed)
{
    RemoteServerOptions options = RunningServer::defaultOptions();
    options.writeTimeout = 3s;
    RunningServer server(Json::object(), options);
    ASSERT_GT(server.port, 0);
    Json slides = Json::array();
    for (int i = 0; i < 1000; ++i) {
        slides.push_back(Json{{"index", i}, {"text", std::string(1000, char('a' + i % 26))}});
    }
    server.updateState(Json{{"activeSlideIndex", 0}, {"slides", slides}, {"end", "last key"}});
    const std::size_t size = request(server.port, http::verb::get, "/api/v1/remote/state").body.size();
    ASSERT_GT(size, 1'000'000u);

    struct Case {
        const char* what;
        std::string request;
    };
    const std::vector<Case> cases = {
        {"the state answer", "GET /api/v1/remote/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"an uncompressed event stream", "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"a WebSocket without compression", webSocketUpgrade},
    };
    // Each reads 8 KB every 50 ms: over six seconds for the megabyte, two write time-outs.
    std::vector<std::size_t> received(cases.size());
    std::vector<bool> whole(cases.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        readers.emplace_back([&, i] {
            RawConnection client(server.port, address(int(i)), 4096, cases[i].request);
            std::array<char, 8192> chunk{};
            std::string text;
            const auto end = std::chrono::steady_clock::now() + 120s;
            while (text.find("\"end\":\"last key\"") == std::string::npos &&
                   std::chrono::steady_clock::now() < end) {
                beast::error_code ec;
                const std::size_t n = client.socket.read_some(asio::buffer(chunk), ec);
                if (ec) {
                    break;
                }
                text.append(chunk.data(), n);
                std::this_thread::sleep_for(50ms);
            }
            received[i] = text.size();
            whole[i] = text.find("\"end\":\"last key\"") != std::string::npos;
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(whole[i]) << cases[i].what << ": " << received[i] << " of " << size << " bytes";
    }

    // A client that reads the start and then nothing: closed once it took nothing for the write
    // time-out, long before the answer was all sent.
    RawConnection stopped(server.port, address(10), 4096, cases[0].request);
    std::array<char, 8192> chunk{};
    beast::error_code ec;
    std::size_t taken = stopped.socket.read_some(asio::buffer(chunk), ec);
    ASSERT_FALSE(ec);
    std::this_thread::sleep_for(3 * options.writeTimeout + 1s);
    while (!ec && taken <= size) {
        taken += stopped.socket.read_some(asio::buffer(chunk), ec);
    }
    EXPECT_TRUE(ec) << "closed";
    EXPECT_LT(taken, size);
}

// The state answer is gzipped for a client that accepts gzip, and decodes to the same text.
TEST(RemoteCongregation, TheStateAnswerIsGzippedForAClientThatAcceptsIt)
{
    RunningServer server;
    ASSERT_GT(server.port, 0);
    Json slides = Json::array();
    for (int i = 0; i < 200; ++i) {
        slides.push_back(Json{{"index", i}, {"text", "How great thou art " + std::to_string(i)}});
    }
    server.updateState(Json{{"activeSlideIndex", 3}, {"slides", slides}});
    ASSERT_TRUE(waitUntil([&] {
        return request(server.port, http::verb::get, "/api/v1/remote/state")
                   .body.find("\"activeSlideIndex\":3") != std::string::npos;
    }));
    const HttpAnswer plain = request(server.port, http::verb::get, "/api/v1/remote/state");
    const HttpAnswer packed = request(server.port, http::verb::get, "/api/v1/remote/state",
                                      {{"Accept-Encoding", "gzip, deflate, br"}});
    EXPECT_EQ(plain.header("content-encoding"), "");
    EXPECT_EQ(packed.status, 200);
    EXPECT_EQ(packed.header("content-encoding"), "gzip");
    EXPECT_NE(packed.header("vary").find("Accept-Encoding"), std::string::npos);
    EXPECT_EQ(inflatedGzip(packed.body), plain.body);
    EXPECT_LT(packed.body.size() * 4, plain.body.size());
}

} // namespace
} // namespace vsp::remote
