#pragma once

// A small service of every kind of slide, for the export tests and benchmarks.

#include "export/SlideExportService.h"
#include "model/CompiledSlide.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <stdexcept>

namespace vsp::testing {

inline QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A page of sheet music: staves of five black lines on white, `height` pixels tall.
inline QByteArray sheetPage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    for (int top = 60; top + 100 < height; top += 220) {
        for (int line = 0; line < 5; ++line) {
            painter.drawLine(40, top + line * 20, width - 40, top + line * 20);
        }
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(width / 3.0, top + 30), 14, 10);
    }
    return pngOf(image);
}

/// Slides of every kind: a hymn title with its picture, two sheet-music pages (one very tall),
/// lyrics, a black blank, a custom slide with text and a picture element that cannot be loaded,
/// and a picture slide whose picture bytes are broken. Two pictures cannot be loaded.
inline std::vector<CompiledSlide> everyKindOfSlide()
{
    std::vector<CompiledSlide> slides;
    CompiledSlide title{
        .uniqueId = "t", .label = "Title", .imageBytes = sheetPage(1200, 900), .isTitle = true};
    title.hymnNumber = QStringLiteral("12");
    title.viewMode = QStringLiteral("images");
    slides.push_back(title);

    CompiledSlide page{.uniqueId = "p1", .label = "Page 1", .imageBytes = sheetPage(1000, 1400)};
    page.viewMode = QStringLiteral("images");
    page.hymnNumber = QStringLiteral("12");
    page.footerText = QStringLiteral("End of Verse 1");
    page.brandingNoticeText = QStringLiteral("Printed by permission");
    slides.push_back(page);

    CompiledSlide tall = page;
    tall.uniqueId = QStringLiteral("p2");
    tall.imageBytes = sheetPage(800, 12000);
    tall.footerText = QStringLiteral("End of Song");
    slides.push_back(tall);

    CompiledSlide lyrics{.uniqueId = "l", .label = "Verse", .text = "Holy, holy, holy\nLord God Almighty"};
    lyrics.viewMode = QStringLiteral("lyrics");
    lyrics.hymnNumber = QStringLiteral("12");
    lyrics.footerText = QStringLiteral("Verse 1");
    lyrics.notes = QStringLiteral("Sing slowly");
    slides.push_back(lyrics);

    CompiledSlide black{.uniqueId = "b", .label = "Blank"};
    black.viewMode = QStringLiteral("custom");
    black.customBgColorHex = QStringLiteral("000000");
    black.slideStyle = resolveCompiledSlideStyle(std::nullopt, true, false);
    slides.push_back(black);

    CompiledSlide custom{.uniqueId = "c", .label = "Welcome"};
    custom.viewMode = QStringLiteral("custom");
    custom.customBgColorHex = QStringLiteral("1E3A8A");
    custom.elements = std::vector<SlideElementData>{
        TextElementData{.id = "e1", .x = 0.1, .y = 0.1, .width = 0.8, .height = 0.3, .text = "Welcome"},
        ImageElementData{.id = "e2",
                         .x = 0.3,
                         .y = 0.5,
                         .width = 0.4,
                         .height = 0.4,
                         .imagePath = "/nonexistent/vesperline-export-test.png"},
    };
    slides.push_back(custom);

    CompiledSlide broken{.uniqueId = "i", .label = "Picture", .imageBytes = "this is not a picture"};
    broken.viewMode = QStringLiteral("custom");
    slides.push_back(broken);
    return slides;
}

/// Waits for the future while the event loop runs (at most `ms`).
template <class T> void waitFor(const QFuture<T>& future, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!future.isFinished()) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("the export did not finish in time");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace vsp::testing
