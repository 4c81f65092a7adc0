/*
 * Exports a service to a PowerPoint file as a chain of steps driven from the event loop: web
 * backgrounds are downloaded, slide pictures are prepared in slide order, sheet music is
 * recoloured, and one last job builds and saves the file. A shared PptxRun carries the state from
 * step to step and is kept alive by the callbacks that capture it. Heavy jobs get copies of their
 * input, and their continuations come back to qApp's thread before touching the run or the picture
 * cache. Failures and cancels are passed to end(), which settles the future once.
 */
#include "export/PptxExport.h"

#include "diagnostics/FeatureFlagContext.h"
#include "diagnostics/TelemetryService.h"
#include "export/ExportRunEnd.h"
#include "export/PptxFile.h"
#include "export/PptxPopulation.h"
#include "export/SlideRasterizer.h"
#include "export/SlideRenderCache.h"
#include "model/Logger.h"
#include "model/PoolWork.h"
#include "model/RegularFile.h"
#include "render/PdfSlidePageRenderer.h"
#include "render/PictureAddress.h"
#include "render/SheetRecolor.h"
#include "render/SlideResources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace vsp {

namespace {

const log::Logger& exportLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.export"));
    return logger;
}

QString plural(int n, const QString& word) { return n == 1 ? word : word + u's'; }

/// One export, alive until its future is resolved.
struct PptxRun {
    SlideExportRequest request{};
    PptxExportSettings settings{};
    QPromise<SlideExportResult> promise{};
    TelemetrySpanHandle span{};
    /// Shared with a page render still on its way, which keeps it alive until it answers.
    std::shared_ptr<PdfSlidePageRenderer> renderer{};
    /// The HTTP client of the background downloads.
    std::unique_ptr<QNetworkAccessManager> http{};
    /// Pictures of custom slides with elements, drawn by the slide painter.
    std::unique_ptr<SlideResources> resources{};
    // pictureKeys maps a slide index to a picture key and preparedPictures maps that key to bytes,
    // so slides with the same picture share one entry. A key may be recorded before its bytes
    // exist; recolorStep fills them in.
    PptxPreparedContent prepared{};
    QStringList backgroundAddresses{};
    std::vector<std::pair<QString, QByteArray>> recolorJobs{};
    // The keys already in recolorJobs, so that a picture shown by several slides is recoloured
    // once.
    QSet<QString> queued{};
    // Set once at the start from the sheet style; while it is false, no recolour job is queued.
    bool needsRecolor = false;
    // Where prepareStep resumes after it has returned to the event loop.
    std::size_t nextSlide = 0;
    // The progress counter of the downloads and then of the recolouring, reset in between.
    int done = 0;
    int missingPictures = 0;
    // Empty until writeStep has chosen the file name, so an earlier failure deletes nothing.
    QString path{};
    bool ended = false;

    void progress(const QString& text) const
    {
        if (request.onProgressChanged) {
            request.onProgressChanged(text);
        }
    }
    bool isCancelled() const { return request.isCancelled && request.isCancelled(); }
    void checkpoint() const { exportCheckpoint(request.isCancelled); }
    // Goes with the fixed height of 1080: 1920 gives 16:9 and 1440 gives 4:3.
    int exportWidth() const { return request.isWidescreen ? 1920 : 1440; }
};

using PptxRunPtr = std::shared_ptr<PptxRun>;

void deleteIfExists(const QString& path)
{
    if (!path.isEmpty() && QFile::exists(path)) {
        QFile::remove(path);
    }
}

// Ends the run once; later calls return at the `ended` check, so the span is closed and the
// promise settled a single time.
void end(const PptxRunPtr& run, const std::exception_ptr& error, const SlideExportResult& result)
{
    if (run->ended) {
        return;
    }
    run->ended = true;
    if (error) {
        // The file can already be complete here, as when a cancel is noticed after the build job,
        // so it is removed.
        deleteIfExists(run->path);
        try {
            std::rethrow_exception(error);
        } catch (const ExportCancelledException&) {
        } catch (const std::exception& e) {
            // A warning, not severe: the exception is reported to telemetry with the span, once.
            exportLog().warning(QStringLiteral("PowerPoint export failed"), log::ErrorInfo::from(e));
        } catch (...) {
        }
    }
    closeExportSpan(run->span, QStringLiteral("pptx"), QStringLiteral("export.pptx"), error, result);
    // Releases the renderer, HTTP client and slide resources before the caller hears of the end.
    const auto last = [run, error, result] {
        run->renderer.reset();
        run->http.reset();
        run->resources.reset();
        settleExport(run->request, run->promise, error, result);
    };
    if (run->renderer) {
        // Disposal answers later, so the future stays open until then. A cancelled disposal leads
        // to `last` too, or the caller would wait forever.
        run->renderer->dispose().then(qApp, last).onCanceled(qApp, last);
    } else {
        last();
    }
}

/// Runs `body`; an exception it throws ends the export.
template <class F> void guarded(const PptxRunPtr& run, F body)
{
    // Steps start from timers and continuations, where a throw has no caller to return to; here it
    // becomes the outcome of the export, a cancel included.
    try {
        body();
    } catch (...) {
        end(run, std::current_exception(), {});
    }
}

/// Runs task(i) for every i below `count` with at most `concurrency` tasks at once. Each worker
/// takes the next item while the export is not cancelled; a failing task ends only its worker.
/// When every worker has ended, `finished` gets the first error (or none).
struct BoundedPool : std::enable_shared_from_this<BoundedPool> {
    PptxRunPtr run;
    int count = 0;
    std::function<QFuture<void>(int)> task;
    std::function<void(std::exception_ptr)> finished;
    // The next item to hand out. It needs no lock, since start() and the continuations run on
    // qApp's thread.
    int next = 0;
    int running = 0;
    std::exception_ptr error;

    static void start(const PptxRunPtr& run, int concurrency, int count, std::function<QFuture<void>(int)> task,
                      std::function<void(std::exception_ptr)> finished)
    {
        // Without items no worker would start and nothing would call `finished`, so it is called
        // here, before start() returns.
        if (count == 0) {
            finished(nullptr);
            return;
        }
        auto pool = std::make_shared<BoundedPool>();
        pool->run = run;
        pool->count = count;
        pool->task = std::move(task);
        pool->finished = std::move(finished);
        // Set in full before the first work() call, because a worker can end inside that call;
        // counting up one by one could reach zero early and call `finished` too soon. A
        // concurrency of 6 with 2 items gives 2 workers.
        pool->running = std::min(concurrency, count);
        for (int i = pool->running; i > 0; --i) {
            pool->work();
        }
    }

    void work()
    {
        // Asked before looking for an item, so a cancel during the last item still ends the pool
        // with an error instead of starting the next step.
        if (run->isCancelled()) {
            workerEnded(std::make_exception_ptr(ExportCancelledException()));
            return;
        }
        // Each worker that runs out of work steps once past the end: 3 items and 2 workers hand
        // out 0, 1, 2 and then 3 and 4, which end the workers.
        const int item = next++;
        if (item >= count) {
            workerEnded(nullptr);
            return;
        }
        QFuture<void> pending;
        // A task can throw before it returns a future; that counts as a failure of this worker.
        try {
            pending = task(item);
        } catch (...) {
            workerEnded(std::current_exception());
            return;
        }
        // The continuations hold the pool, which has no other owner once start() has returned.
        auto self = shared_from_this();
        pending
            .then(qApp,
                  [self](QFuture<void> done) {
                      try {
                          // The continuation takes the future itself so that it also runs after a
                          // failure; waiting on the finished future rethrows the stored exception.
                          done.waitForFinished();
                      } catch (...) {
                          self->workerEnded(std::current_exception());
                          return;
                      }
                      self->work();
                  })
            .onCanceled(qApp, [self] {
                // A future cancelled without an exception skips the continuation above. Without
                // this handler the worker would never be counted as ended and `finished` would not
                // be called.
                self->workerEnded(
                    std::make_exception_ptr(std::runtime_error("A step of the export was lost")));
            });
    }

    void workerEnded(const std::exception_ptr& failure)
    {
        if (failure && !error) {
            error = failure;
        }
        // Waiting for the last worker means no task of the pool still touches the run when
        // `finished` moves on or ends the export.
        if (--running == 0) {
            finished(error);
        }
    }
};

// The build worker: every native call of the export happens here.

qint64 buildAndSavePptxToPath(const QString& path, const std::vector<CompiledSlide>& slides,
                              const SlideStyle& defaultStyle, const SheetMusicStyle& sheet, bool widescreen,
                              const PptxPreparedContent& prepared)
{
    PptxFile file = PptxFile::blank();
    try {
        populatePptxPresentation(file, prepared, sheet, defaultStyle, slides, widescreen);
        // The document is serialised in memory first, so nothing reaches the disk when filling or
        // serialising it fails. The byte count becomes the reported file size.
        const QByteArray bytes = file.toBytes();
        writeFileAtomically(path, bytes);
        file.close();
        return bytes.size();
    } catch (...) {
        file.close();
        throw;
    }
}

// Last step: chooses the path, then hands the build to a job and ends the run when it answers.
void writeStep(const PptxRunPtr& run)
{
    run->checkpoint();
    const QString folder = run->request.folder.isEmpty() ? defaultExportFolder() : run->request.folder;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(
            QStringLiteral("The folder %1 could not be created").arg(folder).toStdString());
    }
    // Stored in the run before the build starts, so that end() can delete the file after a
    // failure.
    run->path = folder + u'/' + exportFileName(SlideExportFormat::pptx, QDateTime::currentMSecsSinceEpoch());
    run->checkpoint();
    run->progress(QStringLiteral("Writing PowerPoint file to disk..."));
    // The job captures copies of the slides, styles and pictures, so it never reads the run from
    // another thread.
    QFuture<qint64> built = runOneOff([path = run->path, slides = run->request.slides,
                                       style = run->request.slideStyle, sheet = run->request.sheetMusicStyle,
                                       widescreen = run->request.isWidescreen, prepared = run->prepared] {
        return buildAndSavePptxToPath(path, slides, style, sheet, widescreen, prepared);
    });
    built.then(qApp, [run](QFuture<qint64> done) {
        guarded(run, [&] {
            // result() rethrows an exception of the job, which `guarded` turns into the end of the
            // export.
            const qint64 size = done.result();
            // A cancel during the build is noticed only now, with the file already written; end()
            // then removes it.
            if (run->isCancelled()) {
                throw ExportCancelledException();
            }
            end(run, nullptr,
                SlideExportResult{.path = run->path,
                                  .sizeBytes = size,
                                  .slideCount = static_cast<int>(run->request.slides.size()),
                                  .missingPictures = run->missingPictures});
        });
    });
}

// Recolours the queued pictures, at most four at a time, then writes the file. With nothing queued
// the pool goes straight on to writeStep.
void recolorStep(const PptxRunPtr& run)
{
    const int n = static_cast<int>(run->recolorJobs.size());
    if (n > 0) {
        run->done = 0;
        run->progress(QStringLiteral("Processing %1 sheet music %2...").arg(n).arg(plural(n, "image")));
    }
    const SheetMusicStyle sheet = run->request.sheetMusicStyle;
    BoundedPool::start(
        run, 4, n,
        [run, n, sheet](int item) -> QFuture<void> {
            const auto& [key, bytes] = run->recolorJobs[static_cast<std::size_t>(item)];
            return runOneOff([bytes = bytes, sheet] { return recolorSheetMusicImageBytes(bytes, sheet); })
                .then(qApp, [run, n, key = key](const QByteArray& recolored) {
                    // A throw here is stored in the returned future, so the pool sees it as a
                    // failure of this item.
                    run->checkpoint();
                    // The slides already refer to this key, so adding the bytes under it completes
                    // them. The cache lets a later export skip the work.
                    slideRenderCache().put(key, CachedSlidePicture{.png = recolored});
                    run->prepared.preparedPictures.insert(key, recolored);
                    ++run->done;
                    run->progress(
                        QStringLiteral("Processed %1 of %2 sheet music images...").arg(run->done).arg(n));
                });
        },
        [run](const std::exception_ptr& error) {
            if (error) {
                end(run, error, {});
                return;
            }
            guarded(run, [&] { writeStep(run); });
        });
}

/// Queues the recolouring of a slide's own sheet-music picture, or takes it from the cache.
void preparePictureBytes(const PptxRunPtr& run, int index, const CompiledSlide& slide)
{
    // No key is recorded for a slide without a picture of its own, or when the style needs no
    // recolouring.
    if (slide.imageBytes.isEmpty() || !run->needsRecolor) {
        return;
    }
    const QString key = computeRecolorKey(slide.imageBytes, run->request.sheetMusicStyle);
    // Recorded before the duplicate check, since each slide needs its key even when the bytes are
    // shared: two slides with the same picture get two entries here and one job.
    run->prepared.pictureKeys[index] = key;
    if (run->prepared.preparedPictures.contains(key) || run->queued.contains(key)) {
        return;
    }
    if (auto cached = slideRenderCache().get(key)) {
        run->prepared.preparedPictures.insert(key, cached->png);
        return;
    }
    run->queued.insert(key);
    run->recolorJobs.emplace_back(key, slide.imageBytes);
}

/// A custom slide's elements exist only as the slide painter draws them: the slide becomes one
/// whole-slide picture. The footer and branding lines are left out of the picture; they are
/// written as text lines over it.
void prepareDrawnSlide(const PptxRunPtr& run, int index, const CompiledSlide& slide)
{
    const SlideExportRequest& request = run->request;
    // The key is computed from this reduced copy, so the footer and branding texts play no part in
    // whether a cached picture fits.
    CompiledSlide bare = slide;
    bare.footerText.reset();
    bare.brandingNoticeText.reset();
    const QString key =
        computeSlideRenderKey(request.sheetMusicStyle, bare, request.slideStyle, false, request.isWidescreen);
    CachedSlidePicture picture;
    if (auto cached = slideRenderCache().get(key)) {
        picture = *cached;
    } else {
        // Created for the first slide that must really be drawn and kept for the following ones.
        // Loading is synchronous because the image is encoded right after a single drawing pass.
        if (!run->resources) {
            SlideResources::Settings settings;
            settings.loading = SlideResources::Loading::Synchronous;
            run->resources = std::make_unique<SlideResources>(settings);
        }
        const RasterizedSlide drawn = rasterizeSlide(bare, request.slideStyle, request.sheetMusicStyle,
                                                     request.isWidescreen, *run->resources);
        picture =
            CachedSlidePicture{.png = encodeSlidePng(drawn.image), .missingPictures = drawn.missingPictures};
        slideRenderCache().put(key, picture);
    }
    // The count is cached with the picture, so a cached slide adds as many missing pictures as a
    // freshly drawn one. Two slides sharing a picture that lacks one image add 2.
    run->missingPictures += picture.missingPictures;
    run->prepared.preparedPictures.insert(key, picture.png);
    run->prepared.pictureKeys[index] = key;
    // Despite its name the set also holds drawn slides: it marks those whose picture covers the
    // whole slide.
    run->prepared.pdfRenderedSlides.insert(index);
}

// Declared early because preparePdfPage resumes it after each page.
void prepareStep(const PptxRunPtr& run);

/// The PDF page of a sheet-music slide rendered onto a whole slide.
void preparePdfPage(const PptxRunPtr& run, int index, const CompiledSlide& slide, const QString& key)
{
    const auto rendered = [run, index, key](const PdfSlideRenderResult& result) {
        guarded(run, [&] {
            const CompiledSlide& slide = run->request.slides[static_cast<std::size_t>(index)];
            // Only bytes that really come from the PDF are filed under the page's key. Otherwise
            // the slide uses its own picture, which gets a different key, so a fallback never
            // takes the page's place in the cache.
            if (result.fromPdf && !result.bytes.isEmpty()) {
                run->prepared.pdfRenderedSlides.insert(index);
                run->prepared.pictureKeys[index] = key;
                if (run->needsRecolor) {
                    // Two slides can show the same page, so the key is checked before queuing. The
                    // raw page stays out of the cache; recolorStep stores the recoloured bytes
                    // under this key.
                    if (!run->prepared.preparedPictures.contains(key) && !run->queued.contains(key)) {
                        run->queued.insert(key);
                        run->recolorJobs.emplace_back(key, result.bytes);
                    }
                } else {
                    slideRenderCache().put(key, CachedSlidePicture{.png = result.bytes});
                    run->prepared.preparedPictures.insert(key, result.bytes);
                }
            } else {
                preparePictureBytes(run, index, slide);
            }
            // prepareStep left this index unchanged when it started the page, so it is moved on
            // here before resuming.
            run->nextSlide = static_cast<std::size_t>(index) + 1;
            prepareStep(run);
        });
    };
    // A cancelled render is handled as an empty result: the slide falls back to its own picture
    // and the export goes on instead of stalling.
    renderPdfSlideWithFallback(PdfSlideFallbackRequest{.background = 0xFFFFFFFFu,
                                                       .expectedPageCount = slide.totalSlides,
                                                       .fallbackBytes = slide.imageBytes,
                                                       .pdfBytes = slide.pdfBytes,
                                                       .pageIndex = slide.pdfPageIndex,
                                                       .targetWidth = run->exportWidth(),
                                                       .targetHeight = 1080},
                               run->renderer)
        .then(qApp, rendered)
        .onCanceled(qApp, [rendered] { rendered(PdfSlideRenderResult{}); });
}

/// Prepares the pictures of the slides from run->nextSlide on, one PDF page or drawn slide at a
/// time, then recolours what needs it.
void prepareStep(const PptxRunPtr& run)
{
    // Guarded here because timers, page callbacks and the download pool call this function
    // directly.
    guarded(run, [&] {
        run->checkpoint();
        const std::vector<CompiledSlide>& slides = run->request.slides;
        while (run->nextSlide < slides.size()) {
            const int index = static_cast<int>(run->nextSlide);
            const CompiledSlide& slide = slides[run->nextSlide];
            // The order of the cases matters: a slide with elements is drawn whole even when it is
            // also a title or has a PDF page.
            if (slide.elements && !slide.elements->empty()) {
                prepareDrawnSlide(run, index, slide);
                // Advanced before the timer is set, so the next call starts at the following
                // slide.
                ++run->nextSlide;
                // Drawing takes a while: let the studio breathe (and see a cancel) in between.
                QTimer::singleShot(0, qApp, [run] { prepareStep(run); });
                return;
            }
            if (slide.isTitle) {
                ++run->nextSlide;
                continue;
            }
            // The renderer exists only when PDF pages are enabled in the settings; without it,
            // such a slide uses its own picture.
            if (run->renderer && !slide.pdfBytes.isEmpty() && slide.pdfPageIndex) {
                const QByteArray& source = slide.imageBytes.isEmpty() ? slide.pdfBytes : slide.imageBytes;
                // Page index and size are part of the key, so two pages of one PDF, or one page at
                // widths 1920 and 1440, are kept apart.
                const QString key = computeRecolorKey(source, run->request.sheetMusicStyle, slide.pdfBytes,
                                                      slide.pdfPageIndex, run->exportWidth(), 1080);
                if (auto cached = slideRenderCache().get(key)) {
                    run->prepared.pictureKeys[index] = key;
                    run->prepared.preparedPictures.insert(key, cached->png);
                    run->prepared.pdfRenderedSlides.insert(index);
                    ++run->nextSlide;
                    continue;
                }
                // Leaves the loop until the page has answered; its callback resumes from the next
                // slide.
                preparePdfPage(run, index, slide, key);
                return;
            }
            preparePictureBytes(run, index, slide);
            ++run->nextSlide;
        }
        run->checkpoint();
        recolorStep(run);
    });
}

/// The web background pictures the slides show, in slide order, each once.
QStringList backgroundAddresses(const SlideExportRequest& request)
{
    // A list rather than a set keeps the slide order: slides showing A, B and A give A, B.
    QStringList addresses;
    const auto add = [&addresses](const QString& address) {
        if (!addresses.contains(address)) {
            addresses << address;
        }
    };
    for (const CompiledSlide& slide : request.slides) {
        const SlideTone tone = slide.tone();
        // Slides in these two tones add no background picture to download.
        if (tone == SlideTone::black || tone == SlideTone::white) {
            continue;
        }
        // A web picture set on the slide itself wins over the style, so the style's picture is not
        // fetched for it. The prefix test also matches https.
        if (slide.customBgImageUrl && slide.customBgImageUrl->startsWith(u"http")) {
            add(*slide.customBgImageUrl);
            continue;
        }
        if (slide.viewMode == u"images" && !slide.isTitle) {
            continue;
        }
        // A style on the slide replaces the style of the service as a whole.
        const SlideStyle& style = slide.slideStyle ? *slide.slideStyle : request.slideStyle;
        if (style.bgType == BackgroundType::image && style.bgImageUrl.startsWith(u"http")) {
            add(style.bgImageUrl);
        }
    }
    return addresses;
}

// First step: fetches the web backgrounds, at most six at a time, then starts on the slide
// pictures.
void downloadStep(const PptxRunPtr& run)
{
    run->checkpoint();
    run->backgroundAddresses = backgroundAddresses(run->request);
    const int n = static_cast<int>(run->backgroundAddresses.size());
    if (n > 0) {
        run->progress(QStringLiteral("Downloading %1 background %2...").arg(n).arg(plural(n, "image")));
        // Created only when there is something to download; the task below runs only in that case,
        // so it can dereference the client.
        run->http = std::make_unique<QNetworkAccessManager>();
    }
    BoundedPool::start(
        run, 6, n,
        [run, n](int item) -> QFuture<void> {
            const QString address = run->backgroundAddresses[item];
            return downloadPictureBytes(*run->http, address, run->settings.downloadLimits)
                .then(qApp, [run, n, address](const PictureDownload& download) {
                    run->checkpoint();
                    // Status 0 ends the whole export, while a 404 or an empty 200 just leaves the
                    // address out of the downloaded backgrounds and still counts as done.
                    if (download.status == 0) {
                        throw std::runtime_error(
                            QStringLiteral("The background image %1 could not be downloaded: %2")
                                .arg(addressForLog(address), download.error)
                                .toStdString());
                    }
                    if (download.status == 200 && !download.body.isEmpty()) {
                        run->prepared.downloadedBackgrounds.insert(address, download.body);
                    }
                    ++run->done;
                    run->progress(
                        QStringLiteral("Downloaded %1 of %2 background images...").arg(run->done).arg(n));
                });
        },
        [run](const std::exception_ptr& error) {
            if (error) {
                end(run, error, {});
                return;
            }
            run->done = 0;
            prepareStep(run);
        });
}

} // namespace

PptxExportSettings pptxExportSettings()
{
    return PptxExportSettings{.renderPdfPages = isPdfSlideExportEnabled()};
}

QFuture<SlideExportResult> exportPresentationToPptx(SlideExportRequest request, PptxExportSettings settings)
{
    // Refused before the run exists, so no callback is called and no span is opened for an empty
    // service.
    if (request.slides.empty()) {
        return QtFuture::makeExceptionalFuture<SlideExportResult>(
            std::make_exception_ptr(std::runtime_error("Service order is empty.")));
    }
    auto run = std::make_shared<PptxRun>();
    run->request = std::move(request);
    run->settings = settings;
    run->needsRecolor = !isNeutralSheetStyle(run->request.sheetMusicStyle);
    run->promise.start();
    QFuture<SlideExportResult> future = run->promise.future();
    if (settings.renderPdfPages) {
        run->renderer = std::make_shared<PdfSlidePageRenderer>();
    }
    // Balanced by the false that settleExport sends when the run ends.
    if (run->request.onExportingChanged) {
        run->request.onExportingChanged(true);
    }
    run->progress(QStringLiteral("Exporting PPTX..."));
    run->span = telemetryService().startSpan(
        QStringLiteral("export.pptx"),
        Json{{"slide.count", run->request.slides.size()}, {"widescreen", run->request.isWidescreen}});
    // The first step waits for the event loop, so the caller holds the future before a step can
    // fail or finish.
    QTimer::singleShot(0, qApp, [run] { guarded(run, [&] { downloadStep(run); }); });
    return future;
}

} // namespace vsp
