// What LAN clients send the remote server: HTTP requests (parsed with the server's limits, then
// its target, PIN, slide-path, static-name and control-body readers) and WebSocket text messages
// (decoded and read as the server reads them). Whatever the bytes, each reader either refuses
// them or gives a value, and a static file name never climbs out of the cache.

#include "model/RemoteMessage.h"
#include "remote/RemoteRequest.h"

#include <QByteArray>
#include <QStringList>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

void fuzzHttp(const std::uint8_t* data, std::size_t size)
{
    namespace http = boost::beast::http;
    http::request_parser<http::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_header_done()) {
        return;
    }
    const auto& request = parser.get();
    const QByteArray target(request.target().data(), qsizetype(request.target().size()));
    const std::optional<vsp::remote::RequestTarget> parsed = vsp::remote::parseRequestTarget(target);
    if (!parsed) {
        return;
    }
    require(parsed->path.startsWith(QLatin1Char('/')));
    require(!parsed->path.contains(QChar(0)));
    const auto pinHeader = request.find("x-remote-pin");
    const QByteArray pin = pinHeader == request.end()
                               ? QByteArray()
                               : QByteArray(pinHeader->value().data(), qsizetype(pinHeader->value().size()));
    if (const auto extracted = vsp::remote::extractRequestPin(*parsed, pin)) {
        require(!extracted->isEmpty());
    }
    if (const auto index = vsp::remote::slideIndexFromPath(parsed->path)) {
        require(*index >= 0);
    }
    if (const auto name = vsp::remote::cacheFileName(parsed->path)) {
        require(!name->startsWith(QLatin1Char('/')));
        for (const QString& part : name->split(QLatin1Char('/'))) {
            require(part != QStringLiteral("..") && !part.isEmpty());
        }
        (void)vsp::remote::mediaTypeForName(*name);
    }
    if (parser.is_done()) {
        try {
            const vsp::remote::CommandMessage command = vsp::remote::readControlBody(request.body());
            require(command.payload.is_object());
        } catch (const std::exception&) {
        }
    }
}

void fuzzWebSocket(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<vsp::RemoteMessage> message = vsp::deserializeRemoteMessage(text);
    if (!message) {
        return;
    }
    require(message->payload.is_object());
    try {
        const vsp::remote::ClientMessage read = vsp::remote::readClientMessage(*message);
        if (const auto* identify = std::get_if<vsp::remote::IdentifyMessage>(&read)) {
            for (const auto* field : {&identify->id, &identify->name, &identify->platform}) {
                require(!*field || (*field)->size() <= vsp::remote::kMaxClientFieldLength);
            }
        }
    } catch (const vsp::JsonTypeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks the reader, so that one corpus grows both.
    if (size == 0) {
        return 0;
    }
    if (data[0] & 1) {
        fuzzWebSocket(data + 1, size - 1);
    } else {
        fuzzHttp(data + 1, size - 1);
    }
    return 0;
}
