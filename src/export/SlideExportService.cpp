#include "export/SlideExportService.h"

#include "export/PptxExport.h"
#include "export/PptxFile.h"
#include "export/SlideRasterizer.h"
#include "export/SlideRenderCache.h"
#include "render/SlideResources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <map>
#include <memory>
#include <stdexcept>
#include <zip.h>

namespace vsp {
namespace {

/// Runs `work` on `pool`; its result or exception arrives in the future. `work` holds copies only.
template <class F> auto runOn(QThreadPool& pool, F work) -> QFuture<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    auto shared = std::make_shared<F>(std::move(work));
    pool.start([promise, shared] {
        try {
            promise->addResult((*shared)());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

struct PendingPicture {
    QString key{};
    QFuture<QByteArray> png{};
    int missingPictures = 0;
};

/// One export run, alive until its future is resolved.
struct ExportRun {
    SlideExportFormat format = SlideExportFormat::zip;
    SlideExportRequest request{};
    QPromise<SlideExportResult> promise{};
    std::unique_ptr<SlideResources> resources{};
    QThreadPool pool{};
    /// Per slide: the picture from the cache, or the index of the pending picture that makes it.
    std::vector<std::optional<CachedSlidePicture>> cached{};
    std::vector<int> pendingIndex{};
    std::vector<PendingPicture> pending{};
    /// Keys being computed in this run, so identical slides are drawn once.
    std::map<QString, int> inFlight{};
    std::size_t next = 0;
    QString path{};

    ~ExportRun() { pool.waitForDone(); }

    void progress(const QString& text) const
    {
        if (request.onProgressChanged) {
            request.onProgressChanged(text);
        }
    }
    void checkpoint() const { exportCheckpoint(request.isCancelled); }
};

using RunPtr = std::shared_ptr<ExportRun>;

QString renderProgressText(SlideExportFormat format, std::size_t i, std::size_t n)
{
    switch (format) {
    case SlideExportFormat::zip:
        return QStringLiteral("Rendering slide image %1 of %2...").arg(i).arg(n);
    case SlideExportFormat::pdf:
        return QStringLiteral("Rendering slide %1 of %2 for PDF...").arg(i).arg(n);
    case SlideExportFormat::pptx:
        break;
    }
    return QStringLiteral("Rendering slide %1 of %2 for PowerPoint...").arg(i).arg(n);
}

QString firstProgressText(SlideExportFormat format)
{
    switch (format) {
    case SlideExportFormat::zip:
        return QStringLiteral("Preparing slide images ZIP archive...");
    case SlideExportFormat::pdf:
        return QStringLiteral("Generating PDF presentation...");
    case SlideExportFormat::pptx:
        break;
    }
    return QStringLiteral("Preparing presentation...");
}

QString packagingProgressText(SlideExportFormat format)
{
    switch (format) {
    case SlideExportFormat::zip:
        return QStringLiteral("Packaging ZIP archive...");
    case SlideExportFormat::pdf:
        return QStringLiteral("Writing PDF to disk...");
    case SlideExportFormat::pptx:
        break;
    }
    return QStringLiteral("Writing PowerPoint file to disk...");
}

// Assembling the file (worker thread).

QByteArray encodeZip(const std::vector<QByteArray>& pngs)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!source) {
        throw std::runtime_error("The ZIP archive could not be created");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(source);
        throw std::runtime_error("The ZIP archive could not be created");
    }
    zip_source_keep(source);
    const auto fail = [&](const char* what) {
        zip_discard(archive);
        zip_source_free(source);
        throw std::runtime_error(what);
    };
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const QByteArray& png = pngs[i];
        zip_source_t* member =
            zip_source_buffer(archive, png.constData(), static_cast<zip_uint64_t>(png.size()), 0);
        const QByteArray name = zipEntryName(static_cast<int>(i) + 1).toUtf8();
        if (!member) {
            fail("A slide picture could not be added to the ZIP archive");
        }
        const zip_int64_t index = zip_file_add(archive, name.constData(), member, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(member);
            fail("A slide picture could not be added to the ZIP archive");
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(0100644) << 16);
    }
    if (zip_close(archive) != 0) {
        fail("The ZIP archive could not be written");
    }
    QByteArray out;
    if (zip_source_open(source) == 0) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(source, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            out.resize(static_cast<qsizetype>(stat.size));
            const zip_int64_t read = zip_source_read(source, out.data(), stat.size);
            if (read != static_cast<zip_int64_t>(stat.size)) {
                out.clear();
            }
        }
        zip_source_close(source);
    }
    zip_source_free(source);
    if (out.isEmpty()) {
        throw std::runtime_error("The ZIP archive could not be written");
    }
    return out;
}

/// Decodes each distinct picture once, so identical slides share one picture in the PDF.
std::vector<QImage> decodeShared(const std::vector<QByteArray>& pngs)
{
    std::map<const char*, QImage> seen;
    std::vector<QImage> images;
    images.reserve(pngs.size());
    for (const QByteArray& png : pngs) {
        auto found = seen.find(png.constData());
        if (found == seen.end()) {
            QImage image = QImage::fromData(png, "PNG");
            if (image.isNull()) {
                throw std::runtime_error("A slide picture could not be decoded");
            }
            found = seen.emplace(png.constData(), image).first;
        }
        images.push_back(found->second);
    }
    return images;
}

QByteArray encodePdf(const std::vector<QByteArray>& pngs, bool isWidescreen)
{
    const std::vector<QImage> images = decodeShared(pngs);
    const QSizeF pagePoints = isWidescreen ? QSizeF(1920, 1080) : QSizeF(1440, 1080);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Vesperline"));
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(pagePoints, QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw std::runtime_error("The PDF document could not be started");
        }
        const QRectF page(QPointF(0, 0), pagePoints);
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (i > 0 && !writer.newPage()) {
                throw std::runtime_error("A PDF page could not be added");
            }
            painter.drawImage(page, images[i]);
        }
        painter.end();
    }
    if (bytes.isEmpty()) {
        throw std::runtime_error("The PDF document could not be written");
    }
    return bytes;
}

QByteArray encodePptx(const std::vector<QByteArray>& pngs, const std::vector<QString>& notes,
                      bool isWidescreen)
{
    // A slide is 10 inches wide; its height follows the aspect.
    const std::int64_t cx = 9144000;
    const std::int64_t cy = isWidescreen ? 5143500 : 6858000;
    PptxFile file = PptxFile::blank();
    try {
        file.setSlideSize(cx, cy);
        for (std::size_t i = 0; i < pngs.size(); ++i) {
            PptxSlide slide = file.addSlide();
            slide.addImageMem(pngs[i], 0, 0, cx, cy);
            if (!notes[i].isEmpty()) {
                slide.setNotes(notes[i]);
            }
        }
        QByteArray bytes = file.toBytes();
        file.close();
        return bytes;
    } catch (...) {
        file.close();
        throw;
    }
}

// The steps (UI thread).

void finish(const RunPtr& run, const std::exception_ptr& error, const SlideExportResult& result)
{
    if (error && !run->path.isEmpty()) {
        QFile::remove(run->path);
    }
    if (run->request.onExportingChanged) {
        run->request.onExportingChanged(false);
    }
    run->progress(QString());
    if (error) {
        run->promise.setException(error);
    } else {
        run->promise.addResult(result);
    }
    run->promise.finish();
}

void writeStep(const RunPtr& run, const QByteArray& bytes, int missing)
{
    run->checkpoint();
    QString folder = run->request.folder.isEmpty() ? defaultExportFolder() : run->request.folder;
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(
            QStringLiteral("The folder %1 could not be created").arg(folder).toStdString());
    }
    run->path = QDir(folder).filePath(exportFileName(run->format, QDateTime::currentMSecsSinceEpoch()));
    writeFileAtomically(run->path, bytes);
    run->checkpoint();
    finish(run, nullptr,
           SlideExportResult{.path = run->path,
                             .sizeBytes = bytes.size(),
                             .slideCount = static_cast<int>(run->request.slides.size()),
                             .missingPictures = missing});
}

void assembleStep(const RunPtr& run)
{
    std::vector<QByteArray> pngs;
    std::vector<QString> notes;
    int missing = 0;
    for (std::size_t i = 0; i < run->request.slides.size(); ++i) {
        if (run->cached[i]) {
            pngs.push_back(run->cached[i]->png);
            missing += run->cached[i]->missingPictures;
        } else {
            PendingPicture& pending = run->pending[static_cast<std::size_t>(run->pendingIndex[i])];
            pngs.push_back(pending.png.result());
            missing += pending.missingPictures;
        }
        notes.push_back(run->request.slides[i].notes);
    }
    for (PendingPicture& pending : run->pending) {
        slideRenderCache().put(pending.key, CachedSlidePicture{.png = pending.png.result(),
                                                               .missingPictures = pending.missingPictures});
    }
    run->checkpoint();
    run->progress(packagingProgressText(run->format));
    const SlideExportFormat format = run->format;
    const bool isWidescreen = run->request.isWidescreen;
    QFuture<QByteArray> assembled =
        runOn(*QThreadPool::globalInstance(),
              [format, isWidescreen, pngs = std::move(pngs), notes = std::move(notes)] {
                  switch (format) {
                  case SlideExportFormat::zip:
                      return encodeZip(pngs);
                  case SlideExportFormat::pdf:
                      return encodePdf(pngs, isWidescreen);
                  case SlideExportFormat::pptx:
                      break;
                  }
                  return encodePptx(pngs, notes, isWidescreen);
              });
    assembled.then(qApp, [run, missing](QFuture<QByteArray> done) {
        try {
            writeStep(run, done.result(), missing);
        } catch (...) {
            finish(run, std::current_exception(), {});
        }
    });
}

void waitStep(const RunPtr& run)
{
    try {
        run->checkpoint();
        for (const PendingPicture& pending : run->pending) {
            if (!pending.png.isFinished()) {
                QTimer::singleShot(5, qApp, [run] { waitStep(run); });
                return;
            }
        }
        assembleStep(run);
    } catch (...) {
        finish(run, std::current_exception(), {});
    }
}

void renderStep(const RunPtr& run)
{
    try {
        run->checkpoint();
        const std::size_t n = run->request.slides.size();
        if (run->next >= n) {
            waitStep(run);
            return;
        }
        const std::size_t i = run->next++;
        run->progress(renderProgressText(run->format, i + 1, n));
        const SlideExportRequest& request = run->request;
        const CompiledSlide& slide = request.slides[i];
        const QString key = computeSlideRenderKey(request.sheetMusicStyle, slide, request.slideStyle, false,
                                                  request.isWidescreen);
        if (const auto found = run->inFlight.find(key); found != run->inFlight.end()) {
            run->pendingIndex[i] = found->second;
        } else if (auto cached = slideRenderCache().get(key)) {
            run->cached[i] = std::move(cached);
        } else {
            RasterizedSlide drawn = rasterizeSlide(slide, request.slideStyle, request.sheetMusicStyle,
                                                   request.isWidescreen, *run->resources);
            QFuture<QByteArray> png =
                runOn(run->pool, [image = std::move(drawn.image)] { return encodeSlidePng(image); });
            run->pending.push_back(
                PendingPicture{.key = key, .png = png, .missingPictures = drawn.missingPictures});
            run->pendingIndex[i] = static_cast<int>(run->pending.size()) - 1;
            run->inFlight.emplace(key, run->pendingIndex[i]);
        }
        QTimer::singleShot(0, qApp, [run] { renderStep(run); });
    } catch (...) {
        finish(run, std::current_exception(), {});
    }
}

} // namespace

QString exportFileName(SlideExportFormat format, qint64 msSinceEpoch)
{
    switch (format) {
    case SlideExportFormat::zip:
        return QStringLiteral("vespra_slides_%1.zip").arg(msSinceEpoch);
    case SlideExportFormat::pdf:
        return QStringLiteral("vespra_presentation_%1.pdf").arg(msSinceEpoch);
    case SlideExportFormat::pptx:
        break;
    }
    return QStringLiteral("vespra_presentation_%1.pptx").arg(msSinceEpoch);
}

QString defaultExportFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    return folder;
}

QString zipEntryName(int slideNumber)
{
    return QStringLiteral("slide_%1.png").arg(slideNumber, 2, 10, QLatin1Char('0'));
}

QFuture<SlideExportResult> exportSlides(SlideExportFormat format, SlideExportRequest request)
{
    if (format == SlideExportFormat::pptx) {
        return exportPresentationToPptx(std::move(request), pptxExportSettings());
    }
    auto run = std::make_shared<ExportRun>();
    run->format = format;
    run->request = std::move(request);
    const std::size_t n = run->request.slides.size();
    run->cached.resize(n);
    run->pendingIndex.assign(n, -1);
    run->pool.setMaxThreadCount(run->request.encodeThreads > 0 ? run->request.encodeThreads
                                                               : QThread::idealThreadCount());
    SlideResources::Settings settings;
    settings.loading = SlideResources::Loading::Synchronous;
    run->resources = std::make_unique<SlideResources>(settings);
    run->promise.start();
    QFuture<SlideExportResult> future = run->promise.future();
    if (run->request.onExportingChanged) {
        run->request.onExportingChanged(true);
    }
    run->progress(firstProgressText(format));
    QTimer::singleShot(0, qApp, [run] { renderStep(run); });
    return future;
}

} // namespace vsp
