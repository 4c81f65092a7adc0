#pragma once

#include "render/PdfSlideFitting.h"
#include "render/PictureProvider.h"
#include "render/SheetRecolor.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

namespace vsp {

/// A picture the slide painter asked its resources for.
struct ResourcePicture {
    /// Identifies the picture (its content, or its address) within one SlideResources.
    QString key{};
    /// Null while the picture is pending and when it cannot be had. A pending preparation may
    /// carry an earlier preparation of the same picture at another size, to be drawn stretched.
    QImage image{};
    /// Still loading: `changed` is emitted when it arrives (or fails).
    bool pending = false;
};

/// The pictures, PDF pages and prepared (cropped, scaled, recoloured) pictures that slide
/// drawings use, with memory caches bounded by bytes.
///
/// Asynchronous resources (views): a picture that is not ready yet is reported pending, the
/// painter draws its fallback, and `changed` is emitted when the picture has arrived, so the
/// view repaints. Decoding and preparing run on a small pool of the resources' own; addressed
/// pictures come from a PictureProvider; live PDF pages from a PdfSlideRenderer.
///
/// Views connect to `changed` (with themselves as context) and repaint.
///
/// Synchronous resources (exports, rendering a slide picture): every request is served before
/// it returns: addresses through loadPictureNow, decoding and preparing inline, and a PDF page
/// by waiting for the renderer in a local event loop that leaves user input alone.
///
/// Create, use and destroy on the UI thread. Destroying waits for the decodes in progress.
/// Synchronous resources may instead be lent to one worker thread at a time (export workers draw
/// slides off the UI thread), provided their PDF renderer answers at once there; they do not
/// watch the presentation fonts (everything they serve is ready when it returns).
class SlideResources final : public QObject {
    Q_OBJECT

public:
    enum class Loading { Asynchronous, Synchronous };

    struct Settings {
        Loading loading = Loading::Asynchronous;
        /// Asynchronous only; none means the process-wide pictureProvider().
        PictureProvider* pictureProvider = nullptr;
        /// Renders live PDF pages; none means PDF pages are never rendered (the slide's own
        /// picture is drawn).
        PdfSlideRenderer* pdfRenderer = nullptr;
        /// Synchronous address loads.
        PictureLimits limits{};
        /// Decoding picture bytes.
        DecodeLimits decode{};
        /// Budget of decoded pictures and rendered PDF pages.
        qint64 pictureCacheBytes = 96ll * 1024 * 1024;
        /// Budget of prepared pictures (at the size they are drawn).
        qint64 preparedCacheBytes = 64ll * 1024 * 1024;
    };

    explicit SlideResources(QObject* parent = nullptr);
    explicit SlideResources(const Settings& settings, QObject* parent = nullptr);
    ~SlideResources() override;
    SlideResources(const SlideResources&) = delete;
    SlideResources& operator=(const SlideResources&) = delete;

    Loading loading() const;
    PdfSlideRenderer* pdfRenderer() const;
    /// Loads, renders and preparations still running.
    int pendingCount() const;
    /// Forgets every cached picture and failure; work still running reports as usual.
    void clear();

    /// The decoded picture of encoded bytes (null when they do not decode).
    ResourcePicture pictureFromBytes(const QByteArray& encoded);
    /// The picture at an address (web, data URL or local file; null when refused or failed).
    ResourcePicture pictureFromAddress(const QString& address);
    /// One PDF page as a slide picture of `pixelSize` on white (null when it cannot be
    /// rendered or there is no renderer). While pending, `image` is the page rendered before at
    /// the size asked for then (or null): an answer for a size that has since been replaced by
    /// a newer request never stands in.
    ResourcePicture pdfPage(const QByteArray& pdfBytes, int pageIndex, QSize pixelSize);
    /// The part `source` of a ready `picture`, scaled to `pixelSize` and, with a matrix,
    /// recoloured. While pending, `image` is the preparation of the latest requested size that
    /// arrived before (or null).
    ResourcePicture prepared(const ResourcePicture& picture, const QRectF& source, QSize pixelSize,
                             const std::optional<ColorMatrix>& matrix);

    /// hashBytes(bytes), remembered for the byte arrays seen lately (matched by their shared
    /// storage, which this object keeps alive while it remembers them).
    QString contentKey(const QByteArray& bytes);

signals:
    /// A picture that was reported pending has arrived or failed, or a presentation font has
    /// finished loading: slides drawn with these resources should be painted again.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

/// The resources of the slide views: asynchronous, with pictureProvider() and
/// defaultPdfSlidePageRenderer() (created on first use on the UI thread, destroyed with the
/// application object).
SlideResources& slideViewResources();

} // namespace vsp
