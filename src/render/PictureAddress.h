#pragma once

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace vsp {

/// What a picture address given in a service file or slide may be loaded from. Only web
/// addresses (http, https), data URLs and local files are loaded; network shares (\\host\share,
/// //host/share, file://host/...), device paths, relative paths and every other scheme are
/// refused, since service files come from anyone and must not make the studio reach into a
/// network share or another program's handler.
struct PictureAddress {
    enum class Kind { Refused, Web, Data, LocalFile };
    Kind kind = Kind::Refused;
    /// Web: the address to fetch.
    QUrl url{};
    /// LocalFile: the absolute local path.
    QString localPath{};
    /// Refused: why, for the log.
    QString reason{};
};

/// Classifies a picture address. A web address whose host is a literal address that
/// pictureHostRefusal refuses is refused here already. Pure; any thread.
PictureAddress classifyPictureAddress(const QString& address);

/// Why a picture must not be fetched from `host`, or empty text when it may. Link-local
/// addresses (169.254.0.0/16, fe80::/10, where cloud hosts answer with their metadata and
/// credentials), multicast, broadcast and unspecified addresses are refused, also in their
/// IPv4-mapped IPv6 form; loopback and the local network stay allowed (a church's own server).
/// Checked on every resolved address of every request and redirect. Pure; any thread.
QString pictureHostRefusal(const QHostAddress& host);

/// The address as it may appear in a log line: no query or fragment (they may hold tokens),
/// data URLs reduced to their media type, at most 120 characters.
QString addressForLog(const QString& address);

/// A short stand-in for `address` as a key of caches and sets. A short address is its own key;
/// a longer one (over 4,096 characters) gets a number when its text is first seen, shared by
/// every equal text seen while one of them is still held somewhere. Different addresses never
/// share a key. A data address can run to tens of megabytes, so a text already seen is known by
/// its shared buffer without reading it. Any thread.
QString pictureAddressKey(const QString& address);

} // namespace vsp
