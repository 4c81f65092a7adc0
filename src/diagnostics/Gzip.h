#pragma once

// gzip (RFC 1952) through zlib: telemetry compresses full buffers into archives and each
// upload body. Any thread.

#include <QByteArray>
#include <cstdint>
#include <stdexcept>

namespace vsp {

class GzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The gzip form of `bytes`. Throws GzipError when zlib fails.
QByteArray gzipCompress(const QByteArray& bytes);

/// The bytes inside a gzip stream. Throws GzipError when `gzip` is not a complete gzip stream
/// or would decompress to more than `maxBytes`.
QByteArray gzipDecompress(const QByteArray& gzip, std::int64_t maxBytes = 256 * 1024 * 1024);

} // namespace vsp
