#pragma once

// The preview of one compiled slide on the centre stage: the slide drawn on its 1920-pixel-wide
// canvas (1920 x 1080, or 1920 x 1440 for 4:3) and scaled into the largest box of that shape that
// fits, centred, framed by a 1.5 px border with a drop shadow, under the blackout or whiteout
// layer while one is on.
//
// The slide itself is drawn by paintSlide (PlainSlidePainter.cpp), a plain rendering of the
// background, picture, text and footer that stands in until the shared slide painter is used
// here. UI thread only.

#include "model/CompiledSlide.h"
#include "model/SlideStyle.h"

#include <QByteArray>
#include <QImage>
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

/// The canvas size of a slide: 1920 x 1080 when wide, else 1920 x 1440.
QSizeF slideCanvasSize(bool wide);
/// The largest box of the slide's shape inside `available`, centred in it.
QRectF fitSlideBox(const QRectF& available, bool wide);

/// Decodes slide pictures once and keeps the last few (a slide's bytes are shared, so the same
/// picture comes back as the same bytes).
class SlidePictureCache {
public:
    QImage picture(const QByteArray& bytes);

private:
    QByteArray bytes_;
    QImage image_;
};

/// Draws `content.slide` (without frame or overlays) scaled into `target`.
void paintSlide(QPainter& painter, const QRectF& target, const SlidePreviewContent& content,
                SlidePictureCache& pictures);

class SlidePreview : public QWidget {
    Q_OBJECT
public:
    /// Space kept free around the slide box.
    static constexpr int kPadding = 16;
    static constexpr qreal kBorderWidth = 1.5;

    explicit SlidePreview(QWidget* parent = nullptr);
    ~SlidePreview() override;

    void setContent(const SlidePreviewContent& content);
    const SlidePreviewContent& content() const { return content_; }
    /// Where the slide is drawn in this widget.
    QRectF slideBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SlidePreviewContent content_;
    SlidePictureCache pictures_;
    struct Effects;
    std::unique_ptr<Effects> effects_;
};

} // namespace vsp::shell
