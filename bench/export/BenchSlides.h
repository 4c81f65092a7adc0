#pragma once

// The service the export benchmarks draw: lyrics slides and sheet-music pages, alternating.

#include "model/CompiledSlide.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <functional>
#include <vector>

namespace vsp::bench {

/// A 1000 x 1400 page of sheet music: staves with note heads placed by `seed`, as PNG.
inline QByteArray sheetPage(int seed)
{
    QImage image(1000, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(Qt::black);
    for (int top = 60; top + 100 < 1400; top += 220) {
        for (int line = 0; line < 5; ++line) {
            painter.drawLine(40, top + line * 20, 960, top + line * 20);
        }
        for (int note = 0; note < 12; ++note) {
            painter.drawEllipse(QPointF(80 + note * 72, top + (note * 7 + seed) % 80), 14, 10);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// `count` slides whose texts name `run`, so no two runs share a drawing: even slides are
/// lyrics, odd slides show the sheet-music page `pageOf(slide index)` of hymn 7.
inline std::vector<CompiledSlide> serviceSlides(int count, int run,
                                                const std::function<QByteArray(int)>& pageOf)
{
    std::vector<CompiledSlide> slides;
    for (int i = 0; i < count; ++i) {
        CompiledSlide slide;
        slide.uniqueId = QString::number(i);
        slide.footerText = QStringLiteral("Run %1 slide %2").arg(run).arg(i + 1);
        if (i % 2 == 0) {
            slide.viewMode = QStringLiteral("lyrics");
            slide.text =
                QStringLiteral("Verse %1 of run %2\nPraise to the Lord, the Almighty\nthe King of creation")
                    .arg(i)
                    .arg(run);
        } else {
            slide.viewMode = QStringLiteral("images");
            slide.hymnNumber = QStringLiteral("7");
            slide.imageBytes = pageOf(i);
        }
        slides.push_back(slide);
    }
    return slides;
}

} // namespace vsp::bench
