#pragma once

// Placing a PDF page on a slide: the slide's safe box (clear of the footer lines at the bottom),
// the page fitted into it, the capped pixel size of a render, and the rule that picks between
// a live-rendered PDF page and the slide's ready-made picture.

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <memory>
#include <optional>

namespace vsp {

/// No side of a PDF render is longer than this many pixels.
inline constexpr int kMaxPdfRenderSide = 16384;
/// No PDF render has more pixels than this (2^25, 128 MiB at 4 bytes a pixel; an 8K screen has
/// 33.2 million), so a huge window, pixel ratio or export size cannot allocate gigabytes.
inline constexpr qint64 kMaxPdfRenderPixels = qint64(1) << 25;

/// The safe box of a slide of at least 1 x 1: margins of round(2.5 %) of the width left and
/// right, round(2.2 %) of the height at the top and round(7.5 %) at the bottom (halves away
/// from zero); each inner side at least 1. For 1920 x 1080: (48, 24, 1824 x 975).
QRectF computeSlideSafeBox(double width, double height);

/// The page, aspect kept, as large as fits in the slide's safe box and centred in it; the safe
/// box itself when a page side is not positive.
QRectF computeSlideContentRect(double pageWidth, double pageHeight, double slideWidth, double slideHeight);

/// The device-pixel size to render a box of the given logical size at: each side rounded and
/// clamped to 1..16384 (a ratio that is not positive counts as 1), then, above
/// kMaxPdfRenderPixels, both sides scaled down by one factor to fit that area.
QSize computeCappedPdfPhysicalSize(double devicePixelRatio, double logicalWidth, double logicalHeight);

/// One page of a PDF rendered as a whole slide.
struct PdfPageRequest {
    /// The whole PDF file.
    QByteArray pdfBytes{};
    /// 0-based page.
    int pageIndex = 0;
    /// The slide's size in pixels (capped by computeCappedPdfPhysicalSize with ratio 1).
    int targetWidth = 0;
    int targetHeight = 0;
    /// ARGB fill of the slide around and under the page.
    QRgb background = 0xFFFFFFFFu;
    /// When given and at least 1, the PDF must have exactly this many pages.
    std::optional<int> expectedPageCount{};
};

/// The PDF page renderer the slide drawing is written against. Futures are fulfilled on the
/// thread that owns the renderer (the UI thread for the default one), so continuations attached
/// with QFuture::then run there.
class PdfSlideRenderer {
public:
    virtual ~PdfSlideRenderer() = default;
    /// Number of pages, 0 when the bytes are empty or cannot be read as a PDF.
    virtual QFuture<int> getPageCount(const QByteArray& pdfBytes) = 0;
    /// The slide picture: the page fitted into the safe box on the background colour. A null
    /// image when the request cannot be served (see the implementation).
    virtual QFuture<QImage> renderPageImage(const PdfPageRequest& request) = 0;
    /// The same slide picture as PNG bytes (8 bits per channel, RGBA); empty when not served.
    virtual QFuture<QByteArray> renderPage(const PdfPageRequest& request) = 0;
};

/// Arguments of renderPdfSlideWithFallback.
struct PdfSlideFallbackRequest {
    QRgb background = 0xFFFFFFFFu;
    /// Above 0: a PDF with another page count is not used.
    int expectedPageCount = 0;
    /// The slide's prepared picture; may be null.
    QByteArray fallbackBytes{};
    QByteArray pdfBytes{};
    std::optional<int> pageIndex{};
    int targetWidth = 0;
    int targetHeight = 0;
};

struct PdfSlideRenderResult {
    /// Picture bytes, possibly null (the fallback may be null).
    QByteArray bytes{};
    /// True when the bytes come from the PDF page.
    bool fromPdf = false;
    friend bool operator==(const PdfSlideRenderResult&, const PdfSlideRenderResult&) = default;
};

/// The PDF page as PNG when the slide has a PDF and a page index, the page count matches (when
/// one is expected) and the renderer gives non-empty bytes; otherwise the fallback picture.
/// Never fails: a cancelled or failed render also gives the fallback. The future is fulfilled
/// on the renderer's thread. The call shares ownership of `renderer` until it has answered, so
/// the caller may dispose of and drop its own handle while the render is still pending; a null
/// renderer gives the fallback.
QFuture<PdfSlideRenderResult> renderPdfSlideWithFallback(const PdfSlideFallbackRequest& request,
                                                         std::shared_ptr<PdfSlideRenderer> renderer);

} // namespace vsp
