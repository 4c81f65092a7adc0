#include "render/PdfSlideFitting.h"

#include <QCoreApplication>
#include <QPromise>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace vsp {
namespace {

TEST(SlideSafeBox, LeavesTheFooterBandAtTheBottom)
{
    EXPECT_EQ(computeSlideSafeBox(1920, 1080), QRectF(48, 24, 1824, 975));
    EXPECT_EQ(computeSlideSafeBox(1920, 1440), QRectF(48, 32, 1824, 1300)); // 4:3, bottom 108
    // Halves round away from zero: 0.025 * 100 = 2.5 gives 3.
    EXPECT_EQ(computeSlideSafeBox(100, 100).left(), 3.0);
    // The smallest slide still has an inner box of 1 x 1.
    EXPECT_EQ(computeSlideSafeBox(1, 1), QRectF(0, 0, 1, 1));
}

TEST(SlideContentRect, FitsThePageIntoTheSafeBox)
{
    // A page with the safe box's own proportions fills it exactly.
    EXPECT_EQ(computeSlideContentRect(1824, 975, 1920, 1080), QRectF(48, 24, 1824, 975));
    EXPECT_EQ(computeSlideContentRect(3648, 1950, 1920, 1080), QRectF(48, 24, 1824, 975));
    // A portrait A4 page is as high as the safe box and centred with equal side bands.
    const QRectF a4 = computeSlideContentRect(595, 842, 1920, 1080);
    EXPECT_DOUBLE_EQ(a4.top(), 24.0);
    EXPECT_DOUBLE_EQ(a4.height(), 975.0);
    EXPECT_NEAR(a4.width(), 595.0 * 975.0 / 842.0, 1e-9);
    EXPECT_NEAR(a4.left() - 48.0, (48.0 + 1824.0) - a4.right(), 1e-9);
    // No page size: the safe box itself.
    EXPECT_EQ(computeSlideContentRect(0, 0, 1920, 1080), QRectF(48, 24, 1824, 975));
    EXPECT_EQ(computeSlideContentRect(-5, 100, 1920, 1080), QRectF(48, 24, 1824, 975));
}

TEST(CappedPhysicalSize, RoundsClampsAndCapsTheArea)
{
    struct Case {
        double ratio;
        double w;
        double h;
        QSize expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1, 1920, 1080, {1920, 1080}}, {2, 1920, 1080, {3840, 2160}},
        {1.5, 100.3, 10.3, {150, 15}}, // 150.45 and 15.45 round down
        {1, 10.5, 0.5, {11, 1}},       // halves away from zero
        {2, 10000, 1, {16384, 2}},     // one side capped at 16384
        {1, 0.2, 0.2, {1, 1}},         // at least 1
        {0, 100, 50, {100, 50}},       // ratio 0 counts as 1
        {-3, 100, 50, {100, 50}},      {nan, 100, 50, {100, 50}},
        {1, nan, 50, {1, 50}},         {4, 1920, 1080, {7680, 4320}}, // an 8K render fits under the area cap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(computeCappedPdfPhysicalSize(c.ratio, c.w, c.h), c.expected)
            << c.ratio << " " << c.w << "x" << c.h;
    }
    // A huge box at a high ratio: 16384 x 16384 would be 1 GiB; the area cap keeps it square
    // at no more than 2^25 pixels.
    const QSize huge = computeCappedPdfPhysicalSize(3, 10000, 10000);
    EXPECT_EQ(huge.width(), huge.height());
    EXPECT_LE(qint64(huge.width()) * huge.height(), kMaxPdfRenderPixels);
    EXPECT_GE(huge.width(), 5790);
    const QSize wide = computeCappedPdfPhysicalSize(4, 4000, 3000); // 16000 x 12000 before the cap
    EXPECT_LE(qint64(wide.width()) * wide.height(), kMaxPdfRenderPixels);
    EXPECT_NEAR(double(wide.width()) / wide.height(), 4.0 / 3.0, 0.001);
}

/// A renderer whose answers the test decides.
class FakeRenderer final : public PdfSlideRenderer {
public:
    int pageCount = 3;
    QByteArray png = QByteArray("PNG");
    bool throwOnRender = false;
    bool cancelRender = false;
    int renderCalls = 0;
    PdfPageRequest lastRequest;

    QFuture<int> getPageCount(const QByteArray&) override { return QtFuture::makeReadyFuture(pageCount); }
    QFuture<QImage> renderPageImage(const PdfPageRequest&) override
    {
        return QtFuture::makeReadyFuture(QImage());
    }
    QFuture<QByteArray> renderPage(const PdfPageRequest& request) override
    {
        ++renderCalls;
        lastRequest = request;
        if (throwOnRender) {
            throw std::runtime_error("renderer broke");
        }
        if (cancelRender) {
            QPromise<QByteArray> promise;
            promise.start();
            QFuture<QByteArray> f = promise.future();
            f.cancel();
            promise.finish();
            return f;
        }
        return QtFuture::makeReadyFuture(png);
    }
};

PdfSlideRenderResult settle(QFuture<PdfSlideRenderResult> f)
{
    while (!f.isFinished()) {
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(f.isCanceled());
    return f.isCanceled() ? PdfSlideRenderResult{} : f.result();
}

TEST(RenderPdfSlideWithFallback, UsesThePdfPageOnlyWhenItCan)
{
    auto renderer = std::make_shared<FakeRenderer>();
    const QByteArray fallback("fallback");
    PdfSlideFallbackRequest request{.expectedPageCount = 3,
                                    .fallbackBytes = fallback,
                                    .pdfBytes = QByteArray("%PDF"),
                                    .pageIndex = 1,
                                    .targetWidth = 1920,
                                    .targetHeight = 1080};

    EXPECT_EQ(settle(renderPdfSlideWithFallback(request, renderer)), (PdfSlideRenderResult{"PNG", true}));
    EXPECT_EQ(renderer->lastRequest.pageIndex, 1);
    EXPECT_EQ(renderer->lastRequest.targetWidth, 1920);
    EXPECT_EQ(renderer->lastRequest.targetHeight, 1080);
    EXPECT_EQ(renderer->lastRequest.expectedPageCount, 3);

    auto without = [&](auto change) {
        PdfSlideFallbackRequest r = request;
        change(r);
        return settle(renderPdfSlideWithFallback(r, renderer));
    };
    const PdfSlideRenderResult usedFallback{fallback, false};
    EXPECT_EQ(without([](auto& r) { r.pdfBytes.clear(); }), usedFallback);
    EXPECT_EQ(without([](auto& r) { r.pageIndex.reset(); }), usedFallback);
    EXPECT_EQ(without([](auto& r) { r.pageIndex = -1; }), usedFallback);

    renderer->renderCalls = 0;
    renderer->pageCount = 4; // differs from the expected 3: no render at all
    EXPECT_EQ(without([](auto&) {}), usedFallback);
    EXPECT_EQ(renderer->renderCalls, 0);
    EXPECT_EQ(without([](auto& r) { r.expectedPageCount = 0; }), (PdfSlideRenderResult{"PNG", true}));

    renderer->png.clear();
    EXPECT_EQ(without([](auto& r) { r.expectedPageCount = 0; }), usedFallback);
    renderer->png = "PNG";
    renderer->throwOnRender = true;
    EXPECT_EQ(without([](auto& r) { r.expectedPageCount = 0; }), usedFallback);
    renderer->throwOnRender = false;
    renderer->cancelRender = true;
    EXPECT_EQ(without([](auto& r) { r.expectedPageCount = 0; }), usedFallback);
    // The fallback may itself be null.
    EXPECT_EQ(without([](auto& r) {
                  r.expectedPageCount = 0;
                  r.fallbackBytes = QByteArray();
              }),
              PdfSlideRenderResult{});
}

} // namespace
} // namespace vsp
