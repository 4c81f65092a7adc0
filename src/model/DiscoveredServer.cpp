/*
 * Builds the discovery record and turns it into the JSON text of a datagram. make() stamps the
 * time, so a record sent again later keeps its old timestamp unless it is made anew.
 */
#include "model/DiscoveredServer.h"

#include <QHashFunctions>

namespace vsp {

DiscoveredServer DiscoveredServer::make(QString id, QString name, QString host, int port, QString title,
                                        bool presenting)
{
    return DiscoveredServer{
        .id = std::move(id),
        .name = std::move(name),
        .host = std::move(host),
        .port = port,
        .title = std::move(title),
        .presenting = presenting,
        .version = QString::fromLatin1(protocolVersion),
        .timestamp = DateTime::now(),
    };
}

Json toJson(const DiscoveredServer& server)
{
    Json out = Json::object();
    out["protocol"] = DiscoveredServer::protocol;
    out["id"] = server.id;
    out["name"] = server.name;
    out["host"] = server.host;
    out["port"] = server.port;
    out["title"] = server.title;
    out["presenting"] = server.presenting;
    out["version"] = server.version;
    // Whole milliseconds: the microseconds of the timestamp are dropped here.
    out["timestamp"] = server.timestamp.millisecondsSinceEpoch();
    return out;
}

QByteArray toBroadcastPayload(const DiscoveredServer& server)
{
    return QByteArray::fromStdString(toJson(server).dump());
}

// Hashes just the fields operator== compares, since equal servers must have equal hashes; a change
// to one needs the same change in the other.
std::size_t qHash(const DiscoveredServer& server, std::size_t seed) noexcept
{
    return qHashMulti(seed, server.id, server.host, server.port);
}

} // namespace vsp
