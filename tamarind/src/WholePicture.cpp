/*
 * Decides whether a byte string is a structurally complete PNG or JPEG by walking its chunks or
 * marker segments up to the end marker, without decoding any pixels. wholePictureKind tries the
 * two walkers in turn, and each returns false at the first broken rule. Both keep an offset that
 * never passes the size, so the remaining length can be had by unsigned subtraction. Bytes after
 * the end marker are not looked at.
 */
#include "WholePicture.h"

#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace tamarind {
namespace {

uint32_t bigEndian32(const unsigned char* p)
{
    // Each byte is widened before its shift, since a promoted int could not hold a byte of 0x80 or
    // more shifted by 24.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t bigEndian16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }

bool isChunkLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

uint32_t crcOf(const unsigned char* data, std::size_t size)
{
    // zlib takes its lengths as uInt: larger chunks are summed in pieces.
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt piece = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, piece);
        data += piece;
        size -= piece;
    }
    return static_cast<uint32_t>(crc);
}

bool isWholePng(std::string_view bytes)
{
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 8 || std::memcmp(p, signature, 8) != 0) {
        return false;
    }
    std::size_t at = 8;
    bool first = true;
    bool sawData = false;
    while (true) {
        // A chunk has 12 bytes besides its data: length, type and CRC, four each. An empty IEND at
        // the very end leaves exactly 12 and passes.
        if (size - at < 12) {
            return false; // cut short before IEND
        }
        const uint32_t length = bigEndian32(p + at);
        const unsigned char* type = p + at + 4;
        // Subtracting from what remains, rather than adding to the offset, cannot overflow. It
        // must precede the CRC check, which reads as far as the length says.
        if (length > 0x7FFFFFFFu || size - at - 12 < length) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            if (!isChunkLetter(type[i])) {
                return false;
            }
        }
        // The CRC covers type and data but not the length field. For a 13-byte IHDR it sums 17
        // bytes and the stored value starts 17 bytes after the type.
        if (bigEndian32(type + 4 + length) != crcOf(type, 4 + std::size_t(length))) {
            return false;
        }
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (first) {
            // The header chunk comes first and names a picture of at least one pixel.
            if (name != "IHDR" || length != 13 || bigEndian32(type + 4) == 0 || bigEndian32(type + 8) == 0) {
                return false;
            }
            first = false;
        } else if (name == "IDAT") {
            sawData = true;
        } else if (name == "IEND") {
            // An IEND with no IDAT before it is refused.
            return sawData && length == 0;
        }
        at += 12 + std::size_t(length);
    }
}

bool isWholeJpeg(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) {
        return false;
    }
    std::size_t at = 2;
    bool sawFrame = false;
    bool sawScan = false;
    while (true) {
        if (at >= size || p[at] != 0xFF) {
            return false;
        }
        // Stops on the marker code, so FF FF D9 reads the same as FF D9.
        while (at < size && p[at] == 0xFF) {
            ++at; // fill bytes before a marker
        }
        if (at >= size) {
            return false;
        }
        const unsigned char marker = p[at++];
        if (marker == 0xD9) {
            return sawFrame && sawScan;
        }
        if (marker == 0x00 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            return false; // a stuffed byte, a second SOI or a restart outside a scan
        }
        if (size - at < 2) {
            return false;
        }
        const uint32_t length = bigEndian16(p + at);
        // The length counts its own two bytes, so less than 2 is invalid.
        if (length < 2 || size - at < length) {
            return false;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // C4, C8 and CC lie in the same range but are not frame headers. Three components need a
        // length of 8 + 9 = 17.
        if (frame) {
            // precision, height, width, component count, three bytes a component
            if (length < 8 || bigEndian16(p + at + 5) == 0 || p[at + 7] == 0 ||
                length != 8 + 3 * uint32_t(p[at + 7])) {
                return false;
            }
            sawFrame = true;
        }
        at += length;
        // Only a start of scan is followed by data without a length; other segments lead straight
        // to the next marker.
        if (marker != 0xDA) {
            continue;
        }
        if (!sawFrame) {
            return false;
        }
        sawScan = true;
        // The entropy-coded data runs to the next marker that is neither a stuffed zero nor a
        // restart marker.
        while (true) {
            const void* found = std::memchr(p + at, 0xFF, size - at);
            if (found == nullptr) {
                return false;
            }
            at = std::size_t(static_cast<const unsigned char*>(found) - p);
            if (size - at < 2) {
                return false;
            }
            const unsigned char next = p[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == 0xFF) {
                ++at; // fill byte
                continue;
            }
            // The offset still points at the 0xFF, which the outer loop expects; a progressive
            // file may come through here once per scan.
            break;
        }
    }
}

} // namespace

PictureKind wholePictureKind(std::string_view bytes)
{
    if (isWholePng(bytes)) {
        return PictureKind::png;
    }
    if (isWholeJpeg(bytes)) {
        return PictureKind::jpeg;
    }
    return PictureKind::none;
}

} // namespace tamarind
