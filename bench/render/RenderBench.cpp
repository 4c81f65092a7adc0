#include "render/ContentHash.h"
#include "render/PdfSlidePageRenderer.h"
#include "render/SheetRecolor.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

namespace {

/// Something like a scanned sheet-music page: white paper, staves, anti-aliased note heads,
/// stems and lyrics in black.
void drawSheet(QPainter& p, QSizeF size)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    const double margin = size.width() * 0.08;
    const double systemHeight = size.height() / 9.0;
    const double gap = systemHeight / 14.0;
    QFont lyric;
    lyric.setPixelSize(int(gap * 1.6));
    p.setFont(lyric);
    for (int system = 0; system < 8; ++system) {
        const double top = size.height() * 0.06 + system * systemHeight;
        p.setPen(QPen(Qt::black, gap * 0.12));
        for (int line = 0; line < 5; ++line) {
            p.drawLine(QPointF(margin, top + line * gap), QPointF(size.width() - margin, top + line * gap));
        }
        for (int note = 0; note < 24; ++note) {
            const double x = margin + gap * 2 + note * (size.width() - 2 * margin - gap * 3) / 24.0;
            const double y = top + ((note * 7) % 9) * gap / 2.0;
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(x, y), gap * 0.65, gap * 0.5);
            p.drawLine(QPointF(x + gap * 0.6, y), QPointF(x + gap * 0.6, y - gap * 3.2));
        }
        p.drawText(QPointF(margin, top + gap * 7.5),
                   QStringLiteral("Praise to the Lord, the Almighty, the King of creation"));
    }
}

QImage sheetPage()
{
    static const QImage page = [] {
        QImage image(2480, 3508, QImage::Format_ARGB32);
        QPainter p(&image);
        drawSheet(p, image.size());
        return image;
    }();
    return page;
}

QByteArray sheetPagePng()
{
    static const QByteArray bytes = [] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        sheetPage().save(&buffer, "PNG");
        return png;
    }();
    return bytes;
}

QByteArray sheetPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) {
            writer.newPage();
        }
        drawSheet(p, QSizeF(writer.width(), writer.height()));
    }
    return bytes;
}

const vsp::SheetMusicStyle kNightStyle{.bgRed = 15,
                                       .bgGreen = 23,
                                       .bgBlue = 42,
                                       .inkRed = 241,
                                       .inkGreen = 245,
                                       .inkBlue = 249,
                                       .contrast = 1.2,
                                       .invertColors = true};

// What a slide view does when a sheet page's colours change: the decoded page is shared with
// the picture cache, so the recoloured page is a new picture.
void BM_RecolorMatrix_SheetPage_2480x3508(benchmark::State& state)
{
    const QImage page = sheetPage();
    const vsp::ColorMatrix m = vsp::getRecolorMatrix(qRgb(15, 23, 42), qRgb(241, 245, 249), 1.2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsp::applyColorMatrix(page, m));
    }
}
BENCHMARK(BM_RecolorMatrix_SheetPage_2480x3508)->Unit(benchmark::kMillisecond);

// The same on a page held nowhere else (a fresh decode), recoloured in place.
void BM_RecolorMatrix_SheetPage_2480x3508_InPlace(benchmark::State& state)
{
    const vsp::ColorMatrix m = vsp::getRecolorMatrix(qRgb(15, 23, 42), qRgb(241, 245, 249), 1.2);
    for (auto _ : state) {
        state.PauseTiming();
        QImage page = sheetPage().copy();
        state.ResumeTiming();
        benchmark::DoNotOptimize(vsp::applyColorMatrix(std::move(page), m));
    }
}
BENCHMARK(BM_RecolorMatrix_SheetPage_2480x3508_InPlace)->Unit(benchmark::kMillisecond);

// The byte-level pixel pass of the export recolouring, without decoding and encoding.
void BM_RecolorPixels_SheetPage_2480x3508(benchmark::State& state)
{
    const QImage page = sheetPage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsp::recolorSheetMusicImage(page, kNightStyle));
    }
}
BENCHMARK(BM_RecolorPixels_SheetPage_2480x3508)->Unit(benchmark::kMillisecond);

// The whole export recolouring: decode the PNG, recolour, encode PNG.
void BM_RecolorBytes_SheetPage_2480x3508(benchmark::State& state)
{
    const QByteArray png = sheetPagePng();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsp::recolorSheetMusicImageBytes(png, kNightStyle));
    }
}
BENCHMARK(BM_RecolorBytes_SheetPage_2480x3508)->Unit(benchmark::kMillisecond);

template <class T> T await(QFuture<T> f)
{
    while (!f.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return f.result();
}

// A sheet-music page of an open PDF rendered as a slide picture through the worker.
void BM_PdfPage_Image(benchmark::State& state)
{
    vsp::PdfSlidePageRenderer renderer;
    const QByteArray pdf = sheetPdf(3);
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    await(renderer.getPageCount(pdf)); // opened once, as a hymn's slides find it open
    int page = 0;
    for (auto _ : state) {
        const QImage image = await(renderer.renderPageImage(
            {.pdfBytes = pdf, .pageIndex = page++ % 3, .targetWidth = w, .targetHeight = h}));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_PdfPage_Image)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({480, 270})
    ->Unit(benchmark::kMillisecond);

// The same as PNG bytes, as the exporters ask for it.
void BM_PdfPage_Png_1920x1080(benchmark::State& state)
{
    vsp::PdfSlidePageRenderer renderer;
    const QByteArray pdf = sheetPdf(3);
    await(renderer.getPageCount(pdf));
    int page = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(renderer.renderPage(
            {.pdfBytes = pdf, .pageIndex = page++ % 3, .targetWidth = 1920, .targetHeight = 1080})));
    }
}
BENCHMARK(BM_PdfPage_Png_1920x1080)->Unit(benchmark::kMillisecond);

// Opening a PDF that is not among the four open documents: digest, load, render.
void BM_PdfPage_ColdDocument_1920x1080(benchmark::State& state)
{
    vsp::PdfSlidePageRenderer renderer;
    QList<QByteArray> pdfs;
    for (int i = 0; i < 5; ++i) {
        pdfs.append(sheetPdf(1) + QByteArray(i + 1, ' ')); // five different byte strings
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(await(renderer.renderPageImage(
            {.pdfBytes = pdfs[i++ % 5], .pageIndex = 0, .targetWidth = 1920, .targetHeight = 1080})));
    }
}
BENCHMARK(BM_PdfPage_ColdDocument_1920x1080)->Unit(benchmark::kMillisecond);

void BM_HashBytes_8MiB(benchmark::State& state)
{
    const QByteArray bytes(8 * 1024 * 1024, 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(vsp::hashBytes(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_HashBytes_8MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv); // fonts for the test pages
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
