/*
 * Fetches the release notes, cuts them to a bounded size and keeps them in a cache file. Both load
 * and fetchAndCache go through fetch, which reports either a text or an error. load answers from
 * the file when it holds text and refreshes it in the background; otherwise it hands over what it
 * fetches. fetchAndCache writes the file on a pool thread and then records the running version in
 * the preferences. Reading and refreshing the cache both first move a text left in the settings
 * into the file.
 */
#include "diagnostics/ChangelogService.h"

#include "model/AppVersion.h"
#include "model/Logger.h"
#include "model/PoolWork.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QStringDecoder>
#include <exception>

namespace vsp {

namespace {

log::Logger updaterLog() { return log::Logger::get(QStringLiteral("vsp.updater")); }

QString defaultCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/changelog.md");
}

// The charset the answer names, UTF-8 when none.
QString decodeAs(const QByteArray& contentType, const QByteArray& bytes)
{
    const qsizetype at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        // Skips the 8 characters of "charset=". From `text/markdown; charset="iso-8859-1"; a=b`
        // the steps below leave iso-8859-1: cut at the semicolon, trimmed, quotes removed.
        QByteArray charset = contentType.mid(at + 8);
        if (const qsizetype end = charset.indexOf(';'); end >= 0) {
            charset.truncate(end);
        }
        charset = charset.trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
            charset = charset.mid(1, charset.size() - 2);
        }
        QStringDecoder decoder(charset.constData());
        // A charset name that Qt does not know gives an invalid decoder, and the bytes are then
        // read as UTF-8.
        if (decoder.isValid()) {
            return decoder.decode(bytes);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QString ChangelogService::cutNote()
{
    return QStringLiteral("\n\n---\n\n*Older releases are on the web page: choose \"View on Web\".*\n");
}

QString ChangelogService::keptPart(const QByteArray& body)
{
    // A body of exactly 65,536 bytes is still kept whole and gets no note.
    if (body.size() <= maxKeptBytes) {
        return QString::fromUtf8(body);
    }
    QByteArray head = body.left(maxKeptBytes);
    // At a line end, so that no character, link or list item is cut in half.
    if (const qsizetype end = head.lastIndexOf('\n'); end > 0) {
        head.truncate(end + 1);
    }
    // The note comes on top of the cut text, so the result can be longer than maxKeptBytes;
    // cached() leaves room for that when it reads the file.
    return QString::fromUtf8(head) + cutNote();
}

ChangelogService::ChangelogService()
    : ChangelogService(Options{})
{
}

ChangelogService::ChangelogService(Options options)
    : options_(std::move(options))
    , runningVersion_(options_.runningVersion.isEmpty() ? appVersion() : options_.runningVersion)
    , cacheFile_(options_.cacheFile.isEmpty() ? defaultCacheFile() : options_.cacheFile)
    , context_(std::make_unique<QObject>())
{
}

// context_ is declared last and so destroyed first: calls queued on it are dropped while the other
// members still exist.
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

// `done` gets a text that is not blank with an empty error, or no text with the reason.
void ChangelogService::fetch(std::function<void(const std::optional<QString>&, const QString&)> done)
{
    net::HttpRequest request{
        .method = QByteArrayLiteral("GET"),
        .host = net::Host::MakerService,
        .path = QStringLiteral("/changelog"),
        .headers = {{"Accept", "text/markdown"}},
        .body = {},
        .timeout = fetchTimeout,
        .maxResponseBytes = maxAnswerBytes,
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
        // Only the kept part is decoded: the rest of a long answer is never turned into text.
        const QByteArray contentType = response.header("content-type").value_or(QByteArray());
        // An answer that names no charset counts as UTF-8.
        const bool utf8 = !contentType.toLower().contains("charset=") ||
                          contentType.toLower().contains("charset=utf-8") ||
                          contentType.toLower().contains("charset=\"utf-8\"");
        // keptPart cuts and decodes UTF-8 bytes. A body in another charset is therefore decoded
        // whole and encoded again first, which also makes the bound count UTF-8 bytes in both
        // cases.
        const QString body =
            utf8 ? keptPart(response.body) : keptPart(decodeAs(contentType, response.body).toUtf8());
        // A blank answer counts as a failure, so it cannot replace a good cache.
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
            if (done) {
                done();
            }
            return;
        }
        // Comes before the write, so the newly fetched text ends up over the migrated one. Should
        // the write fail, the migrated text can still serve as the cache.
        migrateFromSettings();
        // Written on a pool thread: the file is made durable (synced) before it replaces the
        // old one, and a busy disk must not hold the UI thread meanwhile.
        runOneOff([path = cacheFile_, bytes = body->toUtf8()] {
            return writeCacheFile(path, bytes);
        }).then(context_.get(), [this, done](const QString& failure) {
            if (!failure.isEmpty()) {
                updaterLog().fine(QStringLiteral("Background changelog fetch error: ") + failure);
            } else {
                // The version is recorded only after the file was written, so a failed write
                // leaves the old one in place. An exception from the store is caught here so that
                // `done` still runs.
                try {
                    preferences()->setString(QLatin1String(versionKey), runningVersion_);
                } catch (const std::exception& e) {
                    updaterLog().fine(QStringLiteral("Background changelog fetch error: ") +
                                      QString::fromUtf8(e.what()));
                }
            }
            if (done) {
                done();
            }
        });
    });
}

// A write error is returned as text, so the pool work can hand it to its continuation as an
// ordinary result.
QString ChangelogService::writeCacheFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        writeFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

void ChangelogService::migrateFromSettings() const
{
    try {
        PreferenceStore* store = preferences();
        if (!store->contains(QLatin1String(markdownKey))) {
            return;
        }
        const std::optional<QString> old = store->getString(QLatin1String(markdownKey));
        // A file written since wins over the old copy in the settings.
        if (old && !old->trimmed().isEmpty() && !QFileInfo::exists(cacheFile_)) {
            // Once, when an earlier version's copy is found: written here, so that it is read
            // back at once.
            if (const QString failure = writeCacheFile(cacheFile_, keptPart(old->toUtf8()).toUtf8());
                !failure.isEmpty()) {
                updaterLog().fine(QStringLiteral("Failed to move the cached changelog: ") + failure);
            }
        }
        // Removed whether or not the text was written, so later calls end at the contains() check
        // above.
        store->remove(QLatin1String(markdownKey));
    } catch (const std::exception& e) {
        updaterLog().fine(
            QStringLiteral("Failed to move the cached changelog out of the preference store: ") +
            QString::fromUtf8(e.what()));
    }
}

std::optional<QString> ChangelogService::cached() const
{
    // Although const, this call can write the cache file and remove the settings key.
    migrateFromSettings();
    // The file holds what this service wrote, cut to the bound: anything else there (a FIFO, a
    // folder, a file grown far beyond it) is not this cache, and the next fetch replaces it.
    constexpr qsizetype slack = 4096;
    try {
        // The limit is 65,536 + 4,096 = 69,632 bytes, enough for a document cut at the bound plus
        // its note.
        const std::optional<QByteArray> bytes = readRegularFile(cacheFile_, maxKeptBytes + slack);
        return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
    } catch (const FileOpenError& e) {
        updaterLog().fine(QStringLiteral("Failed to read the cached changelog: ") +
                          QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void ChangelogService::load(std::function<void(const QString&)> done)
{
    const std::optional<QString> text = cached();
    if (text && !text->trimmed().isEmpty()) {
        // The caller still gets the text read above; what this refresh brings is seen at the next
        // load.
        fetchAndCache();
        // Queued, so that `done` runs from the event loop after load has returned, as it would
        // after a fetch.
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
        // Fills the cache with a request of its own; `done` gets the body already at hand without
        // waiting for it.
        fetchAndCache();
        done(*body);
    });
}

ChangelogService& changelogService()
{
    // The object is never deleted, so its QObject is not torn down among the static destructors at
    // exit.
    static ChangelogService* const instance = new ChangelogService();
    return *instance;
}

} // namespace vsp
