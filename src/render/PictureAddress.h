#pragma once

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

/// Classifies a picture address. Pure; any thread.
PictureAddress classifyPictureAddress(const QString& address);

/// The address as it may appear in a log line: no query or fragment (they may hold tokens),
/// data URLs reduced to their media type, at most 120 characters.
QString addressForLog(const QString& address);

} // namespace vsp
