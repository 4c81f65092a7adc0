#pragma once

// The byte stream under a server-side WebSocket connection.
//
// The server writes its data frames itself (WebSocketText), while Beast still writes the
// handshake answer and its control frames (pongs, the close). Both go through one queue here, and
// each write is finished whole before the next starts, so a pong can never land inside a
// snapshot. Reads pass straight through.

#include "remote/ConnectionRules.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vsp::remote {

/// A completion condition for asio::async_write that hands the system as much as it takes in
/// each write (transfer_all() stops every write at 64 KB: a 300 KB snapshot then went out in five
/// turns of the event loop, each behind the turns of every other client), and tells `watch` of
/// each part the system takes: the write deadline counts from the last byte the client took, not
/// from the start of a write that a slow link takes long for. The watch must outlive the write
/// (it lives in the object the write's handler keeps alive).
struct WatchedWrites {
    WriteWatch* watch;
    std::size_t operator()(const boost::system::error_code& error, std::size_t written) const
    {
        if (error) {
            return 0;
        }
        watch->progressed(written);
        return std::size_t(1) << 30;
    }
};

class FrameGate {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using next_layer_type = boost::beast::tcp_stream;

    explicit FrameGate(boost::beast::tcp_stream stream)
        : state_(std::make_shared<State>(std::move(stream)))
    {
    }

    executor_type get_executor() noexcept { return state_->stream.get_executor(); }
    next_layer_type& next_layer() noexcept { return state_->stream; }
    const next_layer_type& next_layer() const noexcept { return state_->stream; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token)
    {
        return state_->stream.async_read_some(buffers, std::forward<Token>(token));
    }

    /// Beast's writes. Each one is written whole before it completes, so a frame Beast writes
    /// is never split by one of the server's own.
    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token)
    {
        return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
            [state = state_](auto handler, const ConstBuffers& buffers) {
                state->enqueue(std::make_unique<BufferWrite<ConstBuffers, decltype(handler)>>(
                    buffers, std::move(handler)));
            },
            token, buffers);
    }

    /// From now on what Beast writes are frames: once it writes a close frame, nothing of the
    /// server's own follows it.
    void opened() { state_->opened = true; }

    /// The write under way, whoever queued it: a client that does not read holds every one.
    const WriteWatch& writes() const { return state_->writes; }

    /// Queues one whole frame of the server's own. `done` runs once it is written, or with an
    /// error when writing failed or a close frame went out before it.
    void sendFrame(std::shared_ptr<const std::string> frame,
                   std::function<void(boost::beast::error_code)> done)
    {
        state_->enqueue(std::make_unique<FrameWrite>(std::move(frame), std::move(done)));
    }

private:
    struct State;

    struct Pending {
        virtual ~Pending() = default;
        /// Starts the write; the object is dropped afterwards, so it hands on what it holds.
        virtual void start(const std::shared_ptr<State>& state) = 0;
    };

    struct State : std::enable_shared_from_this<State> {
        explicit State(boost::beast::tcp_stream s)
            : stream(std::move(s))
        {
        }

        void enqueue(std::unique_ptr<Pending> write)
        {
            queue.push_back(std::move(write));
            if (!busy) {
                startNext();
            }
        }

        // Runs when a write ended, before its owner hears of it: what the owner then queues goes
        // behind what already waits.
        void startNext()
        {
            if (queue.empty()) {
                busy = false;
                writes.finished();
                return;
            }
            busy = true;
            writes.started();
            const std::unique_ptr<Pending> next = std::move(queue.front());
            queue.pop_front();
            next->start(shared_from_this());
        }

        boost::beast::tcp_stream stream;
        std::deque<std::unique_ptr<Pending>> queue;
        bool busy = false;
        bool opened = false;
        bool closeSent = false;
        WriteWatch writes;
    };

    template <class ConstBuffers, class Handler> struct BufferWrite final : Pending {
        BufferWrite(const ConstBuffers& b, Handler h)
            : buffers(b)
            , handler(std::move(h))
        {
        }

        void start(const std::shared_ptr<State>& state) override
        {
            unsigned char first = 0;
            if (state->opened && boost::asio::buffer_copy(boost::asio::buffer(&first, 1), buffers) == 1 &&
                (first & 0x0F) == 0x08) {
                state->closeSent = true;
            }
            const auto executor = boost::asio::get_associated_executor(handler, state->stream.get_executor());
            boost::asio::async_write(state->stream, buffers, WatchedWrites{&state->writes},
                                     boost::asio::bind_executor(executor, [state, h = std::move(handler)](
                                                                              boost::beast::error_code ec,
                                                                              std::size_t written) mutable {
                                         state->startNext();
                                         std::move(h)(ec, written);
                                     }));
        }

        ConstBuffers buffers;
        Handler handler;
    };

    struct FrameWrite final : Pending {
        FrameWrite(std::shared_ptr<const std::string> f, std::function<void(boost::beast::error_code)> d)
            : frame(std::move(f))
            , done(std::move(d))
        {
        }

        void start(const std::shared_ptr<State>& state) override
        {
            if (state->closeSent) {
                boost::asio::post(state->stream.get_executor(), [state, d = std::move(done)] {
                    state->startNext();
                    d(boost::asio::error::operation_aborted);
                });
                return;
            }
            const boost::asio::const_buffer bytes = boost::asio::buffer(*frame);
            boost::asio::async_write(
                state->stream, bytes, WatchedWrites{&state->writes},
                [state, f = std::move(frame), d = std::move(done)](boost::beast::error_code ec, std::size_t) {
                    state->startNext();
                    d(ec);
                });
        }

        std::shared_ptr<const std::string> frame;
        std::function<void(boost::beast::error_code)> done;
    };

    std::shared_ptr<State> state_;
};

// How Beast ends the connection under the gate: as for the TCP stream beneath it.
inline void teardown(boost::beast::role_type role, FrameGate& gate, boost::beast::error_code& ec)
{
    using boost::beast::websocket::teardown;
    teardown(role, gate.next_layer(), ec);
}

template <class Handler> void async_teardown(boost::beast::role_type role, FrameGate& gate, Handler&& handler)
{
    using boost::beast::websocket::async_teardown;
    async_teardown(role, gate.next_layer(), std::forward<Handler>(handler));
}

} // namespace vsp::remote
