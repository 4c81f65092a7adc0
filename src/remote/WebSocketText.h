#pragma once

// Outgoing WebSocket text messages encoded once for every client.
//
// The server writes its data frames itself instead of letting each connection encode its own
// copy: a state snapshot for fifty phones is then compressed once, not fifty times on the
// worker's one thread. Sharing one compressed frame between clients needs each message to be
// compressed on its own, which the server asks for in the handshake (server_no_context_takeover).

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vsp::remote {

/// What a client and the server agreed on for permessage-deflate, read from the server's answer
/// to the upgrade.
struct DeflateAgreement {
    bool enabled = false;
    /// The largest window the server may compress with (9..15).
    int serverWindowBits = 15;

    bool operator==(const DeflateAgreement&) const = default;

    /// Reads a Sec-WebSocket-Extensions value. Compression is used only when the answer
    /// names permessage-deflate with server_no_context_takeover and a window the server can
    /// honour; anything else means plain frames, which every client accepts.
    static DeflateAgreement fromExtensions(std::string_view extensions);

    /// True when a client's Sec-WebSocket-Extensions offers permessage-deflate with a server
    /// window below 9 bits. zlib cannot make raw deflate with 8 bits, and the answer may not name
    /// a larger window than the offer, so such an offer is declined: the client gets plain frames.
    static bool offersNarrowWindow(std::string_view offers);
};

/// One unmasked, final text frame around `payload`; `compressed` sets the permessage-deflate bit.
std::string encodeTextFrame(std::string_view payload, bool compressed);

/// `text` as raw deflate compressed on its own (no earlier text to refer to) and ended with a
/// sync flush (the trailing 00 00 FF FF kept), so that it continues any deflate stream that ends
/// on such a flush. Empty when zlib fails.
std::string deflateFlushed(std::string_view text, int level, int windowBits);

/// `text` compressed as one permessage-deflate message (raw deflate, flushed, without the
/// trailing 00 00 FF FF). Empty when zlib fails.
std::string deflateMessage(std::string_view text, int level, int windowBits);

/// A text message and the frames made from it, each made on first use and then shared by every
/// client that needs it. Used on one thread only.
class WebSocketText {
public:
    explicit WebSocketText(std::string text)
        : text_(std::move(text))
    {
    }

    const std::string& text() const { return text_; }

    /// The frame for a client with `agreement`: compressed when the client agreed to it and
    /// compression makes the message smaller.
    std::shared_ptr<const std::string> frameFor(const DeflateAgreement& agreement, int level) const;

private:
    std::string text_;
    mutable std::shared_ptr<const std::string> plain_;
    /// Compressed frames by window bits; null where compressing did not pay.
    mutable std::map<int, std::shared_ptr<const std::string>> deflated_;
};

} // namespace vsp::remote
