#include "diagnostics/ChangelogService.h"

#include "model/AppVersion.h"
#include "model/Logger.h"

#include <QMetaObject>
#include <exception>

namespace vsp {

namespace {

log::Logger updaterLog() { return log::Logger::get(QStringLiteral("vsp.updater")); }

} // namespace

ChangelogService::ChangelogService()
    : ChangelogService(Options{})
{
}

ChangelogService::ChangelogService(Options options)
    : options_(std::move(options))
    , runningVersion_(options_.runningVersion.isEmpty() ? appVersion() : options_.runningVersion)
    , context_(std::make_unique<QObject>())
{
}

ChangelogService::~ChangelogService() = default;

net::HttpClient& ChangelogService::http() { return options_.http ? *options_.http : net::httpClient(); }

PreferenceStore* ChangelogService::preferences() const
{
    return options_.preferences ? options_.preferences() : &preferenceStore();
}

std::optional<QUrl> ChangelogService::webPage()
{
    return http().urlFor(net::Host::MakerService, QStringLiteral("/changelog"));
}

void ChangelogService::fetch(std::function<void(const std::optional<QString>&, const QString&)> done)
{
    net::HttpRequest request{
        .method = QByteArrayLiteral("GET"),
        .host = net::Host::MakerService,
        .path = QStringLiteral("/changelog"),
        .headers = {{"Accept", "text/markdown"}},
        .body = {},
        .timeout = fetchTimeout,
    };
    http().send(std::move(request), context_.get(), [done = std::move(done)](const net::HttpResult& result) {
        if (!result.hasResponse()) {
            done(std::nullopt, result.error().message);
            return;
        }
        const net::HttpResponse& response = result.response();
        if (response.status != 200) {
            done(std::nullopt, QStringLiteral("HTTP %1").arg(response.status));
            return;
        }
        const QString body = response.text();
        if (body.trimmed().isEmpty()) {
            done(std::nullopt, QStringLiteral("empty changelog"));
            return;
        }
        done(body, QString());
    });
}

void ChangelogService::fetchAndCache(std::function<void()> done)
{
    fetch([this, done = std::move(done)](const std::optional<QString>& body, const QString& error) {
        if (!body) {
            updaterLog().fine(QStringLiteral("Background changelog fetch error: ") + error);
        } else {
            try {
                PreferenceStore* store = preferences();
                store->setString(QLatin1String(markdownKey), *body);
                store->setString(QLatin1String(versionKey), runningVersion_);
            } catch (const std::exception& e) {
                updaterLog().fine(QStringLiteral("Background changelog fetch error: ") +
                                  QString::fromUtf8(e.what()));
            }
        }
        if (done) {
            done();
        }
    });
}

std::optional<QString> ChangelogService::cached() const
{
    try {
        return preferences()->getString(QLatin1String(markdownKey));
    } catch (const std::exception& e) {
        updaterLog().fine(QStringLiteral("Failed to read the cached changelog from the preference store: ") +
                          QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void ChangelogService::load(std::function<void(const QString&)> done)
{
    const std::optional<QString> text = cached();
    if (text && !text->trimmed().isEmpty()) {
        fetchAndCache();
        QMetaObject::invokeMethod(
            context_.get(), [done, text = *text] { done(text); }, Qt::QueuedConnection);
        return;
    }
    fetch([this, done](const std::optional<QString>& body, const QString& error) {
        if (!body) {
            updaterLog().fine(QStringLiteral("Failed to fetch remote changelog: ") + error);
            done(QString());
            return;
        }
        fetchAndCache();
        done(*body);
    });
}

ChangelogService& changelogService()
{
    static ChangelogService* const instance = new ChangelogService();
    return *instance;
}

} // namespace vsp
