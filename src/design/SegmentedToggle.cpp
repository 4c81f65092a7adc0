/*
 * Draws the track and the sliding thumb in the base widget and gives each segment a child button
 * that paints its glyph and label over them. A click or key on a button emits tapped(), which
 * leads to tapSegment() and then to the virtual activated(); the selection itself moves only
 * through setSelectedIndex(). The painted rectangle is thumb_, written by the slide animation, by
 * setSelectedIndex() and by resizeEvent(), so the last two stop the animation before they set it.
 */
#include "design/SegmentedToggle.h"

#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/FocusRing.h"
#include "design/Motion.h"
#include "design/Surface.h"
#include "design/Tooltip.h"
#include "design/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace vsp::design {

namespace {
// Track padding plus its 1 px border.
constexpr int kInset = 3;
constexpr int kSegmentRadius = 4;
constexpr int kSegmentPadX = 8;
constexpr int kSegmentPadY = 3;
constexpr int kGlyphPx = 13;
constexpr int kGlyphGap = 5;
constexpr qreal kLabelPx = 11.5;
} // namespace

SegmentedToggleBase::SegmentedToggleBase(const std::vector<Segment>& segments, int height, QWidget* parent)
    : QWidget(parent), height_(height), slide_(new QVariantAnimation(this))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto* button = new SegmentButton(segments[i], this);
        segments_.push_back(button);
        // The position is captured by value; it stays right because segments_ is filled here and
        // not reordered later.
        connect(button, &SegmentButton::tapped, this, [this, i] { tapSegment(int(i)); });
    }
    slide_->setDuration(motion::kSegmentMs);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        thumb_ = v.toRectF();
        update();
    });
    bindTheme(this, [this](const Theme&) { update(); });
}

SegmentButton* SegmentedToggleBase::segmentAt(int index) const
{
    return index >= 0 && index < count() ? segments_.at(std::size_t(index)) : nullptr;
}

void SegmentedToggleBase::tapSegment(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    reportInteraction(QStringLiteral("segmented_toggle.changed.click"));
    // Comes last because the callback behind it may destroy this toggle; no member is used
    // afterwards.
    activated(index);
}

QRectF SegmentedToggleBase::segmentRect(int index) const
{
    // At least 1, so an empty toggle does not divide by zero. With two segments in a width of 206,
    // share is (206 - 6) / 2 = 100 and segment 1 starts at 3 + 100 = 103.
    const int n = qMax(1, count());
    const qreal share = qreal(width() - 2 * kInset) / n;
    return QRectF(kInset + share * index, kInset, share, height() - 2 * kInset);
}

void SegmentedToggleBase::setSelectedIndex(int index)
{
    if (index == selected_) {
        return;
    }
    const int previous = selected_;
    selected_ = index;
    for (int i = 0; i < count(); ++i) {
        segments_.at(std::size_t(i))->setSelected(i == index);
    }
    slide_->stop();
    // With no selection the rectangle is empty, and paintEvent() then draws no thumb.
    if (index < 0) {
        // The thumb jumps when there is no earlier place to slide from or when nobody would see
        // the slide.
        thumb_ = QRectF();
    } else if (previous < 0 || !isVisible() || thumb_.isEmpty()) {
        thumb_ = segmentRect(index);
    } else {
        // Starts from the thumb's present rectangle and not from the previous segment, so a new
        // choice made in mid-slide carries on from where the thumb is.
        slide_->setStartValue(thumb_);
        slide_->setEndValue(segmentRect(index));
        slide_->start();
    }
    update();
}

QSize SegmentedToggleBase::sizeHint() const
{
    int widest = 0;
    for (SegmentButton* s : segments_) {
        widest = qMax(widest, s->sizeHint().width());
    }
    // Segments share the width equally, so the widest one sets the size of each: hints of 60 and
    // 80 give 80 * 2 + 6 = 166.
    return {widest * qMax(1, count()) + 2 * kInset, height_};
}

QSize SegmentedToggleBase::minimumSizeHint() const
{
    // Room for the padding and 12 px of content per segment: three need 3 * 28 + 6 = 90. Labels
    // that do not fit are elided.
    return {count() * (2 * kSegmentPadX + 12) + 2 * kInset, height_};
}

void SegmentedToggleBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (int i = 0; i < count(); ++i) {
        // toAlignedRect() rounds outwards, so with a fractional share neighbours overlap by a
        // pixel: at 100.5 the first ends at 104 and the second starts at 103.
        segments_.at(std::size_t(i))->setGeometry(segmentRect(i).toAlignedRect());
    }
    // A running slide would end at a rectangle worked out for the old width, so the thumb goes
    // straight to its new place.
    slide_->stop();
    thumb_ = selected_ >= 0 ? segmentRect(selected_) : QRectF();
}

void SegmentedToggleBase::paintEvent(QPaintEvent*)
{
    const Theme& t = currentTheme();
    QPainter painter(this);
    paintSurface(painter, QRectF(rect()), t.radiusMd, t.muted, t.border);
    if (!thumb_.isEmpty()) {
        paintSoftShadow(painter, thumb_, kSegmentRadius, QColor(0, 0, 0, t.isDark() ? 60 : 26), 2, QPointF(0, 1));
        paintSurface(painter, thumb_, kSegmentRadius, t.card, t.isDark() ? withOpacity(t.border, 0.9) : Qt::transparent);
    }
}

SegmentButton::SegmentButton(const SegmentedToggleBase::Segment& segment, QWidget* parent)
    : QWidget(parent),
      segment_(segment),
      text_(new AnimatedColor(this, motion::kSegmentMs)),
      glyph_(new AnimatedColor(this, motion::kSegmentMs))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The label is painted by hand, so assistive tools learn it from this name.
    setAccessibleName(segment.label);
    attachFocusRing(this, kSegmentRadius);
    if (!segment.tooltip.isEmpty()) {
        setTooltip(this, segment.tooltip);
    }
    bindTheme(this, [this](const Theme&) { retarget(); });
}

void SegmentButton::setSelected(bool selected)
{
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    retarget();
}

QColor SegmentButton::glyphColor() const
{
    // The colour being eased to, which may differ from the one on screen during the animation.
    return glyph_->target();
}

void SegmentButton::retarget()
{
    const Theme& t = currentTheme();
    // Selection wins over hover: a selected segment keeps its accent when the pointer enters.
    if (selected_) {
        text_->setTarget(t.foreground);
        glyph_->setTarget(segment_.accentColor.orElse(ColorRole::Primary).resolve(t));
    } else {
        const QColor idle = hovered_ ? t.foreground : t.mutedForeground;
        text_->setTarget(idle);
        glyph_->setTarget(idle);
    }
    update();
}

QSize SegmentButton::sizeHint() const
{
    // Measured at the selected weight in either state, so selecting a segment does not change the
    // size hint.
    const QFontMetrics fm(uiFont(kLabelPx, 600));
    int w = fm.horizontalAdvance(segment_.label) + 2 * kSegmentPadX + 2;
    if (!segment_.icon.isNull()) {
        w += kGlyphPx + kGlyphGap;
    }
    return {w, fm.height() + 2 * kSegmentPadY};
}

QRect SegmentButton::contentRect() const
{
    return rect().adjusted(kSegmentPadX, kSegmentPadY, -kSegmentPadX, -kSegmentPadY);
}

QString SegmentButton::displayedLabel() const
{
    // Uses the weight that paintEvent() draws with, so the cut matches the text on screen.
    const QFontMetrics fm(uiFont(kLabelPx, selected_ ? 600 : 500));
    int room = contentRect().width();
    if (!segment_.icon.isNull()) {
        room -= kGlyphPx + kGlyphGap;
    }
    return elidedLine(fm, segment_.label, qMax(0, room));
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (pressed_) {
        paintSurface(painter, QRectF(rect()), kSegmentRadius, withOpacity(currentTheme().foreground, 0.06),
                     Qt::transparent);
    }
    const QFont font = uiFont(kLabelPx, selected_ ? 600 : 500);
    painter.setFont(font);
    const QString text = displayedLabel();
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const bool hasGlyph = !segment_.icon.isNull();
    const int total = textWidth + (hasGlyph ? kGlyphPx + kGlyphGap : 0);
    const QRect area = contentRect();
    // Centres glyph and text as one block. In a 100 px segment the content is 84 wide; a 40 px
    // text with its glyph takes 58, so x is 8 + 13 = 21 and the text starts at 39. qMax keeps the
    // block from starting left of the padding.
    int x = area.left() + qMax(0, (area.width() - total) / 2);
    if (hasGlyph) {
        painter.drawPixmap(x, (height() - kGlyphPx) / 2,
                           renderIcon(segment_.icon, kGlyphPx, glyph_->value(), devicePixelRatioF()));
        x += kGlyphPx + kGlyphGap;
    }
    painter.setPen(text_->value());
    painter.drawText(QRect(x, 0, area.right() - x + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void SegmentButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SegmentButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_) {
        // Reset before tapped() goes out, since a handler may rebuild the toggle. A release
        // outside the segment clears the press without a tap.
        pressed_ = false;
        update();
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            emit tapped();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SegmentButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Keys tap on press, with no pressed look and no wait for the release.
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SegmentButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    retarget();
    QWidget::enterEvent(event);
}

void SegmentButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // Leaving also drops the press, so a later release here does not count as a tap.
    pressed_ = false;
    retarget();
    QWidget::leaveEvent(event);
}

} // namespace vsp::design
