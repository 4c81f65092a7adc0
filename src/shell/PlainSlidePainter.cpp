// A plain drawing of a compiled slide for the centre stage's preview: background, page picture,
// text block and footer, on the slide's 1920-pixel-wide canvas. It stands in for the shared slide
// painter, which replaces it in paintSlide with a one-line change.

#include "render/ColorUtilities.h"
#include "render/PresentationFonts.h"
#include "shell/SlidePreview.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace vsp::shell {

namespace {

constexpr QRgb kSolidFallback = 0xFF0F172Au;

// True when the page keeps its dark notes on a light ground. The footer is then drawn dark and
// without its shadow.
bool isDarkTextSheetPage(const SlidePreviewContent& c)
{
    return c.slide.viewMode == QLatin1String("images") && !c.slide.isTitle && !c.sheetMusicStyle.invertColors;
}

// The order of the branches is the order of precedence: tone, sheet-music colour, gradient, solid
// colour. Each branch fills the whole canvas and ends the choice, so a black slide with a custom
// gradient is still plain black.
void paintBackground(QPainter& p, const QRectF& canvas, const SlidePreviewContent& c, const SlideStyle& style,
                     SlideTone tone)
{
    const CompiledSlide& s = c.slide;
    if (tone == SlideTone::black) {
        p.fillRect(canvas, Qt::black);
        return;
    }
    if (tone == SlideTone::white) {
        p.fillRect(canvas, Qt::white);
        return;
    }
    if (s.viewMode == QLatin1String("images") && !s.isTitle) {
        // fromRgbF takes channels from 0 to 1, hence the division: 255 becomes 1.0 and 51 becomes
        // 0.2.
        p.fillRect(canvas,
                   QColor::fromRgbF(c.sheetMusicStyle.bgRed / 255.0, c.sheetMusicStyle.bgGreen / 255.0,
                                    c.sheetMusicStyle.bgBlue / 255.0));
        return;
    }
    // Both ends are needed; with just one set, the slide falls back to its style. A complete pair
    // wins even over a solid style.
    const bool customGradient = s.customGradientStartHex && s.customGradientEndHex;
    // Background pictures are not loaded by the plain preview: they show the style's gradient.
    if (style.bgType != BackgroundType::solid || customGradient) {
        if (customGradient) {
            QLinearGradient gradient(canvas.center().x(), canvas.top(), canvas.center().x(), canvas.bottom());
            gradient.setColorAt(0, QColor::fromRgba(parseColorFromHex(*s.customGradientStartHex)));
            gradient.setColorAt(1, QColor::fromRgba(parseColorFromHex(*s.customGradientEndHex)));
            p.fillRect(canvas, gradient);
        } else {
            p.fillRect(canvas, buildGradientFromStyle(style, canvas));
        }
        return;
    }
    p.fillRect(canvas,
               QColor::fromRgba(parseColorFromHex(s.customBgColorHex.value_or(style.bgHex), kSolidFallback)));
}

// Works in two passes: the text is first broken into lines that fit the box width, because the
// number of lines is needed to centre the block vertically, and then each line is drawn. Text
// taller than the box runs over its top and bottom equally; nothing is shrunk or cut here.
void paintText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
               Qt::Alignment alignment, bool shadow, qreal lineHeight)
{
    // Lines laid out by hand so that the line height matches the slides' 1.55.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    struct Line {
        QString text;
        qreal width;
    };
    std::vector<Line> lines;
    const QFontMetricsF metrics(font);
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        // setLineWidth does the actual breaking, so it has to come before the line's start, length
        // and width are read. An empty paragraph still yields one line, which keeps blank lines in
        // the text at full height.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            lines.push_back(
                {paragraph.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
        }
        layout.endLayout();
    }
    // This needs a font sized in pixels, as styleFont makes it; pixelSize() is -1 for a font sized
    // in points.
    const qreal step = font.pixelSize() * lineHeight;
    const qreal height = step * static_cast<qreal>(lines.size());
    // drawText takes the baseline, so the ascent is added, and half of the spare line height goes
    // above the glyphs. Three lines at 40 px and 1.55 have a step of 62 and a height of 186; in a
    // box 400 high the first line's slot starts 107 below the top.
    qreal y = box.top() + (box.height() - height) / 2 + (step - metrics.height()) / 2 + metrics.ascent();
    p.setFont(font);
    for (const Line& line : lines) {
        qreal x = box.left() + (box.width() - line.width) / 2;
        if (alignment & Qt::AlignLeft) {
            x = box.left();
        } else if (alignment & Qt::AlignRight) {
            x = box.right() - line.width;
        }
        // The shadow is drawn first so that the text covers it. Its offset is in canvas pixels and
        // shrinks with the preview.
        if (shadow) {
            p.setPen(QColor(0, 0, 0, 0x99));
            p.drawText(QPointF(x + 2, y + 2), line.text);
        }
        p.setPen(color);
        p.drawText(QPointF(x, y), line.text);
        y += step;
    }
}

QFont styleFont(const SlideStyle& style, double px)
{
    QFont font = resolveGoogleFontStyle(style.fontFamily, style.isBold ? 700 : 400, px).font();
    // Qt rejects pixel sizes of zero or less, so a tiny size such as 0.3, which rounds to 0,
    // becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    font.setItalic(style.isItalic);
    return font;
}

void paintFooter(QPainter& p, const QRectF& canvas, const SlidePreviewContent& c, const SlideStyle& style)
{
    const CompiledSlide& s = c.slide;
    const QString footer = s.footerText.value_or(QString());
    const QString notice = s.brandingNoticeText.value_or(QString());
    if (s.isTitle || (footer.isEmpty() && notice.isEmpty())) {
        return;
    }
    const bool dark = isDarkTextSheetPage(c);
    QColor color = dark ? QColor::fromRgba(0xFF0F172Au) : QColor::fromRgba(0xFFE2E8F0u);
    // A footer colour in the style replaces the text colour only; whether a shadow is drawn still
    // depends on the page.
    if (style.footerTextColorHex && !style.footerTextColorHex->isEmpty()) {
        color = QColor::fromRgba(parseColorFromHex(*style.footerTextColorHex));
    }
    const qreal h = canvas.height();
    const qreal w = canvas.width();
    // Sizes and margins are fractions of the canvas, so both aspect ratios look alike. On a 1920
    // by 1080 canvas the footer is 28 px (0.026 * 1080 = 28.08) and the notice 19 px, with side
    // margins of 57.6. Subtracting the descent keeps the descenders above the bottom margin.
    auto draw = [&](const QString& text, qreal px, int weight, bool right) {
        QFont font(QStringLiteral("Georgia"));
        font.setStyleHint(QFont::Serif);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
        font.setWeight(static_cast<QFont::Weight>(weight));
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(text);
        const qreal x = right ? canvas.right() - 0.03 * w - width : canvas.left() + 0.03 * w;
        const qreal y = canvas.bottom() - 0.026 * h - metrics.descent();
        p.setFont(font);
        if (!dark) {
            p.setPen(QColor(0, 0, 0, 0x88));
            p.drawText(QPointF(x, y + 1), text);
        }
        p.setPen(color);
        p.drawText(QPointF(x, y), text);
    };
    if (!footer.isEmpty()) {
        draw(footer, 0.026 * h, 400, true);
    }
    if (!notice.isEmpty()) {
        draw(notice, 0.67 * 0.026 * h, 300, false);
    }
}

} // namespace

// Holds one decoded picture, so repainting the same slide does not decode it again. The check
// compares the buffer's address and size, not its content: equal bytes in another buffer are
// decoded anew. A failed decode is kept as a null image and is not retried for the same buffer.
// Empty input returns a null image and leaves the kept picture alone.
QImage SlidePictureCache::picture(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return {};
    }
    if (bytes.constData() != bytes_.constData() || bytes.size() != bytes_.size()) {
        bytes_ = bytes;
        image_ = QImage::fromData(bytes);
    }
    return image_;
}

// Everything is drawn in canvas coordinates and mapped onto the target by the painter's transform.
// After the background comes the first that applies of picture, custom elements and plain text,
// then the footer on top.
void paintSlide(QPainter& p, const QRectF& target, const SlidePreviewContent& c, SlidePictureCache& pictures)
{
    const QSizeF canvasSize = slideCanvasSize(c.wide);
    const QRectF canvas(QPointF(0, 0), canvasSize);
    const CompiledSlide& s = c.slide;
    const SlideStyle& style = s.slideStyle ? *s.slideStyle : c.slideStyle;
    const SlideTone tone = s.tone();

    p.save();
    // The clip has to be set before the transform, because target is in the caller's coordinates.
    p.setClipRect(target, Qt::IntersectClip);
    p.translate(target.topLeft());
    // The two axes scale independently, so a target with another aspect ratio stretches the slide.
    // A target 960 wide on the 1920 canvas gives a factor of 0.5.
    p.scale(target.width() / canvasSize.width(), target.height() / canvasSize.height());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // A black or white slide without text is just its colour: picture, elements and footer are
    // skipped. With text it goes through the normal steps.
    const bool plainTone = (tone == SlideTone::black || tone == SlideTone::white) && s.text.isEmpty();
    paintBackground(p, canvas, c, style, tone);
    if (plainTone) {
        p.restore();
        return;
    }

    const QImage picture = pictures.picture(s.imageBytes);
    // Missing or undecodable picture data gives a null image, and the slide falls through to its
    // elements or text.
    if (!picture.isNull()) {
        const FittedRects fitted = applyBoxFit(parseBoxFit(c.sheetMusicStyle.objectFit, BoxFit::Fill),
                                               QSizeF(picture.size()), canvas);
        p.drawImage(fitted.destination, picture, fitted.source);
    } else if (s.viewMode == QLatin1String("custom") && s.elements && !s.elements->empty()) {
        for (const SlideElementData& element : *s.elements) {
            if (const auto* text = std::get_if<TextElementData>(&element)) {
                // Element positions and sizes are fractions of the canvas: x = 0.25 on a 1920-wide
                // canvas is 480.
                const QRectF box(text->x * canvas.width(), text->y * canvas.height(),
                                 text->width * canvas.width(), text->height * canvas.height());
                // A copy, so that one element's font settings do not carry over to the next
                // element or the footer.
                SlideStyle elementStyle = style;
                elementStyle.fontFamily = text->fontFamily.value_or(style.fontFamily);
                elementStyle.isBold = text->isBold;
                elementStyle.isItalic = text->isItalic;
                const Qt::Alignment align = text->textAlignment == QLatin1String("left") ? Qt::AlignLeft
                                            : text->textAlignment == QLatin1String("right")
                                                ? Qt::AlignRight
                                                : Qt::AlignHCenter;
                paintText(p, box, text->text,
                          styleFont(elementStyle, text->fontSize * (s.isTitle ? 1.4 : 1.0)),
                          QColor::fromRgba(parseColorFromHex(text->textColorHex)), align, true, 1.2);
            }
        }
    } else if (!s.text.isEmpty()) {
        QColor color = QColor::fromRgba(parseColorFromHex(style.textColorHex));
        // The flat tones override the style's colour, which might not be readable on pure black or
        // white.
        if (tone == SlideTone::black) {
            color = Qt::white;
        } else if (tone == SlideTone::white) {
            color = Qt::black;
        }
        const Qt::Alignment align = style.textAlignment == QLatin1String("left")    ? Qt::AlignLeft
                                    : style.textAlignment == QLatin1String("right") ? Qt::AlignRight
                                                                                    : Qt::AlignHCenter;
        // The side margins leave 1824 of the 1920 pixels for wrapping.
        const QRectF box = canvas.adjusted(48, 36, -48, -36);
        // Text is enlarged for the canvas: a style size of 40 gives 88 px on a title slide and 72
        // px elsewhere.
        paintText(p, box, s.text, styleFont(style, style.fontSize * (s.isTitle ? 2.2 : 1.8)), color, align,
                  tone != SlideTone::white, 1.55);
    }
    paintFooter(p, canvas, c, style);
    p.restore();
}

} // namespace vsp::shell
