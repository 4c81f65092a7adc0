#pragma once

// Full-slide pictures of compiled slides for the exports, drawn by the one slide painter.

#include "export/SlideRenderCache.h"
#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"

#include <QImage>
#include <QSize>

namespace vsp {

class SlideResources;

/// 1920 x 1080 pixels for a 16:9 service, 1440 x 1080 for 4:3.
QSize exportSlidePixelSize(bool isWidescreen);

struct RasterizedSlide {
    QImage image{};
    /// Pictures of the slide that could not be loaded; the painter drew its fallback instead.
    int missingPictures = 0;
};

/// Draws the slide with synchronous `resources` (made with SlideResources::Loading::Synchronous)
/// on an opaque picture of exportSlidePixelSize(isWidescreen). With `usePdfPages`, sheet music
/// that has a PDF page is drawn from the page the resources' PDF renderer gives (the slide's own
/// picture when it gives none). Any thread, with resources used by no other thread meanwhile;
/// on a worker the resources' PDF renderer must answer at once (see SlideExportService).
RasterizedSlide rasterizeSlide(const CompiledSlide& slide, const SlideStyle& slideStyle,
                               const SheetMusicStyle& sheetMusicStyle, bool isWidescreen,
                               SlideResources& resources, bool usePdfPages = false);

/// The picture as PNG bytes; throws std::runtime_error when the encoder gives nothing. Any thread.
QByteArray encodeSlidePng(const QImage& image);

/// How many pictures the slides drawn by this process have computed (not taken from the cache).
/// Tests and benchmarks read it to see that a second export reuses the cache.
int slideRasterizeCount();

} // namespace vsp
