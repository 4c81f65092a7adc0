#pragma once

// The LAN discovery beacon: what the studio broadcasts every 2 s so that phones can find it.

#include "model/DateTime.h"
#include "model/Json.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>

namespace vsp {

struct DiscoveredServer {
    static constexpr const char* protocol = "vsp-discovery-v1";
    static constexpr const char* protocolVersion = "1.0.25";

    QString id = {};
    QString name = {};
    QString host = {};
    int port = 0;
    QString title = {};
    bool presenting = false;
    QString version = QString::fromLatin1(protocolVersion);
    DateTime timestamp = {};

    /// A beacon record stamped with the current time and the protocol version.
    static DiscoveredServer make(QString id, QString name, QString host, int port, QString title,
                                 bool presenting);

    /// The same server: id, host and port equal (name, title, state and time do not count).
    friend bool operator==(const DiscoveredServer& a, const DiscoveredServer& b)
    {
        return a.id == b.id && a.host == b.host && a.port == b.port;
    }
};

/// {"protocol": "vsp-discovery-v1", "id", "name", "host", "port", "title", "presenting",
/// "version", "timestamp" (ms since the epoch)}.
Json toJson(const DiscoveredServer& server);
/// The UTF-8 JSON text sent as one datagram.
QByteArray toBroadcastPayload(const DiscoveredServer& server);

std::size_t qHash(const DiscoveredServer& server, std::size_t seed = 0) noexcept;

} // namespace vsp

template <> struct std::hash<vsp::DiscoveredServer> {
    std::size_t operator()(const vsp::DiscoveredServer& server) const noexcept { return vsp::qHash(server); }
};
