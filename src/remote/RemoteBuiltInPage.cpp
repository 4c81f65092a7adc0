/*
 * Reads the fallback web page from the Qt resources and returns a tiny inline page when that
 * fails.
 */
#include "remote/RemoteBuiltInPage.h"

#include <QFile>

namespace vsp::remote {

QByteArray remoteBuiltInPage()
{
    QFile page(QStringLiteral(":/vsp/remote/remote.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        return QByteArrayLiteral("<!doctype html><title>Vesperline Remote</title><p>Vesperline Remote</p>");
    }
    return page.readAll();
}

} // namespace vsp::remote
