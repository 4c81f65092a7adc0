/*
 * Carries the LAN server's client connections on the worker's event loop, from the first request
 * to the closed socket. An HttpSession reads a request, passes it to the worker's route(), writes
 * the answer and reads again, or moves its socket and its place into a WebSocketSession or an
 * EventStreamSession and retires. Those two queue outgoing text, write one item at a time and keep
 * a read pending to notice that the client left. Handlers of pending operations hold a shared_ptr
 * to their session, so it outlives them even after a forced close. forceClose() may run
 * repeatedly; a flag makes the worker hear of a closed WebSocket or event stream once.
 */
#include "remote/RemoteSessions.h"

#include "remote/RemoteServerWorker.h"
#include "remote/SnapshotText.h"

#include <boost/asio/write.hpp>

namespace vsp::remote {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// --- WebSocket ------------------------------------------------------------------------------

WebSocketSession::WebSocketSession(beast::tcp_stream stream, std::shared_ptr<SessionHost> worker,
                                   QString address, RemoteRole role, std::unique_ptr<ConnectionSlot> slot)
    : ws_(std::move(stream))
    , worker_(std::move(worker))
    , address_(std::move(address))
    , role_(role)
    , slot_(std::move(slot))
    , malformed_(worker_->options().malformedAllowance, worker_->options().malformedWindow)
{
}

// The session must already be owned by a shared_ptr, since the handler takes shared_from_this().
// Options are set before the handshake starts, because that is when compression is negotiated.
void WebSocketSession::accept(Request request)
{
    websocket::stream_base::timeout timeout =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    // Beast applies this limit to the closing handshake too, so a client that never answers the
    // close started in closeNow() is also given up after 10 s.
    timeout.handshake_timeout = 10s;
    ws_.set_option(timeout);
    const beast::string_view offers = request[http::field::sec_websocket_extensions];
    if (worker_->options().deflateLevel > 0 &&
        !DeflateAgreement::offersNarrowWindow({offers.data(), offers.size()})) {
        // Only for clients that offer it. Beast agrees on the parameters and reads what the
        // client compresses; the server compresses its own messages (WebSocketText). Each
        // message on its own, so that one compressed snapshot serves every phone.
        websocket::permessage_deflate deflate;
        deflate.server_enable = true;
        deflate.server_no_context_takeover = true;
        ws_.set_option(deflate);
        // Beast runs the decorator once it has put the negotiated extensions into the answer, so
        // deflate_ records what was agreed, not what was offered. The plain `this` stays valid
        // because ws_, which holds the decorator, is a member.
        ws_.set_option(websocket::stream_base::decorator([this](websocket::response_type& answer) {
            const beast::string_view extensions = answer[http::field::sec_websocket_extensions];
            deflate_ = DeflateAgreement::fromExtensions({extensions.data(), extensions.size()});
        }));
    }
    ws_.read_message_max(worker_->options().maxWebSocketMessage);
    // The WebSocket stream keeps its own time-outs; a deadline on the TCP stream below it would
    // interfere with them.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        // open_ is still false here, so forceClose() closes the socket without reporting a client
        // that was never registered.
        if (ec) {
            self->forceClose();
            return;
        }
        // Set before registering, because send() refuses while open_ is false and the worker could
        // not queue anything during registration.
        self->open_ = true;
        self->ws_.next_layer().opened();
        self->worker_->registerWebSocket(self);
        self->read();
    });
}

void WebSocketSession::prepare(const WebSocketText& text) const
{
    // Takes the same agreement and level as writeNext(); with others, the frame made here would
    // not be the one sent.
    text.frameFor(deflate_, worker_->options().deflateLevel);
}

// True means queued, not delivered. When the queue is full, webSocketClosed() runs before this
// returns false, so a caller looping over its clients must expect the list to change.
bool WebSocketSession::send(std::shared_ptr<const WebSocketText> text)
{
    if (!open_ || closing_) {
        return false;
    }
    // The frame being written still counts, as it leaves the queue only when its write ends. With
    // a limit of 64, one in progress and 63 waiting are accepted, and the next call drops the
    // client.
    if (queue_.size() >= worker_->options().maxQueuedFrames) {
        worker_->logClientCaused(log::Level::Fine,
                                 QStringLiteral("Dropping a WebSocket client that does not keep up"));
        forceClose();
        return false;
    }
    queue_.push_back(std::move(text));
    if (!writing_) {
        writeNext();
    }
    return true;
}

// The close waits for what is already queued. While a write runs, the reason is only stored and
// writeNext() starts the close once the queue is empty. A close frame has room for 123 bytes of
// reason after its two-byte code.
void WebSocketSession::closeWith(std::uint16_t code, const char* reason)
{
    if (!open_ || closing_) {
        return;
    }
    pendingClose_ = websocket::close_reason(websocket::close_code(code), reason);
    if (!writing_) {
        closeNow();
    }
}

// Closing the socket makes the pending read and write end with an error, and their handlers call
// this again. open_ is cleared first, so those later calls find wasOpen false and report nothing.
void WebSocketSession::forceClose()
{
    const bool wasOpen = open_;
    open_ = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
    if (wasOpen) {
        worker_->webSocketClosed(this);
    }
}

// Reads one whole message, then starts itself again. The read must stay pending, because Beast
// handles the client's pings and close frames inside it.
void WebSocketSession::read()
{
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            self->forceClose();
            return;
        }
        if (self->ws_.got_text()) {
            // Copied out before consume(), which invalidates the view into the buffer.
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->worker_->webSocketMessage(self, text);
        } else {
            self->buffer_.consume(self->buffer_.size());
        }
        // Handling the message may have closed this session, so open_ is checked afresh.
        if (self->open_) {
            self->read();
        }
    });
}

// Call only with a non-empty queue and no write in progress. The front item stays queued until its
// write ends, which keeps the text alive meanwhile.
void WebSocketSession::writeNext()
{
    writing_ = true;
    ws_.next_layer().sendFrame(queue_.front()->frameFor(deflate_, worker_->options().deflateLevel),
                               [self = shared_from_this()](beast::error_code ec) {
                                   self->writing_ = false;
                                   if (ec) {
                                       self->worker_->logClientCaused(
                                           log::Level::Fine,
                                           QStringLiteral("Failed to write frame to WebSocket client"));
                                       self->forceClose();
                                       return;
                                   }
                                   self->queue_.pop_front();
                                   if (!self->open_) {
                                       return;
                                   }
                                   // Queued frames go before a requested close. If A is being
                                   // written, B waits and closeWith() is called, then A's end
                                   // starts B, and B's end finds the queue empty and starts the
                                   // close.
                                   if (!self->queue_.empty() && !self->closing_) {
                                       self->writeNext();
                                   } else if (self->pendingClose_) {
                                       self->closeNow();
                                   }
                               });
}

void WebSocketSession::closeNow()
{
    // From here send() and closeWith() refuse, so no frame follows the close frame. Whatever
    // async_close reports, the socket is then closed by force.
    closing_ = true;
    ws_.async_close(*pendingClose_, [self = shared_from_this()](beast::error_code) { self->forceClose(); });
}

// --- Event stream ---------------------------------------------------------------------------

EventStreamSession::EventStreamSession(beast::tcp_stream stream, std::shared_ptr<SessionHost> worker,
                                       std::unique_ptr<ConnectionSlot> slot,
                                       std::unique_ptr<ConnectionSlot> plainPlace)
    : stream_(std::move(stream))
    , worker_(std::move(worker))
    , slot_(std::move(slot))
    , plainPlace_(std::move(plainPlace))
{
}

// open_ must be set before the first write(), which refuses otherwise. The header is queued first,
// so no event can precede it.
void EventStreamSession::start(std::string header, SharedText first)
{
    stream_.expires_never();
    open_ = true;
    write(std::make_shared<const std::string>(std::move(header)));
    if (first) {
        write(std::move(first));
    }
    watch();
}

// Unlike WebSocketSession::send(), a full queue only yields false here and leaves the stream open;
// ending it is up to the caller.
bool EventStreamSession::write(SharedText text)
{
    if (!open_ || queue_.size() >= worker_->options().maxQueuedFrames) {
        return false;
    }
    queue_.push_back(std::move(text));
    if (!writes_.writing()) {
        writeNext();
    }
    return true;
}

void EventStreamSession::forceClose()
{
    const bool wasOpen = open_;
    open_ = false;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
    // Its place among the uncompressed streams is free at once, not when the last write ends.
    if (plainPlace_) {
        // Released but not reset, because gzip() tells the kind of stream by this pointer.
        // Repeated forced closes call release() again.
        plainPlace_->release();
    }
    if (wasOpen) {
        worker_->eventStreamClosed(this);
    }
}

// The client never sends anything on an event stream; a read that ends means it went away.
void EventStreamSession::watch()
{
    // Bytes that do arrive are overwritten by the next read. After forceClose() this read ends
    // with an error, which lets go of its hold on the session.
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                if (ec) {
                                    self->forceClose();
                                    return;
                                }
                                if (self->open_) {
                                    self->watch();
                                }
                            });
}

void EventStreamSession::writeNext()
{
    writes_.started();
    // The buffer only points into the front string, so that is popped in the handler and not
    // before. async_write consults the completion condition between parts, and the captured
    // session keeps writes_ alive for it.
    asio::async_write(stream_, asio::buffer(*queue_.front()), WatchedWrites{&writes_},
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          self->writes_.finished();
                          if (ec) {
                              self->forceClose();
                              return;
                          }
                          self->queue_.pop_front();
                          if (self->open_ && !self->queue_.empty()) {
                              self->writeNext();
                          }
                      });
}

// --- HTTP -----------------------------------------------------------------------------------

HttpSession::HttpSession(tcp::socket socket, std::shared_ptr<SessionHost> worker, QString address,
                         std::unique_ptr<ConnectionSlot> slot)
    : stream_(std::move(socket))
    , worker_(std::move(worker))
    , slot_(std::move(slot))
    , address_(std::move(address))
{
}

void HttpSession::markPaired()
{
    // The place is gone after a hand-over; the call then does nothing.
    if (slot_) {
        slot_->markPaired();
    }
}

void HttpSession::respond(Response response, bool keepAlive)
{
    response.keep_alive(keepAlive);
    response.prepare_payload();
    // The serializer refers to the response beside it, so the answer is built in place on the heap
    // and shared, never moved.
    auto answer = std::make_shared<Answer>(std::move(response));
    // An answer the client does not take holds the connection only for the write time-out (the
    // worker's stall sweep), counted from the last part it took: written part by part, so that
    // each part the system takes tells the watch.
    writes_.started();
    writeAnswer(std::move(answer));
}

// Writes one part and calls itself for the next. Progress is reported as a running total: parts of
// 1000 and 500 bytes give 1000, then 1500.
void HttpSession::writeAnswer(std::shared_ptr<Answer> answer)
{
    http::async_write_some(stream_, answer->serializer,
                           [self = shared_from_this(), answer](beast::error_code ec, std::size_t written) {
                               if (ec || self->worker_->isStopping()) {
                                   self->writes_.finished();
                                   self->forceClose();
                                   return;
                               }
                               answer->written += written;
                               self->writes_.progressed(answer->written);
                               if (!answer->serializer.is_done()) {
                                   self->writeAnswer(answer);
                                   return;
                               }
                               self->writes_.finished();
                               if (!answer->response.keep_alive()) {
                                   self->closeGracefully();
                                   return;
                               }
                               // The next request is read only after the whole answer is out, so
                               // requests sent in advance are answered in order.
                               self->readRequest();
                           });
}

void HttpSession::closeGracefully()
{
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once and not renewed by drain(), so the 2 s cover the whole draining, however steadily
    // the client sends.
    stream_.expires_after(2s);
    drain();
}

void HttpSession::upgrade(Request request, RemoteRole role)
{
    handedOver_ = true;
    // Taken before slot_ is moved away; the place itself lives on in the new session, so the
    // pointer stays good.
    ConnectionSlot* slot = slot_.get();
    auto session =
        std::make_shared<WebSocketSession>(std::move(stream_), worker_, address_, role, std::move(slot_));
    slot->setOwner(session);
    worker_->trackSession(session);
    session->accept(std::move(request));
}

// The returned stream already has its header and `first` queued, so whatever the caller writes
// next comes after them.
std::shared_ptr<EventStreamSession> HttpSession::startEventStream(std::string header, SharedText first,
                                                                  std::unique_ptr<ConnectionSlot> plainPlace)
{
    handedOver_ = true;
    ConnectionSlot* slot = slot_.get();
    ConnectionSlot* plain = plainPlace.get();
    auto session = std::make_shared<EventStreamSession>(std::move(stream_), worker_, std::move(slot_),
                                                        std::move(plainPlace));
    slot->setOwner(session);
    if (plain) {
        plain->setOwner(session);
    }
    worker_->trackSession(session);
    session->start(std::move(header), std::move(first));
    return session;
}

void HttpSession::forceClose()
{
    // The socket now belongs to the new session, which closes it itself.
    if (handedOver_) {
        return;
    }
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
}

void HttpSession::drain()
{
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                self->drained_ += n;
                                // Stops beyond 1 MiB in total. At 4096 bytes a read, 256 full
                                // reads reach exactly 1,048,576 and go on; the next byte ends it.
                                if (ec || self->drained_ > 1024 * 1024) {
                                    self->forceClose();
                                    return;
                                }
                                self->drain();
                            });
}

void HttpSession::readRequest()
{
    // A parser serves one message only, so each request gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(std::uint32_t(worker_->options().maxRequestHeader));
    parser_->body_limit(std::uint64_t(worker_->options().maxRequestBody));
    // Also the limit for an idle connection between requests: a client that opens requests
    // and never finishes them holds its connections only this long. A connection that has not
    // been served yet gets less: connects that never send a request must not hold their places.
    const RemoteServerOptions& options = worker_->options();
    const bool served = slot_ && slot_->served();
    // With the defaults a served connection gets 10 s and a new one 5 s; with requestTimeout at 1
    // s both get 1 s.
    stream_.expires_after(served ? options.requestTimeout
                                 : std::min(options.requestTimeout, options.firstRequestTimeout));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void HttpSession::onRead(beast::error_code ec)
{
    if (ec == http::error::body_limit) {
        refuse(http::status::payload_too_large, "Request body too large");
        return;
    }
    if (ec == http::error::header_limit) {
        refuse(http::status::request_header_fields_too_large, "Request header too large");
        return;
    }
    // Time-outs and clients that hung up end here, without an answer.
    if (ec) {
        forceClose();
        return;
    }
    // The read deadline would otherwise run on into the answer, whose slowness is judged by the
    // write watch instead.
    stream_.expires_never();
    worker_->route(shared_from_this(), parser_->release());
}

// Closes after the answer because parsing stopped midway: the unread rest of the request would be
// taken for the next one.
void HttpSession::refuse(http::status status, const char* message)
{
    Response response{status, 11};
    response.set(http::field::content_type, "application/json; charset=utf-8");
    response.set(http::field::access_control_allow_origin, "*");
    response.body().append(dumpJson(Json{{"status", "error"}, {"error", message}}));
    respond(std::move(response), false);
}

} // namespace vsp::remote
