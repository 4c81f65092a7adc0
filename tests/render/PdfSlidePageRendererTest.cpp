/*
 * Runs PdfSlidePageRenderer on PDFs generated in memory and checks page counts, pixels, sizes, log
 * records, the order of open documents and the fate of pending futures. Requests return a QFuture,
 * which the tests mostly pass to await to get the value. Apart from the last test, which uses the
 * shared default renderer, each test makes its own, so it starts with no open documents. A
 * LogCapture adds up records for as long as it lives, so the counts depend on the order of the
 * calls before them.
 */
#include "render/PdfSlidePageRenderer.h"

#include "Await.h"
#include "LogCapture.h"
#include "PdfTestFiles.h"
#include "render/ContentHash.h"

#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::await;

// QImage::pixel returns the alpha in the top byte, so both constants are fully opaque.
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

TEST(PdfSlidePageRenderer, CountsPagesAndReportsUnreadablePdfs)
{
    PdfSlidePageRenderer renderer;
    test::LogCapture capture(QStringLiteral("vsp.pdf_renderer"));
    EXPECT_EQ(await(renderer.getPageCount(test::makePdf(3))), 3);
    EXPECT_EQ(await(renderer.getPageCount(QByteArray())), 0);
    // Checked between the two calls because the capture accumulates: empty input gives 0 pages
    // silently, while unreadable bytes give 0 and one Fine record.
    EXPECT_EQ(capture.count(log::Level::Fine), 0);
    EXPECT_EQ(await(renderer.getPageCount(QByteArray("%PDF-1.4 this is not a PDF"))), 0);
    EXPECT_EQ(capture.count(log::Level::Fine), 1);
}

TEST(PdfSlidePageRenderer, FitsAPortraitPageIntoTheSafeBoxOnTheBackground)
{
    PdfSlidePageRenderer renderer;
    const QImage slide = await(renderer.renderPageImage(
        {.pdfBytes = test::makePdf(2), .pageIndex = 1, .targetWidth = 1920, .targetHeight = 1080}));
    ASSERT_EQ(slide.size(), QSize(1920, 1080));
    // The page is as high as the safe box (rows 24..998) and centred: A4 at 975 px high is
    // about 689 px wide, from about x 615 to x 1304.
    EXPECT_EQ(slide.pixel(960, 540), kBlack);
    // The probes stay a few pixels off each edge, such as rows 26 and 21 around the top edge at
    // 24, so blended edge pixels cannot decide the result.
    EXPECT_EQ(slide.pixel(960, 26), kBlack);
    EXPECT_EQ(slide.pixel(960, 996), kBlack);
    EXPECT_EQ(slide.pixel(618, 540), kBlack);
    EXPECT_EQ(slide.pixel(1301, 540), kBlack);
    EXPECT_EQ(slide.pixel(960, 21), kWhite);
    EXPECT_EQ(slide.pixel(960, 1001), kWhite);
    EXPECT_EQ(slide.pixel(611, 540), kWhite);
    EXPECT_EQ(slide.pixel(1308, 540), kWhite);
    EXPECT_EQ(slide.pixel(0, 0), kWhite);
}

TEST(PdfSlidePageRenderer, PaintsTheBackgroundColourAndEncodesRgbaPng)
{
    PdfSlidePageRenderer renderer;
    // A white page on a coloured background tells the two apart: pixel (2, 2) lies in the margin
    // outside the safe box, the centre on the page.
    const QByteArray png =
        await(renderer.renderPage({.pdfBytes = test::makePdf(1, QStringLiteral("bg"), Qt::white),
                                   .pageIndex = 0,
                                   .targetWidth = 640,
                                   .targetHeight = 360,
                                   .background = 0xFF336699u}));
    const QImage decoded = QImage::fromData(png, "PNG");
    ASSERT_EQ(decoded.size(), QSize(640, 360));
    // The alpha channel is kept in the PNG even though the background is fully opaque.
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_EQ(decoded.pixel(2, 2), 0xFF336699u);
    EXPECT_EQ(decoded.pixel(320, 180), kWhite);
}

TEST(PdfSlidePageRenderer, RefusesRequestsItCannotServe)
{
    PdfSlidePageRenderer renderer;
    const QByteArray pdf = test::makePdf(3);
    test::LogCapture capture(QStringLiteral("vsp.pdf_renderer"));
    const PdfPageRequest good{.pdfBytes = pdf, .pageIndex = 0, .targetWidth = 320, .targetHeight = 180};
    // Changes one field of a copy of the good request, so a null image has a single possible
    // cause.
    auto with = [&](auto change) {
        PdfPageRequest r = good;
        change(r);
        return await(renderer.renderPageImage(r));
    };
    EXPECT_TRUE(with([](auto& r) { r.pdfBytes.clear(); }).isNull());
    EXPECT_TRUE(with([](auto& r) { r.pageIndex = -1; }).isNull());
    // Indexes start at 0, so 3 is the first one past the end of a three-page document.
    EXPECT_TRUE(with([](auto& r) { r.pageIndex = 3; }).isNull());
    EXPECT_TRUE(with([](auto& r) { r.targetWidth = 0; }).isNull());
    EXPECT_TRUE(with([](auto& r) { r.targetHeight = -5; }).isNull());
    EXPECT_TRUE(with([](auto& r) { r.expectedPageCount = 4; }).isNull());
    // The six refusals so far leave no record at any level; a request that cannot be served is an
    // ordinary answer here, not a fault worth logging.
    EXPECT_TRUE(capture.records().empty()) << capture.messages().join(QLatin1Char('\n')).toStdString();

    // An expected count of 3 matches the document, and 0 turns the comparison off.
    EXPECT_FALSE(with([](auto& r) { r.expectedPageCount = 3; }).isNull());
    EXPECT_FALSE(with([](auto& r) { r.expectedPageCount = 0; }).isNull());
    EXPECT_TRUE(
        await(renderer.renderPage({.pdfBytes = pdf, .pageIndex = 9, .targetWidth = 10, .targetHeight = 10}))
            .isEmpty());

    // Rendering an unreadable PDF logs a Warning, whereas getPageCount reports such a file only at
    // Fine.
    EXPECT_TRUE(with([](auto& r) { r.pdfBytes = QByteArray("%PDF-1.7 broken"); }).isNull());
    EXPECT_EQ(capture.count(log::Level::Warning), 1);
}

TEST(PdfSlidePageRenderer, CapsTheRenderArea)
{
    PdfSlidePageRenderer renderer;
    // 16384 x 4096 is 2^26 pixels, twice the area cap of 2^25, while neither side exceeds the side
    // cap of 16384. Only the area cap acts, shrinking each side by about the square root of 2, to
    // roughly 11585 x 2896.
    const QImage slide = await(renderer.renderPageImage(
        {.pdfBytes = test::makePdf(1), .pageIndex = 0, .targetWidth = 16384, .targetHeight = 4096}));
    ASSERT_FALSE(slide.isNull());
    EXPECT_EQ(slide.size(), computeCappedPdfPhysicalSize(1, 16384, 4096));
    EXPECT_LE(qint64(slide.width()) * slide.height(), kMaxPdfRenderPixels);
    EXPECT_LT(slide.width(), 16384);
}

TEST(PdfSlidePageRenderer, KeepsFourDocumentsLeastRecentlyUsedClosedFirst)
{
    PdfSlidePageRenderer renderer;
    QList<QByteArray> pdfs;
    QStringList keys;
    for (int i = 0; i < 5; ++i) {
        pdfs.append(test::makePdf(1, QStringLiteral("document %1").arg(i)));
        keys.append(hashBytes(pdfs.last()));
    }
    // Equal keys would share one place among the open documents and upset the expected orders
    // below.
    ASSERT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 5);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(await(renderer.getPageCount(pdfs[i])), 1);
    }
    // The keys are listed from least to most recently used, so the front one is the next to be
    // closed.
    EXPECT_EQ(await(renderer.openDocumentKeys()), (QStringList{keys[0], keys[1], keys[2], keys[3]}));

    // Using the first again moves it to the most recent place, so the fifth closes the second.
    ASSERT_FALSE(await(renderer.renderPageImage(
                           {.pdfBytes = pdfs[0], .pageIndex = 0, .targetWidth = 64, .targetHeight = 36}))
                     .isNull());
    EXPECT_EQ(await(renderer.getPageCount(pdfs[4])), 1);
    EXPECT_EQ(await(renderer.openDocumentKeys()), (QStringList{keys[2], keys[3], keys[0], keys[4]}));

    // The closed one opens again from a fresh copy of its bytes, closing the oldest.
    const QByteArray copyOfSecond(pdfs[1].constData(), pdfs[1].size());
    EXPECT_EQ(await(renderer.getPageCount(copyOfSecond)), 1);
    // From the order 2, 3, 0, 4 the returning document 1 pushes out 2 at the front and joins at
    // the end.
    EXPECT_EQ(await(renderer.openDocumentKeys()), (QStringList{keys[3], keys[0], keys[4], keys[1]}));

    // dispose closes the open documents but leaves the renderer usable: the next request opens its
    // document anew.
    await(renderer.dispose());
    EXPECT_TRUE(await(renderer.openDocumentKeys()).isEmpty());
    EXPECT_EQ(await(renderer.getPageCount(pdfs[2])), 1);
    EXPECT_EQ(await(renderer.openDocumentKeys()), QStringList{keys[2]});
}

TEST(PdfSlidePageRenderer, DeliversResultsOnTheOwnersThreadInOrder)
{
    PdfSlidePageRenderer renderer;
    const QByteArray pdf = test::makePdf(2);
    QList<int> order;
    bool onOwnerThread = true;
    QThread* owner = QThread::currentThread();
    auto note = [&](int n) {
        // n is captured by value because the returned closure outlives this call; the references
        // go to locals of the test, which last until its end.
        return [&, n](const QImage&) {
            order.append(n);
            onOwnerThread = onOwnerThread && QThread::currentThread() == owner;
        };
    };
    // The requests go from the largest picture to the smallest, so results delivered by speed of
    // rendering instead of by request order would be likely to show up.
    renderer.renderPageImage({.pdfBytes = pdf, .pageIndex = 0, .targetWidth = 800, .targetHeight = 450})
        .then(note(1));
    renderer.renderPageImage({.pdfBytes = pdf, .pageIndex = 1, .targetWidth = 80, .targetHeight = 45})
        .then(note(2));
    auto last =
        renderer.renderPageImage({.pdfBytes = pdf, .pageIndex = 0, .targetWidth = 8, .targetHeight = 4});
    last.then(note(3));
    await(last);
    // await was given the future itself, not the one its continuation returns, so a further turn
    // of the event loop lets note(3) run if it is still queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    EXPECT_TRUE(onOwnerThread);
}

TEST(PdfSlidePageRenderer, DestroyingCancelsWhatIsStillPending)
{
    // Declared outside the block so that it outlives the renderer. The destructor has to finish
    // the future as well as cancel it, or whoever waits on it would wait forever.
    QFuture<QImage> pending;
    {
        PdfSlidePageRenderer renderer;
        pending = renderer.renderPageImage(
            {.pdfBytes = test::makePdf(1), .pageIndex = 0, .targetWidth = 1920, .targetHeight = 1080});
    }
    EXPECT_TRUE(pending.isFinished());
    EXPECT_TRUE(pending.isCanceled());
}

TEST(PdfSlidePageRenderer, FallbackRenderSurvivesTheCallerDisposingAndDroppingTheRenderer)
{
    // An exporter disposes of its renderer and lets it go at the end of its run, possibly while a
    // page count or page it asked for is still on its way back.
    const QByteArray pdf = test::makePdf(3);
    const PdfSlideFallbackRequest request{.expectedPageCount = 3,
                                          .fallbackBytes = QByteArray("fallback"),
                                          .pdfBytes = pdf,
                                          .pageIndex = 2,
                                          .targetWidth = 640,
                                          .targetHeight = 360};
    QFuture<PdfSlideRenderResult> pending;
    {
        auto renderer = std::make_shared<PdfSlidePageRenderer>();
        pending = renderPdfSlideWithFallback(request, renderer);
        // Confirms that the work is still under way when dispose is called and the local share is
        // dropped, so the pending chain has to keep the renderer alive by itself.
        EXPECT_FALSE(pending.isFinished());
        renderer->dispose();
    }
    const PdfSlideRenderResult result = await(pending);
    // The fallback bytes would also complete the future, so this flag is what shows that the page
    // was really rendered after dispose.
    EXPECT_TRUE(result.fromPdf);
    EXPECT_EQ(QImage::fromData(result.bytes, "PNG").size(), QSize(640, 360));
    // The renderer's last share goes in a later turn; nothing is left running after it.
    QCoreApplication::processEvents();

    // A renderer that is gone already gives the fallback.
    EXPECT_EQ(await(renderPdfSlideWithFallback(request, nullptr)),
              (PdfSlideRenderResult{QByteArray("fallback"), false}));
}

TEST(PdfSlidePageRenderer, DefaultRendererIsOneObject)
{
    // Comparing addresses shows that both calls return a reference to the same renderer, so its
    // callers share one set of open documents.
    EXPECT_EQ(&defaultPdfSlidePageRenderer(), &defaultPdfSlidePageRenderer());
    EXPECT_EQ(await(defaultPdfSlidePageRenderer().getPageCount(test::makePdf(2))), 2);
}

} // namespace
} // namespace vsp
