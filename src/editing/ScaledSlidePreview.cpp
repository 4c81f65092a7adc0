/*
 * Draws a compiled slide scaled into a widget or any other painter target. setContent() turns the
 * content into a composition once and keeps it, and each paint reuses it. Pictures that arrive
 * later only trigger a repaint through the shared resources' changed signal, without the
 * composition being built again.
 */
#include "editing/ScaledSlidePreview.h"

#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/SlideThumbnailCache.h"

#include <QPainter>

namespace vsp::editing {

SlideComposition editorComposition(const ScaledSlideContent& content)
{
    return compositionFromCompiledSlide(content.slide, content.slideStyle, content.sheetMusicStyle);
}

bool paintScaledSlide(QPainter& painter, const QRectF& target, const SlideComposition& composition,
                      bool isWidescreen, SlideThumbnailCache* cache)
{
    const SlidePaintOptions options{.canvasSize = slideCanvasSize(isWidescreen)};
    SlideResources& resources = slideViewResources();
    const QRectF frame = slideFrameRect(target, options.canvasSize);
    // Both branches draw into the same fitted frame with the same resources and options, so
    // passing a cache does not change the slide's placement.
    if (cache) {
        return cache->paint(painter, frame, composition, resources, options).complete;
    }
    return paintSlide(painter, frame, composition, resources, options).complete;
}

ScaledSlidePreview::ScaledSlidePreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scaledSlidePreview"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(&slideViewResources(), &SlideResources::changed, this, qOverload<>(&QWidget::update));
}

void ScaledSlidePreview::setContent(const ScaledSlideContent& content)
{
    // Equal content returns early, so callers may set it on every change without paying for a new
    // composition and repaint.
    if (content == content_) {
        return;
    }
    content_ = content;
    composition_ = editorComposition(content_);
    update();
}

QSize ScaledSlidePreview::sizeHint() const { return {320, heightForWidth(320)}; }

int ScaledSlidePreview::heightForWidth(int width) const
{
    const QSizeF canvas = slideCanvasSize(content_.isWidescreen);
    // The fraction is cut off: a width of 320 gives 180 on the 1920 x 1080 canvas and 240 on 1920
    // x 1440.
    return int(width * canvas.height() / canvas.width());
}

void ScaledSlidePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The "still loading" result can be ignored here because the changed signal connected in the
    // constructor repaints the widget.
    paintScaledSlide(p, QRectF(rect()), composition_, content_.isWidescreen);
}

} // namespace vsp::editing
