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

bool isOpenableAddress(const QUrl& url)
{
    // Addresses come from feeds and services: never hand a file, mail or custom scheme to the
    // shell (a mail handler may take an attachment path from the address).
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool openExternalUrl(const QUrl& url)
{
    if (!isOpenableAddress(url)) {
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
