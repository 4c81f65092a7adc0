/*
 * Fetches the web client on a thread of its own and swaps it into the cache folder. start() queues
 * a Run there; its begin() checks the folder and the origin, tryArchive() walks the ZIP candidates
 * until one unpacks and commits, and fetchCore() fetches single files when none did. The steps
 * call each other from the HTTP callbacks and share the Run's deadline, so the budget covers the
 * whole chain and not one call. A chain that runs to its end hands its result over through
 * finish().
 */
#include "remote/WebClientDownloader.h"

#include "model/Logger.h"
#include "model/RegularFile.h"
#include "net/HttpClient.h"
#include "remote/WebClientCache.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace vsp::remote {

namespace {

log::Logger downloaderLog() { return log::Logger::get(QStringLiteral("vsp.remote.server")); }

const QStringList& archiveCandidates()
{
    static const QStringList paths = {
        QStringLiteral("/downloads/vsp-web-remote.zip"),
        QStringLiteral("/downloads/web.zip"),
        QStringLiteral("/vsp-web-remote.zip"),
        QStringLiteral("/web.zip"),
    };
    return paths;
}

} // namespace

// One download: a chain of calls, each started from the previous one's callback on the
// downloader's thread.
struct WebClientDownloader::Run : std::enable_shared_from_this<Run> {
    WebClientDownload download;
    std::function<void(WebClientDownloadResult)> done;
    // Owned by the downloader, which outlives every call (calls end with the context).
    net::HttpClient* client = nullptr;
    QObject* context = nullptr;
    std::chrono::steady_clock::time_point deadline;
    QString staging;
    // Files written to staging; above 0 it makes the staging folder worth committing.
    int coreFetched = 0;

    // Gives a call the smaller of its own limit and what remains of the budget: with 3 s left and
    // a callTimeout of 10 s it gets 3 s, with 10 s left and a callTimeout of 4 s it gets 4 s. None
    // means the budget is spent and no further call may start.
    std::optional<std::chrono::milliseconds> nextTimeout() const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            return std::nullopt;
        }
        return std::min(left, download.callTimeout);
    }

    void begin()
    {
        try {
            ensurePrivateFolder(download.cacheFolder);
        } catch (const std::exception& e) {
            finish({.error = QString::fromUtf8(e.what())});
            return;
        }
        // Without an origin there is nothing to ask, which is reported with neither a source nor
        // an error set here.
        if (download.origin.trimmed().isEmpty()) {
            finish({});
            return;
        }
        client->setBaseUrl(net::Host::MakerService, download.origin);
        tryArchive(0);
    }

    void tryArchive(int index)
    {
        const auto timeout = nextTimeout();
        // A spent budget goes the same way as a used-up list: fetchCore() then sees no time left
        // either, removes the staging folder and finishes without a source.
        if (index >= archiveCandidates().size() || !timeout) {
            startCoreFiles();
            return;
        }
        const QString path = archiveCandidates().at(index);
        // The callback's copy keeps this Run alive until the answer comes; no other owner remains
        // once start()'s queued call has returned.
        auto self = shared_from_this();
        client->send(
            {.method = "GET",
             .path = path,
             .timeout = *timeout,
             .maxResponseBytes = ArchiveLimits{}.maxArchiveBytes},
            context, [self, index, path](const net::HttpResult& result) {
                const QString address = self->download.origin + path;
                if (!result.hasResponse() || result.response().status != 200 ||
                    result.response().body.isEmpty()) {
                    if (!result.hasResponse()) {
                        downloaderLog().fine(QStringLiteral("Web remote zip download candidate failed: ") + address);
                    }
                    self->tryArchive(index + 1);
                    return;
                }
                try {
                    // Each candidate starts from a new staging folder, so files of a failed
                    // archive do not mix with the next one.
                    const QString staging = prepareStaging(self->download.cacheFolder);
                    if (extractWebClientArchive(result.response().body, staging) == 0) {
                        throw WebClientError("The web client archive holds no files");
                    }
                    if (!QFileInfo::exists(staging + QStringLiteral("/index.html"))) {
                        throw WebClientError("The web client archive has no index.html");
                    }
                    commitStaging(staging, self->download.cacheFolder);
                    self->finish({.source = address});
                } catch (const std::exception& e) {
                    // Built again from the cache folder because prepareStaging() may have thrown
                    // before returning the path.
                    QDir(QDir::cleanPath(self->download.cacheFolder) + QStringLiteral(".staging"))
                        .removeRecursively();
                    downloaderLog().fine(QStringLiteral("Web remote zip download candidate failed: ") + address +
                                  QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
                    self->tryArchive(index + 1);
                }
            });
    }

    void startCoreFiles()
    {
        try {
            staging = prepareStaging(download.cacheFolder);
        } catch (const std::exception& e) {
            downloaderLog().fine(QStringLiteral("Web remote core assets not staged: ") +
                          QString::fromUtf8(e.what()));
            finish({});
            return;
        }
        fetchCore(0);
    }

    void fetchCore(int index)
    {
        const auto timeout = nextTimeout();
        if (index >= webClientCoreFiles().size() || !timeout) {
            // A partial set is swapped in too: staging began as a copy of the current files, so a
            // file that did not arrive keeps its present version, if there is one.
            if (coreFetched > 0) {
                try {
                    commitStaging(staging, download.cacheFolder);
                } catch (const std::exception& e) {
                    downloaderLog().fine(QStringLiteral("Web remote core assets not swapped in: ") +
                                  QString::fromUtf8(e.what()));
                }
            }
            // After a successful commit this path is already gone and nothing happens; after a
            // failed or skipped one this clears the leftovers.
            QDir(staging).removeRecursively();
            finish({.source = coreFetched > 0 ? QStringLiteral("core files") : QString()});
            return;
        }
        const QString name = webClientCoreFiles().at(index);
        auto self = shared_from_this();
        client->send({.method = "GET",
                      .path = QLatin1Char('/') + name,
                      .timeout = *timeout,
                      .maxResponseBytes = ArchiveLimits{}.maxEntryBytes},
                     context, [self, index, name](const net::HttpResult& result) {
                         const ArchiveLimits limits;
                         if (result.hasResponse() && result.response().status == 200 &&
                             !result.response().body.isEmpty() &&
                             result.response().body.size() <= limits.maxEntryBytes) {
                             try {
                                 writeFileAtomically(self->staging + QLatin1Char('/') + name,
                                                     result.response().body);
                                 ++self->coreFetched;
                             } catch (const FileWriteError&) {
                                 downloaderLog().fine(QStringLiteral("Web remote core asset download failed: ") +
                                               name);
                             }
                         } else {
                             downloaderLog().fine(QStringLiteral("Web remote core asset download failed: ") + name);
                         }
                         // Goes on whether or not this file arrived, so one missing file does not
                         // hold back the others.
                         self->fetchCore(index + 1);
                     });
    }

    void finish(WebClientDownloadResult result)
    {
        // The callback is moved out and cleared before it runs, so a second finish(), even from
        // inside the callback, does nothing.
        if (done) {
            auto callback = std::move(done);
            done = nullptr;
            callback(std::move(result));
        }
    }
};

WebClientDownloader::WebClientDownloader()
    : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("vsp-web-client-download"));
    // No parent: Qt does not move an object with a parent to another thread.
    context_ = new QObject();
    context_->moveToThread(thread_.get());
    thread_->start();
}

// Must not run on the downloader's thread: the blocking call would wait for a thread that is
// itself waiting.
WebClientDownloader::~WebClientDownloader()
{
    // The client and the context belong to the downloader's thread: end them there.
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete context_;
            client_.reset();
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void WebClientDownloader::start(WebClientDownload download, std::function<void(WebClientDownloadResult)> done)
{
    // Called from another thread this returns at once, and `done` later runs on the downloader's
    // thread.
    QMetaObject::invokeMethod(context_,
                              [this, download = std::move(download), done = std::move(done)]() mutable {
                                  if (!client_) {
                                      client_ = std::make_shared<net::HttpClient>(net::BaseUrls{});
                                  }
                                  auto run = std::make_shared<Run>();
                                  run->download = std::move(download);
                                  run->done = std::move(done);
                                  run->client = client_.get();
                                  run->context = context_;
                                  // The budget counts from here, not from the call to start(), so
                                  // time spent waiting in the queue is not charged.
                                  run->deadline = std::chrono::steady_clock::now() + run->download.budget;
                                  run->begin();
                              });
}

} // namespace vsp::remote
