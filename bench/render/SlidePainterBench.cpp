// Speed of the slide painter: a full-screen lyrics slide, film-strip thumbnails and a recoloured
// sheet-music page. The main() is RenderBench.cpp's.

#include "render/PictureDecoder.h"
#include "render/SheetRecolor.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/SlideThumbnailCache.h"

#include <QBuffer>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

vsp::SlideComposition lyricsSlide()
{
    vsp::SlideStyle style;
    style.bgType = vsp::BackgroundType::gradient;
    style.gradientAngle = 135.0;
    style.fontFamily = QStringLiteral("Inter");
    return {.slideId = QStringLiteral("hymn_205_lyric_1"),
            .viewMode = QStringLiteral("lyrics"),
            .text = QStringLiteral("Praise to the Lord, the Almighty,\nthe King of creation!\n"
                                   "O my soul, praise him,\nfor he is thy health and salvation!"),
            .footerText = QStringLiteral("Verse 1 of 4"),
            .brandingNoticeText = QStringLiteral("CCLI Song 43349"),
            .slideStyle = style};
}

vsp::SlideResources& syncResources()
{
    static vsp::SlideResources resources(
        vsp::SlideResources::Settings{.loading = vsp::SlideResources::Loading::Synchronous});
    return resources;
}

// A repaint of the live slide (a transition frame, an expose): the text is laid out already.
void BM_PaintLyricsSlide_1920x1080(benchmark::State& state)
{
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const vsp::SlideComposition slide = lyricsSlide();
    for (auto _ : state) {
        QPainter p(&target);
        vsp::paintSlide(p, QRectF(0, 0, 1920, 1080), slide, syncResources());
    }
}
BENCHMARK(BM_PaintLyricsSlide_1920x1080)->Unit(benchmark::kMillisecond);

// The first paint of a new slide: text layout, shadow mask and blur included.
void BM_PaintLyricsSlide_1920x1080_FirstPaint(benchmark::State& state)
{
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const vsp::SlideComposition slide = lyricsSlide();
    for (auto _ : state) {
        vsp::clearSlideTextCache();
        QPainter p(&target);
        vsp::paintSlide(p, QRectF(0, 0, 1920, 1080), slide, syncResources());
    }
}
BENCHMARK(BM_PaintLyricsSlide_1920x1080_FirstPaint)->Unit(benchmark::kMillisecond);

// A slide from an outside file whose text is one word of 1 MB: cut, broken across lines and
// painted for the first time (layout, shadow mask and blur), all within one frame.
void BM_PaintSlide_OneMegabyteWord_FirstPaint(benchmark::State& state)
{
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    vsp::SlideComposition slide = lyricsSlide();
    slide.text = QString(1024 * 1024, QLatin1Char('W'));
    for (auto _ : state) {
        vsp::clearSlideTextCache();
        QPainter p(&target);
        vsp::paintSlide(p, QRectF(0, 0, 1920, 1080), slide, syncResources());
    }
}
BENCHMARK(BM_PaintSlide_OneMegabyteWord_FirstPaint)->Unit(benchmark::kMillisecond);

// The same with 10,000 characters of ordinary words: as much text as a slide shows.
void BM_PaintSlide_TenThousandCharacters_FirstPaint(benchmark::State& state)
{
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    vsp::SlideComposition slide = lyricsSlide();
    slide.text = QStringLiteral("word ").repeated(2000);
    for (auto _ : state) {
        vsp::clearSlideTextCache();
        QPainter p(&target);
        vsp::paintSlide(p, QRectF(0, 0, 1920, 1080), slide, syncResources());
    }
}
BENCHMARK(BM_PaintSlide_TenThousandCharacters_FirstPaint)->Unit(benchmark::kMillisecond);

// A film-strip row repainting its 120 px thumbnail.
void BM_CachedThumbnail_120px(benchmark::State& state)
{
    vsp::SlideThumbnailCache cache;
    QImage row(120, 68, QImage::Format_ARGB32_Premultiplied);
    const vsp::SlideComposition slide = lyricsSlide();
    {
        QPainter p(&row);
        cache.paint(p, QRectF(0, 0, 120, 67.5), slide, syncResources());
    }
    for (auto _ : state) {
        QPainter p(&row);
        cache.paint(p, QRectF(0, 0, 120, 67.5), slide, syncResources());
    }
}
BENCHMARK(BM_CachedThumbnail_120px)->Unit(benchmark::kMicrosecond);

// The same thumbnail drawn from scratch, for comparison.
void BM_UncachedThumbnail_120px(benchmark::State& state)
{
    const vsp::SlideComposition slide = lyricsSlide();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsp::renderSlideImage(slide, {120, 68}, syncResources()));
    }
}
BENCHMARK(BM_UncachedThumbnail_120px)->Unit(benchmark::kMicrosecond);

QImage sheetPage2480()
{
    static const QImage page = [] {
        QImage image(2480, 3508, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (int system = 0; system < 9; ++system) {
            const double top = 250.0 + system * 360.0;
            p.setPen(QPen(Qt::black, 4.0));
            for (int line = 0; line < 5; ++line) {
                p.drawLine(QPointF(200, top + line * 28), QPointF(2280, top + line * 28));
            }
            p.setBrush(Qt::black);
            for (int note = 0; note < 24; ++note) {
                const double x = 300 + note * 80.0;
                const double y = top + ((note * 7) % 9) * 14.0;
                p.drawEllipse(QPointF(x, y), 18, 13);
                p.drawLine(QPointF(x + 17, y), QPointF(x + 17, y - 90));
            }
        }
        return image;
    }();
    return page;
}

// A sheet-music page of 2480 x 3508 shown recoloured on a 1920 x 1080 slide for the first time
// in these colours: the page is scaled to the pixels it covers, and that fresh picture is
// recoloured in place and drawn. (Views do this on the resources' pool.)
void BM_SheetSlideRecolour_2480x3508_On1920x1080(benchmark::State& state)
{
    vsp::SlideResources resources(
        vsp::SlideResources::Settings{.loading = vsp::SlideResources::Loading::Synchronous});
    const QByteArray png = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        sheetPage2480().save(&buffer, "PNG");
        return bytes;
    }();
    vsp::SlideComposition slide{.slideId = QStringLiteral("sheet"),
                                .viewMode = QStringLiteral("images"),
                                .footerText = QStringLiteral("End of Verse 1"),
                                .sheetMusicStyle = {.bgRed = 15,
                                                    .bgGreen = 23,
                                                    .bgBlue = 42,
                                                    .inkRed = 241,
                                                    .inkGreen = 245,
                                                    .inkBlue = 249,
                                                    .contrast = 1.0,
                                                    .invertColors = true},
                                .imageBytes = png,
                                .imageFit = QStringLiteral("contain")};
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    { // decoded once, as the resources keep it
        QPainter p(&target);
        vsp::paintSlide(p, QRectF(0, 0, 1920, 1080), slide, resources);
    }
    int step = 0;
    for (auto _ : state) {
        // New colours each time, so nothing prepared before can be reused.
        slide.sheetMusicStyle.contrast = 1.0 + 1e-6 * ++step;
        QPainter p(&target);
        vsp::paintSlide(p, QRectF(0, 0, 1920, 1080), slide, resources);
    }
}
BENCHMARK(BM_SheetSlideRecolour_2480x3508_On1920x1080)->Unit(benchmark::kMillisecond);

// The whole page at full size recoloured into a buffer kept from the previous recolouring: the
// pixels are copied into it and recoloured in place, so no new picture is allocated.
void BM_SheetRecolour_2480x3508_ReusedBuffer(benchmark::State& state)
{
    const QImage page = sheetPage2480().convertToFormat(QImage::Format_ARGB32);
    const vsp::ColorMatrix m = vsp::getRecolorMatrix(qRgb(15, 23, 42), qRgb(241, 245, 249), 1.0);
    QImage buffer(page.size(), QImage::Format_ARGB32);
    buffer.fill(0);
    for (auto _ : state) {
        std::memcpy(buffer.bits(), page.constBits(), std::size_t(page.sizeInBytes()));
        buffer = vsp::applyColorMatrix(std::move(buffer), m);
        benchmark::DoNotOptimize(buffer.constBits());
    }
}
BENCHMARK(BM_SheetRecolour_2480x3508_ReusedBuffer)->Unit(benchmark::kMillisecond);

} // namespace
