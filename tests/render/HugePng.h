#pragma once

// A valid black RGB PNG of any size in a small file, made without holding its pixels: the rows
// are all zero bytes (filter "none", black), and a deflate stream of zeros repeats itself once
// the window is full of zeros, so one flushed block of a megabyte of zeros is written again and
// again. 16000 x 16000 pixels take about 750 KB, as the picture that cost seconds per decode.

#include <QByteArray>
#include <cstdint>
#include <zlib.h>

namespace vsp::test {

inline QByteArray hugeBlackPng(std::uint32_t w, std::uint32_t h)
{
    const auto bigEndian = [](std::uint32_t v) {
        QByteArray out;
        for (const int shift : {24, 16, 8, 0}) {
            out.append(char((v >> shift) & 0xFF));
        }
        return out;
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        const auto crc = std::uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(type.constData()), 4),
                                             reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        return bigEndian(std::uint32_t(data.size())) + type + data + bigEndian(crc);
    };
    const std::uint64_t total = std::uint64_t(h) * (1 + std::uint64_t(w) * 3);
    const QByteArray zeros(1 << 20, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    const auto deflated = [&](const QByteArray& in, int flush) {
        QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.truncate(out.size() - qsizetype(z.avail_out));
        return out;
    };
    QByteArray stream = deflated(zeros, Z_SYNC_FLUSH);
    const QByteArray repeated = deflated(zeros, Z_SYNC_FLUSH);
    stream += repeated;
    std::uint64_t done = 2 * std::uint64_t(zeros.size());
    for (; done + std::uint64_t(zeros.size()) <= total; done += std::uint64_t(zeros.size())) {
        stream += repeated;
    }
    QByteArray tail = deflated(QByteArray(qsizetype(total - done), '\0'), Z_FINISH);
    deflateEnd(&z);
    // The checksum of the whole: for zero bytes Adler-32's sums are 1 and the count.
    tail.chop(4);
    stream += tail + bigEndian(std::uint32_t(((total % 65521) << 16) | 1));
    const QByteArray header = bigEndian(w) + bigEndian(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", stream) + chunk("IEND", {});
}

} // namespace vsp::test
