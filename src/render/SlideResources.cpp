#include "render/SlideResources.h"

#include "render/ContentHash.h"
#include "render/PdfSlidePageRenderer.h"
#include "render/PictureAddress.h"
#include "render/PictureDecodeBudget.h"
#include "render/PictureDecoder.h"
#include "render/PresentationFonts.h"

#include <QCache>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QThreadPool>
#include <deque>
#include <functional>

namespace vsp {
namespace {

qsizetype costOf(const QImage& image) { return qsizetype(std::max<qint64>(1, image.sizeInBytes() / 1024)); }

qsizetype budgetOf(qint64 bytes) { return qsizetype(std::max<qint64>(1, bytes / 1024)); }

/// The format the raster painter blends fastest, converted once instead of at every paint.
QImage paintReady(QImage image)
{
    if (image.isNull()) {
        return image;
    }
    const QImage::Format want =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != want) {
        image.convertTo(want);
    }
    return image;
}

QString sizeText(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

QString matrixText(const std::optional<ColorMatrix>& matrix)
{
    if (!matrix) {
        return QStringLiteral("-");
    }
    QString text;
    for (double v : *matrix) {
        text += QString::number(v, 'g', 9) + QLatin1Char(',');
    }
    return text;
}

QImage prepareImage(const QImage& picture, const QRectF& source, QSize size,
                    const std::optional<ColorMatrix>& matrix)
{
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    const QRect whole = picture.rect();
    const QRect crop = source.toAlignedRect() & whole;
    if (crop.isEmpty()) {
        return {};
    }
    QImage out = crop == whole ? picture : picture.copy(crop);
    if (out.size() != size) {
        // Area averaging when shrinking: a sheet page keeps its thin staff lines.
        out = out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (matrix) {
        // `out` is usually a fresh picture of its own here (cropped or scaled), so the
        // recolouring rewrites it in place instead of allocating another one.
        const bool opaque = !out.hasAlphaChannel();
        out = applyColorMatrix(std::move(out), *matrix);
        out.convertTo(opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    }
    return paintReady(std::move(out));
}

} // namespace

struct SlideResources::Impl {
    SlideResources* q;
    Settings settings;
    QThreadPool pool;
    QCache<QString, QImage> pictures;
    QCache<QString, QImage> preparedImages;
    /// Per picture family (a PDF page, or a prepared picture without its size): the size asked
    /// for last, and the key of the latest arrival of the size asked for last, which stands in
    /// while a newer size is pending.
    QHash<QString, QSize> familyRequested;
    QHash<QString, QString> familyShownKey;
    QSet<QString> inFlight;
    QSet<QString> failed;
    struct Memo {
        QByteArray bytes;
        QString key;
    };
    std::deque<Memo> memo;
    int pending = 0;
    /// Text is laid out anew when a presentation font has finished loading.
    reactive::Effect fontWatch;

    Impl(SlideResources* owner, const Settings& s)
        : q(owner)
        , settings(s)
        , pictures(budgetOf(s.pictureCacheBytes))
        , preparedImages(budgetOf(s.preparedCacheBytes))
    {
        settings.decode = limitsFittingCache(s.decode, s.pictureCacheBytes);
        settings.limits.decode = limitsFittingCache(s.limits.decode, s.pictureCacheBytes);
        pool.setMaxThreadCount(2);
    }

    ~Impl()
    {
        pool.clear();
        pool.waitForDone();
    }

    bool async() const { return settings.loading == Loading::Asynchronous; }

    void rememberFailure(const QString& key)
    {
        if (failed.size() >= 1024) {
            failed.clear();
        }
        failed.insert(key);
    }

    void store(QCache<QString, QImage>& cache, const QString& key, const QImage& image)
    {
        // A picture the cache cannot hold would be decoded again on every paint: remember it as
        // failed instead.
        if (costOf(image) > cache.maxCost()) {
            rememberFailure(key);
            return;
        }
        cache.insert(key, new QImage(image), costOf(image));
    }

    /// Runs `job` on the pool and files its picture under `key` in `cache` on this thread.
    template <class Job>
    void startJob(const QString& key, QCache<QString, QImage>* cache, Job job, QString family = {})
    {
        inFlight.insert(key);
        ++pending;
        pool.start([this, key, cache, family, job = std::move(job)] {
            QImage image = job();
            // The owner waits for the pool before it goes, so `q` is alive here; the queued call
            // is dropped with it if it goes before the call runs.
            QMetaObject::invokeMethod(
                q,
                [this, key, cache, family, image = std::move(image)] { finish(key, cache, image, family); },
                Qt::QueuedConnection);
        });
    }

    void finish(const QString& key, QCache<QString, QImage>* cache, const QImage& image,
                const QString& family)
    {
        if (inFlight.remove(key)) {
            --pending;
        }
        if (image.isNull()) {
            rememberFailure(key);
        } else {
            store(*cache, key, image);
            noteArrival(family, key);
        }
        emit q->changed();
    }

    void noteArrival(const QString& family, const QString& key)
    {
        if (family.isEmpty()) {
            return;
        }
        const auto requested = familyRequested.constFind(family);
        // An answer for a size that is no longer the latest asked for is kept for that size but
        // never stands in for the latest one.
        if (requested != familyRequested.constEnd() &&
            key == family + QLatin1Char('@') + sizeText(*requested)) {
            if (familyShownKey.size() >= 2048) {
                familyShownKey.clear();
            }
            familyShownKey.insert(family, key);
        }
    }

    /// The latest arrival of the family, while a newer size is pending.
    ResourcePicture standIn(const QCache<QString, QImage>& cache, const QString& family) const
    {
        const QString key = familyShownKey.value(family);
        const QImage* image = key.isEmpty() ? nullptr : cache.object(key);
        return image != nullptr ? ResourcePicture{key, *image, true} : ResourcePicture{{}, {}, true};
    }

    void request(const QString& family, QSize size)
    {
        if (familyRequested.size() >= 2048) {
            familyRequested.clear();
        }
        familyRequested.insert(family, size);
    }

    template <class T>
    void watch(const QString& key, QFuture<T> future, QCache<QString, QImage>* cache,
               std::function<QImage(const QFuture<T>&)> take, QString family = {})
    {
        inFlight.insert(key);
        ++pending;
        auto* watcher = new QFutureWatcher<T>(q);
        QObject::connect(watcher, &QFutureWatcherBase::finished, q,
                         [this, watcher, key, cache, family, take = std::move(take)] {
                             QImage image = take(watcher->future());
                             watcher->deleteLater();
                             finish(key, cache, paintReady(std::move(image)), family);
                         });
        watcher->setFuture(future);
    }
};

SlideResources::SlideResources(QObject* parent)
    : SlideResources(Settings{}, parent)
{
}

SlideResources::SlideResources(const Settings& settings, QObject* parent)
    : QObject(parent)
    , d_(std::make_unique<Impl>(this, settings))
{
    // Synchronous resources serve every request before it returns and are also used by export
    // workers off the UI thread, where the reactive font counter may not be read.
    if (d_->async()) {
        d_->fontWatch = reactive::effect([this, first = true]() mutable {
            fontLoadedSignal().get();
            if (!first) {
                emit changed();
            }
            first = false;
        });
    }
}

SlideResources::~SlideResources()
{
    // Watchers first: none of them may report into the state that is going away.
    qDeleteAll(findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly));
    d_->fontWatch.dispose();
    d_.reset();
}

SlideResources::Loading SlideResources::loading() const { return d_->settings.loading; }

PdfSlideRenderer* SlideResources::pdfRenderer() const { return d_->settings.pdfRenderer; }

int SlideResources::pendingCount() const { return d_->pending; }

void SlideResources::clear()
{
    d_->pictures.clear();
    d_->preparedImages.clear();
    d_->familyShownKey.clear();
    d_->familyRequested.clear();
    d_->failed.clear();
    d_->memo.clear();
}

QString SlideResources::contentKey(const QByteArray& bytes)
{
    auto& memo = d_->memo;
    for (auto it = memo.begin(); it != memo.end(); ++it) {
        // The memo holds a reference to the storage, so the same storage means the same bytes.
        if (it->bytes.constData() == bytes.constData() && it->bytes.size() == bytes.size()) {
            if (it != memo.begin()) {
                std::iter_swap(it, memo.begin());
            }
            return memo.front().key;
        }
    }
    const QString key = hashBytes(bytes);
    // Raw data that is not owned by the array could be freed and its address reused.
    if (QByteArray(bytes).data_ptr().isMutable()) {
        memo.push_front({bytes, key});
        if (memo.size() > 64) {
            memo.pop_back();
        }
    }
    return key;
}

ResourcePicture SlideResources::pictureFromBytes(const QByteArray& encoded)
{
    if (encoded.isEmpty()) {
        return {};
    }
    const QString key = QStringLiteral("bytes:") + contentKey(encoded);
    if (const QImage* hit = d_->pictures.object(key)) {
        return {key, *hit, false};
    }
    if (d_->failed.contains(key)) {
        return {key, {}, false};
    }
    if (d_->inFlight.contains(key)) {
        return {key, {}, true};
    }
    const DecodeLimits limits = d_->settings.decode;
    if (!d_->async()) {
        const QImage image = paintReady(decodePicture(encoded, limits));
        if (image.isNull()) {
            d_->rememberFailure(key);
        } else {
            d_->store(d_->pictures, key, image);
        }
        return {key, image, false};
    }
    d_->startJob(key, &d_->pictures,
                 [encoded, limits] { return paintReady(decodePicture(encoded, limits)); });
    return {key, {}, true};
}

ResourcePicture SlideResources::pictureFromAddress(const QString& address)
{
    const QString key = QStringLiteral("url:") + pictureAddressKey(address);
    if (address.trimmed().isEmpty()) {
        return {key, {}, false};
    }
    if (const QImage* hit = d_->pictures.object(key)) {
        return {key, *hit, false};
    }
    if (d_->failed.contains(key)) {
        return {key, {}, false};
    }
    if (d_->inFlight.contains(key)) {
        return {key, {}, true};
    }
    if (!d_->async()) {
        const QImage image = paintReady(loadPictureNow(address, d_->settings.limits));
        if (image.isNull()) {
            d_->rememberFailure(key);
        } else {
            d_->store(d_->pictures, key, image);
        }
        return {key, image, false};
    }
    PictureProvider& provider =
        d_->settings.pictureProvider != nullptr ? *d_->settings.pictureProvider : pictureProvider();
    const QFuture<QImage> future = provider.load(address);
    if (future.isFinished()) {
        const QImage image =
            future.isValid() && future.resultCount() > 0 ? paintReady(future.result()) : QImage();
        if (image.isNull()) {
            // The provider answers a failed address from its own memory for a while; asking
            // again on every paint costs nothing, so the failure is not remembered here.
            return {key, {}, false};
        }
        d_->store(d_->pictures, key, image);
        return {key, image, false};
    }
    d_->watch<QImage>(key, future, &d_->pictures,
                      [](const QFuture<QImage>& f) { return f.resultCount() > 0 ? f.result() : QImage(); });
    return {key, {}, true};
}

ResourcePicture SlideResources::pdfPage(const QByteArray& pdfBytes, int pageIndex, QSize pixelSize)
{
    PdfSlideRenderer* renderer = d_->settings.pdfRenderer;
    if (renderer == nullptr || pdfBytes.isEmpty() || pageIndex < 0 || pixelSize.isEmpty()) {
        return {};
    }
    const QString family = QStringLiteral("pdf:%1:%2").arg(contentKey(pdfBytes)).arg(pageIndex);
    const QString key = family + QLatin1Char('@') + sizeText(pixelSize);
    if (const QImage* hit = d_->pictures.object(key)) {
        return {key, *hit, false};
    }
    if (d_->failed.contains(key)) {
        return {key, {}, false};
    }
    d_->request(family, pixelSize);
    if (d_->inFlight.contains(key)) {
        return d_->standIn(d_->pictures, family);
    }
    const PdfPageRequest pageRequest{.pdfBytes = pdfBytes,
                                     .pageIndex = pageIndex,
                                     .targetWidth = pixelSize.width(),
                                     .targetHeight = pixelSize.height(),
                                     .background = 0xFFFFFFFFu,
                                     .expectedPageCount = std::nullopt};
    const QFuture<QImage> future = renderer->renderPageImage(pageRequest);
    if (!d_->async()) {
        if (!future.isFinished()) {
            QEventLoop loop;
            QFutureWatcher<QImage> watcher;
            QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            watcher.setFuture(future);
            if (!future.isFinished()) {
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            }
        }
        const QImage image =
            !future.isCanceled() && future.resultCount() > 0 ? paintReady(future.result()) : QImage();
        if (image.isNull()) {
            d_->rememberFailure(key);
        } else {
            d_->store(d_->pictures, key, image);
        }
        return {key, image, false};
    }
    d_->watch<QImage>(
        key, future, &d_->pictures,
        [](const QFuture<QImage>& f) {
            return !f.isCanceled() && f.resultCount() > 0 ? f.result() : QImage();
        },
        family);
    return d_->standIn(d_->pictures, family);
}

ResourcePicture SlideResources::prepared(const ResourcePicture& picture, const QRectF& source,
                                         QSize pixelSize, const std::optional<ColorMatrix>& matrix)
{
    if (picture.image.isNull() || pixelSize.isEmpty() || source.isEmpty()) {
        return {};
    }
    const QRectF s = source;
    const QString family = QStringLiteral("prep:%1|%2,%3,%4,%5|%6")
                               .arg(picture.key)
                               .arg(s.x(), 0, 'g', 10)
                               .arg(s.y(), 0, 'g', 10)
                               .arg(s.width(), 0, 'g', 10)
                               .arg(s.height(), 0, 'g', 10)
                               .arg(matrixText(matrix));
    const QString key = family + QLatin1Char('@') + sizeText(pixelSize);
    if (const QImage* hit = d_->preparedImages.object(key)) {
        return {key, *hit, false};
    }
    if (!matrix && pixelSize == picture.image.size() && source.toAlignedRect() == picture.image.rect()) {
        return {key, picture.image, false}; // drawn as it is
    }
    if (!d_->async() || picture.key.isEmpty()) {
        const QImage image = prepareImage(picture.image, source, pixelSize, matrix);
        if (!image.isNull() && !picture.key.isEmpty()) {
            d_->store(d_->preparedImages, key, image);
        }
        return {key, image, false};
    }
    d_->request(family, pixelSize);
    if (!d_->inFlight.contains(key)) {
        d_->startJob(
            key, &d_->preparedImages,
            [image = picture.image, source, pixelSize, matrix] {
                return prepareImage(image, source, pixelSize, matrix);
            },
            family);
    }
    return d_->standIn(d_->preparedImages, family);
}

namespace {
SlideResources* viewResources = nullptr;

void deleteViewResources()
{
    delete viewResources;
    viewResources = nullptr;
}
} // namespace

SlideResources& slideViewResources()
{
    if (viewResources == nullptr) {
        viewResources =
            new SlideResources(SlideResources::Settings{.loading = SlideResources::Loading::Asynchronous,
                                                        .pictureProvider = &pictureProvider(),
                                                        .pdfRenderer = &defaultPdfSlidePageRenderer()});
        qAddPostRoutine(deleteViewResources);
    }
    return *viewResources;
}

} // namespace vsp
