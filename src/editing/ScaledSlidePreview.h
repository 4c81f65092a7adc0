#pragma once

// One compiled slide laid out on its presentation canvas (1920 x 1080, or 1920 x 1440 for 4:3)
// and scaled as a whole into the space it is given, proportions kept, centred. Drawn by the one
// slide painter with the slide views' resources, so pictures load under the painter's address
// rules and the view repaints when they arrive. UI thread only.

#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"
#include "render/SlideComposition.h"

#include <QWidget>

class QPainter;

namespace vsp {
class SlideThumbnailCache;
}

namespace vsp::editing {

struct ScaledSlideContent {
    CompiledSlide slide{};
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    bool isWidescreen = true;
    friend bool operator==(const ScaledSlideContent&, const ScaledSlideContent&) = default;
};

/// The composition the editor draws for a slide (the slide's own style wins over the service's).
SlideComposition editorComposition(const ScaledSlideContent& content);

/// Paints `composition` into `target`, scaled to fit and centred, from `cache` when one is given
/// (small views that repaint often), else directly. Returns false while a picture is still loading.
bool paintScaledSlide(QPainter& painter, const QRectF& target, const SlideComposition& composition,
                      bool isWidescreen, SlideThumbnailCache* cache = nullptr);

class ScaledSlidePreview : public QWidget {
    Q_OBJECT
public:
    explicit ScaledSlidePreview(QWidget* parent = nullptr);

    void setContent(const ScaledSlideContent& content);
    const ScaledSlideContent& content() const { return content_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScaledSlideContent content_;
    SlideComposition composition_;
};

} // namespace vsp::editing
