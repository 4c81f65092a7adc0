/*
 * Compresses and unpacks gzip data held whole in memory, through zlib. Each function works on its
 * own z_stream, so no state is shared between calls. Compression finishes in one step into a
 * buffer sized up front, while decompression goes through 64 KiB chunks because the unpacked
 * length is not known beforehand.
 */
#include "diagnostics/Gzip.h"

#include <array>
#include <limits>
#include <zlib.h>

namespace vsp {

namespace {

// windowBits 15 with 16 added selects the gzip header and trailer instead of zlib's own.
constexpr int kGzipWindowBits = 15 + 16;

} // namespace

QByteArray gzipCompress(const QByteArray& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw GzipError("gzip compression could not start");
    }
    QByteArray out;
    // deflateBound gives the largest size the result can have, so a single deflate call with
    // Z_FINISH has room for the whole stream; a result other than Z_STREAM_END is therefore a
    // failure, not a call for more space.
    out.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw GzipError("gzip compression failed");
    }
    out.resize(written);
    return out;
}

QByteArray gzipDecompress(const QByteArray& gzip, std::int64_t maxBytes)
{
    // avail_in is a uInt, so a longer input would be cut by the cast below and only partly read.
    if (gzip.size() > std::numeric_limits<uInt>::max()) {
        throw GzipError("gzip stream too large");
    }
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        throw GzipError("gzip decompression could not start");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    QByteArray out;
    std::array<char, 64 * 1024> chunk{};
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            throw GzipError("not a valid gzip stream");
        }
        const auto produced = static_cast<qsizetype>(chunk.size() - stream.avail_out);
        // Tested before the chunk is added, so out never grows past maxBytes; a stream of exactly
        // maxBytes passes.
        if (out.size() + produced > maxBytes) {
            inflateEnd(&stream);
            throw GzipError("gzip stream decompresses beyond its limit");
        }
        out.append(chunk.data(), produced);
        if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
            // The input ended before the gzip trailer.
            inflateEnd(&stream);
            throw GzipError("truncated gzip stream");
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace vsp
