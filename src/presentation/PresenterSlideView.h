#pragma once

// A slide box of the presenter console: the current slide (with the live blackout and whiteout),
// the next slide or a slide-strip thumbnail. It decides what the box shows for a snapshot record
// (presenterSlideFrame, pure), keeps the slide's proportions (16:9 or 4:3) centred in its rect,
// rounds its corners and draws the slide through the one slide painter. UI thread only.

#include "model/RemotePresentationState.h"
#include "render/SlideComposition.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace vsp {

class SlideResources;

/// The picture-address hook of the console's controller.
using ResolveImageUrl = std::function<QString(const QString& url)>;

/// What a slide box shows, first match: live blackout (black), live whiteout (white), the active
/// slide, nothing at all (the empty state), a summary of a blank black or white slide without
/// text or elements (a BLACK or WHITE tile), any other summary.
struct PresenterSlideFrame {
    enum class Kind { blackout, whiteout, slide, empty, blackTile, whiteTile };
    Kind kind = Kind::empty;
    /// Set for `slide`.
    std::optional<SlideComposition> composition{};
    bool isWidescreen = true;
    friend bool operator==(const PresenterSlideFrame&, const PresenterSlideFrame&) = default;
};

/// The frame of `activeSlide`, else of `summary`. The hook, when given, turns the slide's picture
/// address into the one to load.
PresenterSlideFrame presenterSlideFrame(const std::optional<RemoteSlideData>& activeSlide,
                                        const std::optional<RemoteSlideSummary>& summary, bool isWidescreen,
                                        bool isLiveBlackout, bool isLiveWhiteout,
                                        const ResolveImageUrl& resolveImageUrl = {});

/// The largest box of the slide's proportions inside `area`, centred.
QRectF presenterSlideBox(const QRectF& area, bool isWidescreen);

class PresenterSlideView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        /// Corner radius of the box.
        int radius = 8;
        /// Text of the empty state.
        QString emptyText = QStringLiteral("No Slide Selected");
        /// Draw through the shared thumbnail cache (small, often repainted boxes).
        bool cached = false;
        /// Height follows the width (a box across the width of a column).
        bool heightFollowsWidth = false;
    };

    explicit PresenterSlideView(Options options, QWidget* parent = nullptr);

    void setFrame(PresenterSlideFrame frame);
    const PresenterSlideFrame& frame() const { return frame_; }
    /// Where the slide is drawn in the view's coordinates.
    QRectF slideRect() const;

    /// Called at the end of a horizontal drag with its velocity in px/s (none when the drag was
    /// too short to measure).
    void setOnSwipe(std::function<void(std::optional<double> velocityX)> onSwipe);
    /// Called on a click (press and release without a drag).
    void setOnClick(std::function<void()> onClick);

    bool hasHeightForWidth() const override { return options_.heightFollowsWidth; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Sample {
        double x = 0;
        qint64 time = 0;
    };
    std::optional<double> releaseVelocity() const;

    Options options_;
    PresenterSlideFrame frame_;
    std::function<void(std::optional<double>)> onSwipe_;
    std::function<void()> onClick_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPos_;
    std::vector<Sample> samples_;
};

/// The tile of a blank slide and the empty state, shared by the console's boxes.
void paintPresenterSlideFrame(QPainter& painter, const QRectF& box, const PresenterSlideFrame& frame,
                              SlideResources& resources, bool cached, const QString& emptyText);

} // namespace vsp
