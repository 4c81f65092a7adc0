#pragma once

// The preview of one compiled slide on the centre stage: the slide drawn on its 1920-pixel-wide
// canvas (1920 x 1080, or 1920 x 1440 for 4:3) and scaled into the largest box of that shape that
// fits, centred, framed by a 1.5 px border with a drop shadow, under the blackout or whiteout
// layer while one is on.
//
// The slide itself is drawn by the shared slide painter, with resources of the preview's own
// that load pictures in the background and ask for a repaint when they (or a presentation font)
// arrive. UI thread only.

#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"
#include "render/SlideResources.h"

#include <QWidget>
#include <optional>

namespace vsp::shell {

struct SlidePreviewContent {
    CompiledSlide slide{};
    /// The service's style; the slide's own style wins where it has one.
    SlideStyle slideStyle{};
    SheetMusicStyle sheetMusicStyle{};
    bool wide = true;
    bool blackout = false;
    bool whiteout = false;
    friend bool operator==(const SlidePreviewContent&, const SlidePreviewContent&) = default;
};

/// The largest box of the slide's shape inside `available`, centred in it.
QRectF fitSlideBox(const QRectF& available, bool wide);

class SlidePreview : public QWidget {
    Q_OBJECT
public:
    /// Space kept free around the slide box.
    static constexpr int kPadding = 16;
    static constexpr qreal kBorderWidth = 1.5;

    explicit SlidePreview(QWidget* parent = nullptr);

    void setContent(const SlidePreviewContent& content);
    const SlidePreviewContent& content() const { return content_; }
    /// Where the slide is drawn in this widget.
    QRectF slideBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SlidePreviewContent content_;
    SlideResources* resources_;
};

} // namespace vsp::shell
