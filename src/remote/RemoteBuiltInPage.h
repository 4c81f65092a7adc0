#pragma once

#include <QByteArray>

namespace vsp::remote {

/// The page served at "/", "/remote", "/viewer" and "/controller" while no web client is cached:
/// the resource ":/vsp/remote/remote.html" (src/remote/web/remote.html), UTF-8 HTML.
QByteArray remoteBuiltInPage();

} // namespace vsp::remote
