#pragma once

#include "render/PdfSlideFitting.h"

#include <QFuture>
#include <QStringList>
#include <memory>

namespace vsp {

/// Renders pages of sheet-music PDFs as whole slide pictures (the page fitted into the slide's
/// safe box on a background colour) with QtPdf, on a worker thread of its own.
///
/// The worker keeps the last four PDF documents it opened (keyed by a digest of the bytes, least
/// recently used closed first), so the pages of one hymn are rendered without opening the file
/// again. Requests carry copies of the bytes in; pictures come out; no object is shared with the
/// worker. Create, call and destroy a renderer on one thread with an event loop (the UI thread
/// for the default one): its futures are fulfilled there, in request order. Failures are logged
/// on "vsp.pdf_renderer" and give an empty result. Destroying the renderer waits for the render
/// in progress and cancels the futures still pending.
class PdfSlidePageRenderer final : public PdfSlideRenderer {
public:
    static constexpr int kMaxOpenDocuments = 4;

    PdfSlidePageRenderer();
    ~PdfSlidePageRenderer() override;
    PdfSlidePageRenderer(const PdfSlidePageRenderer&) = delete;
    PdfSlidePageRenderer& operator=(const PdfSlidePageRenderer&) = delete;

    /// Number of pages; 0 for empty bytes or a PDF that cannot be opened (logged at FINE).
    QFuture<int> getPageCount(const QByteArray& pdfBytes) override;

    /// The slide picture (Format_ARGB32_Premultiplied) of the capped target size. A null image,
    /// without a log line, for empty bytes, a negative or past-the-end page index, a target side
    /// of 0 or less, or a page count other than an expected one (given and at least 1); a null
    /// image and a WARNING when the PDF cannot be opened or the page cannot be rendered.
    QFuture<QImage> renderPageImage(const PdfPageRequest& request) override;

    /// The same picture encoded as PNG (RGBA) on the worker; empty where the image is null.
    QFuture<QByteArray> renderPage(const PdfPageRequest& request) override;

    /// Closes every open document; the renderer opens documents anew when used again.
    QFuture<void> dispose();

    /// Digests of the open documents, least recently used first (diagnostics and tests).
    QFuture<QStringList> openDocumentKeys();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

/// The process-wide renderer of the slide views (created on first use on the UI thread, closed
/// when the application object is destroyed).
PdfSlidePageRenderer& defaultPdfSlidePageRenderer();

} // namespace vsp
