/*
 * Turns a compiled slide into a finished export picture, and such a picture into PNG bytes. The
 * slide is first made into a composition, which the painter draws at the export size; the same
 * resources are then asked again for the slide's pictures, to count those that give no image.
 * Apart from the process-wide draw counter, nothing is kept here between calls.
 */
#include "export/SlideRasterizer.h"

#include "render/PictureDecoder.h"
#include "render/SlideComposition.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"

#include <atomic>
#include <stdexcept>

namespace vsp {
namespace {

// Atomic, because slides may be drawn on several threads at once.
std::atomic<int> rasterizeCount{0};

// An absent or blank address asks for no picture, so it does not count as missing.
bool missingAddress(SlideResources& resources, const std::optional<QString>& address)
{
    return address && !address->trimmed().isEmpty() && resources.pictureFromAddress(*address).image.isNull();
}

// Counts uses, not distinct pictures: one broken address in the background and in two image
// elements gives 3.
int countMissingPictures(const CompiledSlide& slide, SlideResources& resources)
{
    int missing = 0;
    if (!slide.imageBytes.isEmpty() && resources.pictureFromBytes(slide.imageBytes).image.isNull()) {
        ++missing;
    }
    if (missingAddress(resources, slide.customBgImageUrl)) {
        ++missing;
    }
    if (slide.elements) {
        for (const SlideElementData& element : *slide.elements) {
            if (const auto* picture = std::get_if<ImageElementData>(&element)) {
                if (missingAddress(resources, picture->imagePath)) {
                    ++missing;
                }
            }
        }
    }
    return missing;
}

} // namespace

QSize exportSlidePixelSize(bool isWidescreen) { return isWidescreen ? QSize(1920, 1080) : QSize(1440, 1080); }

RasterizedSlide rasterizeSlide(const CompiledSlide& slide, const SlideStyle& slideStyle,
                               const SheetMusicStyle& sheetMusicStyle, bool isWidescreen,
                               SlideResources& resources, bool usePdfPages)
{
    // Counted before drawing, so a draw that throws is in the number too.
    ++rasterizeCount;
    const SlideComposition composition =
        compositionFromCompiledSlide(slide, slideStyle, sheetMusicStyle, usePdfPages);
    SlidePaintOptions options;
    options.canvasSize = slideCanvasSize(isWidescreen);
    options.fillTarget = true;
    RenderedSlide rendered =
        renderSlideImage(composition, exportSlidePixelSize(isWidescreen), resources, options);
    return RasterizedSlide{.image = std::move(rendered.image),
                           .missingPictures = countMissingPictures(slide, resources)};
}

QByteArray encodeSlidePng(const QImage& image)
{
    // Slides are opaque: written without an alpha channel, the PNG is smaller, and a PDF embeds
    // the decoded picture as an opaque image.
    QByteArray bytes = image.isNull() ? QByteArray() : encodePng(image.convertToFormat(QImage::Format_RGB32));
    // A null picture and an encoder that gives nothing both arrive here as empty bytes.
    if (bytes.isEmpty()) {
        throw std::runtime_error("The slide picture could not be encoded as PNG");
    }
    return bytes;
}

int slideRasterizeCount() { return rasterizeCount.load(); }

} // namespace vsp
