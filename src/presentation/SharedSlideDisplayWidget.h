#pragma once

// The slide frame: what one slide area shows for a snapshot record, in this order: the live
// blackout (black), the live whiteout (white), the full active slide, the placeholder when there
// is no slide at all, the BLACK or WHITE tile of an empty blank slide, or the slide of a list
// entry. Slides are drawn by the one slide painter; pictures still loading come in through the
// slide resources, which ask for a repaint when they arrive.
//
// paintSlideFrame is the drawing itself (the audience viewer paints it into the pictures the
// transition engine moves); SharedSlideDisplayWidget shows it in a widget (presenter surfaces).
// UI thread only.

#include "model/RemotePresentationState.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace vsp {

class SlideResources;

/// Paints what a frame without any slide shows, filling the box.
using SlideFramePlaceholder = std::function<void(QPainter& painter, const QRectF& box)>;

/// The inputs of a slide frame; replaced whole.
struct SlideFrameContent {
    /// The slide to show in full.
    std::optional<RemoteSlideData> activeSlide{};
    /// Shown when there is no active slide.
    std::optional<RemoteSlideSummary> slideSummary{};
    bool isWidescreen = true;
    bool isLiveBlackout = false;
    bool isLiveWhiteout = false;
    /// None: "No Slide Selected" centred in white at 70 %.
    SlideFramePlaceholder placeholder{};
    /// Lay the content out on the slide canvas (1920 x 1080, or 1920 x 1440 for 4:3) scaled to
    /// fit the box, centred; otherwise it fills the box at the box's own size.
    bool scaleToCanvas = false;
};

/// Paints the frame into `box`. Returns false when a picture was still loading and a stand-in
/// was drawn; `resources` emits `changed` when it arrives.
bool paintSlideFrame(QPainter& painter, const QRectF& box, const SlideFrameContent& content,
                     SlideResources& resources);

class SharedSlideDisplayWidget final : public QWidget {
    Q_OBJECT
public:
    /// Draws with `resources` (slideViewResources() when null), which must outlive the widget.
    explicit SharedSlideDisplayWidget(SlideFrameContent content = {}, SlideResources* resources = nullptr,
                                      QWidget* parent = nullptr);

    void setContent(SlideFrameContent content);
    const SlideFrameContent& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SlideFrameContent content_;
    SlideResources* resources_;
};

} // namespace vsp
