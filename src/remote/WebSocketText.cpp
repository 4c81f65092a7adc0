/*
 * Reads what client and server agreed on for message compression and builds the bytes of outgoing
 * text frames. A DeflateAgreement is parsed from the handshake header; frameFor() takes it, packs
 * the text with deflateMessage() and wraps the result with encodeTextFrame(), or falls back to a
 * plain frame. Finished frames stay in the WebSocketText, so clients with the same window get the
 * same shared string.
 */
#include "remote/WebSocketText.h"

#include <QByteArray>
#include <QList>
#include <array>
#include <cstdint>
#include <zlib.h>

namespace vsp::remote {

namespace {

// Messages shorter than this go out plain: a few hundred bytes of JSON save little and cost a
// deflate set-up each.
constexpr std::size_t kSmallestToCompress = 512;

// The parameters of permessage-deflate in one extension offer, lower-cased and without spaces.
bool hasParameter(const QByteArray& extension, const QByteArray& name, QByteArray* value = nullptr)
{
    // The extension's own name is the first piece of the split, so the same search finds it and
    // its parameters. The first match wins when a name is repeated.
    for (const QByteArray& raw : extension.split(';')) {
        const QByteArray parameter = raw.trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (parameter.left(equals < 0 ? parameter.size() : equals).trimmed() != name) {
            continue;
        }
        if (value) {
            *value = equals < 0 ? QByteArray() : parameter.mid(equals + 1).trimmed();
            if (value->size() >= 2 && value->startsWith('"') && value->endsWith('"')) {
                *value = value->mid(1, value->size() - 2);
            }
        }
        return true;
    }
    return false;
}

} // namespace

DeflateAgreement DeflateAgreement::fromExtensions(std::string_view extensions)
{
    // The server answers with at most one permessage-deflate extension.
    for (const QByteArray& extension :
         QByteArray(extensions.data(), qsizetype(extensions.size())).toLower().split(',')) {
        if (!hasParameter(extension, QByteArrayLiteral("permessage-deflate"))) {
            continue;
        }
        if (!hasParameter(extension, QByteArrayLiteral("server_no_context_takeover"))) {
            return {};
        }
        DeflateAgreement agreement{.enabled = true};
        QByteArray bits;
        if (hasParameter(extension, QByteArrayLiteral("server_max_window_bits"), &bits)) {
            bool ok = false;
            agreement.serverWindowBits = bits.toInt(&ok);
            // A window outside 9 to 15, or one that is no number, turns compression off
            // altogether; without the parameter the default of 15 stands.
            if (!ok || agreement.serverWindowBits < 9 || agreement.serverWindowBits > 15) {
                return {};
            }
        }
        return agreement;
    }
    return {};
}

bool DeflateAgreement::offersNarrowWindow(std::string_view offers)
{
    for (const QByteArray& extension :
         QByteArray(offers.data(), qsizetype(offers.size())).toLower().split(',')) {
        QByteArray bits;
        if (hasParameter(extension, QByteArrayLiteral("permessage-deflate")) &&
            hasParameter(extension, QByteArrayLiteral("server_max_window_bits"), &bits)) {
            bool ok = false;
            const int value = bits.toInt(&ok);
            // A bare server_max_window_bits has no number and does not count;
            // "server_max_window_bits=8" does, and one such offer in the list is enough.
            if (ok && value < 9) {
                return true;
            }
        }
    }
    return false;
}

std::string encodeTextFrame(std::string_view payload, bool compressed)
{
    std::array<unsigned char, 10> header{};
    std::size_t headerSize = 2;
    // Final-fragment bit, compression bit and text opcode: 0x81 plain, 0xC1 compressed.
    header[0] = 0x80 | (compressed ? 0x40 : 0x00) | 0x01;
    const std::uint64_t size = payload.size();
    // The length takes 7 bits, or a marker of 126 or 127 followed by 2 or 8 bytes, high byte
    // first. A payload of 300 bytes (0x012C) gives 7E 01 2C after the first byte; 70000 gives 7F
    // and then 00 00 00 00 00 01 11 70.
    if (size < 126) {
        header[1] = static_cast<unsigned char>(size);
    } else if (size <= 0xFFFF) {
        header[1] = 126;
        header[2] = static_cast<unsigned char>(size >> 8);
        header[3] = static_cast<unsigned char>(size);
        headerSize = 4;
    } else {
        header[1] = 127;
        for (int i = 0; i < 8; ++i) {
            header[2 + i] = static_cast<unsigned char>(size >> (8 * (7 - i)));
        }
        headerSize = 10;
    }
    std::string frame;
    frame.reserve(headerSize + payload.size());
    frame.append(reinterpret_cast<const char*>(header.data()), headerSize);
    frame.append(payload);
    return frame;
}

std::string deflateFlushed(std::string_view text, int level, int windowBits)
{
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate, with no zlib header or checksum.
    if (deflateInit2(&stream, level, Z_DEFLATED, -windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    // deflateBound does not count the sync flush's empty block.
    std::string out(deflateBound(&stream, uLong(text.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    // A full output buffer may mean that more was waiting, so room must be left over for the
    // result to count as complete.
    const bool complete = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    if (!complete || out.size() < 4 || out.compare(out.size() - 4, 4, std::string("\0\0\xff\xff", 4)) != 0) {
        return {};
    }
    return out;
}

std::string deflateMessage(std::string_view text, int level, int windowBits)
{
    std::string out = deflateFlushed(text, level, windowBits);
    if (!out.empty()) {
        // The receiver of a permessage-deflate message adds these four bytes back itself before
        // inflating.
        out.resize(out.size() - 4);
    }
    return out;
}

std::shared_ptr<const std::string> WebSocketText::frameFor(const DeflateAgreement& agreement, int level) const
{
    if (agreement.enabled && level > 0 && text_.size() >= kSmallestToCompress) {
        // The slot is made before packing and stays null when packing fails or saves nothing, so
        // the attempt is not repeated for that window. The level is not part of the key: the first
        // call for a window decides it.
        auto [it, added] = deflated_.try_emplace(agreement.serverWindowBits);
        if (added) {
            const std::string packed = deflateMessage(text_, level, agreement.serverWindowBits);
            if (!packed.empty() && packed.size() < text_.size()) {
                it->second = std::make_shared<const std::string>(encodeTextFrame(packed, true));
            }
        }
        if (it->second) {
            return it->second;
        }
    }
    if (!plain_) {
        plain_ = std::make_shared<const std::string>(encodeTextFrame(text_, false));
    }
    return plain_;
}

} // namespace vsp::remote
