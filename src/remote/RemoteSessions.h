#pragma once

// The LAN server's connections: an HTTP request (and the keep-alive connection it came on), a
// WebSocket client and an event stream. Each lives on the worker's event loop and reaches the
// worker only through SessionHost.

#include "model/Logger.h"
#include "model/RemoteClientInfo.h"
#include "remote/ConnectionRules.h"
#include "remote/FrameGate.h"
#include "remote/LogBudget.h"
#include "remote/SharedBody.h"
#include "remote/WebSocketText.h"

#include <QString>
#include <array>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace vsp::remote {

struct RemoteServerOptions;

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<SharedBody>;

class HttpSession;
class WebSocketSession;
class EventStreamSession;

/// What the connections need of the worker.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual const RemoteServerOptions& options() const = 0;
    virtual bool isStopping() const = 0;
    /// A whole request arrived.
    virtual void route(const std::shared_ptr<HttpSession>& session, Request request) = 0;
    virtual void registerWebSocket(const std::shared_ptr<WebSocketSession>& session) = 0;
    virtual void webSocketClosed(const WebSocketSession* session) = 0;
    virtual void webSocketMessage(const std::shared_ptr<WebSocketSession>& session,
                                  const std::string& text) = 0;
    virtual void eventStreamClosed(const EventStreamSession* session) = 0;
    virtual void trackSession(const std::weak_ptr<Session>& session) = 0;
    /// A line that a client caused; within the worker's budget for such lines.
    virtual void logClientCaused(log::Level level, const QString& text) = 0;
};

// A bounded queue of outgoing text: a client that does not keep up is dropped, never waited for.
class WebSocketSession : public Session, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(boost::beast::tcp_stream stream, std::shared_ptr<SessionHost> worker, QString address,
                     RemoteRole role, std::unique_ptr<ConnectionSlot> slot);

    const QString& address() const { return address_; }
    RemoteRole grantedRole() const { return role_; }
    /// A controller's connection is never pushed out for a newcomer.
    void markPaired() { slot_->markPaired(); }
    RepeatOffence& malformed() { return malformed_; }
    /// True once a close was asked for: what the client still sends is not read into anything.
    bool isClosing() const { return closing_ || pendingClose_.has_value() || !open_; }
    /// True the first time only: a client's malformed messages are reported once.
    bool firstMalformed() { return !std::exchange(reportedMalformed_, true); }

    void accept(Request request);

    bool send(std::string text) { return send(std::make_shared<const WebSocketText>(std::move(text))); }
    /// Makes the frame this client will get of `text` ahead of sending it.
    void prepare(const WebSocketText& text) const;
    /// False when the message could not be queued (closed, or the client fell too far behind).
    bool send(std::shared_ptr<const WebSocketText> text);
    void closeWith(std::uint16_t code, const char* reason);
    void forceClose() override;
    bool isOpen() const override { return open_; }
    /// Every write, the server's frames and Beast's own (pongs, the close) alike.
    const WriteWatch& writes() const override { return ws_.next_layer().writes(); }

private:
    void read();
    void writeNext();
    void closeNow();

    boost::beast::websocket::stream<FrameGate> ws_;
    DeflateAgreement deflate_;
    boost::beast::flat_buffer buffer_;
    std::shared_ptr<SessionHost> worker_;
    QString address_;
    RemoteRole role_;
    std::unique_ptr<ConnectionSlot> slot_;
    std::deque<std::shared_ptr<const WebSocketText>> queue_;
    std::optional<boost::beast::websocket::close_reason> pendingClose_;
    RepeatOffence malformed_;
    bool reportedMalformed_ = false;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
};

class EventStreamSession : public Session, public std::enable_shared_from_this<EventStreamSession> {
public:
    /// `plainPlace` is the place among the streams without gzip; null for a gzip stream.
    EventStreamSession(boost::beast::tcp_stream stream, std::shared_ptr<SessionHost> worker,
                       std::unique_ptr<ConnectionSlot> slot, std::unique_ptr<ConnectionSlot> plainPlace);

    /// True when the client asked for the stream gzip-encoded: it gets the shared compressed
    /// copy of each event.
    bool gzip() const { return !plainPlace_; }
    /// Writes the answer's header of this stream, then `first` (the snapshot, when there is one).
    void start(std::string header, SharedText first);
    bool isOpen() const override { return open_; }
    /// False when the text could not be queued: the stream is closed or its client fell behind.
    bool write(SharedText text);
    void forceClose() override;
    /// The heartbeat alone always fits in the socket's buffer, so only a write that waits tells
    /// that the client does not read.
    const WriteWatch& writes() const override { return writes_; }

private:
    void watch();
    void writeNext();

    boost::beast::tcp_stream stream_;
    std::shared_ptr<SessionHost> worker_;
    std::unique_ptr<ConnectionSlot> slot_;
    std::unique_ptr<ConnectionSlot> plainPlace_;
    std::deque<SharedText> queue_;
    WriteWatch writes_;
    std::array<char, 512> scratch_{};
    bool open_ = false;
};

class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket socket, std::shared_ptr<SessionHost> worker, QString address,
                std::unique_ptr<ConnectionSlot> slot);

    const QString& address() const { return address_; }
    /// The place this connection holds; null once it was handed to a WebSocket or event stream.
    ConnectionSlot* slot() const { return slot_.get(); }
    void markPaired();
    void start() { readRequest(); }
    void respond(Response response, bool keepAlive);
    // Ends the connection after an answer without losing it: a client still sending (a refused
    // oversized request) would otherwise get a reset instead of the answer. Reads and discards
    // what is left for a short while, then closes.
    void closeGracefully();
    void upgrade(Request request, RemoteRole role);
    /// `plainPlace` as EventStreamSession takes it.
    std::shared_ptr<EventStreamSession> startEventStream(std::string header, SharedText first,
                                                         std::unique_ptr<ConnectionSlot> plainPlace);
    void forceClose() override;
    /// Until the connection is handed to a WebSocket or an event stream.
    bool isOpen() const override { return !handedOver_ && stream_.socket().is_open(); }
    /// The answer being written.
    const WriteWatch& writes() const override { return writes_; }

private:
    // An answer and its serializer, alive until the last part is written.
    struct Answer {
        explicit Answer(Response r)
            : response(std::move(r))
            , serializer(response)
        {
        }
        Response response;
        boost::beast::http::response_serializer<SharedBody> serializer;
        std::size_t written = 0;
    };

    void writeAnswer(std::shared_ptr<Answer> answer);
    void drain();
    void readRequest();
    void onRead(boost::beast::error_code ec);
    void refuse(boost::beast::http::status status, const char* message);

    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    std::shared_ptr<SessionHost> worker_;
    std::unique_ptr<ConnectionSlot> slot_;
    QString address_;
    WriteWatch writes_;
    std::array<char, 4096> scratch_{};
    std::size_t drained_ = 0;
    bool handedOver_ = false;
};

} // namespace vsp::remote
