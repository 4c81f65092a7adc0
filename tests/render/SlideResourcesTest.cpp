/*
 * Checks how slide paintings and thumbnails get their pictures and PDF pages, which may arrive
 * after the first paint. The asynchronous tests share one cycle: ask or paint, see a pending or
 * incomplete answer, run the event loop until pendingCount() drops, then ask again. Tests built on
 * synchronous settings expect the finished result from the first call instead. ManualPdfRenderer
 * lets a test decide when each page arrives, and so what is shown between two answers. The cache
 * tests count drawings and compare content keys to show which changes to a slide cause a new
 * drawing.
 */
#include "Await.h"
#include "PdfTestFiles.h"
#include "SlideTestSupport.h"
#include "render/PdfSlidePageRenderer.h"
#include "render/SlideThumbnailCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vsp {
namespace {

using test::near;
using test::kRed;
using test::kBlue;
using test::kWhite;

/// Runs the event loop until the resources have nothing pending (or a generous limit passes).
void settle(SlideResources& resources)
{
    QElapsedTimer timer;
    timer.start();
    // Reaching the 60 second limit is not reported here: the function just returns with work still
    // pending, and the caller's expectations have to catch it.
    while (resources.pendingCount() > 0 && timer.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The outcome of one paint; an incomplete one still carries whatever pixels were drawn, so tests
// can check what shows while loading.
struct Painted {
    QImage image;
    bool complete = true;
};

// Paints exactly once and never runs the event loop, so the result is what is available at this
// moment. At the default size the centre is pixel (480, 270), which the tests sample.
Painted paint(const SlideComposition& slide, SlideResources& resources, QSize size = {960, 540})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Opaque grey matches none of the expected colours, so a pixel that paintSlide leaves
    // untouched cannot pass for white, red or blue.
    image.fill(0xFF808080u);
    QPainter p(&image);
    const SlidePaintResult result = paintSlide(p, QRectF(QPointF(0, 0), QSizeF(size)), slide, resources);
    // The painter has to finish before the image goes into the result, because copying a QImage
    // that is still being painted on forces a deep copy.
    p.end();
    return {image, result.complete};
}

/// Paints, lets the resources deliver, and paints again until the drawing is complete.
Painted paintWhenComplete(const SlideComposition& slide, SlideResources& resources, QSize size = {960, 540})
{
    Painted painted = paint(slide, resources, size);
    // A repaint may ask for something further once the first delivery is in, so one settle need
    // not be enough. After ten rounds the last painting is returned with complete still false.
    for (int round = 0; round < 10 && !painted.complete; ++round) {
        settle(resources);
        painted = paint(slide, resources, size);
    }
    return painted;
}

SlideComposition sheetSlide(const QByteArray& picture)
{
    return {.slideId = QStringLiteral("p"),
            .viewMode = QStringLiteral("images"),
            .imageBytes = picture,
            .imageFit = QStringLiteral("fill")};
}

TEST(SlideResources, PicturesArriveLaterAndTheViewIsToldToRepaint)
{
    SlideResources resources;
    // The spy is attached before the first paint so that no signal can slip by unseen.
    QSignalSpy changed(&resources, &SlideResources::changed);
    // 1920 x 1080 has the same 16:9 shape as the 960 x 540 canvas.
    const SlideComposition slide = sheetSlide(test::pngBytes(test::solidPicture(1920, 1080, kRed)));

    const Painted first = paint(slide, resources);
    EXPECT_FALSE(first.complete);
    EXPECT_EQ(first.image.pixel(480, 270), kWhite) << "the sheet colour while the page decodes";
    EXPECT_GT(resources.pendingCount(), 0);

    const Painted later = paintWhenComplete(slide, resources);
    EXPECT_TRUE(later.complete);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(near(later.image.pixel(480, 270), kRed));
    EXPECT_EQ(resources.pendingCount(), 0);
}

TEST(SlideResources, AFinishedFontLoadAsksForARepaint)
{
    SlideResources resources;
    QSignalSpy changed(&resources, &SlideResources::changed);
    EXPECT_EQ(changed.count(), 0);
    // Adding one to the current value guarantees a real change, whatever value earlier tests left
    // in this shared signal. No events are processed before the next check, so changed must be
    // emitted within set() itself.
    fontLoadedSignal().set(fontLoadedSignal().peek() + 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SlideResources, UndecodableBytesAndRefusedAddressesFailOnceAndQuietly)
{
    SlideResources resources;
    const ResourcePicture broken = resources.pictureFromBytes(QByteArray("not a picture"));
    EXPECT_TRUE(broken.pending);
    settle(resources);
    // A second array with equal content must find the remembered failure. If it came back pending,
    // a slide with a broken picture would never count as complete.
    const ResourcePicture again = resources.pictureFromBytes(QByteArray("not a picture"));
    EXPECT_FALSE(again.pending);
    EXPECT_TRUE(again.image.isNull());

    // Declared before the resources that hold a pointer to it, so it is destroyed after them. The
    // renderers in the PDF tests are ordered the same way.
    PictureProvider provider;
    SlideResources withProvider(SlideResources::Settings{.pictureProvider = &provider});
    // Unescaped, the address is \\server\share\a.png, a network share path. It is refused within
    // the call, so no settle is needed before checking.
    const ResourcePicture refused =
        withProvider.pictureFromAddress(QStringLiteral("\\\\server\\share\\a.png"));
    EXPECT_FALSE(refused.pending);
    EXPECT_TRUE(refused.image.isNull());
}

TEST(SlideResources, ContentKeysFollowTheBytesNotTheArray)
{
    SlideResources resources;
    const QByteArray a("same bytes");
    const QByteArray b = QByteArray("same ") + QByteArray("bytes"); // other storage, same content
    EXPECT_EQ(resources.contentKey(a), resources.contentKey(b));
    EXPECT_NE(resources.contentKey(a), resources.contentKey(QByteArray("other bytes")));
    // The copy first shares its buffer with a. After the write it reads "Same bytes" in storage of
    // its own, while a keeps "same bytes", so the two keys must part.
    QByteArray changed = a;
    changed[0] = 'S'; // detaches: the remembered storage still holds the old bytes
    EXPECT_NE(resources.contentKey(changed), resources.contentKey(a));
}

TEST(SlideResources, LivePdfPageReplacesTheFallbackPicture)
{
    PdfSlidePageRenderer renderer;
    // The colours tell the sources apart: a blue centre means the slide's own picture was drawn, a
    // red one the PDF page.
    SlideComposition slide = sheetSlide(test::pngBytes(test::solidPicture(64, 36, kBlue)));
    slide.pdfBytes = test::makePdf(2, QStringLiteral("live"), Qt::red);
    slide.pdfPageIndex = 1;
    slide.usePdfRenderer = true;

    SlideResources views(SlideResources::Settings{.pdfRenderer = &renderer});
    Painted painted = paint(slide, views);
    EXPECT_FALSE(painted.complete);
    painted = paintWhenComplete(slide, views);
    ASSERT_TRUE(painted.complete);
    EXPECT_TRUE(near(painted.image.pixel(480, 270), kRed)) << std::hex << painted.image.pixel(480, 270);
    EXPECT_EQ(painted.image.pixel(3, 3), kWhite) << "the page sits in the safe box on white";

    // With synchronous loading a single paint must already be complete, so paint() is called here
    // without any settling.
    SlideResources exports(
        SlideResources::Settings{.loading = SlideResources::Loading::Synchronous, .pdfRenderer = &renderer});
    painted = paint(slide, exports);
    EXPECT_TRUE(painted.complete);
    EXPECT_TRUE(near(painted.image.pixel(480, 270), kRed));

    struct Case {
        const char* name;
        SlideComposition slide;
    };
    // Each case copies the working slide and changes one condition, so a blue centre can be traced
    // to that condition alone.
    SlideComposition off = slide;
    off.usePdfRenderer = false;
    SlideComposition title = slide;
    title.isTitle = true;
    SlideComposition noPage = slide;
    noPage.pdfPageIndex.reset();
    for (const Case& c :
         {Case{"PDF rendering off", off}, Case{"title slide", title}, Case{"no page", noPage}}) {
        // These resources have already painted the red page for the same PDF bytes, so blue also
        // shows that a page rendered earlier is not used when the slide does not call for it.
        EXPECT_TRUE(near(paint(c.slide, exports).image.pixel(480, 270), kBlue)) << c.name;
    }
    SlideResources withoutRenderer(test::synchronous());
    EXPECT_TRUE(near(paint(slide, withoutRenderer).image.pixel(480, 270), kBlue)) << "no renderer";
}

/// A PDF renderer whose answers the test gives, one at a time.
class ManualPdfRenderer final : public PdfSlideRenderer {
public:
    QFuture<int> getPageCount(const QByteArray&) override { return QtFuture::makeReadyFuture(1); }
    QFuture<QImage> renderPageImage(const PdfPageRequest& request) override
    {
        // Held by shared_ptr because QPromise cannot be copied and must outlive this call:
        // destroying an unfinished promise cancels its future.
        auto promise = std::make_shared<QPromise<QImage>>();
        promise->start();
        // The position in the list is the number that answer() takes, so requests are numbered
        // from 0 in the order they were made.
        requests_.push_back({request, promise});
        return promise->future();
    }
    QFuture<QByteArray> renderPage(const PdfPageRequest&) override
    {
        return QtFuture::makeReadyFuture(QByteArray());
    }

    /// Answers request `i` with a red page of the size asked for.
    void answer(std::size_t i)
    {
        // The index is not checked, so request i must have been made already, and it can be
        // answered only once.
        QImage page(requests_[i].first.targetWidth, requests_[i].first.targetHeight, QImage::Format_RGB32);
        page.fill(kRed);
        requests_[i].second->addResult(page);
        // Adding the result is not enough; the future counts as finished only after this call.
        requests_[i].second->finish();
    }

private:
    // Answered requests stay in the list, which keeps the numbers of later ones stable.
    std::vector<std::pair<PdfPageRequest, std::shared_ptr<QPromise<QImage>>>> requests_;
};

// Like settle, but stops while `pending` requests are still open. With an unanswered manual
// request, settle would spin until its time limit.
void settleTo(SlideResources& resources, int pending)
{
    QElapsedTimer timer;
    timer.start();
    while (resources.pendingCount() > pending && timer.elapsed() < 60'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(SlideResources, AnOlderPdfPageSizeNeverStandsInForTheLatest)
{
    ManualPdfRenderer renderer;
    SlideResources resources(SlideResources::Settings{.pdfRenderer = &renderer});
    const QByteArray pdf("%PDF-1.4 stand-in");

    EXPECT_TRUE(resources.pdfPage(pdf, 0, {400, 225}).pending);
    EXPECT_TRUE(resources.pdfPage(pdf, 0, {800, 450}).pending); // the window grew meanwhile
    renderer.answer(0);
    settleTo(resources, 1);
    // Asking again for a size still being rendered has to join request 1. The numbering below
    // relies on it, since the 1600 x 900 page is answered as request 2.
    const ResourcePicture waiting = resources.pdfPage(pdf, 0, {800, 450});
    EXPECT_TRUE(waiting.pending);
    EXPECT_TRUE(waiting.image.isNull()) << "the answer for the older size does not stand in";

    renderer.answer(1);
    settleTo(resources, 0);
    const ResourcePicture grown = resources.pdfPage(pdf, 0, {1600, 900});
    EXPECT_TRUE(grown.pending);
    EXPECT_EQ(grown.image.size(), QSize(800, 450)) << "the latest page stands in while the next renders";
    // The 400 x 225 page from answer 0 was kept: it may not replace another size, but it serves
    // its own size at once.
    const ResourcePicture back = resources.pdfPage(pdf, 0, {400, 225});
    EXPECT_FALSE(back.pending);
    EXPECT_EQ(back.image.size(), QSize(400, 225));
    // Answers the last request so that no render is left open when the test ends.
    renderer.answer(2);
    settleTo(resources, 0);
}

TEST(SlideResources, PreparedPicturesAreScaledAndRecolouredOnce)
{
    SlideResources resources(test::synchronous());
    const ResourcePicture page =
        resources.pictureFromBytes(test::pngBytes(test::solidPicture(400, 300, kWhite)));
    ASSERT_FALSE(page.image.isNull());
    const ColorMatrix matrix = getRecolorMatrix(qRgb(10, 20, 30), qRgb(250, 250, 250), 1.0);
    const ResourcePicture a = resources.prepared(page, QRectF(0, 0, 400, 300), {100, 75}, matrix);
    ASSERT_EQ(a.image.size(), QSize(100, 75));
    // The page is plain white, and the matrix turns white into its first colour, 10, 20, 30; (50,
    // 37) is the middle of the 100 x 75 result.
    EXPECT_TRUE(near(a.image.pixel(50, 37), qRgb(10, 20, 30), 1));
    const ResourcePicture b = resources.prepared(page, QRectF(0, 0, 400, 300), {100, 75}, matrix);
    // Equal addresses prove shared pixels, because a is still alive and its buffer cannot have
    // been reused. constBits() matters here: bits() would detach and give differing addresses.
    EXPECT_EQ(a.image.constBits(), b.image.constBits()) << "served from the cache";
    // Whole source area, unchanged size and no matrix: the page's own buffer must come back
    // without a copy.
    const ResourcePicture plain = resources.prepared(page, QRectF(0, 0, 400, 300), {400, 300}, std::nullopt);
    EXPECT_EQ(plain.image.constBits(), page.image.constBits()) << "nothing to prepare";
}

TEST(SlideThumbnailCache, DrawsEachSlideContentOnce)
{
    SlideResources resources(test::synchronous());
    SlideThumbnailCache cache;
    SlideStyle style;
    style.bgHex = QStringLiteral("203040");
    SlideComposition slide{.slideId = QStringLiteral("a"),
                           .viewMode = QStringLiteral("lyrics"),
                           .text = QStringLiteral("Be thou my vision"),
                           .slideStyle = style};
    // A 16:9 thumbnail 120 wide is 67.5 high, so the target is rounded up to 68 rows.
    QImage target(120, 68, QImage::Format_ARGB32_Premultiplied);
    auto paintThumb = [&](const SlideComposition& s) {
        // Clearing first keeps the previous thumbnail's pixels from passing for a new drawing.
        target.fill(Qt::transparent);
        QPainter p(&target);
        return cache.paint(p, QRectF(0, 0, 120, 67.5), s, resources).complete;
    };
    EXPECT_TRUE(paintThumb(slide));
    EXPECT_EQ(cache.drawCount(), 1);
    EXPECT_EQ(target.pixel(2, 2), 0xFF203040u);
    EXPECT_TRUE(paintThumb(slide));
    EXPECT_EQ(cache.drawCount(), 1);

    SlideComposition sameContent = slide;
    sameContent.slideId = QStringLiteral("b");
    paintThumb(sameContent);
    EXPECT_EQ(cache.drawCount(), 1) << "keyed by what is drawn, not by the slide's id";

    SlideComposition otherText = slide;
    otherText.text = QStringLiteral("Be thou my wisdom");
    paintThumb(otherText);
    EXPECT_EQ(cache.drawCount(), 2);
    SlideComposition otherSheet = slide;
    // The slide is in the lyrics view, yet a change to its sheet music style must still change the
    // key.
    otherSheet.sheetMusicStyle.bgRed = 1;
    EXPECT_NE(slideContentKey(slide, resources, {}), slideContentKey(otherSheet, resources, {}));
    SlideComposition otherPicture = slide;
    otherPicture.imageBytes = QByteArray("a");
    // Both pictures are one byte long, so only the byte itself can separate the keys.
    EXPECT_NE(slideContentKey(otherPicture, resources, {}), slideContentKey(
                                                                [&] {
                                                                    SlideComposition s = slide;
                                                                    s.imageBytes = QByteArray("b");
                                                                    return s;
                                                                }(),
                                                                resources, {}));
}

// Long picture addresses (data addresses) key thumbnails by their whole text, whichever buffer
// holds it, wherever they stand in the slide.
TEST(SlideThumbnailCache, LongPictureAddressesKeyByTheirWholeText)
{
    SlideResources resources;
    const auto address = [](QChar middle) {
        QString text = QStringLiteral("data:image/png;base64,") + QString(200'000, QLatin1Char('A'));
        // The two variants differ in one character deep inside some 200,000, so a key made from
        // the length, the beginning or the end would wrongly match.
        text[100'000] = middle;
        return text;
    };
    const auto withBackground = [](const QString& url) {
        return SlideComposition{.slideId = QStringLiteral("a"), .customBgImageUrl = url};
    };
    const auto withElement = [](const QString& url) {
        return SlideComposition{.slideId = QStringLiteral("a"),
                                .elements = std::vector<SlideElementData>{
                                    ImageElementData{.id = QStringLiteral("pic"), .imagePath = url}}};
    };
    const auto withPicture = [](const QString& url) {
        return SlideComposition{.slideId = QStringLiteral("a"), .imageUrl = url};
    };
    // Each lambda has its own type; wrapping them in std::function gives the list a single element
    // type. The three cover the background, an image element and the slide's main picture.
    for (const auto& make : {std::function<SlideComposition(const QString&)>(withBackground),
                             std::function<SlideComposition(const QString&)>(withElement),
                             std::function<SlideComposition(const QString&)>(withPicture)}) {
        const QString first = address(QLatin1Char('B'));
        QString copy = address(QLatin1Char('B')); // the same text in a buffer of its own
        EXPECT_EQ(slideContentKey(make(first), resources, {}), slideContentKey(make(copy), resources, {}));
        EXPECT_NE(slideContentKey(make(first), resources, {}),
                  slideContentKey(make(address(QLatin1Char('C'))), resources, {}));
        EXPECT_NE(slideContentKey(make(first), resources, {}),
                  slideContentKey(make(QString()), resources, {}));
    }
}

TEST(SlideThumbnailCache, KeepsOnlyFinishedDrawingsWithinItsBudget)
{
    SlideResources resources; // asynchronous: the first drawing waits for the picture
    SlideThumbnailCache cache(100 * 1024);
    const SlideComposition pictured = sheetSlide(test::pngBytes(test::solidPicture(320, 180, kRed)));
    EXPECT_FALSE(cache.thumbnail(pictured, {120, 68}, resources).complete);
    // An incomplete drawing must not be stored, or the thumbnail would go on showing the slide
    // without its picture.
    EXPECT_EQ(cache.count(), 0);
    settle(resources);
    RenderedSlide done = cache.thumbnail(pictured, {120, 68}, resources);
    for (int round = 0; round < 10 && !done.complete; ++round) {
        settle(resources);
        done = cache.thumbnail(pictured, {120, 68}, resources);
    }
    EXPECT_TRUE(done.complete);
    EXPECT_TRUE(near(done.image.pixel(60, 34), kRed));
    EXPECT_EQ(cache.count(), 1);

    // The number goes into the text as well as the id, because slides differing only in id would
    // share one cache entry and never press on the budget.
    for (int i = 0; i < 12; ++i) {
        SlideComposition slide{.slideId = QString::number(i),
                               .viewMode = QStringLiteral("lyrics"),
                               .text = QStringLiteral("slide %1").arg(i)};
        cache.thumbnail(slide, {120, 68}, resources);
    }
    // At 4 bytes a pixel one thumbnail takes 120 x 68 x 4 = 32,640 bytes. Three take 97,920 of the
    // 102,400 allowed; a fourth would bring it to 130,560.
    EXPECT_LE(cache.count(), 3) << "120 x 68 pictures of 32 KiB in a budget of 100 KiB";
}

} // namespace
} // namespace vsp
