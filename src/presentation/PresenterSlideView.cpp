/*
 * Chooses what a slide box shows, paints it and turns the mouse input on it into clicks and
 * swipes. A snapshot record first becomes a PresenterSlideFrame, a plain value that setFrame()
 * compares with the one on show, so an unchanged frame causes no repaint. paintEvent() fits the
 * frame into the widget and hands it to paintPresenterSlideFrame(), which draws a plain tile or a
 * slide. A press starts a list of timed positions, moves extend and trim it, and the release reads
 * the gesture as a click or as a swipe with a velocity.
 */
#include "presentation/PresenterSlideView.h"

#include "design/Theme.h"
#include "design/Typography.h"
#include "render/SlidePainter.h"
#include "render/SlideResources.h"
#include "render/SlideThumbnailCache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vsp {

namespace {

// Movement before a press counts as a drag rather than a click.
constexpr double kDragStartPx = 8.0;
// The velocity at the end of a drag is measured over its last moments.
constexpr qint64 kVelocityWindowMs = 100;

// Text of white space alone counts as none, and a missing element list counts as an empty one.
bool isBlank(const RemoteSlideSummary& summary)
{
    return summary.previewText.trimmed().isEmpty() && (!summary.elements.has_value() || summary.elements->empty());
}

// Without a hook or without a picture the composition comes back unchanged.
SlideComposition withResolvedAddress(SlideComposition composition, const ResolveImageUrl& resolve)
{
    if (resolve && composition.imageUrl.has_value()) {
        composition.imageUrl = resolve(*composition.imageUrl);
    }
    return composition;
}

} // namespace

PresenterSlideFrame presenterSlideFrame(const std::optional<RemoteSlideData>& activeSlide,
                                        const std::optional<RemoteSlideSummary>& summary, bool isWidescreen,
                                        bool isLiveBlackout, bool isLiveWhiteout,
                                        const ResolveImageUrl& resolveImageUrl)
{
    using Kind = PresenterSlideFrame::Kind;
    PresenterSlideFrame frame{.isWidescreen = isWidescreen};
    if (isLiveBlackout) {
        frame.kind = Kind::blackout;
    } else if (isLiveWhiteout) {
        frame.kind = Kind::whiteout;
    } else if (activeSlide.has_value()) {
        frame.kind = Kind::slide;
        frame.composition = withResolvedAddress(compositionFromSlideData(*activeSlide), resolveImageUrl);
    } else if (!summary.has_value()) {
        frame.kind = Kind::empty;
    } else if (summary->isBlack && isBlank(*summary)) {
        frame.kind = Kind::blackTile;
    } else if (summary->isWhite && isBlank(*summary)) {
        frame.kind = Kind::whiteTile;
    } else {
        frame.kind = Kind::slide;
        frame.composition = withResolvedAddress(compositionFromSlideSummary(*summary), resolveImageUrl);
    }
    return frame;
}

QRectF presenterSlideBox(const QRectF& area, bool isWidescreen)
{
    return slideFrameRect(area, slideCanvasSize(isWidescreen));
}

void paintPresenterSlideFrame(QPainter& painter, const QRectF& box, const PresenterSlideFrame& frame,
                              SlideResources& resources, bool cached, const QString& emptyText)
{
    using Kind = PresenterSlideFrame::Kind;
    // The tiles' words stay readable from the smallest thumbnail to the largest preview.
    const auto tileWord = [&](const QString& word, const QColor& colour, qreal share, qreal minimum) {
        painter.setPen(colour);
        // The size follows the box's height between the minimum and 28. With a share of 0.09 and a
        // minimum of 9, a box 54 high works out at 4.86 and gets 9, one 200 high gets 18, and one
        // 400 high works out at 36 and gets 28.
        painter.setFont(design::uiFont(std::clamp(box.height() * share, minimum, 28.0), 700, 0.6));
        painter.drawText(box, Qt::AlignCenter, word);
    };
    switch (frame.kind) {
    case Kind::blackout: painter.fillRect(box, Qt::black); break;
    case Kind::whiteout: painter.fillRect(box, Qt::white); break;
    case Kind::blackTile:
        painter.fillRect(box, Qt::black);
        tileWord(QStringLiteral("BLACK"), QColor(0xFF64748B), 0.09, 9.0);
        break;
    case Kind::whiteTile:
        painter.fillRect(box, Qt::white);
        tileWord(QStringLiteral("WHITE"), QColor(0xFF1E293B), 0.09, 9.0);
        break;
    case Kind::empty:
        painter.fillRect(box, QColor(0x0E, 0x0E, 0x11));
        painter.setPen(QColor(255, 255, 255, 178));
        painter.setFont(design::uiFont(std::clamp(box.height() * 0.05, 9.0, 16.0), 500));
        painter.drawText(box, Qt::AlignCenter, emptyText);
        break;
    case Kind::slide: {
        // Guards the dereference below; the box then keeps whatever lies beneath it.
        if (!frame.composition.has_value()) {
            break;
        }
        const SlidePaintOptions options{.canvasSize = slideCanvasSize(frame.isWidescreen)};
        if (cached) {
            slideThumbnailCache().paint(painter, box, *frame.composition, resources, options);
        } else {
            paintSlide(painter, box, *frame.composition, resources, options);
        }
        break;
    }
    }
}

PresenterSlideView::PresenterSlideView(Options options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
{
    // The corners outside the rounded box and the space around it are not painted here, so Qt must
    // not assume that this widget covers its whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (options_.heightFollowsWidth) {
        // A Preferred height lets a layout use the height worked out from the width instead of
        // stretching the box.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Pictures and fonts arrive after the first paint; the box paints again when they do.
    connect(&slideViewResources(), &SlideResources::changed, this, [this] { update(); });
}

void PresenterSlideView::setFrame(PresenterSlideFrame frame)
{
    if (frame == frame_) {
        return;
    }
    // Has to be compared before the move below overwrites the old frame.
    const bool aspectChanged = frame.isWidescreen != frame_.isWidescreen;
    frame_ = std::move(frame);
    // Only the proportions enter heightForWidth(), so any other change needs a repaint but no new
    // layout.
    if (aspectChanged && options_.heightFollowsWidth) {
        updateGeometry();
    }
    update();
}

QRectF PresenterSlideView::slideRect() const
{
    return presenterSlideBox(QRectF(rect()), frame_.isWidescreen);
}

void PresenterSlideView::setOnSwipe(std::function<void(std::optional<double>)> onSwipe)
{
    onSwipe_ = std::move(onSwipe);
}

void PresenterSlideView::setOnClick(std::function<void()> onClick)
{
    onClick_ = std::move(onClick);
    // An empty function turns clicks off again, and the cursor follows.
    setCursor(onClick_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

int PresenterSlideView::heightForWidth(int width) const
{
    const QSizeF canvas = slideCanvasSize(frame_.isWidescreen);
    // At 16:9 a width of 320 gives a height of 180; at 4:3 it gives 240.
    return int(std::lround(width * canvas.height() / canvas.width()));
}

QSize PresenterSlideView::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize PresenterSlideView::minimumSizeHint() const
{
    // The fixed minimum of 96 by 54 is 16:9 whatever the frame; a 4:3 slide is fitted inside it
    // with space at the sides.
    return {96, options_.heightFollowsWidth ? heightForWidth(96) : 54};
}

void PresenterSlideView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF box = slideRect();
    if (box.isEmpty()) {
        return;
    }
    const design::Theme& theme = design::currentTheme();
    QPainterPath clip;
    clip.addRoundedRect(box, options_.radius, options_.radius);
    // The clip rounds the corners of everything the frame paints, plain fills included. restore()
    // lifts it again before the outline is drawn.
    painter.save();
    painter.setClipPath(clip);
    paintPresenterSlideFrame(painter, box, frame_, slideViewResources(), options_.cached, options_.emptyText);
    painter.restore();
    // A hairline keeps a black slide apart from the dark console around it.
    painter.setPen(QPen(design::withOpacity(theme.foreground, 0.12), 1.0));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the 1 px line wholly inside the box; centred on the edge, its
    // outer half could fall outside the widget and be cut off.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), options_.radius, options_.radius);
}

void PresenterSlideView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressPos_ = event->position();
    // Positions left from an earlier gesture would distort this one's velocity.
    samples_.clear();
    samples_.push_back({event->position().x(), qint64(event->timestamp())});
    event->accept();
}

void PresenterSlideView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Only sideways movement starts a drag, so a press that slips 20 px straight down can still be
    // a click. Once set, the flag stays until the release: going back to the starting point does
    // not turn the swipe into a click.
    if (!dragging_ && std::abs(event->position().x() - pressPos_.x()) >= kDragStartPx) {
        dragging_ = true;
    }
    samples_.push_back({event->position().x(), qint64(event->timestamp())});
    // Only the last moments decide the velocity; older samples are dropped as the drag goes on.
    while (samples_.size() > 2 && samples_.back().time - samples_.front().time > kVelocityWindowMs) {
        samples_.erase(samples_.begin());
    }
}

void PresenterSlideView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    samples_.push_back({event->position().x(), qint64(event->timestamp())});
    if (dragging_) {
        dragging_ = false;
        if (onSwipe_) {
            // The copy keeps the function alive while it runs, even if it replaces onSwipe_ or
            // brings this view down. For the same reason the flags are reset beforehand and no
            // member is touched afterwards.
            auto callback = onSwipe_;
            callback(releaseVelocity());
        }
        return;
    }
    // Letting go outside the widget cancels the click. The whole widget counts, including any
    // space around the slide box.
    if (onClick_ && rect().contains(event->position().toPoint())) {
        auto callback = onClick_;
        callback();
    }
}

std::optional<double> PresenterSlideView::releaseVelocity() const
{
    if (samples_.size() < 2) {
        return std::nullopt;
    }
    const Sample& last = samples_.back();
    // The oldest sample within the window before the release.
    const Sample* first = &samples_.front();
    // The samples are in order of time, so the first one that is recent enough is also the oldest
    // in the window. The search ends at the last sample at the latest, since its own age is 0.
    for (const Sample& sample : samples_) {
        if (last.time - sample.time <= kVelocityWindowMs) {
            first = &sample;
            break;
        }
    }
    // When the pointer rested for longer than the window before the release, the last sample is
    // compared with itself, and no velocity is reported. This also keeps the division below from
    // dividing by zero.
    if (last.time <= first->time) {
        return std::nullopt;
    }
    // Times are in milliseconds, hence the factor: 60 px to the right in 80 ms gives 750 px/s. A
    // drag to the left gives a negative value.
    return (last.x - first->x) * 1000.0 / double(last.time - first->time);
}

} // namespace vsp
