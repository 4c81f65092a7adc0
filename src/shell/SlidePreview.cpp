/*
 * Paints one compiled slide, scaled into a rounded box in the middle of a themed widget. New
 * content, a theme change or a late picture or font only asks for a repaint; the composition is
 * built again from the stored content in each paint. The layers go from back to front: shadow,
 * slide, blackout or whiteout cover, border.
 */
#include "shell/SlidePreview.h"

#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "render/SlidePainter.h"

#include <QPainter>
#include <QPainterPath>

namespace vsp::shell {

namespace {

constexpr qreal kRadius = 8;

void paintOverlay(QPainter& p, const QRectF& box, const QColor& fill, qreal radius, const QString& text,
                  const QColor& textColor)
{
    // Saved and restored so that the pen, brush and font set here don't reach the border drawn
    // afterwards.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    p.setFont(design::uiFont(14, 700, 2));
    p.setPen(textColor);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace

QRectF fitSlideBox(const QRectF& available, bool wide)
{
    return slideFrameRect(available, slideCanvasSize(wide));
}

SlidePreview::SlidePreview(QWidget* parent)
    : QWidget(parent)
    , resources_(new SlideResources(this))
{
    setObjectName(QStringLiteral("slidePreview"));
    setMinimumSize(160, 90);
    design::bindTheme(this, [this](const design::Theme&) { update(); });
    // A picture or a presentation font that has arrived changes how the slide looks.
    connect(resources_, &SlideResources::changed, this, qOverload<>(&QWidget::update));
}

void SlidePreview::setContent(const SlidePreviewContent& content)
{
    // Equal content returns early and saves a repaint.
    if (content == content_) {
        return;
    }
    content_ = content;
    update();
}

QRectF SlidePreview::slideBox() const
{
    // The padding leaves room for the shadow and the border, which both lie outside the box.
    return fitSlideBox(QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding), content_.wide);
}

void SlidePreview::paintEvent(QPaintEvent*)
{
    const design::Theme& theme = design::currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = slideBox();
    // Padding can use up a very small widget and leave a box with no or negative size.
    if (box.width() < 1 || box.height() < 1) {
        return;
    }
    const bool dark = theme.isDark();
    design::paintSoftShadow(p, box, kRadius, QColor(0, 0, 0, dark ? 150 : 40), dark ? 28 : 16,
                            QPointF(0, dark ? 10 : 4));

    // The clip rounds the slide's corners and must be gone before the border, which it would cut
    // off.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    p.setClipPath(clip);
    paintSlide(p, box,
               compositionFromCompiledSlide(content_.slide, content_.slideStyle, content_.sheetMusicStyle),
               *resources_, SlidePaintOptions{.canvasSize = slideCanvasSize(content_.wide)});
    p.restore();

    // Blackout wins when both are set.
    if (content_.blackout) {
        paintOverlay(p, box, Qt::black, kRadius, QStringLiteral("BLACKOUT ACTIVE"), QColor(0x71, 0x71, 0x7A));
    } else if (content_.whiteout) {
        paintOverlay(p, box, Qt::white, 8, QStringLiteral("WHITEOUT ACTIVE"), QColor(0x18, 0x18, 0x1B));
    }

    const QColor border = dark ? design::withOpacity(QColor(0x52, 0x52, 0x5B), 0.7) : theme.border;
    // A pen is centred on its path, so the path moves out by half the width to keep the stroke off
    // the slide. A border of 2 would run 1 px outside with radius 9.
    const qreal half = kBorderWidth / 2;
    p.setPen(QPen(border, kBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(-half, -half, half, half), kRadius + half, kRadius + half);
}

} // namespace vsp::shell
