#pragma once

// The one drawing of a slide. Every surface paints slides through paintSlide: the editor's film
// strip and centre stage, the presenter console and the audience window, the exporters' slide
// pictures and the LAN thumbnails. A slide is laid out on a canvas 1920 pixels wide (1080 high,
// or 1440 for 4:3 services) that is scaled, proportions kept, to the target rectangle; every
// measure below is in canvas pixels.
//
// Drawing order: a plain black or white slide (black or white with no text) is one filled
// rectangle; otherwise the background (black, white, the sheet colour of a sheet page, a
// background picture over the style's colour, a gradient or a solid colour), the content (custom
// elements, a live PDF page, the slide picture, or the text), and the footer and branding lines.
//
// Views paint on the UI thread, where laid-out text is cached across paints. Export workers may
// paint on threads of their own onto QImages with synchronous resources of their own (one
// resources object per thread at a time); their text is laid out afresh on their thread.

#include "render/PresentationFonts.h"
#include "render/SlideComposition.h"
#include "render/SlideResources.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

class QPainter;

namespace vsp {

/// 1920 x 1080 for a 16:9 service, 1920 x 1440 for 4:3.
QSizeF slideCanvasSize(bool isWidescreen);

struct SlidePaintOptions {
    /// The canvas the slide is laid out on. Sizes that are not finite and positive give
    /// 1920 x 1080.
    QSizeF canvasSize{1920.0, 1080.0};
    /// The canvas fills the target exactly, scaled apart across and down: for a picture whose
    /// pixel size is the canvas's rounded, so no sliver of the picture stays unpainted.
    bool fillTarget = false;
};

struct SlidePaintResult {
    /// False when a picture or PDF page was still loading and its fallback was drawn; the
    /// resources emit `changed` once it is there.
    bool complete = true;
};

/// Paints the slide into `target` (painter coordinates): the canvas scaled to fit, centred,
/// clipped to itself (or filling it, see SlidePaintOptions::fillTarget). The area of `target` outside the
/// canvas is left untouched. Pictures that are not ready are taken from `resources` as they arrive (see
/// SlideResources). Never throws.
SlidePaintResult paintSlide(QPainter& painter, const QRectF& target, const SlideComposition& slide,
                            SlideResources& resources, const SlidePaintOptions& options = {});

struct RenderedSlide {
    /// Format_ARGB32_Premultiplied, opaque black outside the canvas when the aspect differs.
    QImage image{};
    bool complete = true;
};

/// The slide as a picture of `pixelSize` device pixels (thumbnails, exports). With synchronous
/// resources the picture is always complete. A `devicePixelRatio` above 1 gives a picture for a
/// high-density screen (drawn at pixelSize / ratio logical pixels).
RenderedSlide renderSlideImage(const SlideComposition& slide, QSize pixelSize, SlideResources& resources,
                               const SlidePaintOptions& options = {}, double devicePixelRatio = 1.0);

/// Where the canvas lands in `target`: scaled to fit, proportions kept, centred.
QRectF slideFrameRect(const QRectF& target, QSizeF canvasSize);

/// A text of the slide as it is laid out, in canvas pixels.
struct SlideTextPlacement {
    /// The resolved style: family, weight, size, colour, italic, line height, shadows.
    TextStyle style{};
    /// Extra space after each character.
    double letterSpacing = 0.0;
    /// The block of lines.
    QRectF rect{};
    /// Each line's box (the block is as wide as its widest line).
    std::vector<QRectF> lines{};
};

/// The slide's text block: centred in the canvas less 48 left and right and 36 top and bottom
/// (32 all round for the text shown when a picture address fails), lines wrapped at that width.
/// Text size is the style's times 2.2 on a title slide and 1.8 otherwise, line height 1.55,
/// white on black slides, black on white ones (without a shadow), else the style's colour.
SlideTextPlacement placeSlideText(const SlideComposition& slide, QSizeF canvasSize, double margin = -1.0);

/// The footer line (size 0.026 H, right edge 0.03 W from the right, bottom 0.026 H above the
/// bottom) and the branding notice (size 0.67 x 0.026 H, left edge 0.03 W from the left); none
/// on a title slide or for an empty text.
std::optional<SlideTextPlacement> placeSlideFooter(const SlideComposition& slide, QSizeF canvasSize);
std::optional<SlideTextPlacement> placeSlideBranding(const SlideComposition& slide, QSizeF canvasSize);

/// An element's box on the canvas: left x W, top y H, width width W, height height H.
QRectF slideElementRect(const SlideElementData& element, QSizeF canvasSize);

/// A text element's lines, centred in its box, sized fontSize x W / 1920 (x 1.4 on a title slide).
SlideTextPlacement placeTextElement(const TextElementData& element, const SlideComposition& slide,
                                    QSizeF canvasSize);

/// Forgets the laid-out text blocks and their shadows (tests and benchmarks).
void clearSlideTextCache();

} // namespace vsp
