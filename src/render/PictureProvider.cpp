/*
 * Turns picture addresses into decoded images or raw bytes, either by blocking the caller or
 * through futures. An address is classified first; web addresses go through a chain of checked
 * requests, while data URLs and local files are read directly, and both routes yield either bytes
 * or a reason text that the decoding step passes on. The provider adds a cache, one shared future
 * for requests of a picture still loading, and a memory of failures. Its decoding runs on a small
 * thread pool, and results return to the owner's thread, where its tables change.
 */
#include "render/PictureProvider.h"

#include "model/Clock.h"
#include "model/Logger.h"
#include "model/RegularFile.h"
#include "render/PictureAddress.h"
#include "render/PictureDecodeBudget.h"

#include <QCache>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <variant>

namespace vsp {
namespace {

const log::Logger& renderLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.render"));
    return logger;
}

/// Encoded bytes, or why there are none.
using Fetched = std::variant<QByteArray, QString>;

void logRefused(const QString& address, const QString& reason)
{
    renderLog().fine(QStringLiteral("Refused picture address %1: %2").arg(addressForLog(address), reason));
}

void logFailed(const QString& address, const QString& reason)
{
    renderLog().fine(QStringLiteral("Could not load picture %1: %2").arg(addressForLog(address), reason));
}

Fetched readLocalFile(const QString& path, const PictureLimits& limits)
{
    // Regular files only: a device or pipe (/dev/zero, a FIFO) would never end.
    QFile file(path);
    if (!file.exists()) {
        return QStringLiteral("no such file");
    }
    try {
        openRegularFile(file);
    } catch (const FileOpenError& e) {
        return QString::fromUtf8(e.what());
    }
    if (file.size() > limits.maxEncodedBytes) {
        return QStringLiteral("file of %1 bytes is over the limit").arg(file.size());
    }
    // Asks for one byte more than allowed, so a file that grew after the size check is noticed:
    // with a limit of 100, getting 101 bytes means refusal.
    QByteArray bytes = file.read(limits.maxEncodedBytes + 1);
    if (bytes.size() > limits.maxEncodedBytes) {
        return QStringLiteral("file grew over the limit");
    }
    return bytes;
}

Fetched decodeDataUrl(const QString& address, const PictureLimits& limits)
{
    const QString a = address.trimmed();
    const qsizetype comma = a.indexOf(u',');
    if (comma < 0) {
        return QStringLiteral("data URL without a comma");
    }
    // Base64 is 4 characters for 3 bytes; percent-encoding only grows the text.
    if ((a.size() - comma - 1) / 4 * 3 > limits.maxEncodedBytes) {
        return QStringLiteral("data URL over the limit");
    }
    // The five characters skipped are the "data:" that classifyPictureAddress() has already
    // matched. In "data:image/png;base64,AAAA" the comma is at index 21, so meta becomes
    // "image/png;base64".
    const QString meta = a.mid(5, comma - 5);
    // Read in place and decoded only where it holds escapes: the payload can run to tens of
    // megabytes, and each copy of it cost a pass and its size in memory.
    QByteArray payload = QStringView(a).sliced(comma + 1).toLatin1();
    if (payload.contains('%')) {
        payload = QByteArray::fromPercentEncoding(payload);
    }
    if (!meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        return payload;
    }
    // Strict decoding: a foreign character gives an error here instead of being skipped and
    // leaving damaged bytes. Surrounding white space is trimmed first, as it would count as such
    // an error.
    auto decoded = QByteArray::fromBase64Encoding(payload.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return QStringLiteral("invalid base64 in data URL");
    }
    return std::move(decoded.decoded);
}

/// One web fetch: every hop (the address, then each redirect) is resolved and checked with
/// pictureHostRefusal before it is requested, redirects are followed here rather than by the
/// network layer (so each target passes the same checks), and the whole fetch has a deadline on
/// top of the per-transfer time-out. Lives on the manager's thread.
struct WebFetch : std::enable_shared_from_this<WebFetch> {
    static constexpr int maxRedirects = 5;

    // Parent of the deadline timer and context of the lookups, so destroying it drops their
    // callbacks, and with them the fetch.
    QNetworkAccessManager& nam;
    PictureLimits limits;
    std::function<void(Fetched)> done;
    int redirects = 0;
    /// The status of the last answer, 0 before one arrived.
    int status = 0;
    bool finished = false;
    QPointer<QNetworkReply> reply;
    QPointer<QTimer> deadline;

    WebFetch(QNetworkAccessManager& n, const PictureLimits& l, std::function<void(Fetched)> d)
        : nam(n)
        , limits(l)
        , done(std::move(d))
    {
    }

    // A server that trickles bytes never stalls long enough for the transfer time-out: the
    // whole fetch, redirects included, ends after four of them in any case.
    std::chrono::milliseconds totalTimeout() const { return 4 * limits.timeout; }

    // The one exit for success, failure and time-out, whichever comes first. Later calls return at
    // once, so done runs at most once.
    void finish(Fetched result)
    {
        if (finished) {
            return;
        }
        finished = true;
        if (deadline) {
            deadline->stop();
            deadline->deleteLater(); // drops the lambda that holds this fetch
        }
        if (reply) {
            // Disconnected before abort(), because aborting emits finished() and would run the
            // handler set up in get() from inside this call.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
        done(std::move(result));
    }

    void start(const QUrl& url)
    {
        deadline = new QTimer(&nam);
        deadline->setSingleShot(true);
        // The callbacks hold the shared pointers that keep the fetch alive after its creator has
        // let go. shared_from_this() requires that the fetch is already owned by a shared pointer,
        // so it must be created with make_shared.
        QObject::connect(deadline, &QTimer::timeout, deadline, [self = shared_from_this()] {
            self->finish(QStringLiteral("took longer than %1 ms").arg(self->totalTimeout().count()));
        });
        // Started once and not restarted by redirects: with a transfer time-out of 10 s, all hops
        // together get 40 s.
        deadline->start(totalTimeout());
        resolveAndGet(url);
    }

    void resolveAndGet(const QUrl& url)
    {
        QHostInfo::lookupHost(url.host(), &nam, [self = shared_from_this(), url](const QHostInfo& info) {
            if (self->finished) {
                return;
            }
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                self->finish(QStringLiteral("could not resolve %1").arg(url.host()));
                return;
            }
            // All of them: the connection may go to any address the name resolves to.
            for (const QHostAddress& address : info.addresses()) {
                if (const QString reason = pictureHostRefusal(address); !reason.isEmpty()) {
                    self->finish(QStringLiteral("%1 resolves to a %2").arg(url.host(), reason));
                    return;
                }
            }
            self->get(url);
        });
    }

    void get(const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(int(limits.timeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vesperline"));
        reply = nam.get(request);
        const qint64 max = limits.maxEncodedBytes;
        QNetworkReply* r = reply;
        QObject::connect(r, &QNetworkReply::downloadProgress, r,
                         [self = shared_from_this(), max](qint64 received, qint64 total) {
                             // The total is -1 while the length is unknown, which never exceeds
                             // the limit; the running count then stops the download.
                             if (received > max || total > max) {
                                 self->finish(QStringLiteral("download over the limit"));
                             }
                         });
        QObject::connect(r, &QNetworkReply::finished, r, [self = shared_from_this(), r, url] {
            if (self->finished) {
                return;
            }
            // Cleared so that finish() does not abort a reply that has already ended.
            // deleteLater() leaves r usable until control returns to the event loop, which the
            // reads below rely on.
            self->reply = nullptr;
            r->deleteLater();
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            self->status = status;
            const QUrl target = r->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            // Handled before the error and status checks. Without a valid target, a 3xx answer
            // goes on to them and fails there. A relative target such as /b.png is resolved
            // against the address just fetched.
            if (status >= 300 && status <= 399 && target.isValid()) {
                self->redirect(url, url.resolved(target));
                return;
            }
            if (r->error() != QNetworkReply::NoError) {
                self->finish(r->errorString());
                return;
            }
            if (status < 200 || status > 299) {
                self->finish(QStringLiteral("HTTP status %1").arg(status));
                return;
            }
            self->finish(r->readAll());
        });
    }

    void redirect(const QUrl& from, const QUrl& to)
    {
        // Counts first, then compares: five redirects pass, and the sixth gives 6 > 5 and ends the
        // fetch.
        if (++redirects > maxRedirects) {
            finish(QStringLiteral("more than %1 redirects").arg(maxRedirects));
            return;
        }
        // The target goes through the same classification as an address from outside, so a
        // redirect to a data URL, a local file or a refused literal host ends here.
        const PictureAddress next = classifyPictureAddress(to.toString(QUrl::FullyEncoded));
        if (next.kind != PictureAddress::Kind::Web) {
            finish(QStringLiteral("redirect refused: %1")
                       .arg(next.kind == PictureAddress::Kind::Refused
                                ? next.reason
                                : QStringLiteral("not a web address")));
            return;
        }
        if (from.scheme() == QLatin1String("https") && next.url.scheme() != QLatin1String("https")) {
            finish(QStringLiteral("redirect refused: from https to http"));
            return;
        }
        resolveAndGet(next.url);
    }
};

/// Starts a GET of `url` on `nam`; `done` is called at most once, on the manager's thread (never
/// when the manager is destroyed first).
void fetchWeb(QNetworkAccessManager& nam, const QUrl& url, const PictureLimits& limits,
              std::function<void(Fetched)> done)
{
    std::make_shared<WebFetch>(nam, limits, std::move(done))->start(url);
}

/// Reads a data URL or a local file; web addresses are fetched elsewhere.
Fetched readNonWeb(const PictureAddress& where, const QString& address, const PictureLimits& limits)
{
    if (where.kind == PictureAddress::Kind::Data) {
        return decodeDataUrl(address, limits);
    }
    return readLocalFile(where.localPath, limits);
}

/// Bytes that arrived but did not decode: trying again would give the same.
struct DecodeFailure {
    QString reason;
};

/// The decoded picture, or why there is none: a fetch error (QString) may pass, a decode
/// failure would not.
using DecodeResult = std::variant<QImage, QString, DecodeFailure>;

DecodeResult decodeFetched(const Fetched& fetched, const DecodeLimits& limits)
{
    // Keeps the two kinds of failure apart: the text of a failed fetch passes through unchanged,
    // while bytes that give no image become a DecodeFailure, which the provider does not retry
    // after a waiting time.
    if (const auto* error = std::get_if<QString>(&fetched)) {
        return *error;
    }
    QImage image = decodePicture(std::get<QByteArray>(fetched), limits);
    if (image.isNull()) {
        return DecodeFailure{QStringLiteral("not a picture that can be decoded within the limits")};
    }
    return image;
}

} // namespace

std::optional<QByteArray> readPictureFile(const QString& path, const PictureLimits& limits)
{
    Fetched fetched = readLocalFile(path, limits);
    if (auto* bytes = std::get_if<QByteArray>(&fetched)) {
        return std::move(*bytes);
    }
    return std::nullopt;
}

// Blocks until the picture is there or has failed. For a web address it runs a local event loop,
// so other events of the calling thread are handled in the meantime.
QImage loadPictureNow(const QString& address, const PictureLimits& limits)
{
    const PictureAddress where = classifyPictureAddress(address);
    if (where.kind == PictureAddress::Kind::Refused) {
        logRefused(address, where.reason);
        return {};
    }
    Fetched fetched;
    if (where.kind == PictureAddress::Kind::Web) {
        QNetworkAccessManager nam;
        QEventLoop loop;
        bool done = false;
        fetchWeb(nam, where.url, limits, [&](Fetched result) {
            fetched = std::move(result);
            done = true;
            loop.quit();
        });
        // quit() has no effect before exec(), so without this flag a callback that had already run
        // would leave the loop waiting forever.
        if (!done) {
            loop.exec();
        }
    } else {
        fetched = readNonWeb(where, address, limits);
    }
    const DecodeResult decoded = decodeFetched(fetched, limits.decode);
    if (const auto* error = std::get_if<QString>(&decoded)) {
        logFailed(address, *error);
        return {};
    }
    if (const auto* error = std::get_if<DecodeFailure>(&decoded)) {
        logFailed(address, error->reason);
        return {};
    }
    return std::get<QImage>(decoded);
}

// Gives the encoded bytes without decoding them. A refusal or a failed fetch arrives as an
// ordinary result with its error text filled in.
QFuture<PictureDownload> downloadPictureBytes(QNetworkAccessManager& nam, const QString& address,
                                              const PictureLimits& limits)
{
    const PictureAddress where = classifyPictureAddress(address);
    if (where.kind != PictureAddress::Kind::Web) {
        const QString reason =
            where.kind == PictureAddress::Kind::Refused ? where.reason : QStringLiteral("not a web address");
        logRefused(address, reason);
        return QtFuture::makeReadyFuture(PictureDownload{.error = reason});
    }
    // Shared because std::function needs a copyable callback and QPromise can only be moved.
    auto promise = std::make_shared<QPromise<PictureDownload>>();
    promise->start();
    QFuture<PictureDownload> future = promise->future();
    auto fetch = std::make_shared<WebFetch>(nam, limits, nullptr);
    // A raw pointer, since a shared one inside the fetch's own callback would keep the fetch alive
    // for good.
    WebFetch* self = fetch.get(); // done() runs inside the fetch's own finish()
    fetch->done = [promise, self, address](Fetched fetched) {
        // Holds the status of the last answer: a 302 whose target cannot be resolved reports 302,
        // and a failed first lookup reports 0.
        PictureDownload download{.status = self->status};
        if (auto* bytes = std::get_if<QByteArray>(&fetched)) {
            download.body = std::move(*bytes);
        } else {
            download.error = std::get<QString>(fetched);
            logFailed(address, download.error);
        }
        promise->addResult(std::move(download));
        promise->finish();
    };
    fetch->start(where.url);
    return future;
}

// State behind the provider. The pool's jobs touch none of the tables, and everything else runs on
// the owner's thread, so there are no locks. The tables are keyed by pictureAddressKey(), not by
// the address itself.
struct PictureProvider::Impl {
    Settings settings;
    QObject home; // results of the pool are delivered to it, on the owner's thread
    std::unique_ptr<QNetworkAccessManager> nam = std::make_unique<QNetworkAccessManager>();
    QThreadPool pool;
    QCache<QString, QImage> cache;
    QHash<QString, std::shared_ptr<QPromise<QImage>>> loading;
    QHash<QString, std::int64_t> failedAtMicros;
    /// Addresses whose bytes did not decode, or decoded too large to cache: the same bytes would
    /// fail again, so they are not tried again until clear().
    QSet<QString> undecodable;
    bool closing = false;

    explicit Impl(const Settings& s)
        : settings(s)
        , cache(qsizetype(std::max<qint64>(1, s.cacheBytes / 1024)))
    {
        // Lowers the pixel limit to suit the cache: 64 MiB allows 8,388,608 pixels, or 32 MiB
        // decoded. The cache itself counts its costs in KiB.
        settings.limits.decode = limitsFittingCache(s.limits.decode, s.cacheBytes);
        pool.setMaxThreadCount(2);
    }

    ~Impl()
    {
        // The order matters: callbacks must see this flag first, the pool has to be idle before
        // the object it reports to goes, and the manager is destroyed while the Impl its callbacks
        // point to still exists.
        closing = true;
        pool.clear();
        pool.waitForDone();
        nam.reset();
        loading.clear(); // cancels the futures still pending
    }

    // Receives the cache key, as do the two methods below. It also drops an entry whose waiting
    // time is over, so the caller goes on to a new attempt.
    bool failedRecently(const QString& address)
    {
        if (undecodable.contains(address)) {
            return true;
        }
        const auto it = failedAtMicros.constFind(address);
        if (it == failedAtMicros.constEnd()) {
            return false;
        }
        // Seconds to microseconds, widened before multiplying: 30 becomes 30,000,000.
        const std::int64_t retryMicros = std::int64_t(settings.retryFailedAfter.count()) * 1000000;
        if (clock::nowMicros() - *it < retryMicros) {
            return true;
        }
        failedAtMicros.remove(address);
        return false;
    }

    void rememberFailure(const QString& address)
    {
        constexpr qsizetype maxRemembered = 512;
        // Bounds the table by emptying it whole; the price is that forgotten failures may be tried
        // again early.
        if (failedAtMicros.size() >= maxRemembered) {
            failedAtMicros.clear();
        }
        failedAtMicros.insert(address, clock::nowMicros());
    }

    void rememberUndecodable(const QString& address)
    {
        constexpr qsizetype maxRemembered = 512;
        if (undecodable.size() >= maxRemembered) {
            undecodable.clear();
        }
        undecodable.insert(address);
    }

    /// `key` is the address's cache key (pictureAddressKey), `address` the address itself.
    void finish(const QString& key, const QString& address, const DecodeResult& result)
    {
        if (closing) {
            return;
        }
        // Taken out before the promise finishes, so a continuation that calls load() again meets
        // the cache or the failure tables rather than this entry.
        const std::shared_ptr<QPromise<QImage>> promise = loading.take(key);
        QImage image;
        if (const auto* error = std::get_if<DecodeFailure>(&result)) {
            logFailed(address, error->reason);
            rememberUndecodable(key);
        } else if (const auto* error = std::get_if<QString>(&result)) {
            logFailed(address, *error);
            rememberFailure(key);
        } else {
            image = std::get<QImage>(result);
            // At least 1, so tiny pictures still count. A 3840 x 2160 picture at 4 bytes a pixel
            // costs 32,400.
            const qsizetype cost = qsizetype(std::max<qint64>(1, image.sizeInBytes() / 1024));
            // Checked beforehand because QCache deletes an object costlier than its maximum as
            // soon as it is inserted. The image is emptied too, so this caller gets the same
            // answer as later ones.
            if (cost > cache.maxCost()) {
                logFailed(address, QStringLiteral("picture too large to keep"));
                rememberUndecodable(key);
                image = QImage();
            } else {
                cache.insert(key, new QImage(image), cost);
            }
        }
        if (promise) {
            // Fulfilled last, when cached() can already find the picture.
            promise->addResult(image);
            promise->finish();
        }
    }

    /// Decodes on the pool (reading the file or data URL first when `fetched` is empty).
    void decodeOnPool(const QString& key, const QString& address, const PictureAddress& where,
                      std::optional<Fetched> fetched)
    {
        // Copied so that the job reads no member; the captured this is used only by the queued
        // call, which runs on the owner's thread.
        const PictureLimits limits = settings.limits;
        QObject* target = &home;
        pool.start([this, target, key, address, where, limits, fetched = std::move(fetched)] {
            const Fetched bytes = fetched ? *fetched : readNonWeb(where, address, limits);
            auto result = decodeFetched(bytes, limits.decode);
            if (auto* image = std::get_if<QImage>(&result)) {
                // Drawn many times: convert once to the format the painter blends fastest.
                *image = image->convertToFormat(image->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
            }
            // `home` outlives every job: the owner waits for the pool before it goes.
            QMetaObject::invokeMethod(
                target, [this, key, address, result = std::move(result)] { finish(key, address, result); },
                Qt::QueuedConnection);
        });
    }
};

PictureProvider::PictureProvider()
    : PictureProvider(Settings{})
{
}

PictureProvider::PictureProvider(const Settings& settings)
    : d_(std::make_unique<Impl>(settings))
{
}

PictureProvider::~PictureProvider() = default;

// Looks for an answer in order: a cached picture, a load in progress, a remembered failure, and
// only then does it classify the address and start a new attempt.
QFuture<QImage> PictureProvider::load(const QString& address)
{
    const QString key = pictureAddressKey(address);
    if (const QImage* hit = d_->cache.object(key)) {
        return QtFuture::makeReadyFuture(*hit);
    }
    if (const auto it = d_->loading.constFind(key); it != d_->loading.constEnd()) {
        return (*it)->future();
    }
    if (d_->failedRecently(key)) {
        return QtFuture::makeReadyFuture(QImage());
    }
    const PictureAddress where = classifyPictureAddress(address);
    if (where.kind == PictureAddress::Kind::Refused) {
        logRefused(address, where.reason);
        // Remembered too, so repeated requests do not classify and log the same refused address
        // each time.
        d_->rememberFailure(key);
        return QtFuture::makeReadyFuture(QImage());
    }

    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    d_->loading.insert(key, promise);
    const QFuture<QImage> future = promise->future();
    if (where.kind == PictureAddress::Kind::Web) {
        Impl* d = d_.get();
        fetchWeb(*d->nam, where.url, d->settings.limits, [d, key, address, where](Fetched fetched) {
            if (d->closing) {
                return;
            }
            if (const auto* error = std::get_if<QString>(&fetched)) {
                d->finish(key, address, *error);
            } else {
                d->decodeOnPool(key, address, where, std::move(fetched));
            }
        });
    } else {
        d_->decodeOnPool(key, address, where, std::nullopt);
    }
    return future;
}

// Looks only in memory and starts no load; a miss gives a null image. A hit also counts as recent
// use when the cache decides what to evict.
QImage PictureProvider::cached(const QString& address) const
{
    const QImage* hit = d_->cache.object(pictureAddressKey(address));
    return hit != nullptr ? *hit : QImage();
}

// Loads in progress are left alone: they still finish and put their results into the emptied
// tables.
void PictureProvider::clear()
{
    d_->cache.clear();
    d_->failedAtMicros.clear();
    d_->undecodable.clear();
}

namespace {
PictureProvider* defaultProvider = nullptr;

void deleteDefaultProvider()
{
    delete defaultProvider;
    defaultProvider = nullptr;
}
} // namespace

PictureProvider& pictureProvider()
{
    if (defaultProvider == nullptr) {
        defaultProvider = new PictureProvider;
        // Runs when the application object is destroyed, so the network manager and the pool are
        // taken down while Qt still works. No lock guards the creation above, so first use must
        // not happen on two threads at once.
        qAddPostRoutine(deleteDefaultProvider);
    }
    return *defaultProvider;
}

} // namespace vsp
