#include "model/ExternalUrl.h"

#include "model/Logger.h"

namespace vsp {

namespace {
ExternalUrlOpener& opener()
{
    static ExternalUrlOpener fn;
    return fn;
}
} // namespace

void setExternalUrlOpener(ExternalUrlOpener fn) { opener() = std::move(fn); }

bool openExternalUrl(const QUrl& url)
{
    // Addresses come from feeds and services: never hand a file or custom scheme to the shell.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        log::Logger::get(QStringLiteral("vsp.shell"))
            .warning(QStringLiteral("Refusing to open address: ") + url.toString());
        return false;
    }
    if (!opener()) {
        log::Logger::get(QStringLiteral("vsp.shell"))
            .warning(QStringLiteral("No browser opener installed for ") + url.toString());
        return false;
    }
    try {
        return opener()(url);
    } catch (...) {
        return false;
    }
}

} // namespace vsp
