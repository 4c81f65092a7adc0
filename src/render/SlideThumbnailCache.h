#pragma once

#include "render/SlidePainter.h"

#include <QCache>
#include <QImage>
#include <QString>

class QPainter;

namespace vsp {

/// A digest of everything a drawing of the slide reads: its texts, flags, colours, style,
/// sheet-music style, elements, the content of its picture and PDF bytes, picture addresses,
/// the canvas and the font-loaded counter. Two slides with equal keys draw the same pixels.
QString slideContentKey(const SlideComposition& slide, SlideResources& resources,
                        const SlidePaintOptions& options);

/// Finished slide pictures for small views that repaint often (the film strip, the console's
/// slide list, the LAN thumbnails), keyed by slideContentKey and the pixel size, bounded by
/// bytes (least recently used dropped first). A drawing that waited for a picture is shown but
/// not kept, so the next paint after the resources' `changed` draws the slide anew.
///
/// UI thread only.
class SlideThumbnailCache {
public:
    explicit SlideThumbnailCache(qint64 budgetBytes = 32ll * 1024 * 1024);

    /// Paints the slide into `target` like paintSlide, from the cache when it can.
    SlidePaintResult paint(QPainter& painter, const QRectF& target, const SlideComposition& slide,
                           SlideResources& resources, const SlidePaintOptions& options = {});

    /// The slide as a picture of `pixelSize` device pixels filled by the canvas.
    RenderedSlide thumbnail(const SlideComposition& slide, QSize pixelSize, SlideResources& resources,
                            const SlidePaintOptions& options = {}, double devicePixelRatio = 1.0);

    int count() const { return int(cache_.count()); }
    /// Slides drawn because they were not cached (diagnostics and tests).
    int drawCount() const { return draws_; }
    void clear() { cache_.clear(); }

private:
    QCache<QString, QImage> cache_;
    int draws_ = 0;
};

/// The thumbnail cache of the studio's views.
SlideThumbnailCache& slideThumbnailCache();

} // namespace vsp
