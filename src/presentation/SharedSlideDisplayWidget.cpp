/*
 * Draws one slide frame from a content record, either laid out on the slide canvas and scaled into
 * the box or filling the box directly. Live overrides and the active slide return early; what is
 * left is a placeholder, a labelled tile or a slide built from a summary, painted in coordinates
 * scaled to the canvas. The result tells whether a picture was still missing. The widget keeps the
 * content, paints it through the same function and repaints when the resources report a change.
 */
#include "presentation/SharedSlideDisplayWidget.h"

#include "render/SlideComposition.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vsp {

namespace {

void paintCentredText(QPainter& painter, const QRectF& box, const QString& text, QColor colour,
                      double pixelSize, QFont::Weight weight)
{
    QFont font = painter.font();
    // QFont takes only pixel sizes above zero, so a size that rounds to 0 becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(weight);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
}

/// A blank slide of one tone with no text and no elements shows as a labelled tile.
bool isBareTile(const RemoteSlideSummary& summary)
{
    return summary.previewText.trimmed().isEmpty() && (!summary.elements || summary.elements->empty());
}

} // namespace

bool paintSlideFrame(QPainter& painter, const QRectF& box, const SlideFrameContent& content,
                     SlideResources& resources)
{
    const QSizeF canvas = content.scaleToCanvas ? slideCanvasSize(content.isWidescreen) : box.size();
    const QRectF frame = content.scaleToCanvas ? slideFrameRect(box, canvas) : box;
    // An empty frame has nothing to wait for, so it counts as complete. Leaving here also keeps
    // the scale below from dividing zero by zero, as the canvas is the box itself without
    // scaleToCanvas.
    if (frame.isEmpty()) {
        return true;
    }
    const SlidePaintOptions options{.canvasSize = canvas, .fillTarget = !content.scaleToCanvas};

    if (content.isLiveBlackout) {
        painter.fillRect(frame, Qt::black);
        return true;
    }
    if (content.isLiveWhiteout) {
        painter.fillRect(frame, Qt::white);
        return true;
    }
    if (content.activeSlide) {
        return paintSlide(painter, frame, compositionFromSlideData(*content.activeSlide), resources, options)
            .complete;
    }

    // The remaining kinds are laid out in canvas pixels like the slides themselves.
    painter.save();
    painter.translate(frame.topLeft());
    // A frame 960 wide over a 1920 canvas scales by 0.5, so the 14 px text comes out at 7 px;
    // without scaleToCanvas the factor is 1.
    painter.scale(frame.width() / canvas.width(), frame.height() / canvas.height());
    const QRectF area(QPointF(0.0, 0.0), canvas);
    bool complete = true;
    if (!content.slideSummary) {
        if (content.placeholder) {
            content.placeholder(painter, area);
        } else {
            paintCentredText(painter, area, QStringLiteral("No Slide Selected"), QColor(255, 255, 255, 179),
                             14, QFont::Normal);
        }
    } else if (content.slideSummary->isBlack && isBareTile(*content.slideSummary)) {
        painter.fillRect(area, Qt::black);
        paintCentredText(painter, area, QStringLiteral("BLACK"), QColor(0xFF64748B), 9, QFont::Bold);
    } else if (content.slideSummary->isWhite && isBareTile(*content.slideSummary)) {
        painter.fillRect(area, Qt::white);
        paintCentredText(painter, area, QStringLiteral("WHITE"), QColor(0xFF1E293B), 9, QFont::Bold);
    } else {
        // The painter is already scaled to the canvas, so the slide simply fills the area.
        complete = paintSlide(painter, area, compositionFromSlideSummary(*content.slideSummary), resources,
                              SlidePaintOptions{.canvasSize = canvas, .fillTarget = true})
                       .complete;
    }
    painter.restore();
    return complete;
}

SharedSlideDisplayWidget::SharedSlideDisplayWidget(SlideFrameContent content, SlideResources* resources,
                                                   QWidget* parent)
    : QWidget(parent)
    , content_(std::move(content))
    , resources_(resources != nullptr ? resources : &slideViewResources())
{
    connect(resources_, &SlideResources::changed, this, [this] { update(); });
}

void SharedSlideDisplayWidget::setContent(SlideFrameContent content)
{
    content_ = std::move(content);
    update();
}

void SharedSlideDisplayWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The result is not needed here: the changed signal brings the repaint.
    paintSlideFrame(painter, rect(), content_, *resources_);
}

} // namespace vsp
