#include "export/SlideExportService.h"

#include "diagnostics/TelemetryService.h"
#include "export/ExportRunEnd.h"
#include "export/PptxExport.h"
#include "export/SlideRasterizer.h"
#include "export/SlideRenderCache.h"
#include "model/ErrorText.h"
#include "model/PoolWork.h"
#include "model/RegularFile.h"
#include "render/PdfSlidePageRenderer.h"
#include "render/SlideResources.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <map>
#include <memory>
#include <stdexcept>
#include <zip.h>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vsp {
namespace {

/// The threads that draw, encode and assemble exports. They run at a lower priority than the
/// UI thread: an export on every core must not take the CPU from the event loop (a frame is
/// 16 ms). The pool lives as long as the process; idle threads end after a while.
QThreadPool& exportWorkers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName(QStringLiteral("vsp.export"));
        // Decoding ahead of the PDF writer runs beside the drawing of a concurrent export.
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() + 1));
#if !defined(Q_OS_LINUX)
        // Linux has one priority for threads of the normal policy: see yieldToTheUiThread.
        p->setThreadPriority(QThread::LowPriority);
#endif
        return p;
    }();
    return *pool;
}

/// Lowers the calling worker thread's share of the CPU once (Linux: nice +5 for this thread).
void yieldToTheUiThread()
{
#if defined(Q_OS_LINUX)
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
    }
#endif
}

/// Runs `work` on the export workers; its result or exception arrives in the future.
template <class F> auto runOn(QThreadPool& pool, F work)
{
    return runOnPool(pool, [work = std::move(work)]() mutable {
        yieldToTheUiThread();
        return work();
    });
}

/// A PDF renderer that answers at once with the one page rendered for the slide being drawn
/// (on the UI thread, before the slide was handed to a worker), so the synchronous resources of
/// a worker never wait for the real renderer, which belongs to the UI thread.
class ReadyPdfPage final : public PdfSlideRenderer {
public:
    void set(const QByteArray& pdfBytes, int pageIndex, QSize size, const QByteArray& png)
    {
        pdfBytes_ = pdfBytes;
        pageIndex_ = pageIndex;
        size_ = size;
        png_ = png;
    }

    QFuture<int> getPageCount(const QByteArray&) override { return QtFuture::makeReadyFuture(0); }

    QFuture<QImage> renderPageImage(const PdfPageRequest& request) override
    {
        return QtFuture::makeReadyFuture(matches(request) ? QImage::fromData(png_, "PNG") : QImage());
    }

    QFuture<QByteArray> renderPage(const PdfPageRequest& request) override
    {
        return QtFuture::makeReadyFuture(matches(request) ? png_ : QByteArray());
    }

private:
    bool matches(const PdfPageRequest& request) const
    {
        return !png_.isEmpty() && request.pdfBytes.constData() == pdfBytes_.constData() &&
               request.pageIndex == pageIndex_ && QSize(request.targetWidth, request.targetHeight) == size_;
    }

    QByteArray pdfBytes_{};
    int pageIndex_ = -1;
    QSize size_{};
    QByteArray png_{};
};

/// What one worker draws with: synchronous resources of its own, used by one slide at a time.
/// Made and deleted on the UI thread, lent to a worker for one slide at a time (and emptied on a
/// worker when the run ends, see releaseKits).
struct DrawKit {
    std::unique_ptr<ReadyPdfPage> pdfPage = std::make_unique<ReadyPdfPage>();
    std::unique_ptr<SlideResources> resources;

    DrawKit()
    {
        SlideResources::Settings settings;
        settings.loading = SlideResources::Loading::Synchronous;
        settings.pdfRenderer = pdfPage.get();
        // The budgets stay those of every other slide drawing: they also bound the size a
        // picture is decoded at, and a worker must draw the very picture the UI thread would.
        resources = std::make_unique<SlideResources>(settings);
    }
};

/// What a worker gives back for one slide.
struct DrawnSlide {
    CachedSlidePicture picture{};
    std::exception_ptr error{};
};

/// One export run, alive until its future is resolved. Touched on the UI thread only: workers
/// receive copies of a slide and a kit, and post their picture back.
struct ExportRun {
    SlideExportFormat format = SlideExportFormat::zip;
    SlideExportRequest request{};
    QPromise<SlideExportResult> promise{};
    bool pdfEnabled = false;
    /// The run's own PDF page renderer (with pdfEnabled), disposed of at the end.
    std::shared_ptr<PdfSlidePageRenderer> pdfRenderer{};
    TelemetrySpanHandle span{};
    /// Slides drawn at the same time: one per drawing thread.
    int threads = 1;
    std::vector<std::unique_ptr<DrawKit>> idleKits{};
    std::vector<QString> keys{};
    /// Per slide: its picture once known.
    std::vector<std::optional<CachedSlidePicture>> pictures{};
    /// Per slide: the earlier slide of this run with the same key, drawn once for both.
    std::vector<int> sameAs{};
    std::map<QString, int> firstOfKey{};
    std::size_t next = 0;
    int active = 0;
    bool pumpScheduled = false;
    bool finished = false;
    QString path{};

    void progress(const QString& text) const
    {
        if (request.onProgressChanged) {
            request.onProgressChanged(text);
        }
    }
    void checkpoint() const { exportCheckpoint(request.isCancelled); }
};

using RunPtr = std::shared_ptr<ExportRun>;

QString spanName(SlideExportFormat format)
{
    switch (format) {
    case SlideExportFormat::zip:
        return QStringLiteral("export.zip");
    case SlideExportFormat::pdf:
        return QStringLiteral("export.pdf");
    case SlideExportFormat::pptx:
        break;
    }
    return QStringLiteral("export.pptx");
}

QString formatName(SlideExportFormat format)
{
    switch (format) {
    case SlideExportFormat::zip:
        return QStringLiteral("zip");
    case SlideExportFormat::pdf:
        return QStringLiteral("pdf");
    case SlideExportFormat::pptx:
        break;
    }
    return QStringLiteral("pptx");
}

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

QImage decodeSlidePng(const QByteArray& png)
{
    QImage image = QImage::fromData(png, "PNG");
    if (image.isNull()) {
        throw std::runtime_error("A slide picture could not be decoded");
    }
    return image;
}

/// The PDF of the slide pictures, one page each. QPdfWriter takes one page after another; the
/// pictures are decoded ahead of it on up to `threads` workers, so decoding does not add up.
QByteArray encodePdf(const std::vector<QByteArray>& pngs, bool isWidescreen, int threads)
{
    // Identical slides share one picture (the PDF embeds it once); a picture is decoded shortly
    // before its first page and let go after its last, so a long service never holds every
    // slide's pixels at once.
    std::map<const char*, int> usesLeft;
    std::vector<const QByteArray*> distinct;
    std::map<const char*, std::size_t> distinctIndex;
    for (const QByteArray& png : pngs) {
        if (usesLeft[png.constData()]++ == 0) {
            distinctIndex.emplace(png.constData(), distinct.size());
            distinct.push_back(&png);
        }
    }
    std::map<const char*, QFuture<QImage>> decoding;
    std::size_t started = 0;
    const std::size_t ahead = threads > 1 ? static_cast<std::size_t>(threads) : 0;
    const auto startUpTo = [&](std::size_t limit) {
        for (; started < distinct.size() && started < limit; ++started) {
            const QByteArray png = *distinct[started];
            decoding[png.constData()] = ahead > 0
                                            ? runOn(exportWorkers(), [png] { return decodeSlidePng(png); })
                                            : QtFuture::makeReadyFuture(decodeSlidePng(png));
        }
    };
    const QSizeF pagePoints = isWidescreen ? QSizeF(1920, 1080) : QSizeF(1440, 1080);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    try {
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
        for (std::size_t i = 0; i < pngs.size(); ++i) {
            const char* id = pngs[i].constData();
            startUpTo(distinctIndex[id] + 1 + ahead);
            const QImage image = decoding[id].result();
            if (--usesLeft[id] == 0) {
                decoding.erase(id);
            }
            if (i > 0 && !writer.newPage()) {
                throw std::runtime_error("A PDF page could not be added");
            }
            painter.drawImage(page, image);
        }
        painter.end();
    } catch (...) {
        // Decodes still running hold copies of their bytes only; let them finish unseen.
        for (auto& [id, future] : decoding) {
            future.waitForFinished();
        }
        throw;
    }
    if (bytes.isEmpty()) {
        throw std::runtime_error("The PDF document could not be written");
    }
    return bytes;
}

/// Lets go of the kits of a run that has ended. Their decoded pictures can be a few hundred
/// megabytes, too long to free on the UI thread: a worker empties them, and the emptied kits
/// (QObjects of the UI thread) go back to it to be deleted.
void releaseKits(std::vector<std::unique_ptr<DrawKit>> kits)
{
    if (kits.empty()) {
        return;
    }
    auto shared = std::make_shared<std::vector<std::unique_ptr<DrawKit>>>(std::move(kits));
    exportWorkers().start([shared]() mutable {
        for (const auto& kit : *shared) {
            kit->resources->clear();
        }
        QMetaObject::invokeMethod(
            qApp, [shared = std::move(shared)] {}, Qt::QueuedConnection);
    });
}

// The steps (UI thread).

void finish(const RunPtr& run, const std::exception_ptr& error, const SlideExportResult& result)
{
    if (run->finished) {
        return;
    }
    run->finished = true;
    if (error && !run->path.isEmpty()) {
        QFile::remove(run->path);
    }
    closeExportSpan(run->span, formatName(run->format), spanName(run->format), error, result);
    if (run->pdfRenderer) {
        // A page render still on its way holds a share of the renderer until it answers.
        run->pdfRenderer->dispose();
        run->pdfRenderer.reset();
    }
    releaseKits(std::move(run->idleKits));
    run->idleKits.clear();
    settleExport(run->request, run->promise, error, result);
}

void fail(const RunPtr& run, const std::exception_ptr& error) { finish(run, error, {}); }

void assembleStep(const RunPtr& run)
{
    std::vector<QByteArray> pngs;
    int missing = 0;
    for (std::size_t i = 0; i < run->request.slides.size(); ++i) {
        const int source = run->sameAs[i] >= 0 ? run->sameAs[i] : static_cast<int>(i);
        const CachedSlidePicture& picture = *run->pictures[static_cast<std::size_t>(source)];
        pngs.push_back(picture.png);
        missing += picture.missingPictures;
    }
    run->checkpoint();
    run->progress(packagingProgressText(run->format));
    run->checkpoint();
    QString folder = run->request.folder.isEmpty() ? defaultExportFolder() : run->request.folder;
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(
            QStringLiteral("The folder %1 could not be created").arg(folder).toStdString());
    }
    run->path = QDir(folder).filePath(exportFileName(run->format, QDateTime::currentMSecsSinceEpoch()));
    const SlideExportFormat format = run->format;
    const bool isWidescreen = run->request.isWidescreen;
    const int threads = run->threads;
    const QString path = run->path;
    // Assembling and writing run on a worker: a file of a few hundred slides takes far longer
    // than a frame. The file goes to a temporary name in the folder and is renamed at the end.
    QFuture<qint64> written =
        runOn(exportWorkers(), [format, isWidescreen, threads, path, pngs = std::move(pngs)] {
            QByteArray bytes;
            switch (format) {
            case SlideExportFormat::zip:
                bytes = encodeZip(pngs);
                break;
            case SlideExportFormat::pdf:
                bytes = encodePdf(pngs, isWidescreen, threads);
                break;
            case SlideExportFormat::pptx:
                // PowerPoint files never come here: they are built slide by slide by their own export.
                throw std::logic_error("PowerPoint files are built by their own export");
            }
            writeFileAtomically(path, bytes);
            return static_cast<qint64>(bytes.size());
        });
    written.then(qApp, [run, missing](QFuture<qint64> done) {
        try {
            const qint64 size = done.result();
            // A cancel seen only now still removes the file just written.
            run->checkpoint();
            finish(run, nullptr,
                   SlideExportResult{.path = run->path,
                                     .sizeBytes = size,
                                     .slideCount = static_cast<int>(run->request.slides.size()),
                                     .missingPictures = missing});
        } catch (...) {
            fail(run, std::current_exception());
        }
    });
}

void pump(const RunPtr& run);

void schedulePump(const RunPtr& run)
{
    if (run->pumpScheduled) {
        return;
    }
    run->pumpScheduled = true;
    QTimer::singleShot(0, qApp, [run] {
        run->pumpScheduled = false;
        pump(run);
    });
}

/// The slide's picture arrived from its worker.
void slideDrawn(const RunPtr& run, std::size_t i, DrawnSlide drawn, std::unique_ptr<DrawKit> kit)
{
    --run->active;
    if (run->finished) {
        // Cancelled or failed meanwhile: the picture is dropped.
        std::vector<std::unique_ptr<DrawKit>> last;
        last.push_back(std::move(kit));
        releaseKits(std::move(last));
        return;
    }
    run->idleKits.push_back(std::move(kit));
    if (drawn.error) {
        fail(run, drawn.error);
        return;
    }
    slideRenderCache().put(run->keys[i], drawn.picture);
    run->pictures[i] = std::move(drawn.picture);
    pump(run);
}

/// Hands slide `i` to a worker, with its PDF page when one was rendered for it.
void startDrawing(const RunPtr& run, std::size_t i, const QByteArray& pdfPagePng)
{
    std::unique_ptr<DrawKit> kit;
    if (!run->idleKits.empty()) {
        kit = std::move(run->idleKits.back());
        run->idleKits.pop_back();
    } else {
        kit = std::make_unique<DrawKit>();
    }
    const SlideExportRequest& request = run->request;
    const CompiledSlide& slide = request.slides[i];
    const QSize size = exportSlidePixelSize(request.isWidescreen);
    // Only a slide whose page was rendered asks for it: a page that was not would be remembered
    // by the kit's resources as failed, also for a later slide of the same PDF and page.
    kit->pdfPage->set(slide.pdfBytes, slide.pdfPageIndex.value_or(-1), size, pdfPagePng);
    // The kit travels as a shared pointer (posted functors are copied) and comes back the same
    // way; whoever holds it last is on the UI thread.
    auto shared = std::make_shared<std::unique_ptr<DrawKit>>(std::move(kit));
    exportWorkers().start([run, i, slide, style = request.slideStyle, sheet = request.sheetMusicStyle,
                           wide = request.isWidescreen, pdf = !pdfPagePng.isEmpty(), shared]() mutable {
        yieldToTheUiThread();
        DrawnSlide drawn;
        try {
            RasterizedSlide image = rasterizeSlide(slide, style, sheet, wide, *(*shared)->resources, pdf);
            drawn.picture = CachedSlidePicture{.png = encodeSlidePng(image.image),
                                               .missingPictures = image.missingPictures};
        } catch (...) {
            drawn.error = std::current_exception();
        }
        // Everything this task holds is handed back to the UI thread: the run and the kit
        // are never released on a worker.
        QMetaObject::invokeMethod(
            qApp,
            [run = std::move(run), i, drawn = std::move(drawn), shared = std::move(shared)]() mutable {
                slideDrawn(run, i, std::move(drawn), std::move(*shared));
            },
            Qt::QueuedConnection);
    });
}

/// Renders the slide's PDF page on the UI thread's renderer, then hands the slide to a worker.
void startWithPdfPage(const RunPtr& run, std::size_t i)
{
    const CompiledSlide& slide = run->request.slides[i];
    const QSize size = exportSlidePixelSize(run->request.isWidescreen);
    renderPdfSlideWithFallback(PdfSlideFallbackRequest{.background = 0xFFFFFFFFu,
                                                       .expectedPageCount = slide.totalSlides,
                                                       .fallbackBytes = {},
                                                       .pdfBytes = slide.pdfBytes,
                                                       .pageIndex = slide.pdfPageIndex,
                                                       .targetWidth = size.width(),
                                                       .targetHeight = size.height()},
                               run->pdfRenderer)
        .then(qApp, [run, i](const PdfSlideRenderResult& page) {
            if (run->finished) {
                --run->active;
                return;
            }
            // Without the page the painter draws the slide's own picture.
            startDrawing(run, i, page.fromPdf ? page.bytes : QByteArray());
        });
}

bool needsPdfPage(const ExportRun& run, const CompiledSlide& slide)
{
    return run.pdfEnabled && run.pdfRenderer && !slide.isTitle && !slide.pdfBytes.isEmpty() &&
           slide.pdfPageIndex.has_value();
}

/// Looks up the next slides and hands those that must be drawn to the workers, as many at a time
/// as there are drawing threads. Each turn is kept short: digesting a slide's pictures for its
/// key takes a moment, and the UI thread must stay responsive.
void pump(const RunPtr& run)
{
    if (run->finished) {
        return;
    }
    try {
        run->checkpoint();
        const std::size_t n = run->request.slides.size();
        QElapsedTimer turn;
        turn.start();
        while (run->next < n && run->active < run->threads) {
            if (turn.elapsed() >= 4) {
                schedulePump(run);
                return;
            }
            const std::size_t i = run->next++;
            run->progress(renderProgressText(run->format, i + 1, n));
            const SlideExportRequest& request = run->request;
            const CompiledSlide& slide = request.slides[i];
            run->keys[i] = computeSlideRenderKey(request.sheetMusicStyle, slide, request.slideStyle,
                                                 run->pdfEnabled, request.isWidescreen);
            if (const auto found = run->firstOfKey.find(run->keys[i]); found != run->firstOfKey.end()) {
                run->sameAs[i] = found->second;
                continue;
            }
            run->firstOfKey.emplace(run->keys[i], static_cast<int>(i));
            if (auto cached = slideRenderCache().get(run->keys[i])) {
                run->pictures[i] = std::move(cached);
                continue;
            }
            ++run->active;
            if (needsPdfPage(*run, slide)) {
                startWithPdfPage(run, i);
            } else {
                startDrawing(run, i, QByteArray());
            }
        }
        if (run->next >= n && run->active == 0) {
            assembleStep(run);
        }
    } catch (...) {
        fail(run, std::current_exception());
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
    run->keys.resize(n);
    run->pictures.resize(n);
    run->sameAs.assign(n, -1);
    run->threads = run->request.encodeThreads > 0 ? run->request.encodeThreads
                                                  : std::max(1, QThread::idealThreadCount());
    run->pdfEnabled = run->request.pdfEnabled;
    if (run->pdfEnabled) {
        run->pdfRenderer = std::make_shared<PdfSlidePageRenderer>();
    }
    run->promise.start();
    QFuture<SlideExportResult> future = run->promise.future();
    run->span =
        telemetryService().startSpan(spanName(format), Json{{"slide.count", static_cast<int>(n)},
                                                            {"widescreen", run->request.isWidescreen}});
    if (run->request.onExportingChanged) {
        run->request.onExportingChanged(true);
    }
    run->progress(firstProgressText(format));
    schedulePump(run);
    return future;
}

} // namespace vsp
