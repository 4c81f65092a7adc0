/*
 * Computes where a PDF page sits on a slide and how many pixels to render, and runs the
 * asynchronous choice between the rendered page and a prepared picture. The geometry functions
 * build on each other: the safe box first, then the page scaled into it. The render path
 * optionally checks the page count, then asks for the page; each outcome ends in one shared
 * finishing step that answers once and releases the renderer.
 */
#include "render/PdfSlideFitting.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vsp {

QRectF computeSlideSafeBox(double width, double height)
{
    const double side = std::round(0.025 * width);
    const double top = std::round(0.022 * height);
    const double bottom = std::round(0.075 * height);
    // The upper bound is raised to at least 1 because std::clamp is undefined when its upper bound
    // is below the lower one.
    const double innerWidth = std::clamp(width - 2.0 * side, 1.0, std::max(1.0, width));
    const double innerHeight = std::clamp(height - top - bottom, 1.0, std::max(1.0, height));
    return {side, top, innerWidth, innerHeight};
}

QRectF computeSlideContentRect(double pageWidth, double pageHeight, double slideWidth, double slideHeight)
{
    const QRectF safe = computeSlideSafeBox(slideWidth, slideHeight);
    // Written as a negated comparison so that NaN also takes this branch.
    if (!(pageWidth > 0.0) || !(pageHeight > 0.0)) {
        return safe;
    }
    // The smaller factor makes both sides fit. A 720 x 540 page on a 1920 x 1080 slide gets
    // min(2.53, 1.81), giving 1300 x 975 at x = 48 + 262 = 310.
    const double k = std::min(safe.width() / pageWidth, safe.height() / pageHeight);
    const double w = pageWidth * k;
    const double h = pageHeight * k;
    return {safe.left() + (safe.width() - w) / 2.0, safe.top() + (safe.height() - h) / 2.0, w, h};
}

QSize computeCappedPdfPhysicalSize(double devicePixelRatio, double logicalWidth, double logicalHeight)
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0; // NaN fails the test too
    auto side = [ratio](double logical) {
        const double v = std::round(logical * ratio);
        if (!(v >= 1.0)) {
            return 1;
        }
        // The limit is tested while the value is still a double, since converting one too large
        // for int is undefined.
        return v >= kMaxPdfRenderSide ? kMaxPdfRenderSide : int(v);
    };
    int w = side(logicalWidth);
    int h = side(logicalHeight);
    if (qint64(w) * h > kMaxPdfRenderPixels) {
        // The square root spreads the area excess over both sides, and rounding down keeps the
        // product within the limit: 16384 x 16384 becomes 5792 x 5792.
        const double k = std::sqrt(double(kMaxPdfRenderPixels) / (double(w) * double(h)));
        w = std::max(1, int(std::floor(w * k)));
        h = std::max(1, int(std::floor(h * k)));
    }
    return {w, h};
}

QFuture<PdfSlideRenderResult> renderPdfSlideWithFallback(const PdfSlideFallbackRequest& request,
                                                         std::shared_ptr<PdfSlideRenderer> renderer)
{
    const PdfSlideRenderResult fallback{request.fallbackBytes, false};
    // Answers at once, without touching the renderer, when there is nothing that could be
    // rendered.
    if (!renderer || request.pdfBytes.isEmpty() || !request.pageIndex || *request.pageIndex < 0) {
        return QtFuture::makeReadyFuture(fallback);
    }

    auto promise = std::make_shared<QPromise<PdfSlideRenderResult>>();
    promise->start();
    QFuture<PdfSlideRenderResult> result = promise->future();
    // The page count and the page arrive in later event-loop turns: this call holds a share of
    // the renderer until it has answered, so a caller that disposes of the renderer and drops
    // its own handle first cannot leave it pointing at a destroyed object.
    auto held = std::make_shared<std::shared_ptr<PdfSlideRenderer>>(std::move(renderer));
    auto finish = [promise, held](const PdfSlideRenderResult& r) {
        // Several handlers may arrive here, but a promise takes one answer; later calls change
        // nothing.
        if (!promise->future().isFinished()) {
            promise->addResult(r);
            promise->finish();
        }
        // This runs inside the renderer's own delivery of a result: its last share, if this is
        // it, is let go in a later turn, never while the renderer is still on the stack.
        if (*held) {
            std::shared_ptr<PdfSlideRenderer> last = std::exchange(*held, nullptr);
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // The empty callback exists only to keep its captured share alive until the timer
                // fires. Without an application object the share ends with this block.
                QTimer::singleShot(0, app, [last] {});
            }
        }
    };
    auto fallBack = [finish, fallback] { finish(fallback); };

    // Copies the request, because the caller's reference may be gone by the time the page count
    // arrives.
    auto render = [held, request, finish, fallBack] {
        if (!*held) {
            fallBack();
            return;
        }
        (*held)
            ->renderPage(PdfPageRequest{.pdfBytes = request.pdfBytes,
                                        .pageIndex = *request.pageIndex,
                                        .targetWidth = request.targetWidth,
                                        .targetHeight = request.targetHeight,
                                        .background = request.background,
                                        .expectedPageCount = request.expectedPageCount})
            .then([finish, fallBack](const QByteArray& png) {
                if (png.isEmpty()) {
                    fallBack();
                } else {
                    finish({png, true});
                }
            })
            .onCanceled(fallBack)
            .onFailed(fallBack);
    };

    try {
        // Counting comes first so that a PDF with the wrong number of pages is rejected before any
        // page is rendered. Zero or less skips the count.
        if (request.expectedPageCount > 0) {
            const int expected = request.expectedPageCount;
            (*held)
                ->getPageCount(request.pdfBytes)
                .then([render, fallBack, expected](int pages) {
                    if (pages != expected) {
                        fallBack();
                    } else {
                        render();
                    }
                })
                .onCanceled(fallBack)
                .onFailed(fallBack);
        } else {
            render();
        }
    } catch (...) {
        fallBack();
    }
    return result;
}

} // namespace vsp
