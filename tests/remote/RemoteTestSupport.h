#pragma once

// Test helpers for the LAN server: a worker on 127.0.0.1 with its studio-side message queue, and
// small HTTP, WebSocket and event-stream clients that give up after a time-out.

#include "remote/RemoteServerWorker.h"
#include "remote/WebClientCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vsp::remote::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

/// How long a test waits for something to arrive: a guard against a hung test, not a measure
/// (what comes returns the wait at once), so generous enough for a busy machine. Only a test
/// that shows something does not come names a shorter time.
inline constexpr std::chrono::milliseconds kArrivalDeadline = 60s;

/// Spins the Qt event loop (fake services answer there) until `done` or the time-out.
template <class Pred> bool waitUntil(Pred done, std::chrono::milliseconds timeout = kArrivalDeadline)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

/// The studio's end of the channels: every message the worker posts, in order.
class StudioInbox {
public:
    WorkerChannel channel()
    {
        return [this](WorkerMessage message) {
            std::lock_guard lock(mutex_);
            if (message.type() == QStringLiteral("init")) {
                workerChannel_ = message.sendPort;
            }
            messages_.push_back(std::move(message));
        };
    }
    WorkerErrorChannel errors()
    {
        return [this](QString error) {
            std::lock_guard lock(mutex_);
            errors_.push_back(std::move(error));
        };
    }

    /// The first message of that type not taken yet, taking it and every earlier one of any type.
    std::optional<WorkerMessage> next(const QString& type,
                                      std::chrono::milliseconds timeout = kArrivalDeadline)
    {
        std::optional<WorkerMessage> found;
        waitUntil(
            [&] {
                std::lock_guard lock(mutex_);
                for (std::size_t i = cursor_; i < messages_.size(); ++i) {
                    if (messages_[i].type() == type) {
                        found = messages_[i];
                        cursor_ = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
    /// The first message of that type received so far, without taking it.
    std::optional<WorkerMessage> peek(const QString& type)
    {
        std::lock_guard lock(mutex_);
        for (const auto& m : messages_) {
            if (m.type() == type) {
                return m;
            }
        }
        return std::nullopt;
    }
    /// Every message of that type received so far.
    std::vector<WorkerMessage> all(const QString& type)
    {
        std::lock_guard lock(mutex_);
        std::vector<WorkerMessage> result;
        for (const auto& m : messages_) {
            if (m.type() == type) {
                result.push_back(m);
            }
        }
        return result;
    }
    std::vector<QString> types()
    {
        std::lock_guard lock(mutex_);
        std::vector<QString> result;
        for (const auto& m : messages_) {
            result.push_back(m.type());
        }
        return result;
    }
    std::vector<QString> errorTexts()
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    void send(WorkerMessage message)
    {
        WorkerChannel channel;
        {
            std::lock_guard lock(mutex_);
            channel = workerChannel_;
        }
        if (channel) {
            channel(std::move(message));
        }
    }

private:
    std::mutex mutex_;
    std::vector<WorkerMessage> messages_;
    std::size_t cursor_ = 0;
    std::vector<QString> errors_;
    WorkerChannel workerChannel_;
};

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    std::string header(const std::string& name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    int headerCount = 0;
};

/// One request on its own connection; status 0 when the server closed without answering.
/// `fromAddress` (a 127.x.y.z address) makes it come from another loopback address.
inline HttpAnswer request(int port, http::verb method, const std::string& target,
                          std::map<std::string, std::string> headers = {}, std::string body = {},
                          const std::string& fromAddress = {})
{
    asio::io_context io;
    beast::tcp_stream stream(io);
    if (!fromAddress.empty()) {
        beast::error_code ec;
        stream.socket().open(tcp::v4(), ec);
        stream.socket().bind(tcp::endpoint(asio::ip::make_address(fromAddress), 0), ec);
    }
    HttpAnswer answer;
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) {
        req.set(name, value);
    }
    req.body() = std::move(body);
    if (!req.body().empty() || method == http::verb::post) {
        req.prepare_payload();
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    stream.expires_after(kArrivalDeadline);
    stream.async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), [&](beast::error_code ec) {
            if (ec) {
                return;
            }
            http::async_write(stream, req, [&](beast::error_code ec2, std::size_t) {
                if (ec2) {
                    return;
                }
                http::async_read(stream, buffer, parser, [&](beast::error_code ec3, std::size_t) {
                    if (ec3) {
                        return;
                    }
                    const auto& res = parser.get();
                    answer.status = res.result_int();
                    for (const auto& field : res) {
                        std::string name(field.name_string());
                        for (auto& c : name) {
                            c = char(std::tolower(static_cast<unsigned char>(c)));
                        }
                        answer.headers[name] = std::string(field.value());
                        ++answer.headerCount;
                    }
                    answer.body = res.body();
                });
            });
        });
    io.run_for(kArrivalDeadline);
    return answer;
}

/// A WebSocket client on its own event loop; every read gives up after the time-out.
class WsClient {
public:
    /// Connects and upgrades; `ok()` tells whether it worked.
    explicit WsClient(int port, const std::string& target = "/ws", const std::string& fromAddress = {},
                      bool offerDeflate = false)
        : ws_(io_)
    {
        beast::error_code ec;
        if (offerDeflate) {
            websocket::permessage_deflate deflate;
            deflate.client_enable = true;
            ws_.set_option(deflate);
        }
        if (!fromAddress.empty()) {
            auto& socket = beast::get_lowest_layer(ws_);
            socket.open(tcp::v4(), ec);
            socket.bind(tcp::endpoint(asio::ip::make_address(fromAddress), 0), ec);
        }
        beast::get_lowest_layer(ws_).connect(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        if (ec) {
            return;
        }
        ws_.handshake(upgradeAnswer_, "127.0.0.1:" + std::to_string(port), target, ec);
        ok_ = !ec;
    }
    bool ok() const { return ok_; }
    /// The server's answer to the upgrade (its extensions, say).
    const websocket::response_type& upgradeAnswer() const { return upgradeAnswer_; }

    void send(const std::string& text)
    {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(asio::buffer(text), ec);
    }

    /// The next text message, or none on close or time-out.
    std::optional<std::string> read(std::chrono::milliseconds timeout = kArrivalDeadline)
    {
        if (broken_) {
            return std::nullopt;
        }
        std::optional<std::string> result;
        bool done = false;
        buffer_.consume(buffer_.size());
        ws_.async_read(buffer_, [&](beast::error_code ec, std::size_t) {
            done = true;
            if (ec) {
                lastError_ = ec;
                broken_ = true;
                return;
            }
            result = beast::buffers_to_string(buffer_.data());
        });
        io_.restart();
        io_.run_for(timeout);
        if (!done) {
            broken_ = true;
        }
        return result;
    }
    /// The next message whose "type" is `type`, skipping others.
    std::optional<std::string> readType(const std::string& type,
                                        std::chrono::milliseconds timeout = kArrivalDeadline)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto text = read(std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()));
            if (!text) {
                return std::nullopt;
            }
            if (text->find("\"type\":\"" + type + "\"") != std::string::npos) {
                return text;
            }
        }
        return std::nullopt;
    }
    websocket::close_reason closeReason() const { return ws_.reason(); }
    beast::error_code lastError() const { return lastError_; }
    void close()
    {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).close(ec);
    }

private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_;
    websocket::response_type upgradeAnswer_;
    beast::flat_buffer buffer_;
    bool ok_ = false;
    bool broken_ = false;
    beast::error_code lastError_;
};

/// An event-stream client: collects the raw text the server writes.
class EventStreamClient {
public:
    /// `extraHeaders` are whole header lines, each ending in CRLF. A `receiveBuffer` above zero
    /// shrinks the socket's receive buffer (a client that reads slowly fills it sooner).
    explicit EventStreamClient(int port, const std::string& fromAddress = {},
                               const std::string& extraHeaders = {}, int receiveBuffer = 0)
        : socket_(io_)
    {
        beast::error_code ec;
        socket_.open(tcp::v4(), ec);
        if (receiveBuffer > 0) {
            socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
        }
        if (!fromAddress.empty()) {
            socket_.bind(tcp::endpoint(asio::ip::make_address(fromAddress), 0), ec);
        }
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        const std::string req = "GET /api/v1/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
        asio::write(socket_, asio::buffer(req), ec);
    }
    /// Reads until the collected text contains `needle` `count` times or the time-out passes.
    bool waitFor(const std::string& needle, int count = 1,
                 std::chrono::milliseconds timeout = kArrivalDeadline)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (occurrences(needle) < count) {
            if (std::chrono::steady_clock::now() >= end || closed_) {
                return false;
            }
            bool done = false;
            socket_.async_read_some(asio::buffer(chunk_), [&](beast::error_code ec, std::size_t n) {
                done = true;
                if (ec) {
                    // A read given up on after the time-out leaves the stream open.
                    closed_ = ec != asio::error::operation_aborted;
                    return;
                }
                text_.append(chunk_.data(), n);
            });
            io_.restart();
            io_.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()));
            if (!done) {
                socket_.cancel();
                io_.restart();
                io_.run();
            }
        }
        return true;
    }
    int occurrences(const std::string& needle) const
    {
        int n = 0;
        for (std::size_t at = text_.find(needle); at != std::string::npos; at = text_.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }
    const std::string& text() const { return text_; }
    bool closed() const { return closed_; }
    /// Reads whatever arrives within `period`; false once the server has closed the stream.
    bool readFor(std::chrono::milliseconds period)
    {
        waitFor(std::string("\x01never\x02"), 1, period);
        return !closed_;
    }

private:
    asio::io_context io_;
    tcp::socket socket_;
    std::array<char, 4096> chunk_{};
    std::string text_;
    bool closed_ = false;
};

/// The n-th client address of a test: 127.0.1.1, 127.0.1.2, ..., 250 to a block.
inline std::string address(int n)
{
    return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

/// A raw connection that sends `text` and then nothing, and reads only when asked to.
struct RawConnection {
    static inline const std::string halfRequest = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";

    /// A `receiveBuffer` above zero shrinks the socket's receive buffer.
    RawConnection(int port, const std::string& from, int receiveBuffer = 0,
                  const std::string& text = halfRequest)
        : socket(io)
    {
        beast::error_code ec;
        socket.open(tcp::v4(), ec);
        if (receiveBuffer > 0) {
            socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
        }
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0), ec);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), std::uint16_t(port)), ec);
        asio::write(socket, asio::buffer(text), ec);
    }
    /// True when the server closed the connection within the time-out (reading what it sent).
    bool closedWithin(std::chrono::milliseconds timeout)
    {
        std::array<char, 256> chunk{};
        bool closed = false;
        bool done = false;
        std::function<void()> readMore = [&] {
            socket.async_read_some(asio::buffer(chunk), [&](beast::error_code ec, std::size_t) {
                if (ec) {
                    // A read given up on after the time-out leaves the connection open.
                    closed = ec != asio::error::operation_aborted;
                    done = true;
                    return;
                }
                readMore();
            });
        };
        readMore();
        io.run_for(timeout);
        if (!done) {
            beast::error_code ignored;
            socket.cancel(ignored);
            io.restart();
            io.run();
        }
        return closed;
    }
    asio::io_context io;
    tcp::socket socket;
};

/// The upgrade request of a WebSocket client that offers no compression, for a raw connection.
inline const std::string webSocketUpgrade =
    "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

/// One final frame as a client sends it (masked), with `opcode`: 1 text, 9 ping, 10 pong.
inline std::string maskedFrame(int opcode, const std::string& payload)
{
    std::string frame(1, char(0x80 | opcode));
    if (payload.size() < 126) {
        frame.push_back(char(0x80 | payload.size()));
    } else {
        frame.push_back(char(0x80 | 126));
        frame.push_back(char(payload.size() >> 8));
        frame.push_back(char(payload.size() & 0xff));
    }
    const std::string mask("\x11\x22\x33\x44", 4);
    frame += mask;
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame.push_back(char(payload[i] ^ mask[i % 4]));
    }
    return frame;
}

/// A running worker on 127.0.0.1 with a free port and a cache folder of its own.
class RunningServer {
public:
    explicit RunningServer(Json extra = Json::object(), RemoteServerOptions options = defaultOptions(),
                           std::optional<SlideImages> images = std::nullopt)
    {
        // The studio hands the worker a private folder (RemoteServerService); so does the test.
        ensurePrivateFolder(cacheFolder());
        Json body = {{"port", 0},
                     {"serverName", "Test Studio"},
                     {"webCachePath", cacheFolder().toStdString()},
                     {"prodWebOriginUrl", ""},
                     {"controllerPin", "123456"},
                     {"syncAssets", false}};
        for (auto& [key, value] : extra.items()) {
            body[key] = value;
        }
        WorkerMessage start{.body = body, .slideImages = std::move(images), .sendPort = inbox.channel()};
        thread =
            std::make_unique<RemoteServerWorkerThread>(std::move(start), inbox.errors(), std::move(options));
        waitUntil(
            [&] {
                const auto types = inbox.types();
                return std::find_if(types.begin(), types.end(), [](const QString& t) {
                           return t == QStringLiteral("started") || t == QStringLiteral("error");
                       }) != types.end();
            },
            kArrivalDeadline);
        if (auto started = inbox.peek(QStringLiteral("started"))) {
            port = int(started->body.value("port", 0));
            startedMessage = started->body;
        }
    }
    ~RunningServer() { thread.reset(); }

    static RemoteServerOptions defaultOptions()
    {
        RemoteServerOptions options;
        options.bindAddress = "127.0.0.1";
        options.beaconPort = 9; // discard port on loopback: nobody listens
        return options;
    }
    QString cacheFolder() const { return dir.path() + QStringLiteral("/web_cache"); }

    void updateState(Json state, std::optional<SlideImages> images = std::nullopt)
    {
        WorkerMessage message = WorkerMessage::ofType("updateState", Json{{"state", std::move(state)}});
        message.slideImages = std::move(images);
        inbox.send(std::move(message));
    }

    QTemporaryDir dir;
    StudioInbox inbox;
    std::unique_ptr<RemoteServerWorkerThread> thread;
    int port = 0;
    Json startedMessage;
};

} // namespace vsp::remote::testing
