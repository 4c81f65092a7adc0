/*
 * Digests bytes into a text key by running four 32-bit lanes over them, four bytes at a time and
 * then singly for the remainder, before mixing in the length. Unsigned arithmetic wraps by design.
 */
#include "render/ContentHash.h"

#include <cstdint>

namespace vsp {
namespace {

// r must be 1 to 31, since shifting a 32-bit value by 32 is undefined.
std::uint32_t rotl(std::uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

std::uint32_t mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

} // namespace

QString hashBytes(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    std::uint32_t h1 = 0x811c9dc5u;
    std::uint32_t h2 = 0x9e3779b9u;
    std::uint32_t h3 = 0x85ebca6bu;
    std::uint32_t h4 = 0xc2b2ae35u;

    qsizetype i = 0;
    for (; i + 3 < n; i += 4) {
        // Built by shifts, so the word is the same on either byte order.
        const std::uint32_t w = std::uint32_t(p[i]) | (std::uint32_t(p[i + 1]) << 8) |
                                (std::uint32_t(p[i + 2]) << 16) | (std::uint32_t(p[i + 3]) << 24);
        h1 = (h1 ^ w) * 0x01000193u;
        h2 = (h2 + w) * 0x85ebca6bu;
        h3 = (h3 ^ rotl(w, 16)) * 0xc2b2ae35u;
        // Uses h1 as just updated, so reordering these lines changes the digest.
        h4 = rotl((h4 ^ w) + h1, 13);
    }
    for (; i < n; ++i) {
        const std::uint32_t b = p[i];
        h1 = (h1 ^ b) * 0x01000193u;
        h2 = (h2 + b) * 0x85ebca6bu;
        h3 = (h3 ^ (b * 31u)) * 0xc2b2ae35u;
        h4 = (h4 ^ b) + h2;
    }

    const auto len = static_cast<std::uint32_t>(n);
    const std::uint32_t f1 = mix(h1 ^ len);
    const std::uint32_t f2 = mix(h2 ^ (len * 0x9e3779b1u));
    // Feeding f1 and f2 in carries the length into the last two lanes.
    const std::uint32_t f3 = mix(h3 ^ f1);
    const std::uint32_t f4 = mix(h4 ^ f2);

    auto hex = [](std::uint32_t v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); };
    return QString::number(n) + QLatin1Char('_') + hex(f1) + hex(f2) + hex(f3) + hex(f4);
}

} // namespace vsp
