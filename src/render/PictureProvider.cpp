#include "render/PictureProvider.h"

#include "model/Clock.h"
#include "model/Logger.h"
#include "render/PictureAddress.h"

#include <QCache>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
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
    const QFileInfo info(path);
    // Regular files only: a device or pipe (/dev/zero, a FIFO) would never end.
    if (!info.exists() || !info.isFile()) {
        return QStringLiteral("no such file");
    }
    if (info.size() > limits.maxEncodedBytes) {
        return QStringLiteral("file of %1 bytes is over the limit").arg(info.size());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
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
    const QString meta = a.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(a.mid(comma + 1).toLatin1());
    if (!meta.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        return payload;
    }
    auto decoded = QByteArray::fromBase64Encoding(payload.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return QStringLiteral("invalid base64 in data URL");
    }
    return std::move(decoded.decoded);
}

/// Starts a GET of `url` on `nam`; `done` is called once, on the manager's thread.
void fetchWeb(QNetworkAccessManager& nam, const QUrl& url, const PictureLimits& limits,
              std::function<void(Fetched)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(limits.timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vesperline"));
    QNetworkReply* reply = nam.get(request);
    const qint64 max = limits.maxEncodedBytes;
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, max, tooLarge](qint64 received, qint64 total) {
                         if (!*tooLarge && (received > max || total > max)) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, tooLarge, done = std::move(done)] {
        reply->deleteLater();
        if (*tooLarge) {
            done(QStringLiteral("download over the limit"));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(reply->errorString());
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            done(QStringLiteral("HTTP status %1").arg(status));
            return;
        }
        done(reply->readAll());
    });
}

/// Reads a data URL or a local file; web addresses are fetched elsewhere.
Fetched readNonWeb(const PictureAddress& where, const QString& address, const PictureLimits& limits)
{
    if (where.kind == PictureAddress::Kind::Data) {
        return decodeDataUrl(address, limits);
    }
    return readLocalFile(where.localPath, limits);
}

/// The decoded picture, or why there is none.
std::variant<QImage, QString> decodeFetched(const Fetched& fetched, const DecodeLimits& limits)
{
    if (const auto* error = std::get_if<QString>(&fetched)) {
        return *error;
    }
    QImage image = decodePicture(std::get<QByteArray>(fetched), limits);
    if (image.isNull()) {
        return QStringLiteral("not a picture that can be decoded");
    }
    return image;
}

} // namespace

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
        if (!done) {
            loop.exec();
        }
    } else {
        fetched = readNonWeb(where, address, limits);
    }
    auto decoded = decodeFetched(fetched, limits.decode);
    if (const auto* error = std::get_if<QString>(&decoded)) {
        logFailed(address, *error);
        return {};
    }
    return std::get<QImage>(decoded);
}

struct PictureProvider::Impl {
    Settings settings;
    QObject home; // results of the pool are delivered to it, on the owner's thread
    std::unique_ptr<QNetworkAccessManager> nam = std::make_unique<QNetworkAccessManager>();
    QThreadPool pool;
    QCache<QString, QImage> cache;
    QHash<QString, std::shared_ptr<QPromise<QImage>>> loading;
    QHash<QString, std::int64_t> failedAtMicros;
    bool closing = false;

    explicit Impl(const Settings& s)
        : settings(s)
        , cache(qsizetype(std::max<qint64>(1, s.cacheBytes / 1024)))
    {
        pool.setMaxThreadCount(2);
    }

    ~Impl()
    {
        closing = true;
        pool.clear();
        pool.waitForDone();
        nam.reset();
        loading.clear(); // cancels the futures still pending
    }

    bool failedRecently(const QString& address)
    {
        const auto it = failedAtMicros.constFind(address);
        if (it == failedAtMicros.constEnd()) {
            return false;
        }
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
        if (failedAtMicros.size() >= maxRemembered) {
            failedAtMicros.clear();
        }
        failedAtMicros.insert(address, clock::nowMicros());
    }

    void finish(const QString& address, const std::variant<QImage, QString>& result)
    {
        if (closing) {
            return;
        }
        const std::shared_ptr<QPromise<QImage>> promise = loading.take(address);
        QImage image;
        if (const auto* error = std::get_if<QString>(&result)) {
            logFailed(address, *error);
            rememberFailure(address);
        } else {
            image = std::get<QImage>(result);
            cache.insert(address, new QImage(image),
                         qsizetype(std::max<qint64>(1, image.sizeInBytes() / 1024)));
        }
        if (promise) {
            promise->addResult(image);
            promise->finish();
        }
    }

    /// Decodes on the pool (reading the file or data URL first when `fetched` is empty).
    void decodeOnPool(const QString& address, const PictureAddress& where, std::optional<Fetched> fetched)
    {
        const PictureLimits limits = settings.limits;
        QObject* target = &home;
        pool.start([this, target, address, where, limits, fetched = std::move(fetched)] {
            const Fetched bytes = fetched ? *fetched : readNonWeb(where, address, limits);
            auto result = decodeFetched(bytes, limits.decode);
            if (auto* image = std::get_if<QImage>(&result)) {
                // Drawn many times: convert once to the format the painter blends fastest.
                *image = image->convertToFormat(image->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                         : QImage::Format_RGB32);
            }
            // `home` outlives every job: the owner waits for the pool before it goes.
            QMetaObject::invokeMethod(
                target, [this, address, result = std::move(result)] { finish(address, result); },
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

QFuture<QImage> PictureProvider::load(const QString& address)
{
    if (const QImage* hit = d_->cache.object(address)) {
        return QtFuture::makeReadyFuture(*hit);
    }
    if (const auto it = d_->loading.constFind(address); it != d_->loading.constEnd()) {
        return (*it)->future();
    }
    if (d_->failedRecently(address)) {
        return QtFuture::makeReadyFuture(QImage());
    }
    const PictureAddress where = classifyPictureAddress(address);
    if (where.kind == PictureAddress::Kind::Refused) {
        logRefused(address, where.reason);
        d_->rememberFailure(address);
        return QtFuture::makeReadyFuture(QImage());
    }

    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    d_->loading.insert(address, promise);
    const QFuture<QImage> future = promise->future();
    if (where.kind == PictureAddress::Kind::Web) {
        Impl* d = d_.get();
        fetchWeb(*d->nam, where.url, d->settings.limits, [d, address, where](Fetched fetched) {
            if (d->closing) {
                return;
            }
            if (const auto* error = std::get_if<QString>(&fetched)) {
                d->finish(address, *error);
            } else {
                d->decodeOnPool(address, where, std::move(fetched));
            }
        });
    } else {
        d_->decodeOnPool(address, where, std::nullopt);
    }
    return future;
}

QImage PictureProvider::cached(const QString& address) const
{
    const QImage* hit = d_->cache.object(address);
    return hit != nullptr ? *hit : QImage();
}

void PictureProvider::clear()
{
    d_->cache.clear();
    d_->failedAtMicros.clear();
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
        qAddPostRoutine(deleteDefaultProvider);
    }
    return *defaultProvider;
}

} // namespace vsp
