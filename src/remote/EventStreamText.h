#pragma once

// The gzip form of the event stream, shared by every client that asks for it.
//
// A gzip stream is a header followed by one deflate stream. Each event is compressed on its own
// (no earlier event to refer to) and ends with a sync flush, so its bytes continue any deflate
// stream that ended on such a flush: every gzip client gets the header when it connects and then
// the same compressed copy of each event, whichever event it joined at. The stream never ends,
// so no trailer (CRC and size) is ever sent; a client that goes away simply stops reading.

#include <string>
#include <string_view>

namespace vsp::remote {

/// True when an Accept-Encoding value accepts gzip: a "gzip" (or "x-gzip") coding whose weight
/// is not zero.
bool acceptsGzip(std::string_view acceptEncoding);

/// The 10 bytes that start every gzip-encoded event stream.
const std::string& gzipStreamHeader();

/// `text` as the next piece of a gzip-encoded event stream (see above); empty when zlib fails.
std::string gzipEventPiece(std::string_view text, int level);

/// `text` as one whole gzip body (header, deflate stream and trailer), for an answer that ends;
/// empty when zlib fails.
std::string gzipWhole(std::string_view text, int level);

} // namespace vsp::remote
