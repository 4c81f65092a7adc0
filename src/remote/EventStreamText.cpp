/*
 * Reads whether a client accepts gzip and produces gzip bytes in two forms. An endless stream is
 * gzipStreamHeader once, then gzipEventPiece results in order; gzipWhole makes a body complete in
 * itself.
 */
#include "remote/EventStreamText.h"

#include "remote/WebSocketText.h"

#include <QByteArray>
#include <QList>
#include <zlib.h>

namespace vsp::remote {

bool acceptsGzip(std::string_view acceptEncoding)
{
    // One acceptable coding is enough: "gzip;q=0, x-gzip" refuses the first and returns true at
    // the second. A bare "*" does not count as gzip.
    for (const QByteArray& coding :
         QByteArray(acceptEncoding.data(), qsizetype(acceptEncoding.size())).toLower().split(',')) {
        const QList<QByteArray> parts = coding.split(';');
        const QByteArray name = parts.front().trimmed();
        if (name != "gzip" && name != "x-gzip") {
            continue;
        }
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed();
            if (parameter.startsWith("q=")) {
                bool ok = false;
                const double weight = parameter.mid(2).trimmed().toDouble(&ok);
                // A weight that cannot be parsed counts as a refusal, so the client gets plain
                // text rather than gzip it may not want.
                refused = !ok || weight <= 0.0;
            }
        }
        if (!refused) {
            return true;
        }
    }
    return false;
}

// The length is passed explicitly because the header contains zero bytes, at the first of which a
// plain C string would end.
const std::string& gzipStreamHeader()
{
    // Magic, deflate, no flags, no time, no extra flags, unknown system.
    static const std::string header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    return header;
}

std::string gzipEventPiece(std::string_view text, int level) { return deflateFlushed(text, level, 15); }

std::string gzipWhole(std::string_view text, int level)
{
    z_stream stream{};
    // 16 + 15: a gzip header and trailer around a deflate stream with the largest window.
    if (deflateInit2(&stream, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // Room for the worst case lets a single deflate call with Z_FINISH complete the body, so no
    // output loop is needed.
    std::string out(deflateBound(&stream, uLong(text.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // avail_out now holds the unused room, so the difference is what was written.
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

} // namespace vsp::remote
