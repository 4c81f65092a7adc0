#pragma once

// The body of the LAN server's HTTP answers: pieces of bytes that the answer holds a reference
// to, not a copy. The snapshot's text, a slide's picture and the like go to every client that
// asks for them from one buffer, however many answers wait for their clients at once.

#include <QByteArray>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vsp::remote {

/// Bytes written to many connections: one buffer, referenced by each write that sends it and
/// freed when the last one is done.
using SharedText = std::shared_ptr<const std::string>;

/// A Beast body type (for responses only) whose value is a list of referenced pieces.
struct SharedBody {
    class value_type {
    public:
        /// Sends `text` without a copy; it lives as long as an answer holds it.
        void append(SharedText text)
        {
            buffers_.emplace_back(text->data(), text->size());
            owners_.push_back(std::move(text));
        }
        /// Text of this answer alone.
        void append(std::string text) { append(std::make_shared<const std::string>(std::move(text))); }
        void append(const char* text) { append(std::string(text)); }
        /// Shares the bytes with `bytes` (QByteArray copies only a reference).
        void append(const QByteArray& bytes)
        {
            auto held = std::make_shared<const QByteArray>(bytes);
            buffers_.emplace_back(held->constData(), std::size_t(held->size()));
            owners_.push_back(std::move(held));
        }

        std::uint64_t size() const
        {
            std::uint64_t total = 0;
            for (const auto& buffer : buffers_) {
                total += buffer.size();
            }
            return total;
        }
        const std::vector<boost::asio::const_buffer>& buffers() const { return buffers_; }

    private:
        std::vector<boost::asio::const_buffer> buffers_;
        std::vector<std::shared_ptr<const void>> owners_;
    };

    static std::uint64_t size(const value_type& body) { return body.size(); }

    class writer {
    public:
        using const_buffers_type = std::vector<boost::asio::const_buffer>;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body)
            : body_(body)
        {
        }
        void init(boost::beast::error_code& ec) { ec = {}; }
        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec)
        {
            ec = {};
            if (std::exchange(done_, true)) {
                return boost::none;
            }
            return std::make_pair(body_.buffers(), false);
        }

    private:
        const value_type& body_;
        bool done_ = false;
    };
};

} // namespace vsp::remote
