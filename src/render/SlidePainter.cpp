/*
 * Draws one slide by mapping a fixed-size canvas onto the target rectangle and painting
 * background, content and footer texts in that order. Positions and sizes are worked out in canvas
 * units, so the same layout serves a thumbnail and a full screen. Text goes through a layout step
 * that yields a block and its placement; painting draws the block, and the public placement
 * functions return the placement of that same step. Pictures come from the resources and may still
 * be pending, which the paint records and reports so that the caller can tell an unfinished
 * drawing from a final one.
 */
#include "render/SlidePainter.h"

#include "render/ColorUtilities.h"
#include "render/PdfSlideFitting.h"
#include "render/SheetRecolor.h"
#include "render/TextBlock.h"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <cmath>
#include <functional>
#include <memory>

namespace vsp {
namespace {

constexpr QRgb kSolidFallback = 0xFF0F172Au;
constexpr QRgb kFooterOnSheet = 0xFF0F172Au;
constexpr QRgb kFooterElsewhere = 0xFFE2E8F0u;
constexpr QRgb kPlaceholderIcon = 0xFF94A3B8u;
// Margins are in canvas units and do not grow with the canvas, whereas the shares below are
// fractions of its height or width.
constexpr double kTextMarginX = 48.0;
constexpr double kTextMarginY = 36.0;
constexpr double kFailedPictureTextMargin = 32.0;
constexpr double kFooterShare = 0.026;
// A fraction of the footer's text size, not of the canvas: at height 1080 the footer is 28.08 high
// and the branding notice 0.67 of that, about 18.8.
constexpr double kBrandingShare = 0.67;
constexpr double kFooterSideShare = 0.03;

// The colour is written alpha first, so 0xCC is black at 80 percent opacity. Offset and blur are
// canvas units and scale with the slide.
TextShadow slideTextShadow() { return {QColor::fromRgba(0xCC000000u), QPointF(2.0, 2.0), 8.0}; }
TextShadow footerShadow() { return {QColor::fromRgba(0x88000000u), QPointF(0.0, 1.0), 4.0}; }

// Later code divides by the canvas size, so a zero, negative, infinite or NaN side must not get
// through. One bad side replaces the whole size: 800 x 0 becomes 1920 x 1080.
QSizeF validCanvas(QSizeF size)
{
    if (std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0.0 &&
        size.height() > 0.0) {
        return size;
    }
    return {1920.0, 1080.0};
}

TextAlign alignOf(const QString& name)
{
    if (name == QLatin1String("left")) {
        return TextAlign::Left;
    }
    if (name == QLatin1String("right")) {
        return TextAlign::Right;
    }
    return TextAlign::Center;
}

// Laid-out blocks are kept across paints: a repaint of an unchanged slide (a transition frame,
// a resize, the film strip scrolling) only draws. The key holds everything the layout depends
// on, the font-loaded counter included, so a font that finishes loading lays the text out anew.
QCache<QString, std::shared_ptr<TextBlock>>& textCache()
{
    // Each entry has the default cost of 1, so the limit is 256 blocks. The cache has no lock and
    // must be touched on the UI thread only.
    static QCache<QString, std::shared_ptr<TextBlock>> cache(256);
    return cache;
}

bool onUiThread()
{
    // Without an application object there is no UI thread to compare with, so the answer is no and
    // texts are laid out uncached.
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

std::shared_ptr<TextBlock> blockFor(const TextBlockSpec& given)
{
    // Cut before the text becomes part of the cache key, which is hashed on every paint.
    TextBlockSpec spec = given;
    spec.text = boundedSlideText(given.text);
    if (!onUiThread()) {
        // Export workers draw each slide once: a block of their own, laid out and drawn on their
        // thread, shares nothing with the views' cache (nor with the font counter, a reactive
        // value of the UI thread).
        return std::make_shared<TextBlock>(spec);
    }
    const TextStyle& s = spec.style;
    // Colour and shadows are left out because drawText passes them when drawing, so texts that
    // differ only in these share a block. An unset optional is written as -1. The text is appended
    // after the last arg call, so a "%1" typed on a slide is not taken for a placeholder, and it
    // stands last so that a "|" in it cannot shift another field.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                            .arg(s.family, s.fallbacks.join(QLatin1Char(',')))
                            .arg(s.weight)
                            .arg(s.fontSize, 0, 'g', 12)
                            .arg(int(s.fontStyle))
                            .arg(s.height ? *s.height : -1.0, 0, 'g', 12)
                            .arg(spec.letterSpacing, 0, 'g', 12)
                            .arg(int(spec.align))
                            .arg(spec.maxWidth ? *spec.maxWidth : -1.0, 0, 'g', 12) +
                        QLatin1Char('|') + QString::number(spec.maxHeight ? *spec.maxHeight : -1.0, 'g', 12) +
                        QLatin1Char('|') + QString::number(fontLoadedSignal().get()) + QLatin1Char('|') +
                        spec.text;
    // The shared pointer is copied out because the cache may delete its entry at a later insert.
    if (const auto* hit = textCache().object(key)) {
        return *hit;
    }
    auto block = std::make_shared<TextBlock>(spec);
    // The cache owns the heap-allocated pointer, not the block alone: when the entry is evicted, a
    // PlacedText that still holds the block keeps it alive.
    textCache().insert(key, new std::shared_ptr<TextBlock>(block));
    return block;
}

/// A text placed on the canvas, ready to draw.
struct PlacedText {
    std::shared_ptr<TextBlock> block;
    SlideTextPlacement placement;
};

// The position is asked for through a callback because it depends on the block's size, known only
// after layout. Line rectangles come relative to the block and are moved by the same corner, so
// block and lines stay aligned on the canvas.
PlacedText place(const TextBlockSpec& spec, const std::function<QPointF(QSizeF)>& topLeftFor)
{
    PlacedText placed{blockFor(spec), {}};
    const QPointF topLeft = topLeftFor(placed.block->size());
    placed.placement.style = spec.style;
    placed.placement.letterSpacing = spec.letterSpacing;
    placed.placement.rect = QRectF(topLeft, placed.block->size());
    for (const QRectF& line : placed.block->lineRects()) {
        placed.placement.lines.push_back(line.translated(topLeft));
    }
    return placed;
}

PlacedText slideText(const SlideComposition& slide, QSizeF canvas, double margin)
{
    const SlideStyle& style = slide.slideStyle;
    QColor color;
    if (slide.isBlack) {
        color = Qt::white;
    } else if (slide.isWhite) {
        color = Qt::black;
    } else {
        color = QColor::fromRgba(parseColorFromHex(style.textColorHex, kOpaqueWhite));
    }
    QList<TextShadow> shadows;
    // The shadow is dark, so it is left out behind the black text of a white slide.
    if (!slide.isWhite) {
        shadows.append(slideTextShadow());
    }
    // A stored size of 40 becomes 72 canvas units on an ordinary slide and 88 on a title.
    const TextStyle textStyle = resolveGoogleFontStyle(
        style.fontFamily, style.isBold ? 700 : 400, style.fontSize * (slide.isTitle ? 2.2 : 1.8),
        {.color = color,
         .fontStyle = style.isItalic ? FontStyle::Italic : FontStyle::Normal,
         .height = 1.55,
         .shadows = shadows});
    // A negative margin selects the defaults, which differ across and down; zero or more is used
    // on all four sides.
    const double mx = margin >= 0.0 ? margin : kTextMarginX;
    const double my = margin >= 0.0 ? margin : kTextMarginY;
    // On 1920 x 1080 with default margins the area is 1824 x 1008 at (48, 36). The lower bound of
    // 1 keeps the wrapping width positive when the margins are larger than the canvas.
    const QRectF area(mx, my, std::max(1.0, canvas.width() - 2.0 * mx),
                      std::max(1.0, canvas.height() - 2.0 * my));
    const TextBlockSpec spec{.text = slide.text,
                             .style = textStyle,
                             .letterSpacing = 0.0,
                             .align = alignOf(style.textAlignment),
                             .maxWidth = area.width(),
                             // Text taller than the slide shows its first lines.
                             .maxHeight = std::max(area.height(), canvas.height())};
    // The block is centred in the area whatever the alignment, which only arranges lines inside
    // the block. A block 200 high starts at 36 + 504 - 100 = 440.
    return place(spec, [area](QSizeF size) {
        return QPointF(area.center().x() - size.width() / 2.0, area.center().y() - size.height() / 2.0);
    });
}

// True for a sheet page shown with its light paper, where footer texts must be dark. Titles need
// no test here because both callers' texts are dropped for them earlier.
bool isDarkTextSheet(const SlideComposition& slide)
{
    return slide.viewMode == QLatin1String("images") && !slide.sheetMusicStyle.invertColors;
}

TextStyle footerTextStyle(const SlideComposition& slide, int weight, double size)
{
    const bool dark = isDarkTextSheet(slide);
    QColor color;
    const std::optional<QString>& custom = slide.slideStyle.footerTextColorHex;
    // An empty custom colour counts as none. The shadow further down depends on the sheet and not
    // on this colour, so a custom colour on a light sheet still has no shadow.
    if (custom && !custom->isEmpty()) {
        color = QColor::fromRgba(parseColorFromHex(*custom, kOpaqueWhite));
    } else {
        color = QColor::fromRgba(dark ? kFooterOnSheet : kFooterElsewhere);
    }
    QList<TextShadow> shadows;
    if (!dark) {
        shadows.append(footerShadow());
    }
    // The publisher's own face when installed, else the usual serif faces.
    return TextStyle{.family = QStringLiteral("CNM"),
                     .fallbacks = {QStringLiteral("CNM"), QStringLiteral("Georgia"), QStringLiteral("serif")},
                     .weight = weight,
                     .fontSize = size,
                     .color = color,
                     .fontStyle = FontStyle::Normal,
                     .height = std::nullopt,
                     .shadows = shadows};
}

std::optional<PlacedText> footerText(const SlideComposition& slide, QSizeF canvas)
{
    if (slide.isTitle || !slide.footerText || slide.footerText->isEmpty()) {
        return std::nullopt;
    }
    const double w = canvas.width();
    const double h = canvas.height();
    // Without a maximum width the footer is not wrapped; a long one grows to the left from its
    // fixed right edge.
    const TextBlockSpec spec{.text = *slide.footerText,
                             .style = footerTextStyle(slide, 400, kFooterShare * h),
                             .letterSpacing = 0.2,
                             .align = TextAlign::Left,
                             .maxWidth = std::nullopt,
                             .maxHeight = h};
    // On 1920 x 1080 the right edge lies at 1920 - 57.6 = 1862.4 and the bottom edge at 1080 -
    // 28.08 = 1051.92, so a text 500 wide starts at x = 1362.4.
    return place(spec, [w, h](QSizeF size) {
        return QPointF(w - kFooterSideShare * w - size.width(), h - kFooterShare * h - size.height());
    });
}

std::optional<PlacedText> brandingText(const SlideComposition& slide, QSizeF canvas)
{
    if (slide.isTitle || !slide.brandingNoticeText || slide.brandingNoticeText->isEmpty()) {
        return std::nullopt;
    }
    const double w = canvas.width();
    const double h = canvas.height();
    const TextBlockSpec spec{.text = *slide.brandingNoticeText,
                             .style = footerTextStyle(slide, 300, kBrandingShare * kFooterShare * h),
                             .letterSpacing = 0.1,
                             .align = TextAlign::Left,
                             .maxWidth = std::nullopt,
                             .maxHeight = h};
    // The bottom edge matches the footer's, so the two texts end at the same height although their
    // sizes differ.
    return place(spec, [w, h](QSizeF size) {
        return QPointF(kFooterSideShare * w, h - kFooterShare * h - size.height());
    });
}

PlacedText textElement(const TextElementData& element, const SlideComposition& slide, QSizeF canvas)
{
    const QRectF box = slideElementRect(element, canvas);
    // A missing or blank family falls back to the slide's own, so an element follows the slide's
    // font until it names one.
    const QString family = element.fontFamily && !element.fontFamily->trimmed().isEmpty()
                               ? *element.fontFamily
                               : slide.slideStyle.fontFamily;
    const QColor color = QColor::fromRgba(parseColorFromHex(element.textColorHex, kOpaqueWhite));
    // Element sizes are stored for a canvas 1920 wide: a size of 48 becomes 24 on a canvas 960
    // wide, and 1.4 times as much on a title.
    const double size = element.fontSize * canvas.width() / 1920.0 * (slide.isTitle ? 1.4 : 1.0);
    const TextStyle style =
        resolveGoogleFontStyle(family, element.isBold ? 700 : 400, size,
                               {.color = color,
                                .fontStyle = element.isItalic ? FontStyle::Italic : FontStyle::Normal,
                                .height = std::nullopt,
                                .shadows = {slideTextShadow()}});
    // The height limit is at least the canvas height, so a text taller than its box is not cut at
    // the box; being centred, it runs over the top and bottom edges equally.
    const TextBlockSpec spec{.text = element.text,
                             .style = style,
                             .letterSpacing = 0.0,
                             .align = alignOf(element.textAlignment),
                             .maxWidth = std::max(1.0, box.width()),
                             .maxHeight = std::max(box.height(), canvas.height())};
    return place(spec, [box](QSizeF s) {
        return QPointF(box.center().x() - s.width() / 2.0, box.center().y() - s.height() / 2.0);
    });
}

/// One paint of one slide.
struct Painting {
    QPainter& p;
    const SlideComposition& slide;
    SlideResources& resources;
    QSizeF canvas;
    QRectF box;
    // Starts true and is only ever cleared, by note, so a single pending picture marks the whole
    // paint as unfinished.
    bool complete = true;

    QSize devicePixels(const QRectF& rect) const
    {
        // Mapping through the painter's transform includes the slide's scale: a rectangle 1920
        // wide drawn at half scale asks for a picture 960 pixels wide instead of a full-size one.
        const QRectF device = p.deviceTransform().mapRect(rect);
        return computeCappedPdfPhysicalSize(1.0, device.width(), device.height());
    }

    void note(const ResourcePicture& picture)
    {
        if (picture.pending) {
            complete = false;
        }
    }

    void drawText(const PlacedText& text)
    {
        const SlideTextPlacement& placed = text.placement;
        text.block->draw(p, placed.rect.topLeft(), placed.style.color.value_or(Qt::white),
                         placed.style.shadows);
    }

    /// The picture fitted into `area`, drawn at the pixel size it covers on the device.
    void drawFitted(const ResourcePicture& picture, BoxFit fit, const QRectF& area,
                    const std::optional<ColorMatrix>& matrix)
    {
        // Noted before the null test, since a picture still loading has no image yet and must
        // count as pending.
        note(picture);
        if (picture.image.isNull()) {
            return;
        }
        FittedRects rects = applyBoxFit(fit, picture.image.size(), area);
        if (rects.destination.isEmpty() || rects.source.isEmpty()) {
            return;
        }
        // Only the part on the slide is prepared: an element placed far beyond the slide, or
        // a picture of absurd size, costs no more than the slide's own pixels.
        const QRectF visible = rects.destination & box;
        if (visible.isEmpty()) {
            return;
        }
        // The source is cut in the same proportion as the destination. A picture 1000 wide
        // stretched over x = -960..2880 has kx = 1000 / 3840, so the visible 1920 units show
        // source columns 250 to 750. The source must be computed before destination is
        // overwritten, because its formula reads the old rectangle.
        if (visible != rects.destination) {
            const double kx = rects.source.width() / rects.destination.width();
            const double ky = rects.source.height() / rects.destination.height();
            rects.source = QRectF(rects.source.x() + (visible.x() - rects.destination.x()) * kx,
                                  rects.source.y() + (visible.y() - rects.destination.y()) * ky,
                                  visible.width() * kx, visible.height() * ky);
            rects.destination = visible;
        }
        // The preparation crops to the source part, scales it to device pixels and recolours it if
        // asked, so its result is drawn whole into the destination.
        const ResourcePicture prepared =
            resources.prepared(picture, rects.source, devicePixels(rects.destination), matrix);
        note(prepared);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!prepared.image.isNull()) {
            p.drawImage(rects.destination, prepared.image);
        } else if (prepared.pending && !matrix) {
            // Until the preparation arrives, the picture itself (a recoloured one would show
            // the wrong colours for a moment, so it waits).
            p.drawImage(rects.destination, picture.image, rects.source);
        }
        p.restore();
    }

    void paint()
    {
        // A blank slide returns before everything else, so its pictures, elements, footer and
        // branding are not drawn either.
        if ((slide.isBlack || slide.isWhite) && slide.text.isEmpty()) {
            p.fillRect(box, slide.isBlack ? Qt::black : Qt::white);
            return;
        }
        paintBackground();
        paintContent();
        paintFooter();
    }

    // The tests run from strongest to weakest claim and each match returns, so their order is the
    // rule of precedence: black, white, sheet paper, picture, custom gradient, style gradient,
    // solid colour.
    void paintBackground()
    {
        const SlideStyle& style = slide.slideStyle;
        if (slide.isBlack) {
            p.fillRect(box, Qt::black);
            return;
        }
        if (slide.isWhite) {
            p.fillRect(box, Qt::white);
            return;
        }
        // Filling with the paper colour continues the page into any strip its fit leaves free. A
        // title in this mode gets the ordinary background.
        if (slide.viewMode == QLatin1String("images") && !slide.isTitle) {
            p.fillRect(box, QColor::fromRgba(sheetPaperColor(slide.sheetMusicStyle)));
            return;
        }
        const bool customPicture = slide.customBgImageUrl && !slide.customBgImageUrl->trimmed().isEmpty();
        const QString address = customPicture ? *slide.customBgImageUrl : style.bgImageUrl;
        // A picture slide's own picture is its background whatever the style's kind; otherwise
        // a picture background needs the style to ask for one.
        if (customPicture || (style.bgType == BackgroundType::image && !address.trimmed().isEmpty())) {
            // The plain colour goes under the picture because it shows while the picture loads, if
            // it fails, and wherever the picture is transparent or does not reach.
            p.fillRect(box, QColor::fromRgba(parseColorFromHex(style.bgHex, kOpaqueWhite)));
            drawFitted(resources.pictureFromAddress(address), parseBoxFit(style.bgImageFit, BoxFit::Cover),
                       box, std::nullopt);
            return;
        }
        // Both ends are required; a single one is ignored and the style's background is used.
        const bool customGradient = slide.customGradientStartHex && slide.customGradientEndHex;
        if (customGradient) {
            QLinearGradient gradient(QPointF(box.center().x(), box.top()),
                                     QPointF(box.center().x(), box.bottom()));
            gradient.setColorAt(0.0, QColor::fromRgba(parseColorFromHex(*slide.customGradientStartHex)));
            gradient.setColorAt(1.0, QColor::fromRgba(parseColorFromHex(*slide.customGradientEndHex)));
            p.fillRect(box, QBrush(gradient));
            return;
        }
        if (style.bgType == BackgroundType::gradient) {
            p.fillRect(box, QBrush(buildGradientFromStyle(style, box)));
            return;
        }
        const QString& solid = slide.customBgColorHex ? *slide.customBgColorHex : style.bgHex;
        p.fillRect(box, QColor::fromRgba(parseColorFromHex(solid, kSolidFallback)));
    }

    // An inverted style is what asks for recolouring during a paint; otherwise the picture is
    // drawn in its own colours. Titles keep theirs in either case.
    std::optional<ColorMatrix> pictureRecolor() const
    {
        if (slide.sheetMusicStyle.invertColors && !slide.isTitle) {
            return sheetRecolorMatrix(slide.sheetMusicStyle);
        }
        return std::nullopt;
    }

    // Chooses one source and returns: elements, PDF page, picture bytes, Base64 picture, address,
    // then text. The slide's text is therefore drawn only if no picture source is present or if
    // the addressed picture failed.
    void paintContent()
    {
        // An element layout without elements falls through to the ordinary sources. Elements are
        // painted in list order, so a later one covers an earlier one.
        if (slide.viewMode == QLatin1String("custom") && slide.elements && !slide.elements->empty()) {
            for (const SlideElementData& element : *slide.elements) {
                std::visit([this](const auto& e) { paintElement(e); }, element);
            }
            return;
        }
        const BoxFit fit = parseBoxFit(slide.imageFit, BoxFit::Fill);
        if (slide.usePdfRenderer && resources.pdfRenderer() != nullptr && !slide.pdfBytes.isEmpty() &&
            slide.pdfPageIndex && !slide.isTitle) {
            paintPdfPage(fit);
            return;
        }
        if (!slide.imageBytes.isEmpty()) {
            drawFitted(resources.pictureFromBytes(slide.imageBytes), fit, box, pictureRecolor());
            return;
        }
        if (slide.imageBytesBase64 && !slide.imageBytesBase64->isEmpty()) {
            // Base64 uses ASCII characters only, so the Latin-1 conversion loses nothing of a
            // valid text.
            const auto decoded = QByteArray::fromBase64Encoding(slide.imageBytesBase64->toLatin1());
            if (decoded) {
                drawFitted(resources.pictureFromBytes(*decoded), fit, box, pictureRecolor());
            }
            return;
        }
        if (!slide.imageUrl || slide.imageUrl->isEmpty()) {
            if (!slide.text.isEmpty()) {
                drawText(slideText(slide, canvas, -1.0));
            }
            return;
        }
        const ResourcePicture picture = resources.pictureFromAddress(*slide.imageUrl);
        // Null and not pending means the load has failed, so the text takes the picture's place.
        // While the load is pending the text is held back, and drawFitted records the paint as
        // incomplete.
        if (picture.image.isNull() && !picture.pending) {
            if (!slide.text.isEmpty()) {
                drawText(slideText(slide, canvas, kFailedPictureTextMargin));
            }
            return;
        }
        drawFitted(picture, fit, box, pictureRecolor());
    }

    // Relies on paintContent having checked the renderer, the bytes, the page index and that the
    // slide is no title; the index is dereferenced here without another test. The given fit
    // applies to the substitute picture only.
    void paintPdfPage(BoxFit fallbackFit)
    {
        const std::optional<ColorMatrix> matrix =
            slide.sheetMusicStyle.invertColors ? std::optional(sheetRecolorMatrix(slide.sheetMusicStyle))
                                               : std::nullopt;
        const ResourcePicture page =
            resources.pdfPage(slide.pdfBytes, *slide.pdfPageIndex, devicePixels(box));
        note(page);
        // The slide's picture stands in both while the page is being rendered and when rendering
        // fails. In the first case the note above has already marked the paint incomplete.
        if (page.image.isNull()) {
            if (!slide.imageBytes.isEmpty()) {
                drawFitted(resources.pictureFromBytes(slide.imageBytes), fallbackFit, box, matrix);
            }
            return;
        }
        ResourcePicture shown = page;
        if (matrix) {
            // Source and target are the page's full size, so this step changes colours without
            // resampling. Until it is ready nothing is drawn, which avoids a flash of the page in
            // its original colours.
            shown = resources.prepared(page, QRectF(page.image.rect()), page.image.size(), matrix);
            note(shown);
        }
        if (!shown.image.isNull()) {
            // Rendered at the box's pixel size: stretched, not filtered.
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(box, shown.image);
            p.restore();
        }
    }

    void paintElement(const TextElementData& element) { drawText(textElement(element, slide, canvas)); }

    void paintElement(const ImageElementData& element)
    {
        const QRectF rect = slideElementRect(element, canvas);
        if (rect.isEmpty()) {
            return;
        }
        // A radius above half the shorter side would make the corners overlap: 80 in a box of 200
        // x 100 becomes 50. The empty test above keeps the upper limit positive, as std::clamp
        // needs.
        const double radius =
            std::clamp(element.borderRadius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (element.imagePath.trimmed().isEmpty()) {
            paintPlaceholderIcon(rect.center());
        } else {
            // The inner save confines the rounded clip to the picture. Without the matching
            // restore the border would be cut by it too.
            p.save();
            if (radius > 0.0) {
                QPainterPath clip;
                clip.addRoundedRect(rect, radius, radius);
                // Intersecting keeps the slide's own clip in force, so a box reaching over the
                // edge still does not paint outside the slide.
                p.setClipPath(clip, Qt::IntersectClip);
            }
            drawFitted(resources.pictureFromAddress(element.imagePath), BoxFit::Cover, rect, std::nullopt);
            p.restore();
        }
        if (element.borderWidth > 0.0) {
            // The border lies inside the box, as it does in the canvas editor.
            const double half = element.borderWidth / 2.0;
            // The pen is centred on its path, so the path moves in by half the width. With width 4
            // and radius 20 the path is inset by 2 and has radius 18, which puts the outer edge on
            // the box with its full radius of 20.
            const QRectF inner = rect.adjusted(half, half, -half, -half);
            p.setPen(QPen(QColor::fromRgba(parseColorFromHex(element.borderColorHex, kOpaqueWhite)),
                          element.borderWidth));
            p.setBrush(Qt::NoBrush);
            const double r = std::max(0.0, radius - half);
            p.drawRoundedRect(inner, r, r);
        }
        p.restore();
    }

    /// A 24-pixel picture symbol: a frame with a sun and a hill.
    void paintPlaceholderIcon(QPointF centre)
    {
        const QColor color = QColor::fromRgba(kPlaceholderIcon);
        const QRectF frame(centre.x() - 10.0, centre.y() - 8.0, 20.0, 16.0);
        // The icon has a fixed size in canvas units, whatever the box measures. Pen and brush are
        // left changed here; the caller's restore resets them.
        p.setPen(QPen(color, 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame, 2.0, 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(frame.left() + 6.0, frame.top() + 5.0), 2.0, 2.0);
        QPainterPath hill;
        hill.moveTo(frame.left() + 2.0, frame.bottom() - 2.0);
        hill.lineTo(frame.left() + 8.0, frame.top() + 8.0);
        hill.lineTo(frame.left() + 12.0, frame.top() + 11.0);
        hill.lineTo(frame.left() + 14.0, frame.top() + 9.0);
        hill.lineTo(frame.right() - 2.0, frame.bottom() - 2.0);
        hill.closeSubpath();
        p.drawPath(hill);
    }

    void paintFooter()
    {
        // The branding goes first, so the footer stays on top if two long texts meet.
        if (const auto branding = brandingText(slide, canvas)) {
            drawText(*branding);
        }
        if (const auto footer = footerText(slide, canvas)) {
            drawText(*footer);
        }
    }
};

} // namespace

// Both shapes share the width of 1920, so sizes derived from the width stay equal and only the
// height changes, giving 16:9 or 4:3.
QSizeF slideCanvasSize(bool isWidescreen) { return {1920.0, isWidescreen ? 1080.0 : 1440.0}; }

QRectF slideFrameRect(const QRectF& target, QSizeF canvasSize)
{
    const QSizeF canvas = validCanvas(canvasSize);
    if (!target.isValid() || target.isEmpty()) {
        return {};
    }
    // The smaller ratio fits the whole canvas inside the target. For 1920 x 1080 in a 1000 x 1000
    // target, k is about 0.52, the frame is 1000 x 562.5 and starts 218.75 below the top.
    const double k = std::min(target.width() / canvas.width(), target.height() / canvas.height());
    const QSizeF size(canvas.width() * k, canvas.height() * k);
    return {QPointF(target.center().x() - size.width() / 2.0, target.center().y() - size.height() / 2.0),
            size};
}

SlidePaintResult paintSlide(QPainter& painter, const QRectF& target, const SlideComposition& slide,
                            SlideResources& resources, const SlidePaintOptions& options)
{
    const QSizeF canvas = validCanvas(options.canvasSize);
    // With fillTarget the two axes are scaled independently, so a target of another shape
    // stretches the slide instead of leaving bars.
    const QRectF frame = options.fillTarget ? target.normalized() : slideFrameRect(target, canvas);
    if (frame.isEmpty()) {
        return {};
    }
    painter.save();
    // Translation must precede scaling, since the frame's corner is given in the caller's units.
    // The clip comes after both because box is in canvas units, and it intersects so that a clip
    // set by the caller still holds.
    painter.translate(frame.topLeft());
    painter.scale(frame.width() / canvas.width(), frame.height() / canvas.height());
    const QRectF box(QPointF(0.0, 0.0), canvas);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Painting painting{painter, slide, resources, canvas, box};
    painting.paint();
    painter.restore();
    return {painting.complete};
}

RenderedSlide renderSlideImage(const SlideComposition& slide, QSize pixelSize, SlideResources& resources,
                               const SlidePaintOptions& options, double devicePixelRatio)
{
    if (pixelSize.isEmpty()) {
        return {};
    }
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    // The ratio makes the painter work in logical units, so the target is divided by it below:
    // 1920 x 1080 pixels at ratio 2 are painted as 960 x 540 and still cover the whole image.
    image.setDevicePixelRatio(ratio);
    // Black remains visible as bars where the slide's shape differs from the image's.
    image.fill(Qt::black);
    QPainter painter(&image);
    const SlidePaintResult result =
        paintSlide(painter, QRectF(QPointF(0.0, 0.0), QSizeF(pixelSize) / ratio), slide, resources, options);
    // Painting must end before the image is moved out, because the painter still refers to it.
    painter.end();
    return {std::move(image), result.complete};
}

SlideTextPlacement placeSlideText(const SlideComposition& slide, QSizeF canvasSize, double margin)
{
    // Shares the layout of paint, so the result matches the drawn text if canvas and margin are
    // equal. It does not check whether the slide would really show its text or a picture.
    return slideText(slide, validCanvas(canvasSize), margin).placement;
}

std::optional<SlideTextPlacement> placeSlideFooter(const SlideComposition& slide, QSizeF canvasSize)
{
    const auto placed = footerText(slide, validCanvas(canvasSize));
    return placed ? std::optional(placed->placement) : std::nullopt;
}

std::optional<SlideTextPlacement> placeSlideBranding(const SlideComposition& slide, QSizeF canvasSize)
{
    const auto placed = brandingText(slide, validCanvas(canvasSize));
    return placed ? std::optional(placed->placement) : std::nullopt;
}

QRectF slideElementRect(const SlideElementData& element, QSizeF canvasSize)
{
    // Element coordinates are fractions of the canvas: x 0.25 and width 0.5 on 1920 give a box
    // from 480 to 1440. The generic lambda needs each element type to have x, y, width and height.
    const QSizeF canvas = validCanvas(canvasSize);
    return std::visit(
        [&canvas](const auto& e) {
            return QRectF(e.x * canvas.width(), e.y * canvas.height(), e.width * canvas.width(),
                          e.height * canvas.height());
        },
        element);
}

SlideTextPlacement placeTextElement(const TextElementData& element, const SlideComposition& slide,
                                    QSizeF canvasSize)
{
    return textElement(element, slide, validCanvas(canvasSize)).placement;
}

// Call on the UI thread, as the cache is not locked. Blocks still held by a PlacedText survive the
// clearing.
void clearSlideTextCache() { textCache().clear(); }

} // namespace vsp
