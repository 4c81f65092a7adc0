/*
 * Opens PDF documents held in memory and turns their pages into slide-sized pictures or PNG bytes
 * on one background thread. A public call posts a job to the worker, which finds or opens the
 * document, draws the page over the background and sends the result back to the owner's thread,
 * where the matching promise is fulfilled. The list of open documents belongs to the worker thread
 * and the table of unanswered promises to the owner's thread, so neither needs a lock. On
 * destruction the worker's last job closes the documents before the remaining promises are
 * dropped.
 */
#include "render/PdfSlidePageRenderer.h"

#include "model/Logger.h"
#include "render/ContentHash.h"
#include "render/PictureDecoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vsp {
namespace {

const log::Logger& pdfLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.pdf_renderer"));
    return logger;
}

QString pdfErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None:
        return QStringLiteral("no error");
    case QPdfDocument::Error::DataNotYetAvailable:
        return QStringLiteral("data not yet available");
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("file not found");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("not a readable PDF");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("the PDF is password protected");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("unsupported security scheme");
    case QPdfDocument::Error::Unknown:
        break;
    }
    return QStringLiteral("unknown error");
}

std::runtime_error failure(const QString& text) { return std::runtime_error(text.toStdString()); }

// One entry of the worker's cache. The bytes member keeps a share of the caller's array, so that
// memory cannot be freed and reused while the entry lives; acquire() relies on this when it
// compares addresses.
struct OpenDocument {
    QString key;
    QByteArray bytes;
    // Declared after the buffer so it is destroyed first: the document reads from the buffer.
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QPdfDocument> document;
};

// Lives in the worker thread; every member is touched only there.
class PdfWorker final : public QObject {
public:
    // Returns the open document for these bytes, opening it when no entry matches, and throws
    // std::runtime_error when it cannot be opened. The reference holds only until a later
    // acquire() or closeAll() closes that entry, so a job must use it at once and not keep it.
    QPdfDocument& acquire(const QByteArray& bytes)
    {
        // The same shared byte array is the same content: a hymn's slides hand over copies of
        // one array, and this saves digesting megabytes for every page.
        for (auto it = documents_.begin(); it != documents_.end(); ++it) {
            if ((*it)->bytes.constData() == bytes.constData() && (*it)->bytes.size() == bytes.size()) {
                return touch(it);
            }
        }
        const QString key = hashBytes(bytes);
        for (auto it = documents_.begin(); it != documents_.end(); ++it) {
            if ((*it)->key == key) {
                return touch(it);
            }
        }
        auto entry = std::make_unique<OpenDocument>();
        entry->key = key;
        entry->bytes = bytes;
        entry->buffer = std::make_unique<QBuffer>();
        entry->buffer->setData(bytes);
        entry->buffer->open(QIODevice::ReadOnly);
        entry->document = std::make_unique<QPdfDocument>();
        const QString sourceName = QStringLiteral("vsp_slide_") + key + QStringLiteral(".pdf");
        entry->document->setObjectName(sourceName);
        entry->document->load(entry->buffer.get());
        waitWhileLoading(*entry->document);
        // Anything but Ready throws before the entry joins the list: a PDF that fails to open
        // neither occupies a place nor pushes out a document that works.
        if (entry->document->status() != QPdfDocument::Status::Ready) {
            throw failure(
                QStringLiteral("cannot open %1: %2").arg(sourceName, pdfErrorText(entry->document->error())));
        }
        // Makes room only after the new document has opened. With four entries the front one, the
        // least recently used, is closed and erased, leaving three, and the new one becomes the
        // fourth.
        while (documents_.size() >= std::size_t(PdfSlidePageRenderer::kMaxOpenDocuments)) {
            close(documents_.front());
            documents_.erase(documents_.begin());
        }
        documents_.push_back(std::move(entry));
        return *documents_.back()->document;
    }

    void closeAll()
    {
        // The list is moved out first, so documents_ is already empty while the entries are being
        // closed; clear() gives the moved-from vector a definite state.
        auto documents = std::move(documents_);
        documents_.clear();
        for (auto& d : documents) {
            close(d);
        }
    }

    QStringList keys() const
    {
        QStringList out;
        for (const auto& d : documents_) {
            out.append(d->key);
        }
        return out;
    }

private:
    // Moves an entry to the back, which marks it as most recently used, since eviction takes from
    // the front. The entry is moved out before erase() because erasing invalidates the iterator;
    // the document itself stays at its heap address throughout.
    QPdfDocument& touch(std::vector<std::unique_ptr<OpenDocument>>::iterator it)
    {
        auto entry = std::move(*it);
        documents_.erase(it);
        documents_.push_back(std::move(entry));
        return *documents_.back()->document;
    }

    static void waitWhileLoading(QPdfDocument& document)
    {
        // Bytes in memory load at once; should the loader still report progress, wait for it.
        if (document.status() != QPdfDocument::Status::Loading) {
            return;
        }
        QEventLoop loop;
        QObject::connect(&document, &QPdfDocument::statusChanged, &loop, [&loop](QPdfDocument::Status s) {
            if (s != QPdfDocument::Status::Loading) {
                loop.quit();
            }
        });
        loop.exec();
    }

    // Releases the document before the buffer it reads from and leaves the emptied entry for the
    // caller to remove. An exception is only logged, so one document cannot stop the others from
    // being closed.
    static void close(std::unique_ptr<OpenDocument>& entry)
    {
        try {
            entry->document->close();
            entry->document.reset();
            entry->buffer.reset();
        } catch (const std::exception& e) {
            pdfLog().log(log::Level::Fine, QStringLiteral("Releasing a cached PDF document failed"),
                         log::ErrorInfo::from(e));
        }
    }

    std::vector<std::unique_ptr<OpenDocument>> documents_;
};

// Draws one page onto a slide picture. Exceptions from acquire() and from the drawing steps are
// logged here and end as a null image, so they do not reach the worker's event loop. Requests must
// have passed servable(), which rules out a negative page index.
QImage renderSlide(PdfWorker& worker, const PdfPageRequest& r)
{
    try {
        QPdfDocument& document = worker.acquire(r.pdfBytes);
        const int pages = document.pageCount();
        // An expected count below 1 is ignored. Otherwise 12 expected against 10 found gives a
        // null image, so a page of a different PDF is not shown.
        if (r.expectedPageCount && *r.expectedPageCount >= 1 && *r.expectedPageCount != pages) {
            return {};
        }
        if (r.pageIndex >= pages) {
            return {};
        }
        const QSize canvasSize = computeCappedPdfPhysicalSize(1.0, r.targetWidth, r.targetHeight);
        const QSizeF pagePoints = document.pagePointSize(r.pageIndex);
        const QRectF content = computeSlideContentRect(pagePoints.width(), pagePoints.height(),
                                                       canvasSize.width(), canvasSize.height());
        // Rounding could give 0 for a very narrow page or go past the canvas edge; a width of 0.3
        // becomes 1 here, not 0.
        const int w = std::clamp(int(std::round(content.width())), 1, canvasSize.width());
        const int h = std::clamp(int(std::round(content.height())), 1, canvasSize.height());

        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        const QImage page = document.render(r.pageIndex, QSize(w, h), options);
        if (page.isNull()) {
            throw failure(QStringLiteral("the rasteriser gave no bitmap of %1 x %2").arg(w).arg(h));
        }
        QImage slide(canvasSize, QImage::Format_ARGB32_Premultiplied);
        if (slide.isNull()) {
            throw failure(QStringLiteral("no memory for a %1 x %2 picture")
                              .arg(canvasSize.width())
                              .arg(canvasSize.height()));
        }
        // Filled before drawing, so the background shows in the margins and through transparent
        // parts of the page.
        slide.fill(QColor::fromRgba(r.background));
        QPainter painter(&slide);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QPoint(int(std::round(content.left())), int(std::round(content.top()))), page);
        painter.end();
        return slide;
    } catch (const std::exception& e) {
        pdfLog().warning(
            QStringLiteral("Rendering PDF page %1 failed; the caller falls back to the slide's picture")
                .arg(r.pageIndex),
            log::ErrorInfo::from(e));
        return {};
    }
}

QByteArray slidePng(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    // PNG stores straight alpha, so the premultiplied picture is converted before encoding.
    QByteArray png = encodePng(image.convertToFormat(QImage::Format_ARGB32));
    if (png.isEmpty()) {
        pdfLog().warning(QStringLiteral("Encoding a rendered PDF page as PNG failed"));
    }
    return png;
}

// Checks what can be known without opening the PDF; the upper bound of the page index is checked
// in renderSlide().
bool servable(const PdfPageRequest& r)
{
    return !r.pdfBytes.isEmpty() && r.pageIndex >= 0 && r.targetWidth > 0 && r.targetHeight > 0;
}

} // namespace

struct PdfSlidePageRenderer::Impl {
    QThread thread;
    PdfWorker* worker = nullptr; // lives in `thread`; only jobs running there dereference it
    QObject home;                // lives in the owner's thread; results are delivered to it
    std::uint64_t nextId = 1;
    // Promises stay in the owner's thread, so continuations never run on the worker.
    std::map<std::uint64_t, std::shared_ptr<void>> pending;

    Impl()
    {
        thread.setObjectName(QStringLiteral("vsp.pdf_renderer"));
        // Created without a parent, because Qt does not move an object that has one to another
        // thread.
        worker = new PdfWorker;
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
    }

    ~Impl()
    {
        // The last job closes the documents in their own thread and ends the thread's loop.
        PdfWorker* w = worker;
        // Queued behind the jobs posted before it, so those still run and wait() lasts until the
        // queue is worked off. Their results are queued to home and go undelivered, since this
        // thread is blocked and home is destroyed next.
        QMetaObject::invokeMethod(
            w,
            [w] {
                w->closeAll();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        thread.wait();
        pending.clear(); // cancels what never got an answer
    }

    /// Runs `job` on the worker with the worker's state; its result is delivered to the owner's
    /// thread and fulfils the returned future there.
    template <class T> QFuture<T> post(std::function<T(PdfWorker&)> job)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        const std::uint64_t id = nextId++;
        // Stored without its type, so futures of different result types share one table. The
        // worker carries only the number, and complete() restores the type, which is right because
        // post() calls it with the same T.
        pending.emplace(id, promise);
        PdfWorker* w = worker;
        QObject* target = &home;
        QMetaObject::invokeMethod(
            w,
            [this, w, target, id, job = std::move(job)] {
                T result = job(*w);
                // `home` outlives every post: the owner waits for this thread before it goes.
                QMetaObject::invokeMethod(
                    target, [this, id, result = std::move(result)] { complete<T>(id, result); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        return future;
    }

    template <class T> void complete(std::uint64_t id, const T& result)
    {
        auto it = pending.find(id);
        if (it == pending.end()) {
            return;
        }
        auto promise = std::static_pointer_cast<QPromise<T>>(it->second);
        // Erased before the promise finishes: finish() can run continuations that post new jobs,
        // and they must find the table consistent. The local pointer keeps the promise alive until
        // then.
        pending.erase(it);
        promise->addResult(result);
        promise->finish();
    }
};

PdfSlidePageRenderer::PdfSlidePageRenderer()
    : d_(std::make_unique<Impl>())
{
}

PdfSlidePageRenderer::~PdfSlidePageRenderer() = default;

QFuture<int> PdfSlidePageRenderer::getPageCount(const QByteArray& pdfBytes)
{
    if (pdfBytes.isEmpty()) {
        return QtFuture::makeReadyFuture(0);
    }
    return d_->post<int>([pdfBytes](PdfWorker& worker) {
        try {
            return worker.acquire(pdfBytes).pageCount();
        } catch (const std::exception& e) {
            pdfLog().log(log::Level::Fine, QStringLiteral("Reading the PDF page count failed"),
                         log::ErrorInfo::from(e));
            return 0;
        }
    });
}

QFuture<QImage> PdfSlidePageRenderer::renderPageImage(const PdfPageRequest& request)
{
    if (!servable(request)) {
        return QtFuture::makeReadyFuture(QImage());
    }
    return d_->post<QImage>([request](PdfWorker& worker) { return renderSlide(worker, request); });
}

QFuture<QByteArray> PdfSlidePageRenderer::renderPage(const PdfPageRequest& request)
{
    if (!servable(request)) {
        return QtFuture::makeReadyFuture(QByteArray());
    }
    return d_->post<QByteArray>(
        [request](PdfWorker& worker) { return slidePng(renderSlide(worker, request)); });
}

QFuture<void> PdfSlidePageRenderer::dispose()
{
    // Closing is queued like any request, so renders asked for earlier finish first. The job
    // returns a bool because complete() hands over a value; then() drops it to give a
    // QFuture<void>.
    return d_
        ->post<bool>([](PdfWorker& worker) {
            worker.closeAll();
            return true;
        })
        .then([](bool) {});
}

QFuture<QStringList> PdfSlidePageRenderer::openDocumentKeys()
{
    // The list shows the state once earlier requests have run, not the state at the time of the
    // call.
    return d_->post<QStringList>([](PdfWorker& worker) { return worker.keys(); });
}

namespace {
PdfSlidePageRenderer* defaultRenderer = nullptr;

void deleteDefaultRenderer()
{
    delete defaultRenderer;
    defaultRenderer = nullptr;
}
} // namespace

PdfSlidePageRenderer& defaultPdfSlidePageRenderer()
{
    // No lock guards this check, so the first call must not compete with one on another thread.
    if (defaultRenderer == nullptr) {
        defaultRenderer = new PdfSlidePageRenderer;
        // Stopped with the application object, while Qt is still up; never disposed otherwise.
        qAddPostRoutine(deleteDefaultRenderer);
    }
    return *defaultRenderer;
}

} // namespace vsp
