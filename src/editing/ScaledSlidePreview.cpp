#include "editing/ScaledSlidePreview.h"

#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/SlideThumbnailCache.h"

#include <QPainter>

namespace vsp::editing {

namespace {

const SlideStyle& effectiveStyle(const CompiledSlide& slide, const SlideStyle& serviceStyle)
{
    return slide.slideStyle ? *slide.slideStyle : serviceStyle;
}

} // namespace

SlideComposition editorComposition(const ScaledSlideContent& content)
{
    return compositionFromCompiledSlide(content.slide, content.slideStyle, content.sheetMusicStyle);
}

QString scaledSlideKey(const CompiledSlide& slide, const SlideStyle& serviceStyle)
{
    const SlideStyle& style = effectiveStyle(slide, serviceStyle);
    return QStringList{slide.uniqueId,
                       style.fontFamily,
                       QString::number(style.fontSize),
                       style.isBold ? QStringLiteral("true") : QStringLiteral("false"),
                       style.isItalic ? QStringLiteral("true") : QStringLiteral("false"),
                       style.textColorHex,
                       style.textAlignment,
                       style.bgHex,
                       toName(style.bgType)}
        .join(QLatin1Char('_'));
}

bool paintScaledSlide(QPainter& painter, const QRectF& target, const SlideComposition& composition,
                      bool isWidescreen, SlideThumbnailCache* cache)
{
    const SlidePaintOptions options{.canvasSize = slideCanvasSize(isWidescreen)};
    SlideResources& resources = slideViewResources();
    const QRectF frame = slideFrameRect(target, options.canvasSize);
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
    if (content == content_) {
        return;
    }
    content_ = content;
    const QString key = scaledSlideKey(content_.slide, content_.slideStyle);
    // Anything the key names builds a fresh composition; other changes update it in place.
    key_ = key;
    composition_ = editorComposition(content_);
    update();
}

QSize ScaledSlidePreview::sizeHint() const { return {320, heightForWidth(320)}; }

int ScaledSlidePreview::heightForWidth(int width) const
{
    const QSizeF canvas = slideCanvasSize(content_.isWidescreen);
    return int(width * canvas.height() / canvas.width());
}

void ScaledSlidePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintScaledSlide(p, QRectF(rect()), composition_, content_.isWidescreen);
}

} // namespace vsp::editing
